// Whole rides of one body: resting, full throttle, braking, turning, jumps.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/SimTestSupport.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/GroundMaps.h"
#include "world/Terrain.h"

namespace {

using sim_test::FlatWorldTest;
using tools::RideInputs;

// Flat ground with one kicker at y = 400. KickerJumpLands rides at it from the origin, while the
// other tests start at least 1000 units to the side and use the same world as plain ground.
class RideScenarioTest : public FlatWorldTest {
protected:
    tools::FlatWorldDesc Desc() override {
        tools::FlatWorldDesc d;
        d.kicker = true;
        d.kickerY = 400.0f;
        return d;
    }
};

// The condition is written as a negated "inside the limits", so a NaN length fails too; testing
// for "outside" would let it pass.
bool SuspensionsInLimits(const BikeBody& b) {
    for (int s : {2, 3}) {
        const float l = b.spring.springs[s].lastLength;
        if (!(l > 4.0f && l < 8.5f)) return false;
    }
    return true;
}

TEST_F(RideScenarioTest, SixtySecondsAtRest) {
    tools::Rider* r = Start(-1000, -1000, BODY_PLAYER, false);
    BikeBody& b = r->body;
    Steps(&b, 200);
    // Taken after 200 steps, so the drop onto the suspension is not counted as drift in the final
    // check.
    const Vec3 settled = b.centre;
    // Comes to 1.11, so with the tolerance both wheel particles must stay between 1.06 and 1.16 in
    // height.
    const float contact = 0.0f - 0.3f * 0.3f + 1.2f;
    for (int s = 0; s < 60; ++s) {
        Steps(&b, 200);
        ASSERT_TRUE(std::isfinite(b.centre.x) && std::isfinite(b.centre.y) && std::isfinite(b.centre.z));
        ASSERT_TRUE(SuspensionsInLimits(b));
        EXPECT_NEAR(b.spring.particles[0].position.z, contact, 0.05f);
        EXPECT_NEAR(b.spring.particles[1].position.z, contact, 0.05f);
    }
    Vec3 moved;
    SubtractVec3(&b.centre, &settled, &moved);
    EXPECT_LT(GetVec3Length(&moved), 0.5f);
    EXPECT_EQ(b.riding, 1);
    EXPECT_EQ(b.contactBits, 3);
}

TEST_F(RideScenarioTest, FullThrottleReachesTheCutOffAndBrakingStops) {
    for (float setting : {0.0f, 1.0f}) {
        SCOPED_TRACE(setting);
        tools::Rider* r = Start(-1500, -1900, BODY_PLAYER, true, tools::DefaultHandling(setting));
        BikeBody& b = r->body;
        RideInputs go;
        go.throttle = true;
        float top = 0.0f;
        for (int i = 0; i < 25 * 200; ++i) {
            Steps(&b, 1, go);
            // Only steps after the first 4000 count, so the figure is the speed held at the end
            // and not a peak on the way up. For a cut-off of 100 it must lie between 90 and 105.
            if (i > 20 * 200) top = std::max(top, b.speed);
        }
        EXPECT_GE(top, 0.9f * b.driveCutOff);
        EXPECT_LE(top, 1.05f * b.driveCutOff);
        EXPECT_EQ(b.riding, 1);
        EXPECT_NEAR(b.centre.x, -1500.0f, 5.0f);
        RideInputs brake;
        brake.brake = true;
        int steps = 0;
        // The step limit ends the loop for a bike that never stops; steps is then exactly 2000 and
        // the check below fails instead of the test hanging.
        while (steps < 10 * 200 && b.speed > 0.5f) {
            Steps(&b, 1, brake);
            ++steps;
        }
        EXPECT_LT(steps, 10 * 200);
        EXPECT_EQ(b.riding, 1);
    }
}

// Signed heading change (counter-clockwise positive) over ten seconds of steering.
float Turn(RideScenarioTest* t, tools::Rider* r, bool left) {
    BikeBody& b = r->body;
    float turned = 0.0f;
    Vec3 last = b.forward;
    for (int i = 0; i < 10 * 200; ++i) {
        RideInputs in;
        // Throttle is cut at a speed of 40, so both directions are ridden under the same speed
        // rule and their turns can be compared.
        in.throttle = b.speed < 40.0f;
        in.left = left;
        in.right = !left;
        tools::ApplyInputs(&b, in);
        StepBikeBody(&b);
        // The angle between two successive headings in the ground plane, from their cross and dot
        // products: from (1, 0) to (0, 1) it is atan2(1, 0), a quarter turn to the left. Summing
        // small steps lets the total pass a half turn without wrapping.
        turned += std::atan2(last.x * b.forward.y - last.y * b.forward.x, last.x * b.forward.x + last.y * b.forward.y);
        last = b.forward;
    }
    (void)t;
    return turned;
}

TEST_F(RideScenarioTest, TurnsAreMirrored) {
    const float left = Turn(this, Start(1000, -1000), true);
    const float right = Turn(this, Start(1000, 1000), false);
    EXPECT_GT(left, 6.0f);   // more than a whole turn in ten seconds
    EXPECT_LT(right, -6.0f);
    EXPECT_NEAR(-right, left, 0.05f * left);
}

// Measures flights in steps. A run is only entered as the longest once a wheel touches again, so a
// bike still in the air at the end gets no credit for that flight. After 70 steps off the ground,
// a touch with one wheel records 70, and the first later step with both wheels down sets
// landedOnBoth, which then stays set.
struct JumpWatch {
    int longestBothOff = 0;
    int run = 0;
    bool landedOnBoth = false;
    void Step(const BikeBody& b) {
        if (b.contactBits == 0) {
            ++run;
        } else {
            if (run > longestBothOff) longestBothOff = run;
            run = 0;
        }
        if (longestBothOff >= 60 && b.contactBits == 3) landedOnBoth = true;
    }
};

TEST_F(RideScenarioTest, KickerJumpLands) {
    testsupport::SoundRig& rig = HearSounds();
    tools::Rider* r = Start(0, 0);
    BikeBody& b = r->body;
    ASSERT_NE(b.soundSet, nullptr);
    JumpWatch w;
    for (int i = 0; i < 15 * 200; ++i) {
        RideInputs in;
        // Throttle until 60 units beyond the kicker's position, then coasting, so the landing and
        // the run-out are not driven.
        in.throttle = b.centre.y < 460.0f;
        Steps(&b, 1, in);
        w.Step(b);
        rig.ListenAt(b.centre.x, b.centre.y, b.centre.z);
        rig.Update();
    }
    EXPECT_GE(w.longestBothOff, 60);
    EXPECT_TRUE(w.landedOnBoth);
    EXPECT_EQ(b.riding, 1);
    EXPECT_GE(rig.Plays(b.soundSet->sounds[BIKE_SOUND_LAND_SMALL]) + rig.Plays(b.soundSet->sounds[BIKE_SOUND_LAND_BIG]), 1);
}

// The demo track: the world loads with its ground maps and the first
// table-top is jumped and landed.
TEST(DemoTrackRide, TableTopJumpLands) {
    testsupport::RaceSoundScope sounds;
    ASSERT_TRUE(sounds.loaded);
    testsupport::SoundRig& rig = *sounds.rig;
    ASSERT_EQ(tools::LoadRideWorld(tools::BuildDemoTrackWorld()), 0);
    float x0, y0, x1, y1;
    tools::DemoTrackCentre(0.0f, &x0, &y0);
    // A second point slightly further along the track; the difference of the two gives the
    // starting direction.
    tools::DemoTrackCentre(0.004f, &x1, &y1);
    EXPECT_EQ(GetGroundSurfaceAt(x0, y0), 0);
    EXPECT_EQ(GetGroundColourAt(x0, y0), 0xC8A47Eu);
    tools::Rider r;
    tools::StartRider(&r, x0, y0, {x1 - x0, y1 - y0, 0}, tools::DefaultHandling());
    JumpWatch w;
    for (int i = 0; i < 12 * 200; ++i) {
        // The inputs depend on where the bike is now, so they are worked out afresh for every
        // step.
        tools::ApplyInputs(&r.body, tools::FollowDemoLine(r.body));
        StepBikeBody(&r.body);
        w.Step(r.body);
        rig.ListenAt(r.body.centre.x, r.body.centre.y, r.body.centre.z);
        rig.Update();
    }
    EXPECT_GE(w.longestBothOff, 60);
    EXPECT_TRUE(w.landedOnBoth);
    EXPECT_EQ(r.body.riding, 1);
    ASSERT_NE(r.body.soundSet, nullptr);
    EXPECT_GE(rig.Plays(r.body.soundSet->sounds[BIKE_SOUND_LAND_SMALL]) +
                  rig.Plays(r.body.soundSet->sounds[BIKE_SOUND_LAND_BIG]), 1);
    EXPECT_GT(tools::DemoLinePosition(r.body.centre.x, r.body.centre.y), 0.08f);
    tools::StopRider(&r);
    UnloadWorld();
}

}  // namespace
