// A race on the demo track through the real frame loop and the manual clock:
// the player on the default keys beside three computer riders, step for step
// the same on every run, crashes and the return to the track.
#include <gtest/gtest.h>

#include "base/ConfigRecord.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderControllers.h"
#include "tests/support/RaceSoundScope.h"
#include "tests/support/ReplayHarness.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

constexpr int kRshift = 54, kRctrl = 157, kLeft = 203, kRight = 205, kPgUp = 201;

tools::DemoRace Race;
std::vector<uint8_t>& WorldBytes() {
    static std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
    return bytes;
}

void FeedRace(testsupport::StateHash& hash) {
    const uint64_t h = tools::HashDemoRace(Race);
    hash.Add(static_cast<uint32_t>(h));
    hash.Add(static_cast<uint32_t>(h >> 32));
}

// The player's keys held the way the line follower would ride.
void DriveKeys(os::ScriptedInputSource& input) {
    if (Race.racers.empty()) return;
    const BikeBody& b = *Race.racers[0]->body;
    const tools::RideInputs in = tools::FollowDemoLine(b);
    auto key = [&](int code, bool down) { down ? input.PressKey(code) : input.ReleaseKey(code); };
    key(kRshift, in.throttle);
    key(kRctrl, in.brake);
    key(kLeft, in.left);
    key(kRight, in.right);
}

// Frames of 16 and 17 ms, as at 60 frames a second.
std::vector<uint32_t> Frames(int seconds) {
    std::vector<uint32_t> f;
    uint32_t total = 0;
    for (int i = 0; total < static_cast<uint32_t>(seconds) * 1000; ++i) {
        f.push_back(i % 3 == 2 ? 16 : 17);
        total += f.back();
    }
    return f;
}

// Distance from the riding line.
float NearestNodeDistance(const BikeBody& b) {
    float x, y;
    tools::DemoTrackCentre(tools::DemoLinePosition(b.centre.x, b.centre.y), &x, &y);
    return FastSqrt((x - b.centre.x) * (x - b.centre.x) + (y - b.centre.y) * (y - b.centre.y));
}

class RaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config.eventMode = 0;
        Config.eventMode = 1;
        CurrentEvent = nullptr;
        ReplayCalls = ReplayCallTable{};
        RiderSteps = ControllerCounters{};
    }
    void TearDown() override {
        tools::StopDemoRace(&Race);
        UnloadWorld();
        ReplayCalls = ReplayCallTable{};
        rig_.reset();
    }
    std::unique_ptr<testsupport::SoundRig> rig_;

    static testsupport::ReplayScript Script(int seconds, std::function<void(size_t, os::ScriptedInputSource&)> extra) {
        testsupport::ReplayScript s;
        s.frameMs = Frames(seconds);
        s.start = [] { ASSERT_TRUE(tools::StartDemoRace(&Race, WorldBytes(), true, 3)); };
        s.input = [extra](size_t frame, os::ScriptedInputSource& input) {
            DriveKeys(input);
            if (extra) extra(frame, input);
        };
        return s;
    }
};

TEST_F(RaceTest, DefaultKeysRideThePlayerBesideThreeComputerRidersTheSameEveryRun) {
    testsupport::HashedStateScope scope("race", FeedRace);
    struct Seen {
        float playerDistance = 0;
        float minSpeedLate = 1e9f;
        int ridingAtEnd = 0;
        float farthestOff = 0;
    };
    static Seen seen;
    seen = Seen{};
    auto script = Script(30, nullptr);
    script.stop = [] {
        // Measured before the racers go; the second run's values stay.
        seen = Seen{};
        const BikeBody& p = *Race.racers[0]->body;
        seen.playerDistance = tools::DemoLinePosition(p.centre.x, p.centre.y);
        for (RiderEntity* e : Race.racers) {
            seen.ridingAtEnd += e->body->riding;
            const float off = NearestNodeDistance(*e->body);
            if (off > seen.farthestOff) seen.farthestOff = off;
        }
        seen.minSpeedLate = Race.racers[0]->body->speed;
        tools::StopDemoRace(&Race);
    };
    const auto c = testsupport::ReplayTwice(script);
    EXPECT_EQ(c.firstDifference, -1);
    ASSERT_GT(c.first.stepHashes.size(), 2900u);
    EXPECT_EQ(seen.ridingAtEnd, 4);
    EXPECT_GT(seen.minSpeedLate, 20.0f);
    EXPECT_LT(seen.farthestOff, 30.0f) << "a racer left the riding line";
    EXPECT_GT(seen.playerDistance, 0.15f) << "the player got nowhere";
}

// A bail (from phase 8 on) and a bike turned upside down each crash the
// rider; 3001 ms later the racer rides again on the track.
TEST_F(RaceTest, BailAndUpsideDownCrashAndRideAgainAfter3001Ms) {
    rig_ = std::make_unique<testsupport::SoundRig>();
    testsupport::SoundRig& rig = *rig_;
    ASSERT_TRUE(tools::StartDemoRace(&Race, WorldBytes(), true, 3));
    EnterFastFpu();
    RiderEntity* player = Race.racers[0];
    RiderEntity* ai = Race.racers[1];
    auto slices = [&](int n) {
        for (int i = 0; i < n; ++i) {
            UpdateSceneObjects(10);
            rig.Update();
        }
    };
    Race.input->actions[0] = 1;   // throttle
    slices(300);
    ASSERT_TRUE(player->body->riding);

    RacePhase = 7;
    Race.input->actions[13] = 1;
    slices(1);
    EXPECT_TRUE(player->body->riding) << "bail before phase 8";
    RacePhase = 8;
    slices(1);
    Race.input->actions[13] = 0;
    ASSERT_FALSE(player->body->riding);
    ASSERT_NE(player->body->crashedRider, nullptr);
    SceneObject* crash = player->body->crashedRider;
    EXPECT_EQ(crash->type, CRASH_OBJECT_TYPE);
    // The fallen rider starts at the bike, though the racer was never drawn.
    for (int32_t j = 0; j < RAGDOLL_PARTICLES; ++j) {
        Vec3 d;
        SubtractVec3(&player->body->ragdoll->spring.particles[j].position, &player->body->centre, &d);
        EXPECT_LT(GetVec3Length(&d), 5.0f) << "joint " << j;
    }
    slices(10);
    EXPECT_EQ(player->body->crashedRider, crash) << "one object for the fall";

    const Vec3 axis = ai->body->forward;
    RotateBikeBody(ai->body, &axis, 3.14159265f);
    int ms = 0;
    while (ai->body->riding && ms < 3000) {
        slices(1);
        ms += 10;
    }
    ASSERT_FALSE(ai->body->riding) << "upside down and still riding";
    // The crash timer counts from the slice the rider came off: 3000 ms is
    // not yet enough, 3001 is.
    while (player->body->crashTimer < 2990) slices(1);
    EXPECT_FALSE(player->body->riding);
    slices(1);
    EXPECT_EQ(player->body->crashTimer, 3000);
    EXPECT_FALSE(player->body->riding);
    slices(1);
    EXPECT_TRUE(player->body->riding);
    EXPECT_EQ(player->body->crashedRider, nullptr);
    // The scream is cut when the rider is back on the bike.
    const RiderRagdoll* fallen = player->body->ragdoll;
    ASSERT_GE(fallen->lastCrashVoice, 0);
    EXPECT_GT(rig.Stops(fallen->crashVoices[fallen->lastCrashVoice]), 0);
    EXPECT_LT(NearestNodeDistance(*player->body), 15.0f) << "back on the track line";
    ms = 0;
    while (!ai->body->riding && ms < 4000) {
        slices(1);
        ms += 10;
    }
    EXPECT_TRUE(ai->body->riding);
    EXPECT_LT(NearestNodeDistance(*ai->body), 15.0f);
    slices(300);
    EXPECT_TRUE(ai->body->riding) << "rides on after the return";
    LeaveFastFpu();
}

}  // namespace
