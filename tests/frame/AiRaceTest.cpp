// Four computer riders race the demo track on their own brain: three laps
// each, every lap under three simulated minutes, the target stepping along
// the path in order, laps counted at the start line, and the same run
// step for step every time.
#include <gtest/gtest.h>

#include "base/ConfigRecord.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderControllers.h"
#include "tests/support/ReplayHarness.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/AiTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

constexpr int kRiders = 4;
constexpr int kLaps = 3;
constexpr int kLapLimitMs = 180000;
constexpr int kNodeLimitMs = 10000;

// File scope lets FeedRace, a plain function, and the capture-free start and stop lambdas of the
// replay test reach the same race.
tools::DemoRace Race;
// Built on the first call and shared by later starts, so the track is generated once per program.
std::vector<uint8_t>& WorldBytes() {
    static std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
    return bytes;
}

// Which side of the start line a point lies on, when it lies between the
// line's gate posts: 1 ahead, -1 behind, 0 beside the gate.
int StartLineSide(const Vec3& p) {
    const AiTrackNode* s = GetAiTrackStartNode();
    const float lx = s->gateB.x - s->gateA.x, ly = s->gateB.y - s->gateA.y;
    const float px = p.x - s->gateA.x, py = p.y - s->gateA.y;
    const float along = (px * lx + py * ly) / (lx * lx + ly * ly);
    if (along < 0.0f || along > 1.0f) return 0;
    // The start places lie ahead of the line.
    Vec3 ahead;
    GetStartPosition(0, 1, &ahead, nullptr);
    const float ref = lx * (ahead.y - s->gateA.y) - ly * (ahead.x - s->gateA.x);
    const float side = lx * py - ly * px;
    return (side > 0.0f) == (ref > 0.0f) ? 1 : -1;
}

class AiRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config.eventMode = 0;
        Config.eventMode = 1;
        CurrentEvent = nullptr;
        ReplayCalls = ReplayCallTable{};
        RiderSteps = ControllerCounters{};
    }
    // The race stops before the world it runs in is unloaded. After the replay test this stops a
    // race that its own stop step has already ended.
    void TearDown() override {
        tools::StopDemoRace(&Race);
        UnloadWorld();
    }
};

TEST_F(AiRaceTest, FourComputerRidersLapThreeTimesInOrderAndInTime) {
    ASSERT_TRUE(tools::StartDemoRace(&Race, WorldBytes(), false, kRiders));
    ASSERT_EQ(Race.racers.size(), static_cast<size_t>(kRiders));
    ASSERT_NE(GetAiTrackStartNode(), nullptr);
    const int32_t max = GetAiTrackMaxSequence();
    // What is followed per rider; sequence, side and laps hold the last values seen, so that each
    // step can detect a change.
    struct Seen {
        int32_t sequence;
        int nodeMs = 0, lapMs = 0, longestNodeMs = 0, longestLapMs = 0;
        int crossings = 0, side = 0, outOfOrder = 0, laps = 0;
    };
    std::vector<Seen> seen(kRiders);
    for (int i = 0; i < kRiders; ++i) {
        const RiderEntity* e = Race.racers[i];
        EXPECT_EQ(e->body->hasTarget, 1);
        seen[i].sequence = e->body->targetSequence;
        seen[i].side = StartLineSide(e->body->centre);
        Vec3 at;
        GetStartPosition(i, kRiders, &at, nullptr);
        EXPECT_NEAR(e->startPosition.x, at.x, 0.01f);
        EXPECT_NEAR(e->startPosition.y, at.y, 0.01f);
    }
    EnterFastFpu();
    // 3 * 180000 + 5000 = 545000 ms, or 54500 steps: a rider that gets stuck ends the loop and
    // fails below instead of hanging the test.
    const int limitMs = kLaps * kLapLimitMs + 5000;
    bool done = false;
    for (int ms = 0; ms < limitMs && !done; ms += 10) {
        UpdateSceneObjects(10);
        // Stays true only if no rider is short of laps. Early finishers ride on and are still
        // measured until the last is done, hence "at least" kLaps below.
        done = true;
        for (int i = 0; i < kRiders; ++i) {
            const RiderEntity* e = Race.racers[i];
            Seen& s = seen[i];
            s.nodeMs += 10;
            s.lapMs += 10;
            const int32_t now = e->body->targetSequence;
            if (now != s.sequence) {
                // The target may only move up by one, or from max back to 0. A jump from 12 to 14
                // counts once, as tracking goes on from 14.
                if (now != (s.sequence + 1 > max ? 0 : s.sequence + 1)) ++s.outOfOrder;
                s.sequence = now;
                s.nodeMs = 0;
            }
            if (s.nodeMs > s.longestNodeMs) s.longestNodeMs = s.nodeMs;
            const int side = StartLineSide(e->body->centre);
            if (side == 1 && s.side == -1) ++s.crossings;
            // A 0 keeps the last known side, so a rider outside the posts for a few steps is still
            // matched when it comes back between them.
            if (side != 0) s.side = side;
            if (e->lapIndex != s.laps) {
                s.laps = e->lapIndex;
                // Only completed laps are timed here; one never finished shows up in the lap count
                // instead.
                if (s.lapMs > s.longestLapMs) s.longestLapMs = s.lapMs;
                s.lapMs = 0;
            }
            if (s.laps < kLaps) done = false;
        }
    }
    LeaveFastFpu();
    for (int i = 0; i < kRiders; ++i) {
        const Seen& s = seen[i];
        const RiderEntity* e = Race.racers[i];
        EXPECT_GE(e->lapIndex, kLaps) << "rider " << i << " at sequence " << s.sequence;
        EXPECT_LT(s.longestLapMs, kLapLimitMs) << "rider " << i;
        EXPECT_EQ(s.outOfOrder, 0) << "rider " << i;
        EXPECT_LT(s.longestNodeMs, kNodeLimitMs) << "rider " << i;
        EXPECT_EQ(e->lapIndex, s.crossings) << "rider " << i;
    }
}

void FeedRace(testsupport::StateHash& hash) {
    const uint64_t h = tools::HashDemoRace(Race);
    // The hash takes 32-bit words, so both halves are fed, low half first.
    hash.Add(static_cast<uint32_t>(h));
    hash.Add(static_cast<uint32_t>(h >> 32));
}

TEST_F(AiRaceTest, SameSeedGivesTheSameRaceAtEveryStep) {
    testsupport::HashedStateScope scope("ai race", FeedRace);
    testsupport::ReplayScript s;
    // Frames of 17, 17 and 16 ms make 50 ms per three, so 1200 frames are 20 seconds. Steps of 10
    // ms would give 2000 hashes, which the lower bound of 1900 leaves room for.
    for (int i = 0; i < 20 * 60; ++i) s.frameMs.push_back(i % 3 == 2 ? 16 : 17);
    s.start = [] { ASSERT_TRUE(tools::StartDemoRace(&Race, WorldBytes(), false, kRiders)); };
    s.stop = [] { tools::StopDemoRace(&Race); };
    const auto c = testsupport::ReplayTwice(s);
    EXPECT_EQ(c.firstDifference, -1);
    EXPECT_GT(c.first.stepHashes.size(), 1900u);
}

}  // namespace
