/*
 * Runs single bike bodies over a flat world and checks controls, forces, scoring and the score
 * sound step by step. Most tests let a rider settle on both wheels, set a few fields of the body
 * by hand, and then either run whole steps or call one stage of the step directly. The direct
 * calls isolate a rule, while whole steps also show how inputs are consumed and timers count. Many
 * expected values are exact, so a changed rate or order of counting shows up at once.
 */
#include "base/ConfigRecord.h"
#include "sim/BikeBody.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/SimTestSupport.h"

namespace {

using sim_test::FlatWorldTest;
using tools::RideInputs;

class BikeStepTest : public FlatWorldTest {
protected:
    // A released body that has settled on its wheels.
    tools::Rider* Settled(int32_t kind = BODY_PLAYER) {
        // 400 steps let the body come to rest, and contact bits of 3 mean both wheels are down.
        // The check is EXPECT because ASSERT can't be used in a function that returns a value.
        tools::Rider* r = Start(0, 0, kind);
        Steps(&r->body, 400);
        EXPECT_EQ(r->body.contactBits, 3);
        return r;
    }
};

TEST_F(BikeStepTest, BeforeStartBrakesWhateverTheController) {
    tools::Rider* r = Start(0, 0, BODY_PLAYER, false);
    RideInputs in;
    in.throttle = true;
    Steps(&r->body, 600, in);
    const BikeBody& b = r->body;
    // Full brake gain on both wheels despite the throttle shows that the hold before the start
    // wins over the controller.
    EXPECT_EQ(b.wheelGains[0], 30.0f);
    EXPECT_EQ(b.wheelGains[2], 30.0f);
    EXPECT_LT(std::fabs(b.speed), 0.1f);
    EXPECT_NEAR(b.centre.y, 0.0f, 0.05f);
    // The inputs live one step.
    EXPECT_EQ(b.throttle, 0);
    EXPECT_EQ(b.brake, 0);
}

TEST_F(BikeStepTest, FallenRiderKeepsBeingSimulatedWithoutControls) {
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    b.riding = 0;
    // One particle is thrown far beyond its neighbours. The dynamics call must pull each of the
    // four back to within 20 of the mean velocity; the extra 0.01 is for rounding.
    b.spring.particles[3].velocity.x += 200.0f;
    RideInputs in;
    in.throttle = true;
    in.left = true;
    UpdateBodyDynamics(&b);
    for (int i = 0; i < 4; ++i) {
        Vec3 rel;
        SubtractVec3(&b.spring.particles[i].velocity, &b.meanVelocity, &rel);
        EXPECT_LE(GetVec3Length(&rel), 20.01f);
    }
    Steps(&b, 200, in);
    // Left was held for 200 steps, so an angle of 0 shows that a fallen rider's steering is
    // ignored.
    EXPECT_EQ(b.steeringAngle, 0.0f);
    EXPECT_TRUE(std::isfinite(b.centre.z));
}

TEST_F(BikeStepTest, OneWheelSidewaysPushIsCancelledUpToThree) {
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    // Lift the front wheel clear so only the rear one touches.
    b.beforeStart = 1;
    b.spring.particles[1].position.z += 2.0f;
    b.spring.particles[3].position.z += 2.0f;
    // The contact timer is cleared as well, so that the earlier touch doesn't still count as
    // ground contact.
    b.spring.particles[1].contactTimer = 0;
    // The side direction is x, so the push can be read from the mean x velocity alone.
    b.oneWheelSide = {1, 0, 0};
    auto sideways = [&] {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i) sum += b.spring.particles[i].velocity.x;
        return sum / 4.0f;
    };
    for (int i = 0; i < 4; ++i) b.spring.particles[i].velocity.x = 2.0f;
    StepBikeBody(&b);
    EXPECT_EQ(b.contactBits, 1);
    // Two units of sideways speed against a cap of 3: gone.
    EXPECT_LT(std::fabs(sideways()), 0.2f);
    // Five units: three go, two stay (less what the tyres take).
    for (int i = 0; i < 4; ++i) b.spring.particles[i].velocity.x = 5.0f;
    // The front wheel's timer is cleared again so that the second step also runs on one wheel.
    b.spring.particles[1].contactTimer = 0;
    StepBikeBody(&b);
    EXPECT_GT(sideways(), 1.2f);
    EXPECT_LT(sideways(), 2.05f);
}

TEST_F(BikeStepTest, ScoreCountsUpBySteps) {
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    b.score = 5.0f;
    b.displayedScore = 0.0f;
    // The display climbs by 2 per step and stops at the score: 2, 4, then 5 instead of 6, and it
    // stays there.
    const float expected[] = {2.0f, 4.0f, 5.0f, 5.0f};
    for (float e : expected) {
        StepBikeBody(&b);
        EXPECT_EQ(b.displayedScore, e);
    }
}

TEST_F(BikeStepTest, OnlyThePlayerTouchesTheSharedScoreSound) {
    testsupport::SoundRig& rig = HearSounds();
    SoundObject* score = GetEventSound(FindEventSound("score.wav"));
    ASSERT_NE(score, nullptr);
    WorldListEntry event;
    event.category = 2;
    CurrentEvent = &event;
    tools::Rider* player = Start(0, 0, BODY_PLAYER);
    tools::Rider* computer = Start(200, 0, BODY_COMPUTER);
    ASSERT_EQ(player->body.scoreSound, score);
    EXPECT_EQ(computer->body.scoreSound, score);
    // At 2 per step, 100 points take 50 steps, so the count-up is still running through all ten
    // steps below.
    player->body.score = 100.0f;
    for (int i = 0; i < 10; ++i) {
        StepBikeBody(&player->body);
        // The computer steps after the player and has nothing to count. If it handled the shared
        // sound too, it would stop the player's loop each time.
        StepBikeBody(&computer->body);
        // The listener follows the player so that distance can't make the sound inaudible.
        rig.ListenAt(player->body.centre.x, player->body.centre.y, player->body.centre.z);
        rig.Update();
        // The computer's still score does not cut the count-up.
        EXPECT_TRUE(rig.Heard(score)) << i;
    }
    EXPECT_EQ(rig.Stops(score), 0);
    EXPECT_EQ(rig.Plays(score), 1);
    ASSERT_NE(rig.recording.FindVoice(score->buffer), nullptr);
    EXPECT_TRUE(rig.recording.FindVoice(score->buffer)->loop);
    // Setting the display to the score ends the count-up early, and the next step must stop the
    // loop exactly once.
    player->body.displayedScore = player->body.score;
    StepBikeBody(&player->body);
    rig.Update();
    EXPECT_FALSE(rig.Heard(score));
    EXPECT_EQ(rig.Stops(score), 1);
    // Event mode 2 never plays it.
    Config.eventMode = 2;
    player->body.score += 50.0f;
    StepBikeBody(&player->body);
    rig.Update();
    EXPECT_FALSE(rig.Heard(score));
    EXPECT_EQ(rig.Plays(score), 1);
}

TEST_F(BikeStepTest, SteeringRampFromRest) {
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    RideInputs in;
    in.left = true;
    // The rate grows by 0.5 per step up to 2, and the angle adds the new rate each time: 0.5, 1.5,
    // 3, 5, 7.
    const float rates[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.0f};
    const float angles[] = {0.5f, 1.5f, 3.0f, 5.0f, 7.0f};
    for (int i = 0; i < 5; ++i) {
        Steps(&b, 1, in);
        EXPECT_EQ(b.steeringRate, rates[i]);
        EXPECT_EQ(b.steeringAngle, angles[i]);
    }
    // Forty more steps at 2 would pass 80, so the result shows the limit of 30.
    Steps(&b, 40, in);
    EXPECT_LE(b.steeringAngle, 30.0f);
    EXPECT_GE(b.steeringAngle, 29.0f);
    const float held = b.steeringAngle;
    // On letting go, the rate drops to 0 at once while the angle only goes back by 1 per step.
    Steps(&b, 1);
    EXPECT_EQ(b.steeringRate, 0.0f);
    EXPECT_EQ(b.steeringAngle, held - 1.0f);
}

TEST_F(BikeStepTest, HopIsIgnoredWhileOneRuns) {
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    RideInputs hop;
    hop.hop = true;
    Steps(&b, 1, hop);
    // The timer is set to 150 and counted in the same step. Holding hop for ten more steps gives
    // 139, where a restart would give 149 again.
    EXPECT_EQ(b.hopTimer, 149);
    Steps(&b, 10, hop);
    EXPECT_EQ(b.hopTimer, 139);
    Steps(&b, 200);
    EXPECT_EQ(b.hopTimer, 0);
}

TEST_F(BikeStepTest, HopPushActsOnlyWithAWheelDown) {
    for (bool grounded : {true, false}) {
        SCOPED_TRACE(grounded);
        tools::Rider* r = Settled();
        BikeBody& b = r->body;
        b.hopTimer = 101;
        b.contactBits = grounded ? 3 : 0;
        b.hopNormal = {0, 0, 1};
        // The forces are cleared first so that the seat's force comes from this call alone.
        ClearSpringForces(&b.spring);
        UpdateRiderPose(&b);   // reaches 100: the normal is taken, the push starts
        const float push = b.spring.particles[BIKE_SEAT].force.z;
        if (grounded) {
            EXPECT_EQ(b.hopTimer, 100);
            EXPECT_GT(push, 600.0f);
        } else {
            EXPECT_LT(push, 1.0f);
        }
    }
}

TEST_F(BikeStepTest, NoDriveAtTheCutOff) {
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    b.speed = b.driveCutOff;
    b.throttle = 1;
    ClearSpringForces(&b.spring);
    ApplyRiderControls(&b);
    EXPECT_EQ(b.spring.particles[0].force.y, 0.0f);
    // Just below the cut-off the drive returns. The first call added no force along y, so nothing
    // has to be cleared in between.
    b.speed = b.driveCutOff - 1.0f;
    b.throttle = 1;
    ApplyRiderControls(&b);
    const float f0 = b.spring.particles[0].force.y;
    EXPECT_GT(f0, 0.0f);
    // Equal force on all four particles pushes the frame forward without turning it.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(b.spring.particles[i].force.y, f0);
}

TEST_F(BikeStepTest, BrakingRampsTheAxialGains) {
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    RideInputs brake;
    brake.brake = true;
    Steps(&b, 1, brake);
    // Braking adds 0.03 per step: 999 steps give 29.97, still below 30, and the thousandth reaches
    // it. Letting go puts the gain back to 1 at once.
    EXPECT_NEAR(b.wheelGains[0], 0.03f, 1e-6f);
    Steps(&b, 998, brake);
    EXPECT_LT(b.wheelGains[0], 30.0f);
    Steps(&b, 1, brake);
    EXPECT_NEAR(b.wheelGains[0], 30.0f, 0.01f);
    Steps(&b, 1);
    EXPECT_EQ(b.wheelGains[0], 1.0f);
}

TEST_F(BikeStepTest, ComputerSlideHasFixedSideGains) {
    tools::Rider* r = Settled(BODY_COMPUTER);
    BikeBody& b = r->body;
    b.speedFraction = 0.5f;
    // Brake and steering together start the slide. For a computer rider the side gains then take
    // fixed values, 1 in entry 3 and 0.7 in entry 1.
    b.brake = b.steerLeft = 1;
    ApplyRiderControls(&b);
    EXPECT_EQ(b.wheelGains[3], 1.0f);
    EXPECT_EQ(b.wheelGains[1], 0.7f);
    EXPECT_EQ(b.sliding, 1);
}

// Award and refresh of the stunt display over (M, P, S, f).
TEST_F(BikeStepTest, AwardAndRefreshTable) {
    struct Case {
        float m, p, s;
        int32_t assist;      // f = 0.5 with an assist
        int32_t trick;
        int32_t airTimer;
        int32_t points, total;
        float multiplier;
        float scoreGain;
    };
    // Points are P, or 50 in an award without P, halved by the assist; the total is points times
    // M, cut to a whole number. In the fourth row 30 becomes 15, and 15 times 1.5 is 22.5, shown
    // as 22. An M of 0 counts as 1 for the total. Only an award raises the score; a refresh
    // rewrites the display and leaves the score alone.
    const Case cases[] = {
        // Award (on the ground, no trick, timer 0).
        {2.0f, 0.0f, 0.0f, 0, 0, 0, 50, 100, 2.0f, 100.0f},
        {0.0f, 30.0f, 0.0f, 1, 0, 0, 15, 15, 1.0f, 15.0f},
        {2.0f, 30.0f, 0.0f, 0, 0, 0, 30, 60, 2.0f, 60.0f},
        {1.5f, 30.0f, 0.0f, 1, 0, 0, 15, 22, 1.5f, 22.0f},
        // Refresh (timer still running).
        {0.0f, 30.0f, 8.0f, 0, 0, -20, 30, 30, 0.0f, 0.0f},   // no trick, P != 0, M = 0: total is P
        {2.0f, 30.0f, 8.0f, 1, 0, -20, 15, 30, 2.0f, 0.0f},
        {2.0f, 0.0f, 8.0f, 0, 0, -20, 0, 100, 2.0f, 0.0f},
        {2.0f, 0.0f, 8.0f, 0, 3, 0, 8, 16, 2.0f, 0.0f},       // a trick: S
        {0.0f, 0.0f, 8.0f, 1, 3, 0, 4, 4, 0.0f, 0.0f},
    };
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " " << c.p << " " << c.s << " " << c.assist << " " << c.trick);
        // Equal bits before and now mean neither a take-off nor a landing, so only the timer and
        // the trick choose the branch.
        b.contactBits = b.previousContactBits = 3;
        b.airMultiplier = c.m;
        b.pendingPoints = c.p;
        b.wobble.points = c.s;
        b.handling.landingAssist = c.assist;
        b.trick = c.trick;
        b.airTimer = c.airTimer;
        b.score = 0.0f;
        r->owner.stuntDisplayTime = 0;
        UpdateAirRotationScore(&b);
        EXPECT_EQ(r->owner.stuntDisplayTime, 2000);
        EXPECT_EQ(r->owner.stuntPoints, c.points);
        EXPECT_EQ(r->owner.stuntTotal, c.total);
        EXPECT_EQ(r->owner.stuntMultiplier, c.multiplier);
        EXPECT_EQ(b.score, c.scoreGain);
    }
    b.trick = 0;
}

TEST_F(BikeStepTest, AirRotationCountsTurns) {
    tools::Rider* r = Settled();
    BikeBody& b = r->body;
    b.previousContactBits = 3;
    b.contactBits = 0;
    UpdateAirRotationScore(&b);
    EXPECT_EQ(b.airTimer, 19);  // set to 20 and counted in the same step
    EXPECT_EQ(b.airMultiplier, 1.0f);
    // Half a turn about the side axis before the next measurement.
    b.previousContactBits = 0;
    // Forward and up both point the opposite way now, which is half a turn about x.
    b.forward = {0, -1, 0};
    b.up = {0, 0, -1};
    // Eighteen calls take the timer from 19 to 1, where the turn is measured and the timer goes
    // back to 20. The half turn adds 0.45 to the multiplier of 1.
    for (int i = 0; i < 18; ++i) UpdateAirRotationScore(&b);
    EXPECT_EQ(b.airTimer, 20);
    EXPECT_NEAR(b.airMultiplier, 1.0f + 2 * 0.5f * 0.45f, 1e-4f);
    b.contactBits = 3;
    UpdateAirRotationScore(&b);
    // Landing puts the timer below 0. As in the table above, the display is refreshed while it
    // runs, and the award comes at 0.
    EXPECT_EQ(b.airTimer, -50);
}

}  // namespace
