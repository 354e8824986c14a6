// The demo writer's taped ride (the fuzz target's seeds) against the game's
// recorder on the same ride: the same stream byte for byte, and the fuzz
// seed's length loads into the fuzz target's small buffer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "game/DemoFile.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "sim/BikeBody.h"
#include "sim/ReplayCalls.h"
#include "tools/BikeRide.h"
#include "tools/DemoWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

class RiddenDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The terrain's light maps need the image heap, which a display test
        // before may have taken down with its scope.
        CreateImageHeap();
        ASSERT_EQ(tools::LoadRideWorld(tools::BuildDemoTrackWorld()), 0);
    }
    static void TearDownTestSuite() { UnloadWorld(); }
    void TearDown() override {
        FreeReplayBuffer();
        ReplayBuffer = ReplayBufferRecord{};
        ReplayCalls = ReplayCallTable{};
        RaceSession.event = nullptr;
    }
};

TEST_F(RiddenDemo, TheWritersTapeIsTheRecordersByteForByte) {
    for (const int32_t steps : {1, 25, 26, 700, 3000}) {
        SCOPED_TRACE(steps);
        tools::Rider taped;
        tools::StartReplayRider(&taped);
        const std::vector<uint8_t> written = tools::RiddenDemo(77, &taped, steps);
        tools::StopRider(&taped);

        tools::Rider rider;
        tools::StartReplayRider(&rider);
        ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
        ReplayBuffer.recording = 1;
        ReplayBuffer.repeatCount = 0;
        ReplayBuffer.frameCounter = -1;
        EnterFastFpu();
        for (int32_t i = 0; i < steps; ++i) {
            tools::ApplyInputs(&rider.body, tools::FollowDemoLine(rider.body));
            RecordReplayFrame(&rider.body);
            StepBikeBody(&rider.body);
        }
        LeaveFastFpu();
        ASSERT_EQ(written.size(), DEMO_HEADER_SIZE + ReplayBuffer.end);
        EXPECT_TRUE(std::equal(written.begin() + DEMO_HEADER_SIZE, written.end(), ReplayBuffer.bytes));
        // A keyframe every 25th step, and one more after each crash.
        int32_t keyframes = 0;
        for (size_t at = DEMO_HEADER_SIZE; at < written.size(); at += written[at] == 1 ? 279 : 12)
            keyframes += written[at] == 1 ? 1 : 0;
        EXPECT_EQ(ReplayBuffer.keyframeTotal, keyframes);
        EXPECT_GE(keyframes, (steps + 24) / 25);
        tools::StopRider(&rider);
        FreeReplayBuffer();
    }
}

TEST_F(RiddenDemo, TheLongerSeedLoadsIntoTheFuzzTargetsBuffer) {
    tools::Rider rider;
    tools::StartReplayRider(&rider);
    const std::vector<uint8_t> demo = tools::RiddenDemo(tools::kFuzzDemoWorldId, &rider, 4000);
    tools::StopRider(&rider);
    const os::TempFolder folder;
    const std::string path = folder.Path() + "ridden.dem";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(demo.data()),
                                               static_cast<std::streamsize>(demo.size()));
    WorldListEntry event;
    event.trackId = tools::kFuzzDemoWorldId;
    RaceSession.event = &event;
    ASSERT_EQ(AllocReplayBuffer(64 * 1024), 0);
    ASSERT_EQ(LoadDemoFile(path.c_str()), DEMO_LOADED);
    int32_t keyframes = 0;   // a keyframe every 25th step, and one more after each crash
    for (size_t at = DEMO_HEADER_SIZE; at < demo.size(); at += demo[at] == 1 ? 279 : 12) keyframes += demo[at] == 1;
    EXPECT_EQ(ReplayBuffer.keyframeTotal, keyframes);
    EXPECT_GE(keyframes, 160);
    EXPECT_GT(ReplayBuffer.end, 64u * 1024 / 2) << "most of the buffer, so the fuzzer's growth reaches its limit";
}

}  // namespace
