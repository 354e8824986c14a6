// Track progress, the computer brain and the landing assist on small paths
// built in code over the flat world.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/ConfigRecord.h"
#include "sim/RaceGlobals.h"
#include "sim/SimRandom.h"
#include "sim/Stunts.h"
#include "tests/sim/SimTestSupport.h"
#include "tools/AiTrackWriter.h"
#include "world/AiTrack.h"

namespace {

// Sequences along +y, 100 apart, gates 56 wide; sequence 0 is the start.
tools::AiTrackDesc Line(int n, float radius = 10.0f) {
    tools::AiTrackDesc d;
    for (int i = 0; i < n; ++i) {
        tools::AiNodeDesc node;
        const float y = 100.0f * static_cast<float>(i);
        node.target[1] = y;
        node.gateA[0] = -28.0f;
        node.gateA[1] = y;
        node.gateB[0] = 28.0f;
        node.gateB[1] = y;
        node.radius = radius;
        node.sequence = static_cast<uint8_t>(i);
        node.links = {(i + 1) % n};
        d.nodes.push_back(node);
    }
    return d;
}

class TrackProgressTest : public sim_test::FlatWorldTest {
protected:
    void SetUp() override {
        FlatWorldTest::SetUp();
        savedConfig = Config;
        Config = DefaultConfigRecord();
        SeedSimRandom(7);
    }
    void TearDown() override {
        FreeAiTrack();
        Config = savedConfig;
        FlatWorldTest::TearDown();
    }
    static void LoadPath(const tools::AiTrackDesc& d) {
        const auto bytes = tools::AiTrackBody(d);
        ASSERT_EQ(LoadAiTrackFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), &WorldBounds), 0);
        BuildAiTrackIndex(&WorldBounds);
    }
    // Moves the whole body so its centre lies at (x, y).
    static void MoveTo(BikeBody* b, float x, float y) {
        const Vec3 d = {x - b->centre.x, y - b->centre.y, 0.0f};
        for (int32_t i = 0; i < BIKE_PARTICLES; ++i) AddVec3(&b->spring.particles[i].position, &d, &b->spring.particles[i].position);
        AddVec3(&b->centre, &d, &b->centre);
        b->rearBeforeStep = b->spring.particles[BIKE_REAR].position;
    }
    ConfigRecord savedConfig{};
};

// A player passing within 1.9 radii of a node advances; a computer rider
// must come within the radius.
TEST_F(TrackProgressTest, PlayersReachNodesWithinTwiceTheRadiusComputersWithinIt) {
    LoadPath(Line(4));
    struct Case {
        int32_t kind;
        float distance;   // in radii, short of the node
        bool reached;
    } cases[] = {
        {BODY_PLAYER, 1.9f, true}, {BODY_PLAYER, 2.1f, false}, {BODY_COMPUTER, 1.9f, false},
        {BODY_COMPUTER, 0.9f, true},
    };
    for (const Case& c : cases) {
        tools::Rider* r = Start(0.0f, 20.0f, c.kind);
        BikeBody* b = &r->body;
        ASSERT_EQ(b->hasTarget, 1);
        ASSERT_EQ(b->targetSequence, 1);
        MoveTo(b, 0.0f, 100.0f - 10.0f * c.distance);
        b->chosenAlternative = 0;
        UpdateTrackProgress(b);
        EXPECT_EQ(b->targetSequence, c.reached ? 2 : 1) << c.kind << " at " << c.distance;
        if (c.reached) {
            EXPECT_EQ(b->offTrackSteps, 0);
            EXPECT_NEAR(b->targetPoint.y, 200.0f, 0.01f);
            // Computer riders aim at the middle 40 % of the gate, players at the node.
            const float x = b->targetPoint.x < 0.0f ? -b->targetPoint.x : b->targetPoint.x;
            EXPECT_LE(x, c.kind == BODY_PLAYER ? 0.0f : 28.0f * 0.4f + 0.01f);
        }
    }
}

// The start line counts a lap when the rear wheel goes over it with the body
// in the strip beyond; the sequence wraps to 0 past the last one.
TEST_F(TrackProgressTest, StartLineCompletesTheLapAndTheSequenceWraps) {
    LoadPath(Line(3));
    tools::Rider* r = Start(0.0f, 20.0f, BODY_PLAYER);
    BikeBody* b = &r->body;
    b->targetSequence = 2;
    MoveTo(b, 0.0f, 199.0f);
    UpdateTrackProgress(b);
    ASSERT_EQ(b->targetSequence, 0);
    EXPECT_EQ(r->owner.progressLap, 1);
    EXPECT_EQ(r->owner.lapIndex, 0);
    // Beside the line: not yet.
    MoveTo(b, 0.0f, -3.0f);
    UpdateTrackProgress(b);
    EXPECT_EQ(b->targetSequence, 0);
    // Over it: the rear wheel was behind before the step.
    MoveTo(b, 0.0f, 8.0f);
    ASSERT_GT(b->spring.particles[BIKE_REAR].position.y, 0.0f);
    b->rearBeforeStep.y = -1.0f;
    UpdateTrackProgress(b);
    EXPECT_EQ(b->targetSequence, 1);
    EXPECT_EQ(r->owner.lapIndex, 1);
    EXPECT_EQ(r->owner.progressLap, 1);
}

// One sequence: every node wraps to 0, and a target on the previous node
// gives no progress fraction rather than a division by zero.
TEST_F(TrackProgressTest, OneSequenceTrackWrapsAndHasNoProgressDirection) {
    LoadPath(Line(1));
    tools::Rider* r = Start(0.0f, -40.0f, BODY_PLAYER);
    BikeBody* b = &r->body;
    EXPECT_EQ(b->hasTarget, 0) << "sequence 1 does not exist";
    b->hasTarget = 1;
    b->targetSequence = 5;
    UpdateTrackProgress(b);
    EXPECT_EQ(b->targetSequence, 0);
    EXPECT_EQ(b->progressFraction, 0.0f);
}

// Course points: the tenth of ten completes a lap and starts again at the
// first; a race count past the grid never reads past it.
TEST_F(TrackProgressTest, CoursePointsLapAfterTheLastAndStayOnTheGrid) {
    LoadPath(Line(3));
    Vec3 points[10];
    for (int i = 0; i < 10; ++i) points[i] = {50.0f * static_cast<float>(i), 300.0f, 0.0f};
    ASSERT_EQ(SetStartGrid(10, points), 0);
    ASSERT_EQ(Config.raceCount, 10);
    Config.eventMode = 2;
    tools::Rider* r = Start(0.0f, 20.0f, BODY_COMPUTER);
    BikeBody* b = &r->body;
    EXPECT_EQ(b->targetSequence, 0);
    for (int i = 0; i < 10; ++i) {
        MoveTo(b, points[i].x, points[i].y - 10.0f);
        UpdateTrackProgress(b);
    }
    EXPECT_EQ(b->targetSequence, 0);
    EXPECT_EQ(r->owner.lapIndex, 1);
    EXPECT_EQ(b->targetPoint.x, points[0].x);
    Config.raceCount = 90;
    b->targetSequence = 60;
    UpdateTrackProgress(b);
    EXPECT_LT(b->targetSequence, START_GRID_SIZE);
}

// The heading error is positive with the target to the right, and 0 for a
// bike pointing straight up.
TEST_F(TrackProgressTest, HeadingErrorSignAndUpright) {
    LoadPath(Line(3));
    tools::Rider* r = Start(0.0f, 20.0f, BODY_PLAYER);
    BikeBody* b = &r->body;
    b->forward = {0.0f, 1.0f, 0.0f};
    b->targetPoint = {0.0f, 100.0f, 0.0f};
    MoveTo(b, -50.0f, 50.0f);
    EXPECT_NEAR(UpdateTrackProgress(b), 45.0f, 0.1f);
    MoveTo(b, 50.0f, 50.0f);
    EXPECT_NEAR(UpdateTrackProgress(b), -45.0f, 0.1f);
    b->forward = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(UpdateTrackProgress(b), 0.0f);
}

// A computer rider that reaches no node for 3000 steps falls.
TEST_F(TrackProgressTest, ComputerRiderFallsAfter3000StepsOffTrack) {
    LoadPath(Line(3));
    tools::Rider* r = Start(0.0f, 20.0f, BODY_COMPUTER);
    BikeBody* b = &r->body;
    MoveTo(b, 500.0f, 20.0f);
    for (int i = 0; i < AI_OFF_TRACK_STEPS; ++i) UpdateTrackProgress(b);
    EXPECT_EQ(b->riding, 1);
    UpdateTrackProgress(b);
    EXPECT_EQ(b->riding, 0);
}

// The brain: speed limits, the narrow band of type-2 nodes, the steering
// side and the stunt picks in the air.
TEST_F(TrackProgressTest, BrainKeepsTheSpeedLimitAndSteersTowardsTheTarget) {
    tools::AiTrackDesc d = Line(3);
    d.nodes[1].hint2 = 40;
    d.nodes[1].kind = 2;
    LoadPath(d);
    tools::Rider* r = Start(0.0f, 20.0f, BODY_COMPUTER);
    BikeBody* b = &r->body;
    b->contactBits = 3;
    struct Case {
        float speed, error;
        int32_t throttle, brake, left, right;
    } cases[] = {
        {20.0f, 0.0f, 1, 0, 0, 0}, {45.0f, 0.0f, 0, 0, 0, 0}, {55.0f, 0.0f, 0, 1, 0, 0},
        {20.0f, 3.0f, 1, 0, 0, 1}, {20.0f, -3.0f, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        b->throttle = b->brake = b->steerLeft = b->steerRight = 0;
        b->speed = c.speed;
        b->progressResult = c.error;
        b->steeringAngle = 0.0f;
        UpdateAiBrain(b);
        EXPECT_EQ(b->throttle, c.throttle) << c.speed << " " << c.error;
        EXPECT_EQ(b->brake, c.brake) << c.speed << " " << c.error;
        EXPECT_EQ(b->steerLeft, c.left);
        EXPECT_EQ(b->steerRight, c.right);
        EXPECT_EQ(b->driveCutOff, 40.0f);
        // The 5-degree band: 3 degrees asks for 18 degrees of steering, 0.3 at a time.
        const float steered = c.error > 0.0f ? -0.3f : c.error < 0.0f ? 0.3f : 0.0f;
        EXPECT_NEAR(b->steeringAngle, steered, 1e-5f);
    }
    // In the air after a stunt hint, every pick is from the table.
    const_cast<AiTrackNode*>(GetAiTrackNode(1, 0))->hint1 = 1;
    b->contactBits = 0;
    int picks = 0;
    for (int i = 0; i < 4000; ++i) {
        b->stuntNumber = 0;
        b->stuntStartDelay = 0;
        b->progressResult = 0.0f;
        UpdateAiBrain(b);
        if (b->stuntNumber == 0) continue;
        ++picks;
        EXPECT_EQ(b->stuntStartDelay, 30) << "a pick is a stunt request";
        EXPECT_NE(std::find(AiStuntChoices, AiStuntChoices + AI_STUNT_CHOICES, b->stuntNumber),
                  AiStuntChoices + AI_STUNT_CHOICES);
    }
    EXPECT_GT(picks, 5);
    EXPECT_LT(picks, 60);
    // A pick is performed: a one-axis stunt of the table starts its trick
    // after the delay (a computer rider needs no control scheme for its wobble).
    b->handling.controlScheme = 0;
    int32_t started = 0;
    for (int i = 0; i < 20000 && started == 0; ++i) {
        b->stuntNumber = b->stuntStartDelay = b->trick = 0;
        UpdateAiBrain(b);
        const int32_t n = b->stuntNumber;
        if (n < 1 || n > STUNT_COUNT || StuntPoseTable[n - 1].wobbleAxes != 1) continue;
        for (int k = 0; k < STUNT_START_DELAY; ++k) UpdateStunt(b);
        EXPECT_EQ(b->trick, StuntPoseTable[n - 1].trick) << "stunt " << n;
        started = b->trick;
    }
    EXPECT_NE(started, 0);
}

// An assisted player falling with a roll is brought level; at 30 or more
// above the ground the attitude is only frozen.
TEST_F(TrackProgressTest, LandingAssistCorrectsRollWhileFallingAndFreezesHigh) {
    auto rollAfterFall = [&](int32_t assist) {
        HandlingSettings h = tools::DefaultHandling();
        h.controlScheme = 1;
        h.landingAssist = assist;
        tools::Rider* r = Start(0.0f, 0.0f, BODY_PLAYER, true, h);
        BikeBody* b = &r->body;
        const Vec3 lift = {0.0f, 0.0f, 25.0f};
        for (int32_t i = 0; i < BIKE_PARTICLES; ++i) AddVec3(&b->spring.particles[i].position, &lift, &b->spring.particles[i].position);
        const Vec3 axis = {0.0f, 1.0f, 0.0f};
        RotateBikeBody(b, &axis, 0.4f);
        Steps(b, 1);
        Steps(b, 150);
        return b->side.z < 0 ? -b->side.z : b->side.z;
    };
    const float free = rollAfterFall(0);
    const float assisted = rollAfterFall(1);
    EXPECT_GT(free, 0.3f);
    EXPECT_LT(assisted, free * 0.5f);

    tools::Rider* r = Start(0.0f, 0.0f, BODY_PLAYER);
    BikeBody* b = &r->body;
    const Vec3 lift = {0.0f, 0.0f, 100.0f};
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        AddVec3(&b->spring.particles[i].position, &lift, &b->spring.particles[i].position);
        b->spring.particles[i].velocity = {static_cast<float>(i), 5.0f, -3.0f};
    }
    AddVec3(&b->centre, &lift, &b->centre);
    b->meanVelocity = {1.5f, 5.0f, -3.0f};
    AssistLanding(b);
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) EXPECT_EQ(b->spring.particles[i].velocity.x, 1.5f);
}

}  // namespace
