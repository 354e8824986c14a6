// The race camera director and the fly-over over a flat world: "Main Camera"
// with a computer racer as its target, a small track path, camera zones, the
// keypad flags and the joystick hat from a scripted input source.
#include "tests/sim/RiderTestSupport.h"

#include <cmath>

#include "os/InputScripted.h"
#include "os/Services.h"
#include "platform/Input.h"
#include "sim/ChaseCamera.h"
#include "sim/RiderRagdoll.h"
#include "tools/AiTrackWriter.h"
#include "tools/CameraZoneWriter.h"
#include "world/AiTrack.h"
#include "world/Camera.h"
#include "world/CameraZones.h"

namespace {

using rider_test::RiderWorldTest;

// Runs the camera's behaviour by itself. The racer is never simulated, so it stays where PlaceBike
// puts it and the camera's movement is the only thing that changes between steps.
class RaceCameraTest : public RiderWorldTest {
protected:
    void SetUp() override {
        RiderWorldTest::SetUp();
        ResetRaceCamera();
        // The camera starts in the fly-over, which hands over to the race camera by changing the
        // object's behaviour. Tests of the race camera skip the flight through Director.
        ASSERT_EQ(CreateCamera(&camera_, "Main Camera", UpdateFlyoverCamera), 0);
        SetActiveCamera(camera_);
        SetViewportSize(640, 480);
        racer_ = Make(RIDER_KIND_AI, 0.0f, 0.0f);
        ASSERT_NE(racer_, nullptr);
        camera_->target = racer_;
        // The camera looks at the shown pose, so the racer needs one before the first step.
        PlaceBike({0.0f, 0.0f, 1.0f});
        os::GetServices().input = &source_;
        InitInput(nullptr, nullptr);
        SetInputActive(1);
    }
    void TearDown() override {
        ReleaseInput();
        os::GetServices().input = nullptr;
        ControlScheme = 0;
        ReplaySlowMotion = 0;
        // A test may point this at one of its own locals, which is gone by now.
        RaceCameraPausedFlag = nullptr;
        FreeCameraZones();
        // SetUp can stop early at a failed assertion, and then there may be no camera to destroy.
        if (camera_) DestroyCamera(camera_);
        ResetRaceCamera();
        RiderWorldTest::TearDown();
    }

    // The drawn pose of the racer: a bike 4 long along +y at `at`.
    void PlaceBike(const Vec3& at) {
        // Only the shown snapshot and the heading are written. The mean of the four points is what
        // the camera aims at: for a bike at (0, 0, 1) y is (-2 + 2 - 0.5 + 1.5) / 4 = 0.25 and z
        // is (1 + 1 + 3 + 3) / 4 = 2.
        BikePoseSnapshot& s = racer_->body->poseSnapshots[SNAPSHOT_SHOWN];
        s.position[BIKE_REAR] = {at.x, at.y - 2.0f, at.z};
        s.position[BIKE_FRONT] = {at.x, at.y + 2.0f, at.z};
        s.position[BIKE_SEAT] = {at.x, at.y - 0.5f, at.z + 2.0f};
        s.position[BIKE_BAR] = {at.x, at.y + 1.5f, at.z + 2.0f};
        racer_->body->forward = {0.0f, 1.0f, 0.0f};
    }
    // Lays the nodes on a circle of radius 300 and links each to the next. The last links to
    // loopBackTo: 0 closes the ring, and another node makes a loop that never comes back to the
    // start.
    static void LoadPath(int32_t nodes, int32_t loopBackTo = 0) {
        tools::AiTrackDesc d;
        for (int32_t i = 0; i < nodes; ++i) {
            tools::AiNodeDesc n;
            const float a = 6.2831855f * static_cast<float>(i) / static_cast<float>(nodes);
            n.target[0] = 300.0f * std::cos(a);
            n.target[1] = 300.0f * std::sin(a);
            n.links = {i + 1 < nodes ? i + 1 : loopBackTo};
            // The sequence is a single byte, so more than 256 nodes would repeat numbers.
            n.sequence = static_cast<uint8_t>(i);
            d.nodes.push_back(n);
        }
        const std::vector<uint8_t> body = tools::AiTrackBody(d);
        ASSERT_EQ(LoadAiTrackFromBytes(body.data(), static_cast<uint32_t>(body.size()), &WorldBounds), 0);
        BuildAiTrackIndex(&WorldBounds);
    }
    static void LoadZones(const std::vector<tools::CameraZoneDesc>& zones) {
        tools::CameraZonesDesc d;
        d.zones = zones;
        const std::vector<uint8_t> body = tools::CameraZonesBody(d);
        ASSERT_EQ(LoadCameraZonesFromBytes(body.data(), static_cast<uint32_t>(body.size())), 0);
    }
    // Input is polled first, so a key pressed before this call is seen in the same step. The
    // behaviour is looked up on each call, so after a handover the next step runs the new one.
    int32_t Step(uint32_t ms = 10) {
        PollInput();
        return camera_->object->behaviour(camera_->object, ms, camera_);
    }
    // Goes straight to the race camera, in its trailing mode, without a flight.
    void Director() {
        SetSceneObjectBehaviour(camera_->object, UpdateRaceCamera);
        RaceCamera.mode = RACE_CAMERA_TRAILING;
    }
    // The distance between the eye and its goal, added up over the axes. It is exactly 0 when the
    // eye was put on the goal and above 0 while it is still catching up.
    float GoalGap() const {
        const Vec3& a = RaceChaseCamera.position;
        const Vec3& b = RaceChaseCamera.goalPosition;
        return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
    }

    os::ScriptedInputSource source_;
    CameraObject* camera_ = nullptr;
    RiderEntity* racer_ = nullptr;
};

TEST_F(RaceCameraTest, APathOfThreeNodesHandsOverAtOnce) {
    LoadPath(3);
    // Three nodes are too few for a flight, so the first step makes no spline and changes the
    // behaviour at once.
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(camera_->object->behaviour, &UpdateRaceCamera);
    EXPECT_EQ(RacePhase, 3);
    EXPECT_EQ(RaceCamera.flyover, nullptr);
    EXPECT_FLOAT_EQ(RaceCamera.flyoverParameter, FLYOVER_REST);
}

TEST_F(RaceCameraTest, TheFlightLasts2500StepsAndAKeyEndsItEarly) {
    LoadPath(12);
    Step();
    EXPECT_EQ(RacePhase, 2);
    ASSERT_NE(RaceCamera.flyover, nullptr);
    // The middle 12 are nodes 1 to 11 and then node 0 again, which is already the first of the
    // closing pair; the final 1 is its second copy.
    EXPECT_EQ(RaceCamera.flyover->count, 2 + 12 + 1) << "start twice, the path round to it, start twice more";
    EXPECT_EQ(RaceCamera.mode, RACE_CAMERA_TRAILING);
    EXPECT_EQ(RaceCamera.labelTimer, RACE_CAMERA_LABEL_MS);
    // Starts at 1 because the step that built the path was also the first step of the flight. The
    // limit of 3000 ends the loop if the handover never comes.
    int32_t steps = 1;
    while (camera_->object->behaviour == &UpdateFlyoverCamera && steps < 3000) {
        Step();
        ++steps;
        // The eye follows the spline 50 above the ground, within reach of the path.
        const float* m = RaceChaseCamera.matrix.m;
        ASSERT_TRUE(std::isfinite(m[12]) && std::isfinite(m[13]) && std::isfinite(m[14]));
    }
    // At 10 ms a step the flight takes 25 seconds; the tolerance of one step leaves room for
    // rounding in the spline parameter.
    EXPECT_NEAR(steps, 2500, 1);
    EXPECT_EQ(RacePhase, 3);

    // Again, with a key pressed on step 100.
    SetSceneObjectBehaviour(camera_->object, UpdateFlyoverCamera);
    // Phase 1 together with the fly-over behaviour is enough to begin a second flight on the same
    // path.
    RacePhase = 1;
    for (int32_t i = 0; i < 99; ++i) Step();
    EXPECT_EQ(RacePhase, 2);
    source_.PressKey(57);
    Step();
    EXPECT_EQ(camera_->object->behaviour, &UpdateRaceCamera) << "ended on the step that saw the press";
    EXPECT_EQ(RacePhase, 3);
    EXPECT_EQ(RaceCamera.flyover, nullptr);
}

TEST_F(RaceCameraTest, APathLoopThatMissesTheStartVisitsEachNodeOnce) {
    LoadPath(6, 2);  // 0 -> 1 -> ... -> 5 -> 2 -> ...
    Step();
    ASSERT_NE(RaceCamera.flyover, nullptr);
    // Node 5 leads back to 2, so a walk that waited for node 0 would never end. It has to stop at
    // the first node it meets again. Here the path does not reach the start, so both closing
    // copies are added: 2 + 5 + 2 = 9.
    EXPECT_EQ(RaceCamera.flyover->count, 2 + 5 + 2) << "nodes 1-5 once each";
    Step();
    EXPECT_EQ(camera_->object->behaviour, &UpdateFlyoverCamera);
}

TEST_F(RaceCameraTest, ZoomStaysWithinItsLimitsAndModesWithoutADistanceKeepTheirs) {
    Director();
    RaceCamera.requests[CAMERA_FLAG_DISTANCE_A] = 1;
    // The request stays set until the test clears it, like a held key, so the camera moves in on
    // each step. The exact comparison below shows that the distance stops on the limit and does
    // not overshoot.
    for (int32_t i = 0; i < 50; ++i) Step();
    EXPECT_EQ(RaceCamera.trailingDistance, RACE_CAMERA_MIN_DISTANCE);
    RaceCamera.requests[CAMERA_FLAG_DISTANCE_A] = 0;
    RaceCamera.requests[CAMERA_FLAG_DISTANCE_B] = 1;
    Step();
    // One step of 10 ms changes the distance by 0.5.
    EXPECT_FLOAT_EQ(RaceCamera.trailingDistance, RACE_CAMERA_MIN_DISTANCE + 0.5f);
    for (int32_t i = 0; i < 300; ++i) Step();
    EXPECT_EQ(RaceCamera.trailingDistance, RACE_CAMERA_MAX_DISTANCE);
    // The request to move out is still set here. These two modes have no distance of their own and
    // must not change that of another mode.
    for (const int32_t mode : {RACE_CAMERA_ZONES, RACE_CAMERA_ON_BIKE}) {
        RaceCamera.mode = mode;
        for (int32_t i = 0; i < 20; ++i) Step();
        EXPECT_EQ(RaceCamera.trailingDistance, RACE_CAMERA_MAX_DISTANCE);
        EXPECT_EQ(RaceCamera.orbitDistance, RACE_CAMERA_START_DISTANCE);
        EXPECT_EQ(RaceCamera.freeDistance, RACE_CAMERA_START_DISTANCE);
    }
    EXPECT_EQ(RaceCameraDistance(RACE_CAMERA_ZONES), nullptr);
    EXPECT_EQ(RaceCameraDistance(RACE_CAMERA_ON_BIKE), nullptr);
}

TEST_F(RaceCameraTest, NextModeCyclesThreeModesAndTheFreeCameraGoesBack) {
    Director();
    const int32_t expected[] = {RACE_CAMERA_ORBIT, RACE_CAMERA_ZONES, RACE_CAMERA_TRAILING};
    for (const int32_t mode : expected) {
        // Unlike the zoom requests, this one is cleared by the camera. If it stayed set, the mode
        // would change again on the next step.
        RaceCamera.requests[CAMERA_FLAG_VIEW] = 1;
        Step();
        EXPECT_EQ(RaceCamera.mode, mode);
        EXPECT_EQ(RaceCamera.requests[CAMERA_FLAG_VIEW], 0) << "the pressed request is taken";
        EXPECT_EQ(GoalGap(), 0.0f) << "a mode change snaps";
    }
    RaceCamera.mode = RACE_CAMERA_ORBIT;
    RaceCamera.requests[CAMERA_FLAG_FREE] = 1;
    Step();
    EXPECT_EQ(RaceCamera.mode, RACE_CAMERA_FREE);
    EXPECT_EQ(RaceCamera.rememberedMode, RACE_CAMERA_ORBIT);
    EXPECT_EQ(RaceChaseCamera.distanceMode, CHASE_DISTANCE_FIXED);
    EXPECT_EQ(RaceChaseCamera.fixedDistance, RaceCamera.freeDistance);
    // From the free camera this request returns to the remembered orbit. Had it moved on through
    // the cycle, the mode would be zones.
    RaceCamera.requests[CAMERA_FLAG_VIEW] = 1;
    Step();
    EXPECT_EQ(RaceCamera.mode, RACE_CAMERA_ORBIT) << "back, not on";
    // The first request enters the free camera and the second one leaves it, again for the
    // remembered mode.
    RaceCamera.requests[CAMERA_FLAG_FREE] = 1;
    Step();
    RaceCamera.requests[CAMERA_FLAG_FREE] = 1;
    Step();
    EXPECT_EQ(RaceCamera.mode, RACE_CAMERA_ORBIT);
    // The step that sets the timer takes no time off it; the 10 ms are first taken on the step
    // after.
    EXPECT_EQ(RaceCamera.labelTimer, RACE_CAMERA_LABEL_MS - 0) << "set again by the last request";
    Step();
    EXPECT_EQ(RaceCamera.labelTimer, RACE_CAMERA_LABEL_MS - 10);
}

TEST_F(RaceCameraTest, OrbitPitchStopsAt72DegreesAndYawWraps) {
    Director();
    RaceCamera.mode = RACE_CAMERA_ORBIT;
    RaceCamera.requests[CAMERA_FLAG_ELEVATION_A] = 1;
    // 100 steps at 0.02 radians would come to 2.0, well past 72 degrees, which is about 1.26. The
    // sine of 72 degrees is 0.95, so an orbit of 15 lifts the eye by about 14.3, more than the
    // 12.6 asked for below.
    for (int32_t i = 0; i < 100; ++i) Step();
    EXPECT_FLOAT_EQ(RaceCamera.orbitPitch, RACE_CAMERA_MAX_PITCH);
    // The eye is above the target, on the orbit.
    EXPECT_GT(RaceChaseCamera.goalPosition.z, 1.0f + 14.0f * 0.9f);
    RaceCamera.requests[CAMERA_FLAG_ELEVATION_A] = 0;
    RaceCamera.requests[CAMERA_FLAG_ELEVATION_B] = 1;
    // From one limit to the other is about 2.5 radians, or 126 steps of 0.02, so 200 are enough to
    // reach the lower one.
    for (int32_t i = 0; i < 200; ++i) Step();
    EXPECT_FLOAT_EQ(RaceCamera.orbitPitch, -RACE_CAMERA_MAX_PITCH);
    EXPECT_GE(RaceChaseCamera.goalPosition.z, 1.0f) << "the orbit eye stays above the ground";
    RaceCamera.requests[CAMERA_FLAG_ELEVATION_B] = 0;

    RaceCamera.orbitYaw = 6.27f;
    RaceCamera.requests[CAMERA_FLAG_HEADING_A] = 1;
    Step();
    // 6.27 + 0.02 passes a full turn of 6.2832, so what remains is about 0.0068.
    EXPECT_NEAR(RaceCamera.orbitYaw, 6.29f - 6.2831855f, 1e-4f);
    RaceCamera.requests[CAMERA_FLAG_HEADING_A] = 0;
    RaceCamera.requests[CAMERA_FLAG_HEADING_B] = 1;
    Step();
    Step();
    // Two steps back take 0.04 from that 0.0068. The result is below zero, so a full turn is added
    // and the yaw ends near 6.25.
    EXPECT_NEAR(RaceCamera.orbitYaw, 6.2831855f - (0.04f - (6.29f - 6.2831855f)), 1e-4f);
}

TEST_F(RaceCameraTest, TheHatSteersTheOrbitWithAnAnalogScheme) {
    Director();
    RaceCamera.mode = RACE_CAMERA_ORBIT;
    source_.present[2] = true;
    // SetUp started input while no stick was present, so it has to be started again for the stick
    // to be found.
    ReleaseInput();
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    // The hat gives its direction in hundredths of a degree, clockwise from up, so 9000 is right
    // and 4500 is up and right. 35900 is only one degree short of up but still counts as up and
    // left.
    struct Case {
        uint32_t hat;
        bool yawUp, yawDown, pitchUp, pitchDown;
    };
    const Case cases[] = {
        {0, false, false, true, false},      {4500, false, true, true, false},
        {9000, false, true, false, false},   {13500, false, true, false, true},
        {18000, false, false, false, true},  {22500, true, false, false, true},
        {27000, true, false, false, false},  {31500, true, false, true, false},
        {35900, true, false, true, false},   {os::kHatCentred, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Scheme 1 is run as a check in the other direction: the same hat position must leave the
        // orbit where it is.
        for (const int32_t scheme : {1, 2}) {
            ControlScheme = scheme;
            // A yaw of 3.0 is far from 0 and from a full turn, so no wrap gets in the way of the
            // 0.02 being measured.
            RaceCamera.orbitYaw = 3.0f;
            RaceCamera.orbitPitch = 0.0f;
            source_.joystick.hats[0] = c.hat;
            Step();
            const bool on = scheme > 1;
            const float yaw = (on && c.yawUp ? 0.02f : 0.0f) - (on && c.yawDown ? 0.02f : 0.0f);
            const float pitch = (on && c.pitchUp ? 0.02f : 0.0f) - (on && c.pitchDown ? 0.02f : 0.0f);
            EXPECT_NEAR(RaceCamera.orbitYaw, 3.0f + yaw, 1e-5f) << c.hat << " scheme " << scheme;
            EXPECT_NEAR(RaceCamera.orbitPitch, pitch, 1e-5f) << c.hat << " scheme " << scheme;
        }
    }
}

TEST_F(RaceCameraTest, InsideAZoneModesTwoToFourJumpAndModeZeroUsesTheZone) {
    Director();
    // The zone is a square of 100 by 100 around the origin, where the bike stands. Its eye is at
    // (30, 10) and a height of 0 + 25, and its look-in of 0.95 lies above the limit on purpose.
    tools::CameraZoneDesc z;
    z.cameraX = 30.0f, z.cameraY = 10.0f, z.baseHeight = 0.0f, z.heightOffset = 25.0f;
    z.minX = -50.0f, z.minY = -50.0f, z.maxX = 50.0f, z.maxY = 50.0f;
    z.lookIn = 0.95f;
    z.minDistance = 25.0f, z.minDistanceFlag = 1, z.maxDistance = 80.0f, z.maxDistanceFlag = 1;
    z.fov = 45.0f;
    LoadZones({z});
    for (const int32_t mode : {RACE_CAMERA_ORBIT, RACE_CAMERA_ON_BIKE, RACE_CAMERA_FREE}) {
        RaceCamera.mode = mode;
        Step();
        Step();
        EXPECT_EQ(GoalGap(), 0.0f) << "mode " << mode << " jumps inside a zone";
    }
    // The bike is still inside the zone, so this shows that the jump depends on the mode and not
    // on the zone alone.
    RaceCamera.mode = RACE_CAMERA_TRAILING;
    for (int32_t i = 0; i < 3; ++i) Step();
    EXPECT_GT(GoalGap(), 0.0f) << "the trailing camera smooths";

    RaceCamera.mode = RACE_CAMERA_ZONES;
    Step();
    // The number is an index, so 0 is the one zone loaded here, and -1 further down means that the
    // bike is in none.
    EXPECT_EQ(RaceCamera.lastZone, 0);
    EXPECT_EQ(RaceChaseCamera.goalPosition.x, 30.0f);
    EXPECT_EQ(RaceChaseCamera.goalPosition.z, 25.0f);
    EXPECT_EQ(RaceChaseCamera.lookIn, 0.9f) << "look-in above 0.9 is cut";
    EXPECT_EQ(RaceChaseCamera.minDistanceFlag, 1);
    EXPECT_EQ(RaceChaseCamera.maxDistance, 80.0f);
    EXPECT_NEAR(camera_->fov, 45.0f * CAMERA_RADIANS_PER_DEGREE, 1e-6f);

    // Out of the zone, modes 2-4 smooth again and mode 0 trails at 90 degrees.
    PlaceBike({200.0f, 200.0f, 1.0f});
    Step();
    EXPECT_EQ(RaceCamera.lastZone, -1);
    EXPECT_NEAR(camera_->fov, 90.0f * CAMERA_RADIANS_PER_DEGREE, 1e-6f);
    EXPECT_EQ(RaceChaseCamera.lookIn, 0.0f);
    RaceCamera.mode = RACE_CAMERA_ORBIT;
    Step();
    EXPECT_GT(GoalGap(), 0.0f);
}

TEST_F(RaceCameraTest, SlowMotionRunsTheCameraFourTimesAsFastUnlessPaused) {
    Director();
    int32_t paused = 0;
    ReplaySlowMotion = 1;
    RaceCameraPausedFlag = &paused;
    RaceCamera.labelTimer = 1000;
    // The camera's 10 ms count as 40, so the label goes from 1000 to 960.
    Step();
    EXPECT_EQ(RaceCamera.labelTimer, 960);
    RaceCamera.requests[CAMERA_FLAG_DISTANCE_B] = 1;
    Step();
    // Four times the usual 0.5 a step.
    EXPECT_FLOAT_EQ(RaceCamera.trailingDistance, RACE_CAMERA_START_DISTANCE + 2.0f);
    paused = 1;
    Step();
    // The step before this one took the label to 920 at slow-motion speed. While paused, the
    // factor is dropped and only 10 more come off.
    EXPECT_EQ(RaceCamera.labelTimer, 910);
    ReplaySlowMotion = 0;
    paused = 0;
    Step();
    EXPECT_EQ(RaceCamera.labelTimer, 900);
}

TEST_F(RaceCameraTest, TheTrailingEyeKeepsItsDistanceAndSwingsBehindTheBike) {
    Director();
    Step();
    const Vec3 side{40.0f, 0.0f, 8.5f};
    SnapChaseCamera(&RaceChaseCamera, &side, &side);
    // Contact, an upright bike and a rider in the saddle are set up here for the step that is to
    // swing the eye round behind.
    racer_->body->contactBits = 3;
    racer_->body->up = {0.0f, 0.0f, 1.0f};
    racer_->body->riding = 1;
    Step();
    // On the line from the eye to the target T = (0, 0.25, 2), 15 from T,
    // then turned 5 degrees about T towards behind the bike (-y).
    const Vec3 t{0.0f, 0.25f, 2.0f};
    const Vec3 d{t.x - side.x, t.y - side.y, t.z - side.z};
    const float gap = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The eye starts about 40.5 from the target, so it moves some 25.5 along the line to end up 15
    // away.
    const Vec3 p1{side.x + d.x / gap * (gap - 15.0f), side.y + d.y / gap * (gap - 15.0f), side.z + d.z / gap * (gap - 15.0f)};
    const Vec3 g = RaceChaseCamera.goalPosition;
    // The swing turns about the vertical, so the level distance to the target must stay as it was
    // before the turn.
    EXPECT_NEAR(std::hypot(g.x - t.x, g.y - t.y), std::hypot(p1.x - t.x, p1.y - t.y), 0.02f);
    // 0.0872665 is 5 degrees in radians. The angles are measured from +x towards -y, so a positive
    // difference means the eye went towards the back of the bike and not the front.
    EXPECT_NEAR(std::atan2(-(g.y - t.y), g.x) - std::atan2(-(p1.y - t.y), p1.x), 0.0872665f, 0.003f);
    EXPECT_NEAR(g.z, 1.0f + 7.5f, 0.01f) << "rear wheel z + half the distance";
    // Many steps later it stands behind the bike.
    for (int32_t i = 0; i < 400; ++i) Step();
    // At rest the eye is 8.5 - 2 = 6.5 above the target, which leaves the square root of 225 -
    // 42.25, about 13.5, for the level distance. That puts y near -13.3.
    EXPECT_LT(RaceChaseCamera.goalPosition.y, -13.0f);
    EXPECT_NEAR(RaceChaseCamera.goalPosition.x, 0.0f, 0.5f);
}

TEST_F(RaceCameraTest, DegenerateEyesAndWildValuesSnapBackToFiniteGoals) {
    Director();
    Step();
    // The eye on the target, and a bike pointing at the eye (a . b = -1).
    const Vec3 on{0.0f, 0.0f, 1.0f};
    SnapChaseCamera(&RaceChaseCamera, &on, &on);
    racer_->body->contactBits = 3;
    racer_->body->up = {0.0f, 0.0f, 1.0f};
    Step();
    for (float f : RaceChaseCamera.matrix.m) ASSERT_TRUE(std::isfinite(f));
    // The bike faces +y and the eye is straight ahead of it, so the way to the target is exactly
    // opposite to the heading. The cross product of the two is zero and gives no axis to turn
    // about, hence the turn about world up and the sideways x checked below.
    const Vec3 ahead{0.0f, 30.0f, 1.0f};
    SnapChaseCamera(&RaceChaseCamera, &ahead, &on);
    Step();
    for (float f : RaceChaseCamera.matrix.m) ASSERT_TRUE(std::isfinite(f));
    EXPECT_GT(std::fabs(RaceChaseCamera.goalPosition.x), 0.1f) << "turned about world up";
    // A non-finite eye is snapped back.
    RaceChaseCamera.position.x = std::nanf("");
    // Smoothing from a NaN gives NaN again on each later step, so the eye can recover only by
    // being set to its goal outright.
    Step();
    EXPECT_TRUE(std::isfinite(RaceChaseCamera.position.x));
    EXPECT_EQ(GoalGap(), 0.0f);
    // This value is finite, so a test for NaN or infinity alone would let it through.
    RaceChaseCamera.lookPoint.y = 1e30f;
    Step();
    EXPECT_LT(std::fabs(RaceChaseCamera.lookPoint.y), 1000.0f);
}

TEST_F(RaceCameraTest, ADestroyedTargetLeavesTheCameraWatchingNothing) {
    Director();
    Step();
    ASSERT_EQ(camera_->target, racer_);
    Forget(racer_);
    DestroyRiderEntity(racer_);
    racer_ = nullptr;
    // Destroying the racer must clear the camera's pointer; otherwise the next step would read a
    // dead object.
    EXPECT_EQ(camera_->target, nullptr);
    // With nothing to watch, the camera keeps its last view, so the matrix is compared for exact
    // equality.
    const Matrix4 before = RaceChaseCamera.matrix;
    EXPECT_EQ(Step(), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(RaceChaseCamera.matrix.m[i], before.m[i]);
}

TEST_F(RaceCameraTest, AWrappingTargetMovesTheChasePoints) {
    Director();
    Step();
    const ChaseCamera before = RaceChaseCamera;
    // When the watched racer wraps to the other side of the world, the eye, the look point and
    // their goals move by the same amount. Without this, the camera would sweep across the whole
    // world to catch up.
    ShiftRaceCameraPoints(racer_, 100.0f, -50.0f);
    EXPECT_EQ(RaceChaseCamera.position.x, before.position.x + 100.0f);
    EXPECT_EQ(RaceChaseCamera.goalLook.y, before.goalLook.y - 50.0f);
    RiderEntity* other = Make(RIDER_KIND_AI, 30.0f, 0.0f);
    ASSERT_NE(other, nullptr);
    // The camera's target is still the first racer, so this shift is ignored and x stays at the
    // one +100.
    ShiftRaceCameraPoints(other, 100.0f, 0.0f);
    EXPECT_EQ(RaceChaseCamera.position.x, before.position.x + 100.0f) << "not watched: unmoved";
}

TEST_F(RaceCameraTest, ACrashedRiderBlendsTheTargetTowardsTheRagdoll) {
    Director();
    Step();
    BikeBody* b = racer_->body;
    ASSERT_NE(b->ragdoll, nullptr);
    ASSERT_NE(b->ragdoll->spring.particles, nullptr);
    b->riding = 0;
    // All the particles go to the same point, so the ragdoll's position is (20, 0, 3) however it
    // is worked out from them.
    for (uint32_t i = 0; i < b->ragdoll->spring.particleCount; ++i)
        b->ragdoll->spring.particles[i].position = {20.0f, 0.0f, 3.0f};
    // 25 steps are 250 ms. The blend counts down, and with 250 left it is half way, so the
    // target's x is half way from the bike at 0 to the ragdoll at 20.
    for (int32_t i = 0; i < 25; ++i) Step();
    EXPECT_EQ(RaceCamera.crashBlend, 250.0f);
    EXPECT_NEAR(RaceChaseCamera.goalLook.x, 10.0f, 0.5f) << "half way after 250 ms";
    // 300 ms is more than the 250 left, so this also shows that the blend stops at 0 and does not
    // go negative.
    for (int32_t i = 0; i < 30; ++i) Step();
    EXPECT_EQ(RaceCamera.crashBlend, 0.0f);
    EXPECT_NEAR(RaceChaseCamera.goalLook.x, 20.0f, 0.5f);
    // Back on the bike, the blend returns to its full time in a single step, ready for the next
    // crash.
    b->riding = 1;
    Step();
    EXPECT_EQ(RaceCamera.crashBlend, RACE_CAMERA_CRASH_BLEND_MS);
}

}  // namespace
