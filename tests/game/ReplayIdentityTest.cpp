// A raced ride and its replay: the player's body after every recorded step of
// a race with bails, crash resets and reset keys, and the same body played
// back from the recorder's stream and from its saved demo file, step by step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/DemoFile.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "game/ReplayHeadless.h"
#include "os/PathsTempFolder.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderControllers.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/DemoWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

ReplayBufferRecord& R = ReplayBuffer;

// A body's fields after one step, by name, to say where two steps differ.
struct Fields {
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> values;
};
Fields FieldsOf(const BikeBody& b) {
    Fields f;
    tools::VisitReplayedBody(b, [&f](const char* name, const void* p, size_t n) {
        f.names.push_back(name);
        f.values.emplace_back(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    });
    return f;
}
std::string Differences(const Fields& a, const Fields& b) {
    std::string out;
    for (size_t i = 0; i < a.values.size() && i < b.values.size(); ++i)
        if (a.values[i] != b.values[i]) {
            out += a.names[i] + " ";
        }
    return out;
}

// The race's hashes, one after each recorded step of the player's body.
std::vector<uint64_t>* RaceHashes = nullptr;
std::vector<Fields>* RaceFields = nullptr;
// Whether the stream could not give a recorded step as the race rode it (a
// push from another object, a change between steps at a due keyframe).
std::vector<bool>* RacePushes = nullptr;
int32_t RecordAndKeep(BikeBody* b) {
    const int32_t r = RecordReplayFrame(b);
    if (RacePushes && IsReplayRecording()) RacePushes->push_back(R.unsynced != 0);
    return r;
}
std::vector<uint64_t>* ReplayRacerHashes = nullptr;
std::vector<Fields>* ReplayRacerFields = nullptr;
// The first played step in the race that the world pushed (-1 none).
int64_t ReplayRacerFirstPush = -1;
int32_t PlayAndWatch(BikeBody* b) {
    const int32_t r = PlayReplayFrame(b);
    for (int32_t i = 0; i < BIKE_PARTICLES && ReplayRacerHashes && ReplayRacerFirstPush < 0; ++i) {
        const Vec3& f = b->spring.particles[i].force;
        if (f.x != 0.0f || f.y != 0.0f || f.z != 0.0f)
            ReplayRacerFirstPush = static_cast<int64_t>(ReplayRacerHashes->size());
    }
    return r;
}
void SteppedAndHashed(const BikeBody* b) {
    ReplayStepped(b);
    if (ReplayRacerHashes && b->kind == BODY_REPLAY) {
        ReplayRacerHashes->push_back(tools::HashReplayedBody(*b));
        if (ReplayRacerFields) ReplayRacerFields->push_back(FieldsOf(*b));
    }
    if (RaceHashes && b->kind == BODY_PLAYER) {
        RaceHashes->push_back(tools::HashReplayedBody(*b));
        if (RaceFields) RaceFields->push_back(FieldsOf(*b));
    }
}

class ReplayIdentityTest : public ::testing::Test {
protected:
    static std::vector<uint8_t>& WorldBytes() {
        static std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
        return bytes;
    }
    void SetUp() override {
        CurrentEvent = nullptr;
        RiderSteps = ControllerCounters{};
        RacePhase = RACE_PHASE_RACING;
        Config.eventMode = 0;
        event_.trackId = 77;
        event_.name = "Demo/Track";
        RaceSession.event = &event_;
    }
    void TearDown() override {
        LeaveFastFpu();
        RaceHashes = nullptr;
        ReplayRacerHashes = nullptr;
        FreeReplayBuffer();
        ReplayCalls = ReplayCallTable{};
        tools::StopDemoRace(&race_);
        UnloadWorld();
        RaceSession.event = nullptr;
    }

    struct Script {
        const char* name;
        int32_t eventMode;   // 1: a crashed rider is put back on the track after a while
        int32_t bailEvery;   // slices between two bails, 0 none
        int32_t resetEvery;  // slices between two presses of the reset key, 0 none
        int32_t computers;   // computer riders beside the player
        // Slices ridden before the replay panel starts recording, as the
        // player does in a race (0: the recorder runs from the first slice).
        int32_t panelAfter = 0;
        // The profile's default mapping: the arrow keys spin the bike in the
        // air, an input the record does not carry, so the player steers on
        // the ground only.
        bool spinsInTheAir = false;
    };

    // The player rides the line, with the script's bails and resets; the
    // recorder runs from the first slice. The spin inputs are not in the
    // record: the arrow keys roll the bike in the air, and the hop key (which
    // swaps the two in the air) is pressed on the ground only.
    void RaceAndRecord(const Script& s, int slices) {
        Config.eventMode = s.eventMode;
        ASSERT_TRUE(tools::StartDemoRace(&race_, WorldBytes(), true, s.computers));
        RacePhase = RACE_PHASE_RACING;   // the bail key and the replay keys work from here
        EnterFastFpu();
        ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
        ReplayCalls.stepped = SteppedAndHashed;
        ReplayCalls.record = RecordAndKeep;
        RacePushes = &pushes;
        RaceHashes = &race;
        RaceFields = &raceFields;
        if (s.panelAfter == 0) {
            R.recording = 1;
            R.repeatCount = 0;
            R.frameCounter = -1;
        }
        RiderEntity* p = race_.racers[0];
        // Otherwise the arrow keys roll the bike in the air, as the record carries.
        race_.input->airSwap = s.spinsInTheAir ? 0 : 1;
        int32_t panelAt = -1;   // the slice the panel started recording in
        for (int i = 0; i < slices; ++i) {
            // The panel starts recording while both wheels ride just above the
            // ground, held by it but not touching it in the next step.
            const SpringParticle* w = p->body->spring.particles;
            auto skims = [&](int32_t k) {
                const float c = w[k].position.z - GetTerrainHeight(w[k].position.x, w[k].position.y) - w[k].radius;
                return c > 0.05f && c < 0.4f && w[k].contactTimer > 2;
            };
            if (s.panelAfter > 0 && panelAt < 0 && i >= s.panelAfter && skims(0) && skims(1)) {
                panelAt = i;
                R.actions[REPLAY_ACTION_PANEL] = 1;
                ReplayMenuUpdate(10);
                R.actions[REPLAY_ACTION_RECORD] = 1;
                ReplayMenuUpdate(10);
                R.actions[REPLAY_ACTION_RECORD] = 0;
                ASSERT_TRUE(IsReplayRecording());
            }
            // The keyframe that started the recording kept the bike on the
            // ground: the steps after it are no jump, and take no key for a spin.
            if (panelAt >= 0 && i == panelAt + 1) {
                EXPECT_EQ(p->body->contactBits, 3);
            }
            tools::RideInputs in = tools::FollowDemoLine(*p->body);
            // The player steers as the panel starts recording.
            if (panelAt >= 0 && i < panelAt + 3) {
                in.left = false;
                in.right = true;
            }
            const bool air = p->body->contactBits == 0;
            // Not where the wheels' hold on the ground may run out in this slice's two steps.
            const bool steer =
                !s.spinsInTheAir || (!air && p->body->riding && (w[0].contactTimer > 2 || w[1].contactTimer > 2));
            race_.input->actions[0] = in.throttle;
            race_.input->actions[2] = in.left && steer;
            race_.input->actions[3] = in.right && steer;
            race_.input->actions[6] = i % 400 == 200 && !air;
            race_.input->actions[ACTION_BAIL] = s.bailEvery > 0 && i % s.bailEvery == s.bailEvery / 2;
            if (s.resetEvery > 0 && i % s.resetEvery == s.resetEvery - 1) race_.input->actions[ACTION_RESET_B] = 1;
            UpdateSceneObjects(10);
            if (!p->body->riding) ++crashedSlices;
        }
        StopReplayRecording();
        if (s.panelAfter > 0) {
            ASSERT_GE(panelAt, 0) << "the wheels never skimmed the ground";
            R.actions[REPLAY_ACTION_PANEL] = 1;   // off again, as it was
            ReplayMenuUpdate(10);
        }
        RaceHashes = nullptr;
        RaceFields = nullptr;
        RacePushes = nullptr;
        for (int a = 0; a < PLAYER_ACTIONS; ++a) race_.input->actions[a] = 0;
    }

    // The replay panel's play key in the race: the player's racer is driven by
    // the replay controller, one hash a played step. The racer meets today's
    // world, not the recorded one: from the first push of another object (a
    // crashed rider left on the track) it goes its own way, so the steps are
    // compared up to there.
    std::vector<uint64_t> PlayInTheRace() {
        std::vector<uint64_t> hashes;
        std::vector<Fields> fields;
        ReplayRacerHashes = &hashes;
        ReplayRacerFields = &fields;
        ReplayRacerFirstPush = -1;
        ReplayCalls.play = PlayAndWatch;
        Config.eventMode = 0;   // the play key works in free riding
        R.actions[REPLAY_ACTION_PANEL] = 1;
        ReplayMenuUpdate(5);
        RewindReplay();
        R.actions[REPLAY_ACTION_PLAY] = 1;
        ReplayMenuUpdate(5);
        R.actions[REPLAY_ACTION_PLAY] = 0;
        while (hashes.size() < race.size() && IsReplayPlaying()) UpdateSceneObjects(10);
        R.actions[REPLAY_ACTION_STOP] = 1;
        ReplayMenuUpdate(5);
        R.actions[REPLAY_ACTION_STOP] = 0;
        UpdateSceneObjects(10);
        ReplayRacerHashes = nullptr;
        ReplayRacerFields = nullptr;
        ReplayCalls.play = PlayReplayFrame;
        hashes.resize(race.size());
        if (ReplayRacerFirstPush >= 0) {
            std::printf("in the race, the world first pushed the replay racer at step %lld of %zu\n",
                        static_cast<long long>(ReplayRacerFirstPush), race.size());
            for (size_t i = static_cast<size_t>(ReplayRacerFirstPush); i < hashes.size(); ++i) hashes[i] = race[i];
        }
        firstDifference_.clear();
        for (size_t i = 0; i < fields.size() && i < race.size(); ++i)
            if (hashes[i] != race[i] && !pushes[i]) {
                firstDifference_ = Differences(fields[i], raceFields[i]);
                break;
            }
        return hashes;
    }

    // Every played step's hash; the fields of the first that differs from the race.
    std::vector<uint64_t> Playback() {
        std::vector<uint64_t> hashes;
        BikeBody copy = *race_.racers[0]->body;
        firstDifference_.clear();
        PlayReplayHeadless(&copy, static_cast<int32_t>(race.size()), [&](int32_t i, const BikeBody& b) {
            hashes.push_back(tools::HashReplayedBody(b));
            const size_t at = static_cast<size_t>(i);
            if (firstDifference_.empty() && at < race.size() && hashes.back() != race[at] && !pushes[at])
                firstDifference_ = Differences(FieldsOf(b), raceFields[at]);
        });
        return hashes;
    }

    // Every step the same, but those where another object pushed the bike:
    // the stream holds no push, and the keyframe after one puts it right.
    void ExpectSameSteps(const std::vector<uint64_t>& played, const std::vector<uint64_t>& raced, const char* what) {
        ASSERT_EQ(played.size(), raced.size()) << what;
        ASSERT_EQ(pushes.size(), raced.size()) << what;
        for (size_t i = 0; i < raced.size(); ++i) {
            if (pushes[i]) continue;
            ASSERT_EQ(played[i], raced[i]) << what << ", step " << i << " differs in " << firstDifference_
;
        }
    }
    size_t PushedSteps() const {
        size_t n = 0;
        for (bool p : pushes) n += p ? 1 : 0;
        return n;
    }

    WorldListEntry event_;
    tools::DemoRace race_;
    std::vector<uint64_t> race;
    std::vector<Fields> raceFields;
    std::vector<bool> pushes;
    std::string firstDifference_;
    int crashedSlices = 0;
};

TEST_F(ReplayIdentityTest, PlaybackFromMemoryFromTheFileAndInTheRaceIsTheRaceEveryStep) {
    const Script scripts[] = {
        {"bails and crash resets among computer riders", 1, 700, 0, 2},
        {"reset keys while riding", 0, 0, 450, 0},
        {"a ride alone", 1, 0, 0, 0},
        // As a race of the game: the panel records a ride under way, on a
        // bike whose wheels hold the ground, with the arrow keys for spins.
        {"recorded from the panel in the race", 1, 0, 0, 0, 1000, true},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        race.clear();
        raceFields.clear();
        pushes.clear();
        crashedSlices = 0;
        RaceAndRecord(s, s.panelAfter > 0 ? 4500 : 3000);   // at least 30 s, 6000 steps recorded
        ASSERT_GE(race.size(), 5900u);
        if (s.bailEvery > 0) {
            EXPECT_GT(crashedSlices, 0);
        }
        EXPECT_LT(PushedSteps(), race.size() / 20);
        ExpectSameSteps(Playback(), race, "from memory");

        const os::TempFolder folder;
        const std::string path = folder.Path() + "race1.dem";
        ASSERT_EQ(SaveDemoFile(path.c_str()), DemoStatus::Ok);
        const std::vector<uint8_t> recorded(R.bytes, R.bytes + R.end);
        std::memset(R.bytes, 0, R.end);
        ASSERT_EQ(LoadDemoFile(path.c_str()), DEMO_LOADED);
        ASSERT_EQ(std::vector<uint8_t>(R.bytes, R.bytes + R.end), recorded);
        ExpectSameSteps(Playback(), race, "from the file");
        ExpectSameSteps(PlayInTheRace(), race, "in the race");
        EXPECT_EQ(race_.racers[0]->object->behaviour, UpdatePlayerRider);

        LeaveFastFpu();
        FreeReplayBuffer();
        tools::StopDemoRace(&race_);
        UnloadWorld();
    }
}

}  // namespace
