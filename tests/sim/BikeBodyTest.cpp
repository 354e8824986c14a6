/*
 * Checks the simulated bike on flat ground: its response curves, its placement and facing, the
 * storing of handling settings, rotation and velocity limits, and the handing back of its sound
 * set. Most tests start a rider through the fixture or StartRider and then read the body's
 * particles and frame directly. One group stands apart and compares the project's own acos and
 * sine with the standard library.
 */
#include "sim/BikeBody.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/SimTestSupport.h"

namespace {

using sim_test::FlatWorldTest;

class BikeBodyTest : public FlatWorldTest {};

TEST_F(BikeBodyTest, CurveEdges) {
    FillResponseCurves();
    struct Case {
        float x, expected;
    };
    // The curve has 11 samples over 10 steps, so 0.05 lies half way between the first two samples
    // and 0.15 half way between the next two. Inputs outside 0 to 1 take the value at the nearer
    // end: -5 gives 0.0, and 7 or infinity gives 0.3.
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 0.3f},  {0.05f, 0.9f}, {-5.0f, 0.0f},
                          {7.0f, 0.3f}, {0.15f, 1.75f}, {NAN, 0.0f},  {INFINITY, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(EvaluateCurve(&TurnRateCurve, c.x), c.expected, 1e-5f);
    }
    // The answer for NaN belongs to the curve and is not a fixed zero: TurnRateCurve gave 0.0
    // above, this one gives 150.
    EXPECT_EQ(EvaluateCurve(&DriveCurveHigh, NAN), 150.0f);
    // A curve that already has samples keeps them.
    const float other[2] = {9, 9};
    SetCurveSamples(&TurnRateCurve, 2, other);
    EXPECT_EQ(TurnRateCurve.sampleCount, 11);
    EXPECT_EQ(TurnRateCurve.stepCount, 10.0f);
}

TEST_F(BikeBodyTest, SecondConstructionLeavesCurves) {
    tools::Rider* a = Start();
    // Keeps the address as well as checking a value, so a table rebuilt with identical numbers
    // would still be noticed.
    const float* samples = DriveCurveLow.samples;
    tools::Rider* b = Start(100, 0);
    EXPECT_EQ(DriveCurveLow.samples, samples);
    EXPECT_EQ(DriveCurveLow.samples[1], 80.0f);
    (void)a;
    (void)b;
}

TEST_F(BikeBodyTest, PlacementLiftsWheelsAboveFlatGround) {
    tools::Rider* r = Start(0, 0, BODY_PLAYER, false);
    const SpringParticle* p = r->body.spring.particles;
    EXPECT_NEAR(p[0].position.z, 4.2f, 1e-4f);
    EXPECT_NEAR(p[1].position.z, 4.2f, 1e-4f);
    // Wheelbase 5 world units, the top 3.5 above the wheels.
    EXPECT_NEAR(p[1].position.y - p[0].position.y, 5.0f, 1e-3f);
    // With the wheels at 4.2 this puts particle 2 at a height of 7.7.
    EXPECT_NEAR(p[2].position.z - p[0].position.z, 3.5f, 1e-3f);
    EXPECT_EQ(r->body.topSpeed, 70.0f);
    EXPECT_EQ(r->body.riding, 1);
    EXPECT_EQ(r->body.beforeStart, 1);
    for (float a : r->body.axes) EXPECT_EQ(a, 1.0f);
}

TEST_F(BikeBodyTest, Facings) {
    struct Case {
        const char* what;
        Vec3 facing;
        Vec3 forward;
    };
    // The facing is flattened to the ground plane and brought to unit length: {0, -2, 5} becomes
    // {0, -1, 0}. When nothing usable is left, as with zero, straight up or NaN, the bike keeps
    // the layout's +y.
    const Case cases[] = {
        {"layout's own", {0, 1, 0}, {0, 1, 0}},
        {"opposite: a half turn", {0, -1, 0}, {0, -1, 0}},
        {"left (+x is right of +y)", {-1, 0, 0}, {-1, 0, 0}},
        {"right", {1, 0, 0}, {1, 0, 0}},
        {"not unit", {30, 0, 0}, {1, 0, 0}},
        {"tilted: the ground-plane part counts", {0, -2, 5}, {0, -1, 0}},
        {"zero keeps the layout", {0, 0, 0}, {0, 1, 0}},
        {"straight up keeps the layout", {0, 0, 1}, {0, 1, 0}},
        {"NaN keeps the layout", {NAN, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tools::Rider r;
        tools::StartRider(&r, 0, 0, c.facing, tools::DefaultHandling(), BODY_PLAYER, false);
        EXPECT_NEAR(r.body.forward.x, c.forward.x, 0.01f);
        EXPECT_NEAR(r.body.forward.y, c.forward.y, 0.01f);
        EXPECT_NEAR(r.body.forward.z, 0.0f, 0.01f);
        tools::StopRider(&r);
    }
}

TEST_F(BikeBodyTest, HandlingRoundTripAndBadWords) {
    HandlingSettings h = tools::DefaultHandling(0.25f);
    h.controlScheme = 1;
    h.landingAssist = 2;
    GetSurfaceParams(65, &h.surface);
    uint8_t bytes[HANDLING_BYTES];
    WriteHandlingSettings(h, bytes);
    // A round trip alone would still pass if writer and reader moved a field together, so two byte
    // positions are pinned: the control scheme at 0 and the surface number at 24.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[24], 65);
    HandlingSettings back{};
    ReadHandlingSettings(bytes, &back);
    uint8_t again[HANDLING_BYTES];
    WriteHandlingSettings(back, again);
    // Compares the written bytes, not the structs, so padding cannot influence the result.
    EXPECT_EQ(0, std::memcmp(bytes, again, HANDLING_BYTES));

    HandlingSettings bad = h;
    bad.controlScheme = -7;
    bad.landingAssist = 99;
    bad.independence = NAN;
    bad.engineMix = 5.0f;
    bad.topSpeed = -3.0f;
    bad.airControl = INFINITY;
    WriteHandlingSettings(bad, bytes);
    ReadHandlingSettings(bytes, &back);
    // Out-of-range words come back usable: -7 becomes scheme 0, 99 becomes 2, NaN becomes 0, and 5
    // or infinity becomes 1.
    EXPECT_EQ(back.controlScheme, 0);
    EXPECT_EQ(back.landingAssist, 2);
    EXPECT_EQ(back.independence, 0.0f);
    EXPECT_EQ(back.engineMix, 1.0f);
    EXPECT_EQ(back.topSpeed, 0.0f);
    EXPECT_EQ(back.airControl, 1.0f);
    // Placement applies the same checks: the top speed stays at least 70.
    bad.topSpeed = NAN;
    tools::Rider* r = Start(0, 0, BODY_PLAYER, true, bad);
    EXPECT_EQ(r->body.topSpeed, 70.0f);
    EXPECT_EQ(r->body.handling.controlScheme, 0);
}

TEST_F(BikeBodyTest, RotateAndLimit) {
    tools::Rider* r = Start();
    BikeBody& b = r->body;
    const Vec3 c = b.centre;
    // Half a turn about the up axis: forward swings from +y to -y, while the centre, copied
    // beforehand, must not move. The frame is computed again before forward is read.
    RotateBikeBody(&b, &b.worldUp, 3.14159265f);
    ComputeBikeFrame(&b);
    EXPECT_NEAR(b.forward.y, -1.0f, 1e-3f);
    EXPECT_NEAR(b.centre.x, c.x, 1e-4f);
    for (int i = 0; i < 4; ++i) b.spring.particles[i].velocity = {static_cast<float>(i) * 30.0f, 0, 0};
    // The mean of 0, 30, 60 and 90. With a limit of 20 the outer particles, 45 away from it, are
    // pulled in to 25 and 65.
    b.meanVelocity = {45.0f, 0, 0};
    LimitRelativeVelocities(&b, 20.0f, 0.0f);
    EXPECT_NEAR(b.spring.particles[0].velocity.x, 25.0f, 0.01f);
    EXPECT_NEAR(b.spring.particles[3].velocity.x, 65.0f, 0.01f);
    // A negative limit switches the clamp off, leaving the damping: half of the remaining
    // difference of -20 goes, and 25 becomes 35.
    LimitRelativeVelocities(&b, -1.0f, 0.5f);
    EXPECT_NEAR(b.spring.particles[0].velocity.x, 35.0f, 0.01f);
}

TEST(MathsTrig, AcosAndSinMatchTheLibraryToTheFloat) {
    for (float x = -1.0f; x <= 1.0f; x += 0.001f)
        EXPECT_NEAR(MathAcos(x), std::acos(x), 4e-7f) << x;
    // Out-of-range input is treated as the nearest valid value, so 2 acts like 1, whereas NaN
    // still comes through as NaN.
    EXPECT_EQ(MathAcos(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(MathAcos(-1.0f), 3.14159265f);
    EXPECT_TRUE(std::isnan(MathAcos(NAN)));
    // Covers about 31 full turns in each direction, so the reduction of large angles is tested
    // along with the curve itself.
    for (float x = -200.0f; x <= 200.0f; x += 0.37f) EXPECT_NEAR(MathSin(x), std::sin(x), 3e-7f) << x;
    EXPECT_NEAR(MathSin(100000.0f), std::sin(100000.0), 1e-6);
    EXPECT_TRUE(std::isnan(MathSin(INFINITY)));
}

}  // namespace

namespace {

// A bike built takes the next sound set and gives it back when destroyed:
// a leaver's engine does not loop on, and its set serves the next bike.
TEST_F(BikeBodyTest, ABodyGivesItsSoundSetBackWhenDestroyed) {
    testsupport::SoundRig& rig = HearSounds();
    tools::Rider leaver;
    tools::StartRider(&leaver, 0, 0, {0, 1, 0}, tools::DefaultHandling());
    // Kept separately because the set is examined after the rider has been stopped.
    BikeSoundSet* set = leaver.body.soundSet;
    ASSERT_EQ(set, &BikeSounds.sets[0]);
    for (int i = 0; i < 20; ++i) {
        tools::ApplyInputs(&leaver.body, {true});
        StepBikeBody(&leaver.body);
        UpdateBikeSounds(10);
    }
    rig.Update();
    int32_t sounding = 0;
    for (SoundObject* s : set->sounds) sounding += rig.Heard(s);
    // Without this the later check for silence would pass even if the engine had never made a
    // sound.
    ASSERT_GT(sounding, 0);
    tools::StopRider(&leaver);
    EXPECT_EQ(set->taken, 0);
    // The set is free as soon as the rider stops; silence is checked only after further sound
    // updates and a pass of the rig.
    for (int i = 0; i < 5; ++i) UpdateBikeSounds(10);
    rig.Update();
    for (SoundObject* s : set->sounds) EXPECT_FALSE(rig.Heard(s));
    tools::Rider next;
    tools::StartRider(&next, 0, 0, {0, 1, 0}, tools::DefaultHandling());
    // Getting the same set again shows that it really returned to the pool.
    EXPECT_EQ(next.body.soundSet, set);
    tools::StopRider(&next);
}

}  // namespace
