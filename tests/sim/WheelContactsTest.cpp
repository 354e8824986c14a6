/*
 * Exercises how a bike body meets the ground: finding contact, choosing surface parameters,
 * crashing, playing landing sounds and applying sideways friction. The tests come in two kinds.
 * Some place particles by hand and make single calls to UpdateWheelContacts, so one rule can be
 * seen alone. Others run several hundred steps until the body has settled, on a world whose Desc()
 * override sets the ground height or a surface band. Contact state lives in each particle's
 * contactTimer and contactNormal, so the hand-placed cases set or clear these before the call.
 */
#include "sim/BikeBody.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/SimTestSupport.h"
#include "world/GroundMaps.h"

namespace {

using sim_test::FlatWorldTest;

class WheelContactsTest : public FlatWorldTest {};

TEST_F(WheelContactsTest, SurfaceTable) {
    SurfaceParams p;
    GetSurfaceParams(49, &p);
    EXPECT_EQ(p.sideGrip, 0.002f);
    EXPECT_EQ(p.rolling, 0.0001f);
    GetSurfaceParams(65, &p);
    EXPECT_EQ(p.softness, 1.3f);
    // An id without an entry of its own still comes back unchanged in p.id; only the parameters
    // fall back to defaults.
    for (int32_t id : {3, 130, 143, 999, -5}) {
        GetSurfaceParams(id, &p);
        EXPECT_EQ(p.id, id);
        EXPECT_EQ(p.sideGrip, 0.1f);
        EXPECT_EQ(p.softness, 0.0f);
    }
    float d;
    // Water levels run from 144 to 255 and share surface id 999. The fraction for 200 is (200 -
    // 144) / (255 - 144) = 56 / 111, about 0.5045.
    GetWaterLevelParams(200, &p, &d);
    EXPECT_EQ(p.id, 999);
    EXPECT_NEAR(d, 0.5045f, 1e-4f);
    EXPECT_TRUE(IsWaterLevel(144));
    EXPECT_TRUE(IsWaterLevel(255));
    EXPECT_FALSE(IsWaterLevel(143));
}

TEST_F(WheelContactsTest, NoiseSampleIndexesByTheSum) {
    // The first two arguments are added and truncated to an index, and the third scales the entry:
    // 1.2 + 1.5 = 2.7 reads entry 2. A sum of 257 wraps to entry 1, and NaN must still give a
    // valid index, entry 0.
    EXPECT_EQ(SampleNoise(1.2f, 1.5f, 2.0f), NoiseTable[2] * 2.0f);
    EXPECT_EQ(SampleNoise(256.0f, 1.0f, 1.0f), NoiseTable[1]);
    EXPECT_EQ(SampleNoise(NAN, 0.0f, 1.0f), NoiseTable[0]);
    for (float v : NoiseTable) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 0.981f);
    }
}

TEST_F(WheelContactsTest, ExactlyAtContactHeightIsNoContact) {
    tools::Rider* r = Start();
    BikeBody& b = r->body;
    b.kind = BODY_PASSIVE;
    SurfaceParams p;
    GetSurfaceParams(GetGroundSurfaceAt(0, 0), &p);
    for (int i = 0; i < 4; ++i) {
        SpringParticle& q = b.spring.particles[i];
        q.contactTimer = 0;
        q.position.z = 50.0f;
    }
    // Zero speed takes the noise out of the contact height, which the exact comparison below
    // depends on.
    b.speedFraction = 0.0f;
    // Contact needs a height strictly below this value, so equality leaves the timer at 0 and
    // 0.001 less starts it at 20.
    b.spring.particles[0].position.z = 0.0f - p.softness * 0.3f + 1.2f;
    UpdateWheelContacts(&b);
    EXPECT_EQ(b.spring.particles[0].contactTimer, 0);
    b.spring.particles[0].position.z -= 0.001f;
    UpdateWheelContacts(&b);
    EXPECT_EQ(b.spring.particles[0].contactTimer, 20);
}

TEST_F(WheelContactsTest, CrashRules) {
    struct Case {
        const char* what;
        Vec3 up, forward, oldNormal;
        int particle;
        Vec3 velocity;
        int riding;
    };
    // Particles 0 and 1 are the wheels, 2 and 3 the upper ones. The last two cases differ only in
    // falling speed, 10 against 50, so speed alone decides between them; the upside-down case
    // falls at just 1, so there it is the attitude that crashes the bike.
    const Case cases[] = {
        {"wheel on flat ground, upright", {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 0, {0, 0, -5}, 1},
        {"wheel, bike steeply nose down, normals off", {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, 1, {0, 0, -5}, 0},
        {"upper particle, upside down", {0, 0, -1}, {0, 1, 0}, {0, 0, 1}, 2, {0, 0, -1}, 0},
        {"upper particle, upright, slow", {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 3, {0, 0, -10}, 1},
        {"upper particle, upright, hard hit", {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 3, {0, 0, -50}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tools::Rider* r = Start();
        BikeBody& b = r->body;
        b.kind = BODY_PASSIVE;
        // The other particles are parked high up so that only the chosen one can decide the
        // result.
        for (int i = 0; i < 4; ++i) b.spring.particles[i].position.z = 50.0f;
        SpringParticle& q = b.spring.particles[c.particle];
        q.position.z = 0.0f;
        q.velocity = c.velocity;
        q.contactTimer = 1;  // still in contact: the old normal stays through the decrement
        q.contactNormal = c.oldNormal;
        b.up = c.up;
        b.forward = c.forward;
        b.riding = 1;
        UpdateWheelContacts(&b);
        EXPECT_EQ(b.riding, c.riding);
    }
}

TEST_F(WheelContactsTest, LandingSoundsAndCrashSound) {
    testsupport::SoundRig& rig = HearSounds();
    tools::Rider* r = Start();
    BikeBody& b = r->body;
    BikeSoundSet* set = b.soundSet;
    ASSERT_NE(set, nullptr);
    b.kind = BODY_PASSIVE;
    for (int i = 0; i < 4; ++i) b.spring.particles[i].position.z = 50.0f;
    const float speeds[] = {10.0f, 30.0f, 50.0f};
    for (float v : speeds) {
        // Clearing the timer makes each pass a new landing instead of a continued contact.
        b.spring.particles[0].contactTimer = 0;
        b.spring.particles[0].position.z = 0.0f;
        b.spring.particles[0].velocity = {0, 0, -v};
        UpdateWheelContacts(&b);
        rig.Update();
        EXPECT_EQ(b.spring.particles[0].velocity.z, 0.0f);  // the normal part is gone while riding
    }
    EXPECT_EQ(rig.Plays(set->sounds[BIKE_SOUND_LAND_SMALL]), 1);
    EXPECT_EQ(rig.Plays(set->sounds[BIKE_SOUND_LAND_BIG]), 1);
    // Adds up all the crash variants, since the test does not fix which one is picked; lastCrash
    // tells afterwards.
    auto crashes = [&] {
        int32_t n = 0;
        for (int32_t k = 0; k < BIKE_CRASH_SOUNDS; ++k) n += rig.Plays(set->sounds[BIKE_SOUND_CRASH1 + k]);
        return n;
    };
    EXPECT_EQ(crashes(), 0);
    b.riding = 0;
    b.spring.particles[0].position.z = 0.0f;
    b.spring.particles[0].velocity = {0, 0, -60};
    UpdateWheelContacts(&b);
    rig.Update();
    EXPECT_EQ(crashes(), 1);
    ASSERT_GE(set->lastCrash, 0);
    EXPECT_EQ(set->sounds[BIKE_SOUND_CRASH1 + set->lastCrash]->volume, 0);
    EXPECT_NEAR(b.spring.particles[0].velocity.z, 6.0f, 0.01f);  // a tenth bounces back after a crash
}

TEST_F(WheelContactsTest, ComputerBodiesTestEveryThirdStep) {
    tools::Rider* r = Start(0, 0, BODY_COMPUTER);
    BikeBody& b = r->body;
    // Fixes the phase of the every-third-step counter, so nine calls contain exactly three tests.
    b.contactThrottle = 0;
    int tests = 0;
    for (int i = 0; i < 9; ++i) {
        b.spring.particles[0].position.z = -1.0f;
        UpdateWheelContacts(&b);
        // A tested wheel is pushed up out of the ground, so a height still at -1 means the step
        // was skipped.
        if (b.spring.particles[0].position.z != -1.0f) ++tests;
    }
    EXPECT_EQ(tests, 3);
    EXPECT_LE(b.spring.particles[0].contactTimer, 5);
}

// Each surface id sets the wheel's rest height: ground h - 0.3 softness + 1.2.
class SurfaceRestTest : public FlatWorldTest, public ::testing::WithParamInterface<int> {
protected:
    tools::FlatWorldDesc Desc() override {
        tools::FlatWorldDesc d;
        d.height = 10.0f;
        d.surface = static_cast<uint8_t>(GetParam());
        return d;
    }
};

TEST_P(SurfaceRestTest, RestHeight) {
    SurfaceParams p;
    GetSurfaceParams(GetParam(), &p);
    tools::Rider* r = Start(0, 0, BODY_PLAYER, false);
    Steps(&r->body, 600);
    // For surface 65, with softness 1.3, this is 10 - 0.39 + 1.2 = 10.81; with softness 0 it is
    // 11.2.
    const float expected = 10.0f - 0.3f * p.softness + 1.2f;
    // Standing still, the noise has no amplitude: the wheels rest exactly on the contact height.
    EXPECT_NEAR(r->body.spring.particles[0].position.z, expected, 0.05f);
    EXPECT_NEAR(r->body.spring.particles[1].position.z, expected, 0.05f);
    EXPECT_EQ(r->body.handling.surface.id, GetParam());
    EXPECT_EQ(r->body.riding, 1);
}
// All ids stay below 144, because a water level is recorded as 999 and would fail the id check.
INSTANTIATE_TEST_SUITE_P(Ids, SurfaceRestTest, ::testing::Values(0, 1, 2, 16, 17, 32, 33, 48, 49, 64, 65, 80, 81, 96, 112, 128, 140));

class SlickTest : public FlatWorldTest {
protected:
    tools::FlatWorldDesc Desc() override {
        tools::FlatWorldDesc d;
        // A band is a range along y with its surface id, here wide enough to hold the bike while
        // it settles.
        d.bands = {{-100.0f, 100.0f, 49}};
        return d;
    }
};

TEST_F(SlickTest, SlickSurfaceBarelyHoldsSideways) {
    tools::Rider* r = Start(0, 0);
    BikeBody& b = r->body;
    Steps(&b, 400);
    ASSERT_EQ(b.handling.surface.id, 49);
    b.throttle = 1;
    for (int i = 0; i < 4; ++i) b.spring.particles[i].velocity.x = 10.0f;
    UpdateBodyDynamics(&b);
    // Set after UpdateBodyDynamics so that this value is the one ApplyWheelFriction sees. A moving
    // bike should keep 9.98 of the 10; the standing rule would leave 5.
    b.speedFraction = 0.5f;
    b.throttle = 1;
    ApplyWheelFriction(&b);
    // 0.002 of the sideways speed goes per step (and not the half a standing bike loses).
    EXPECT_NEAR(b.spring.particles[0].velocity.x, 10.0f * (1.0f - 0.002f), 0.01f);
}

class WaterTest : public FlatWorldTest {
protected:
    tools::FlatWorldDesc Desc() override {
        tools::FlatWorldDesc d;
        d.bands = {{-100.0f, 100.0f, 200}};
        return d;
    }
};

TEST_F(WaterTest, DeepWaterSinksAndCrashes) {
    tools::Rider* r = Start(0, 0);
    Steps(&r->body, 400);
    EXPECT_EQ(r->body.riding, 0);
    EXPECT_EQ(r->body.handling.surface.id, 999);
    // On hard ground at height 0 the wheel would rest at 1.2, so this depth shows that it sank.
    EXPECT_LT(r->body.spring.particles[0].position.z, -3.5f);
}

class SurfaceChangeTest : public FlatWorldTest {
protected:
    tools::FlatWorldDesc Desc() override {
        tools::FlatWorldDesc d;
        // The band starts at y = 20, so the bike settles on surface 0 first and a shift of 40 puts
        // it on surface 17.
        d.bands = {{20.0f, 4000.0f, 17}};
        return d;
    }
};

TEST_F(SurfaceChangeTest, RecordedSurfaceChangesOnlyOnNewContact) {
    tools::Rider* r = Start(0, 0);
    BikeBody& b = r->body;
    Steps(&b, 400);
    ASSERT_EQ(b.handling.surface.id, 0);
    // Slide the resting body onto the soft band without lifting it: the contacts go on.
    for (int i = 0; i < 4; ++i) b.spring.particles[i].position.y += 40.0f;
    UpdateWheelContacts(&b);
    EXPECT_EQ(b.handling.surface.id, 0);
    // Lifted and dropped: a new contact takes the surface.
    for (int i = 0; i < 4; ++i) b.spring.particles[i].position.z += 6.0f;
    Steps(&b, 400);
    EXPECT_EQ(b.handling.surface.id, 17);
}

}  // namespace
