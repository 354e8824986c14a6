// The replay recorder: the stream it writes step by step, the keyframe state
// at its offsets, the limits that end a recording, and a raced ride played
// back from memory and from a saved demo file to the same state every step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/AppState.h"
#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/DemoFile.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "game/ReplayHeadless.h"
#include "game/ReplayPanel.h"
#include "os/PathsTempFolder.h"
#include "sim/BikeBody.h"
#include "sim/KeyframeState.h"
#include "sim/RaceGlobals.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderControllers.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/DemoWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/ObjectManager.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// Tests the replay recorder, its playback and the panel that controls both. Riders on a generated
// demo track are stepped with scripted inputs; the recorder turns the steps into a byte stream in
// one global buffer, and playback puts that stream back on a body whose hash is compared step by
// step. The same global record holds the stream, the keyframe index, the key states and the
// lights, so the fixtures free it after each test. A buffer must be allocated before recording or
// playing, and a stream goes through a demo file to reach a new buffer or another process.
ReplayBufferRecord& R = ReplayBuffer;

// Puts one rider on the demo track's centre line, with no replay buffer allocated: a test that
// records calls AllocReplayBuffer itself. The world is loaded once for the suite and shared by its
// tests, while the rider is started anew for each.
class ReplayBufferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(tools::LoadRideWorld(tools::BuildDemoTrackWorld()), 0); }
    static void TearDownTestSuite() { UnloadWorld(); }
    void SetUp() override {
        EnterFastFpu();
        float x0, y0, x1, y1;
        // Two nearby points on the centre line, at 0 and 0.004, give the start heading as their
        // difference, so the rider sets off along the track.
        tools::DemoTrackCentre(0.0f, &x0, &y0);
        tools::DemoTrackCentre(0.004f, &x1, &y1);
        tools::StartRider(&rider_, x0, y0, {x1 - x0, y1 - y0, 0}, tools::DefaultHandling());
        rider_.body.beforeStart = 0;
    }
    // Undoes whatever a test left in global state: the buffer goes, and the call table returns to
    // its defaults so that a hook set by one test is not called in the next. LeaveFastFpu pairs
    // with the EnterFastFpu in SetUp.
    void TearDown() override {
        FreeReplayBuffer();
        ReplayCalls = ReplayCallTable{};
        tools::StopRider(&rider_);
        LeaveFastFpu();
    }
    // One recorded step: the recorder, then the physics.
    void Step(bool throttle) {
        tools::RideInputs in;
        in.throttle = throttle;
        tools::ApplyInputs(&rider_.body, in);
        // Recording comes before the physics, so the stream holds the state and inputs a step
        // starts from. Playback keeps the same order; swapping the two here would shift the stream
        // by one step.
        RecordReplayFrame(&rider_.body);
        StepBikeBody(&rider_.body);
    }
    // Starts recording by setting the fields directly, without the panel or its keys. A
    // frameCounter of -1 makes the first recorded step write a keyframe. The write position is
    // left alone, so callers rewind or allocate first.
    static void StartRecording() {
        R.recording = 1;
        R.repeatCount = 0;
        R.frameCounter = -1;
    }
    tools::Rider rider_;
};

// Checks the stream's layout through its sizes. A keyframe takes 279 bytes and a controls record
// 12, whose last byte counts the steps it stands for.
TEST_F(ReplayBufferTest, RecorderWritesKeyframesAndRunLengthControls) {
    ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    struct Case {
        int steps;
        size_t end;
        int32_t keyframes;
        int lastRepeat;   // the repeat byte of the record before `end`, 0 when a keyframe ends it
    };
    // Unchanged controls: a keyframe and 24 repeats make a block of 291 bytes.
    const Case cases[] = {{1, 279, 1, 0}, {2, 291, 1, 1}, {25, 291, 1, 24}, {26, 570, 2, 0}, {100, 4 * 291, 4, 24}};
    // With the throttle held, step 1 writes the keyframe (279) and step 2 a controls record (279 +
    // 12 = 291). Steps 3 to 25 only raise its repeat byte to 24, so the end stays at 291. Step 26
    // opens the next block with a keyframe: 291 + 279 = 570.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        RewindReplay();
        StartRecording();
        for (int i = 0; i < c.steps; ++i) Step(true);
        EXPECT_EQ(R.end, c.end);
        EXPECT_EQ(R.keyframeTotal, c.keyframes);
        for (int32_t k = 0; k < c.keyframes; ++k) {
            EXPECT_EQ(R.index[k], static_cast<size_t>(k) * 291);
            EXPECT_EQ(R.bytes[R.index[k]], REPLAY_TAG_KEYFRAME);
        }
        if (c.lastRepeat) {
            // The last record starts 12 bytes before the end with its tag, and its repeat count is
            // the byte just before the end.
            EXPECT_EQ(R.bytes[c.end - 12], REPLAY_TAG_CONTROLS);
            EXPECT_EQ(R.bytes[c.end - 1], c.lastRepeat);
        }
    }
    // Changed controls open a new record.
    RewindReplay();
    StartRecording();
    Step(true);
    Step(true);
    Step(false);
    Step(false);
    // Step 1 is the keyframe, step 2 a throttle record at 279 with count 1, and steps 3 and 4
    // share a record at 291 with count 2. That makes 279 + 2 * 12 = 303 bytes.
    EXPECT_EQ(R.end, 279u + 24u);
    EXPECT_EQ(R.bytes[279 + 11], 1);
    EXPECT_EQ(R.bytes[291 + 11], 2);
    // Stopping closes the open record: a saved stream ends on whole records.
    StopReplayRecording();
    EXPECT_EQ(R.position, R.end);
}

TEST_F(ReplayBufferTest, AFullBufferOrIndexEndsTheRecordingWithTheStopLight) {
    struct Case {
        size_t size;
        int steps;
    };
    // The largest write is 280 bytes: sizes around each boundary.
    const Case cases[] = {{281, 30}, {290, 30}, {291 + 280, 60}, {291 * 3 + 279, 200}, {4096, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(AllocReplayBuffer(c.size), 0);
        StartRecording();
        int stoppedAt = -1;
        for (int i = 0; i < c.steps && stoppedAt < 0; ++i) {
            // The throttle is on for three steps and off for four, so new controls records keep
            // opening and the stream fills faster than with steady controls.
            Step(i % 7 < 3);
            // Checked after each step, because the recorder has to stop before a write that would
            // not fit, not after it.
            ASSERT_LE(R.end, c.size);
            if (!R.recording) stoppedAt = i;
        }
        EXPECT_GE(stoppedAt, 0);
        EXPECT_EQ(R.stopLight, REPLAY_STOP_LIGHT_MS);
        // A recording ended by a full buffer is rewound to the start. One ended by
        // StopReplayRecording leaves the position at the end instead.
        EXPECT_EQ(R.position, 0u);
        DemoScan scan;
        // Builds a demo file in memory, a header followed by the stream, and has the file checker
        // read it. This shows that a recording cut short by the limit still ends on whole records.
        std::vector<uint8_t> file(DEMO_HEADER_SIZE + R.end);
        WriteDemoHeader(1, file.data());
        std::memcpy(file.data() + DEMO_HEADER_SIZE, R.bytes, R.end);
        EXPECT_TRUE(CheckDemoBytes(file.data(), file.size(), 1, c.size, &scan)) << scan.error;
    }
    // The index holds 2500 keyframes.
    ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    StartRecording();
    for (int i = 0; i < REPLAY_INDEX_SIZE * REPLAY_KEYFRAME_STEPS + 1 && R.recording; ++i) {
        // Moving the counter close to the end of its block before each step avoids riding 25 steps
        // for each keyframe, which would take 62,500 steps to fill the index.
        R.frameCounter = R.frameCounter == 0 ? 23 : 24;   // a keyframe every step, quickly
        Step(true);
    }
    EXPECT_EQ(R.recording, 0);
    EXPECT_EQ(R.keyframeTotal, REPLAY_INDEX_SIZE);
    EXPECT_EQ(R.stopLight, REPLAY_STOP_LIGHT_MS);
}

// The smallest buffer accepted in these tests is 281 bytes, one more than the largest write; 280
// is still refused. After a refusal the recorder is disabled, and recording and the position query
// return 0 instead of touching a buffer.
TEST_F(ReplayBufferTest, AllocationRefusesBuffersThatHoldNoKeyframe) {
    for (size_t size : {size_t{0}, size_t{212}, size_t{280}}) {
        EXPECT_EQ(AllocReplayBuffer(size), REPLAY_ERROR_OUT_OF_MEMORY) << size;
        EXPECT_EQ(R.enabled, 0);
        EXPECT_EQ(RecordReplayFrame(&rider_.body), 0);
        EXPECT_EQ(ReplayPositionPerMille(), 0);
    }
    ASSERT_EQ(AllocReplayBuffer(1212), 0);
    EXPECT_EQ(R.slot, 1);
    R.position = 500;
    // The scale is not the whole buffer: 500 of 1212 bytes would give 412. The expected 500 fits a
    // range of 1212 - 212 = 1000 bytes.
    EXPECT_EQ(ReplayPositionPerMille(), 500);
    EXPECT_EQ(FreeReplayBuffer(), 0);
    // With the buffer freed, playback and the menu update return 0 as well, so callers need no
    // check of their own.
    EXPECT_EQ(PlayReplayFrame(&rider_.body), 0);
    EXPECT_EQ(ReplayMenuUpdate(10), 0);
}

// Fixes the byte layout of the keyframe state, which saved demo files depend on: moving a field
// here would make existing files read wrongly.
TEST_F(ReplayBufferTest, KeyframeStateSitsAtItsOffsetsAndRoundTrips) {
    // Rides first so that the springs and particles hold values from real motion. No buffer is
    // allocated, so these steps record nothing.
    for (int i = 0; i < 300; ++i) Step(true);
    BikeBody& b = rider_.body;
    // These fields are set by hand to values whose packed form can be worked out below.
    b.steeringAngle = -1.234f;
    b.slideRamp = 1.5f;
    b.targetPoint = {1.0f, 2.0f, 3.0f};
    b.throttle = 1;
    uint8_t s[KEYFRAME_STATE_SIZE];
    ControlRecord c{};
    PackRiderState(&b, s, &c);
    // Particles take 12 bytes each: positions from offset 0, velocities from 48. Particle 2's y is
    // thus at 12 * 2 + 4 = 28, and particle 3's velocity z at 48 + 36 + 8 = 92.
    EXPECT_EQ(ReadF32LE(s + 12 * 2 + 4), b.spring.particles[2].position.y);
    EXPECT_EQ(ReadF32LE(s + 48 + 12 * 3 + 8), b.spring.particles[3].velocity.z);
    for (int i = 0; i < BIKE_SPRINGS; ++i) {
        // Spring values are stored as three separate arrays of floats, 32 bytes apart, not as one
        // record per spring.
        EXPECT_EQ(ReadF32LE(s + 96 + 4 * i), b.spring.springs[i].previousForce);
        EXPECT_EQ(ReadF32LE(s + 128 + 4 * i), b.spring.springs[i].force);
        EXPECT_EQ(ReadF32LE(s + 160 + 4 * i), b.spring.springs[i].lastLength);
    }
    // Steering is a signed 16-bit number in thousandths: -1.234 becomes -1234. The slide ramp next
    // to it is unsigned in steps of 1/32500: 1.5 * 32500 = 48750, which would not fit a signed
    // 16-bit value.
    EXPECT_EQ(static_cast<int16_t>(ReadU16LE(s + 192)), -1234);
    EXPECT_EQ(ReadU16LE(s + 194), 48750);
    EXPECT_EQ(s[196] & 1, b.riding ? 1 : 0);
    EXPECT_EQ(s[198], 0);
    EXPECT_EQ(s[199], 0);
    EXPECT_EQ(ReadF32LE(s + 204), 2.0f);
    EXPECT_EQ(c.bits & CONTROL_THROTTLE, CONTROL_THROTTLE);

    tools::Rider other;
    tools::StartRider(&other, 0, 0, {0, 1, 0}, tools::DefaultHandling());
    // Cleared beforehand so that a riding flag found set after unpacking must have come from the
    // packed state.
    other.body.riding = 0;
    UnpackRiderState(&other.body, s, &c);
    for (int i = 0; i < BIKE_PARTICLES; ++i) {
        EXPECT_EQ(other.body.spring.particles[i].position.x, b.spring.particles[i].position.x);
        EXPECT_EQ(other.body.spring.particles[i].velocity.y, b.spring.particles[i].velocity.y);
    }
    // Steering and slide ramp come back only to within their packed step, so they are compared
    // with a tolerance. The floats copied whole must match exactly.
    EXPECT_NEAR(other.body.steeringAngle, -1.234f, 0.001f);
    EXPECT_NEAR(other.body.slideRamp, 1.5f, 1.0f / 32500.0f);
    EXPECT_EQ(other.body.riding, b.riding);
    EXPECT_EQ(other.body.receivedRiding, b.riding);
    EXPECT_EQ(other.body.targetPoint.z, 3.0f);
    EXPECT_EQ(other.body.throttle, 1);
    tools::StopRider(&other);
}

// A race on the demo track: the player rides the line, the recorder tapes it,
// and every playback pass shows the same steps.
class ReplayRaceTest : public ::testing::Test {
protected:
    // The track is built on first use and kept for the later tests in this process.
    static std::vector<uint8_t>& WorldBytes() {
        static std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
        return bytes;
    }
    void SetUp() override {
        Config.eventMode = 0;
        Config.eventMode = 1;
        CurrentEvent = nullptr;
        RiderSteps = ControllerCounters{};
        RacePhase = RACE_PHASE_RACING;
        Config.eventMode = 0;
        event_.trackId = 77;
        event_.name = "Demo/Track";
        // The session keeps a pointer to a fixture member, so TearDown must clear it before the
        // fixture is destroyed.
        RaceSession.event = &event_;
        folder_ = temp_.Path();
    }
    void TearDown() override {
        LeaveFastFpu();
        FreeReplayBuffer();
        ReplayCalls = ReplayCallTable{};
        tools::StopDemoRace(&race_);
        UnloadWorld();
        RaceSession.event = nullptr;
    }
    // One key press: the action is set for a single menu update and then released, so that a later
    // update does not see it as still held.
    void Press(int32_t action) {
        R.actions[action] = 1;
        ReplayMenuUpdate(5);
        R.actions[action] = 0;
    }
    // Each slice is 10 ms and runs two physics steps. The inputs are worked out from the body's
    // current place on the line, so the ride corrects itself. Action 6 is pressed for one slice in
    // 400, first at slice 200.
    void Ride(int slices) {
        RiderEntity* p = race_.racers[0];
        for (int i = 0; i < slices; ++i) {
            const tools::RideInputs in = tools::FollowDemoLine(*p->body);
            race_.input->actions[0] = in.throttle;
            race_.input->actions[2] = in.left;
            race_.input->actions[3] = in.right;
            race_.input->actions[6] = i % 400 == 200;
            UpdateSceneObjects(10);
        }
    }

    // Playback passes, one hash a step from the first keyframe on.
    struct Passes {
        std::vector<std::vector<uint64_t>> steps;
        int keyframeMismatches = 0;
        int keyframesChecked = 0;
    };
    // Static because the play hook is a plain function pointer and has no fixture to reach. It
    // must point at a live Passes while the hook is installed.
    static Passes* Watch;
    // Stands in for PlayReplayFrame in the call table: it calls the real function, then hashes the
    // body as the stream left it.
    static int32_t PlayAndWatch(BikeBody* b) {
        // Must be worked out before the call below, which moves the position on. A repeatCount of
        // 0 means the next call reads a new record, and the check against the end keeps the tag
        // read inside the stream.
        const bool keyframe = R.playing && R.repeatCount == 0 && R.position + 10 < R.end &&
                              R.bytes[R.position] == REPLAY_TAG_KEYFRAME;
        const size_t at = R.position;
        // A keyframe at position 0 starts a new pass. Calls before the first one, such as the wrap
        // from the end, are not hashed because no pass is open yet.
        if (keyframe && at == 0) Watch->steps.emplace_back();
        const int32_t r = PlayReplayFrame(b);
        if (keyframe) {
            ++Watch->keyframesChecked;
            for (int i = 0; i < BIKE_PARTICLES; ++i) {
                const uint8_t* s = R.bytes + at + REPLAY_KEYFRAME_STATE + 12 * i;
                const Vec3& p = b->spring.particles[i].position;
                // Compared exactly, without a tolerance: the body must carry the very floats
                // stored in the keyframe.
                if (ReadF32LE(s) != p.x || ReadF32LE(s + 4) != p.y || ReadF32LE(s + 8) != p.z)
                    ++Watch->keyframeMismatches;
            }
        }
        if (!Watch->steps.empty()) Watch->steps.back().push_back(tools::HashBikeBody(*b));
        return r;
    }
    Passes PlayBack(int slices) {
        Passes passes;
        Watch = &passes;
        ReplayCalls.play = PlayAndWatch;
        Press(REPLAY_ACTION_PLAY);
        EXPECT_EQ(IsReplayPlaying(), 1);
        for (int i = 0; i < slices; ++i) UpdateSceneObjects(10);
        Press(REPLAY_ACTION_STOP);
        // The stop key only ends playback; the racer's behaviour is checked after one more update,
        // when it must be the player's again.
        UpdateSceneObjects(10);
        EXPECT_EQ(race_.racers[0]->object->behaviour, UpdatePlayerRider);
        ReplayCalls.play = PlayReplayFrame;
        Watch = nullptr;
        return passes;
    }

    WorldListEntry event_;
    os::TempFolder temp_;
    std::filesystem::path folder_;
    tools::DemoRace race_;
};
ReplayRaceTest::Passes* ReplayRaceTest::Watch = nullptr;

// Compares two passes as far as the shorter one goes, since a pass may be cut off when playback
// stops. The minimum length keeps an empty or very short pass from counting as equal.
void ExpectSamePass(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, size_t atLeast) {
    ASSERT_GE(a.size(), atLeast);
    ASSERT_GE(b.size(), atLeast);
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) ASSERT_EQ(a[i], b[i]) << "step " << i;
}

TEST_F(ReplayRaceTest, ARecordedRaceReplaysTheSameFromMemoryAndFromItsDemoFile) {
    ASSERT_TRUE(tools::StartDemoRace(&race_, WorldBytes(), true, 3));
    RacePhase = RACE_PHASE_RACING;
    EnterFastFpu();
    ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    Press(REPLAY_ACTION_PANEL);
    ASSERT_EQ(R.panelOn, 1);
    Ride(50);
    Press(REPLAY_ACTION_RECORD);
    EXPECT_EQ(R.replayUsed, 1);
    Ride(1500);   // 15 s, 3000 steps
    Press(REPLAY_ACTION_STOP);
    EXPECT_EQ(R.recording, 0);
    EXPECT_EQ(R.stopLight, REPLAY_STOP_LIGHT_MS);
    // 3000 steps at 25 a keyframe make 120; 119 leaves room for one fewer.
    ASSERT_GE(R.keyframeTotal, 119);
    // The last keyframe's block may be incomplete, so only the blocks before it are required: with
    // 120 keyframes, 119 * 25 = 2975 steps.
    const size_t steps = static_cast<size_t>(R.keyframeTotal - 1) * REPLAY_KEYFRAME_STEPS;

    // Two passes and a loop: every pass starts afresh from the first keyframe.
    const Passes memory = PlayBack(3300);
    ASSERT_GE(memory.steps.size(), 2u);
    EXPECT_EQ(memory.keyframeMismatches, 0);
    // More keyframes checked than the stream holds proves that playback went round.
    EXPECT_GT(memory.keyframesChecked, R.keyframeTotal);
    ExpectSamePass(memory.steps[0], memory.steps[1], steps);

    // Saved, freed, loaded into a new buffer: the same steps again.
    const std::string path = (folder_ / "demo1.dem").string();
    ASSERT_EQ(SaveDemoFile(path.c_str()), DemoStatus::Ok);
    // Copied out before the next allocation replaces the buffer, so the loaded bytes can be
    // compared with the recorded ones.
    std::vector<uint8_t> recorded(R.bytes, R.bytes + R.end);
    ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    Press(REPLAY_ACTION_PANEL);
    ASSERT_EQ(LoadDemoFile(path.c_str()), DEMO_LOADED);
    ASSERT_EQ(std::vector<uint8_t>(R.bytes, R.bytes + R.end), recorded);
    const Passes file = PlayBack(1700);
    ASSERT_FALSE(file.steps.empty());
    EXPECT_EQ(file.keyframeMismatches, 0);
    ExpectSamePass(memory.steps[0], file.steps[0], steps);
}

}  // namespace

namespace {

// The replay keys on a recorded stream, one call at a time.
class ReplayKeysTest : public ReplayBufferTest {
protected:
    // Builds on the base fixture's rider, then allocates the buffer and turns the panel on by its
    // key, in race phase and event mode 0, where the replay keys work.
    void SetUp() override {
        ReplayBufferTest::SetUp();
        RacePhase = RACE_PHASE_RACING;
        Config.eventMode = 0;
        ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
        Key(REPLAY_ACTION_PANEL);
        ASSERT_EQ(R.panelOn, 1);
    }
    // The step is the time passed to the menu update. It matters when a light holds a key back, as
    // the lights count down by it.
    void Key(int32_t action, int32_t step = 5) {
        R.actions[action] = 1;
        ReplayMenuUpdate(step);
        R.actions[action] = 0;
    }
    void Record(int steps) {
        Key(REPLAY_ACTION_RECORD);
        for (int i = 0; i < steps; ++i) Step(i % 30 < 20);
        Key(REPLAY_ACTION_STOP);
    }
    void Play(int steps) {
        for (int i = 0; i < steps; ++i) {
            PlayReplayFrame(&rider_.body);
            StepBikeBody(&rider_.body);
        }
    }
};

TEST_F(ReplayKeysTest, RecordStopPlayLoopBackAndForward) {
    // 250 steps at 25 each. The last keyframe is written at step 226 and the 24 steps after it are
    // controls, so the stream ends in a controls record.
    Record(250);   // ten keyframes
    ASSERT_EQ(R.keyframeTotal, 10);
    EXPECT_EQ(R.recording, 0);
    EXPECT_EQ(R.stopLight, REPLAY_STOP_LIGHT_MS);
    EXPECT_EQ(R.bytes[R.end - 12], REPLAY_TAG_CONTROLS);
    const uint32_t sounds = R.buttonSounds;
    Key(REPLAY_ACTION_PLAY);
    EXPECT_EQ(R.buttonSounds, sounds + 1);
    ASSERT_EQ(R.playing, 1);
    // To the end and round again to the first keyframe.
    // The first call finds the position at the end the stop left it at.
    Play(1);
    EXPECT_EQ(R.position, 0u);
    Play(250);
    EXPECT_EQ(R.position, R.end);
    EXPECT_EQ(R.repeatCount, 0) << "the last record plays whole";
    EXPECT_EQ(R.position, R.end);
    Play(1);
    EXPECT_EQ(R.position, 0u);
    EXPECT_EQ(R.keyframePosition, 0);
    // Reading keyframe 0 moves keyframePosition to 1: during playback it names the next keyframe
    // to read, not the one being shown.
    Play(1);
    EXPECT_EQ(R.keyframePosition, 1);
    EXPECT_EQ(R.position, static_cast<size_t>(REPLAY_KEYFRAME_BYTES));
    // Back: at keyframe 0 to the second last.
    R.keyframePosition = 0;
    // With ten keyframes, back from 0 wraps to index 8.
    Key(REPLAY_ACTION_BACK);
    EXPECT_EQ(R.keyframePosition, R.keyframeTotal - 2);
    EXPECT_EQ(R.position, R.index[R.keyframeTotal - 2]);
    EXPECT_EQ(R.backLight, REPLAY_STEP_LIGHT_MS);
    // The light holds the key back until it has counted down.
    Key(REPLAY_ACTION_BACK, 50);
    EXPECT_EQ(R.keyframePosition, R.keyframeTotal - 2);
    Key(REPLAY_ACTION_BACK, 50);
    EXPECT_EQ(R.keyframePosition, R.keyframeTotal - 3);
    // Forward to the last one, never past it.
    for (int i = 0; i < 30; ++i) Key(REPLAY_ACTION_FORWARD, 100);
    EXPECT_EQ(R.keyframePosition, R.keyframeTotal - 1);
    EXPECT_EQ(R.position, R.index[R.keyframeTotal - 1]);
    // Slow motion flips once a press and follows the frame loop's flag.
    Key(REPLAY_ACTION_SLOW);
    EXPECT_EQ(ReplaySlowMotion, 1);
    Key(REPLAY_ACTION_SLOW);
    EXPECT_EQ(ReplaySlowMotion, 0);
    Key(REPLAY_ACTION_STOP);
    EXPECT_EQ(R.playing, 0);
    EXPECT_EQ(R.replayUsed, 1);
    EXPECT_EQ(ReplayUsed(), 1);
}

// The wrap to the second last keyframe would give 1 - 2 = -1 here, an index outside the table, so
// the key must stay at 0.
TEST_F(ReplayKeysTest, BackWithOneKeyframeStaysOnIt) {
    Record(10);
    ASSERT_EQ(R.keyframeTotal, 1);
    Key(REPLAY_ACTION_PLAY);
    Play(3);
    Key(REPLAY_ACTION_BACK);
    EXPECT_EQ(R.keyframePosition, 0);
    EXPECT_EQ(R.position, 0u);
}

TEST_F(ReplayKeysTest, RecordWhilePlayingTakesOverAtTheNextKeyframe) {
    Record(100);
    ASSERT_EQ(R.keyframeTotal, 4);
    Key(REPLAY_ACTION_PLAY);
    // The first call only wraps to the start, so 29 steps are played, and the second keyframe
    // comes at step 26.
    Play(30);   // past the second keyframe
    Key(REPLAY_ACTION_RECORD);
    // The record key does not switch at once: playback goes on with takeOver set until a keyframe
    // is read, where the body's whole state is known.
    EXPECT_EQ(R.takeOver, 1);
    EXPECT_EQ(R.playing, 1);
    Play(25);   // reads the third keyframe
    EXPECT_EQ(R.playing, 0);
    EXPECT_EQ(R.recording, 1);
    EXPECT_EQ(R.frameCounter, -1);
    const size_t from = R.position;
    Step(true);   // the first recorded step writes a keyframe where playback stood
    EXPECT_EQ(R.index[R.keyframePosition - 1], from);
    EXPECT_EQ(R.keyframeTotal, 4);
    // The new keyframe takes the place of the old fourth one and the end moves back to just behind
    // it, dropping the rest of the old recording.
    EXPECT_EQ(R.end, from + REPLAY_KEYFRAME_BYTES);
}

TEST_F(ReplayKeysTest, EventModeGatesPanelOffResetsAndTheBufferMustExist) {
    Record(60);
    Config.eventMode = 1;
    // In event mode 1 the play, slow and back keys change nothing, while record and stop still
    // work.
    Key(REPLAY_ACTION_PLAY);
    Key(REPLAY_ACTION_SLOW);
    EXPECT_EQ(R.playing, 0);
    EXPECT_EQ(ReplaySlowMotion, 0);
    R.keyframePosition = 2;
    Key(REPLAY_ACTION_BACK);
    EXPECT_EQ(R.keyframePosition, 2);
    // Record and stop work in every mode.
    Key(REPLAY_ACTION_RECORD);
    EXPECT_EQ(R.recording, 1);
    Config.eventMode = 0;
    // The slot actions are numbered in a row, so the first plus 3 selects slot 4.
    Key(REPLAY_ACTION_SLOT1 + 3);
    EXPECT_EQ(R.slot, 4);
    // Off: idle, lights out, slot 1; slow motion only while its key is held.
    Key(REPLAY_ACTION_PANEL);
    EXPECT_EQ(R.panelOn, 0);
    EXPECT_EQ(R.recording, 0);
    EXPECT_EQ(R.stopLight, 0);
    EXPECT_EQ(R.slot, 1);
    // Set by hand rather than through Key, which would release the action, because the held state
    // and the release are checked separately.
    R.actions[REPLAY_ACTION_SLOW] = 1;
    ReplayMenuUpdate(5);
    EXPECT_EQ(ReplaySlowMotion, 1);
    R.actions[REPLAY_ACTION_SLOW] = 0;
    ReplayMenuUpdate(5);
    EXPECT_EQ(ReplaySlowMotion, 0);
    EXPECT_EQ(ReplayMenuUpdate(5), 0);
    RacePhase = RACE_PHASE_GO;
    Key(REPLAY_ACTION_PANEL);
    EXPECT_EQ(R.panelOn, 0) << "no keys before the race runs";
}

}  // namespace

namespace {

// A 60 s scripted ride alone on the demo track, recorded; its playbacks from
// memory, from the saved file and from that file in a new process agree on
// every step.
std::vector<uint64_t> PlayHashes(int32_t steps) {
    tools::Rider rider;
    tools::StartReplayRider(&rider);
    std::vector<uint64_t> hashes;
    PlayReplayHeadless(&rider.body, steps, [&](int32_t, const BikeBody& b) { hashes.push_back(tools::HashBikeBody(b)); });
    tools::StopRider(&rider);
    return hashes;
}

TEST_F(ReplayBufferTest, PlaybacksFromMemoryFileAndANewProcessAgreeEveryStep) {
    constexpr int kSteps = 12000;
    WorldListEntry event;
    event.trackId = 31;
    RaceSession.event = &event;
    ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    StartRecording();
    for (int i = 0; i < kSteps; ++i) {
        tools::RideInputs in = tools::FollowDemoLine(rider_.body);
        // The hop lasts one step in 900, first at step 450, and the lean back holds for 300 steps
        // of every 1500, first from 600 to 899. This puts both single-step and long inputs in the
        // stream.
        in.hop = i % 900 == 450;
        in.leanBack = (i / 300) % 5 == 2;
        tools::ApplyInputs(&rider_.body, in);
        RecordReplayFrame(&rider_.body);
        StepBikeBody(&rider_.body);
    }
    StopReplayRecording();
    ASSERT_EQ(R.keyframeTotal, kSteps / REPLAY_KEYFRAME_STEPS);
    // Ten steps fewer than were recorded, which keeps the comparison short of the stream's end.
    const int32_t steps = kSteps - 10;
    const std::vector<uint64_t> memory = PlayHashes(steps);
    ASSERT_EQ(memory.size(), static_cast<size_t>(steps));
    // A second playback of the same buffer must match the first, so playing leaves nothing behind
    // that changes the result.
    EXPECT_EQ(PlayHashes(steps), memory);

    const os::TempFolder folder;
    const std::string path = folder.Path() + "ride1.dem";
    ASSERT_EQ(SaveDemoFile(path.c_str()), DemoStatus::Ok);
    ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    ASSERT_EQ(LoadDemoFile(path.c_str()), DEMO_LOADED);
    const std::vector<uint64_t> file = PlayHashes(steps);
    for (int32_t i = 0; i < steps; ++i) ASSERT_EQ(file[i], memory[i]) << "step " << i;

    // The demo tool, started as a new process in the build folder.
    const std::string command = "./trelk_demotool play '" + path + "' " + std::to_string(steps);
    FILE* tool = popen(command.c_str(), "r");
    ASSERT_NE(tool, nullptr);
    std::vector<uint64_t> fresh;
    char line[128];
    while (std::fgets(line, sizeof line, tool)) {
        int step = 0;
        unsigned long long h = 0;
        // Lines that are not a step number and a hex hash are skipped; the size check below then
        // catches a missing step.
        if (std::sscanf(line, "%d %llx", &step, &h) == 2) fresh.push_back(h);
    }
    // The pipe is read to its end first, then pclose gives the tool's exit status; a failed tool
    // fails the test even if it printed hashes.
    ASSERT_EQ(pclose(tool), 0);
    ASSERT_EQ(fresh.size(), memory.size());
    for (int32_t i = 0; i < steps; ++i) ASSERT_EQ(fresh[i], memory[i]) << "step " << i;
    RaceSession.event = nullptr;
}

}  // namespace

namespace {

// The demo data's lap of MxValley, made by the demo tool, loads from slot 1
// and plays.
TEST_F(ReplayBufferTest, TheDemoDataLapPlaysFromSlotOne) {
    const os::TempFolder folder;
    // The file name is the event's name followed by the slot number, which is how LoadDemoSlot(1)
    // finds it under ReplayFolder below.
    const std::string command = "./trelk_demotool record '" + folder.Path() + "Replay/MxValley1.dem' 1001 > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    WorldListEntry event;
    event.trackId = 1001;
    event.name = "MxValley";
    RaceSession.event = &event;
    std::snprintf(ReplayFolder, sizeof ReplayFolder, "%sReplay", folder.Path().c_str());
    ReplayFolderOk = 1;
    ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    ASSERT_EQ(LoadDemoSlot(1), DemoStatus::Ok);
    // 500 keyframes of 25 steps are 12,500 steps, or 62.5 s at 200 steps a second.
    EXPECT_GT(R.keyframeTotal, 500) << "a lap is over a minute";
    const std::vector<uint64_t> hashes = PlayHashes(4000);
    EXPECT_EQ(hashes.size(), 4000u);
    // No file was made for slot 2, so the load fails at opening.
    EXPECT_EQ(LoadDemoSlot(2), DemoStatus::NotOpened);
    // The name stays the same, so the same file is found again, but it was recorded for track 1001
    // and is refused for 1006.
    event.trackId = 1006;
    EXPECT_EQ(LoadDemoSlot(1), DemoStatus::Refused);
    ReplayFolder[0] = 0;
    ReplayFolderOk = 0;
    RaceSession.event = nullptr;
}

}  // namespace

namespace {

// Needs no world or rider: a button's look is worked out from global state alone, which the test
// sets directly.
TEST(ReplayPanelTest, ButtonsShowAndLightFromTheBuffer) {
    ReplayBuffer = ReplayBufferRecord{};
    ReplaySlowMotion = 0;
    Paused = 0;
    struct Case {
        int32_t eventMode;
        // Changes the state for one case, and runs after the defaults have been restored.
        std::function<void()> set;
        ReplayButton button;
        bool shown, lit;
    };
    // Shown and lit are separate answers: in event mode 1 a playing buffer lights Play although
    // the button is hidden. Load is hidden in that mode too, but shows while its light runs.
    const Case cases[] = {
        {0, [] {}, ReplayButton::Back, true, false},
        {1, [] {}, ReplayButton::Back, false, false},
        {1, [] { ReplayBuffer.recording = 1; }, ReplayButton::Record, true, true},
        {1, [] { Paused = 1; }, ReplayButton::Pause, true, true},
        {0, [] { ReplayBuffer.stopLight = 3; }, ReplayButton::Stop, true, true},
        {0, [] { ReplayBuffer.playing = 1; }, ReplayButton::Play, true, true},
        {1, [] { ReplayBuffer.playing = 1; }, ReplayButton::Play, false, true},
        {0, [] { ReplaySlowMotion = 1; }, ReplayButton::Slow, true, true},
        {0, [] { ReplayBuffer.forwardLight = 1; }, ReplayButton::Forward, true, true},
        {1, [] {}, ReplayButton::Load, false, false},
        {1, [] { ReplayBuffer.loadLight = 10; }, ReplayButton::Load, true, true},
        {2, [] { ReplayBuffer.saveLight = 10; }, ReplayButton::Save, true, true},
        {0, [] { ReplayBuffer.slot = 6; }, ReplayButton::Slot6, true, true},
        {0, [] { ReplayBuffer.slot = 6; }, ReplayButton::Slot1, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // Reset before each case so that a light, slot or flag set by the one before cannot decide
        // this one.
        ReplayBuffer = ReplayBufferRecord{};
        ReplaySlowMotion = Paused = 0;
        Config.eventMode = c.eventMode;
        c.set();
        const ReplayButtonLook look = GetReplayButtonLook(c.button);
        EXPECT_EQ(look.shown, c.shown);
        EXPECT_EQ(look.lit, c.lit);
    }
    // Puts the shared globals back for the tests that run after this one in the same process.
    ReplaySlowMotion = Paused = 0;
    Config.eventMode = 0;
    // The rectangles are indexed by the button's enum value, so the table and the enum must keep
    // the same order.
    EXPECT_EQ(ReplayButtonRects[static_cast<int>(ReplayButton::Slot6)].bottom, 264);
}

}  // namespace
