// The replay recorder per call against the baseline of the same run, one bare
// StepBikeBody of the bike recorded: RecordReplayFrame and PlayReplayFrame,
// and loading (with its check) a demo that fills the 1 MiB buffer. Read each
// as a multiple of the baseline.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/DemoFile.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "os/PathsTempFolder.h"
#include "sim/BikeBody.h"
#include "tools/BikeRide.h"
#include "tools/DemoWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// One rider serves the whole file, and the started flag makes the world load and the placing
// happen once. Its position and speed carry over from one benchmark to the next.
tools::Rider& BenchRider() {
    static tools::Rider rider;
    static bool started = false;
    if (!started) {
        tools::LoadRideWorld(tools::BuildDemoTrackWorld());
        float x0, y0, x1, y1;
        tools::DemoTrackCentre(0.0f, &x0, &y0);
        // A second point slightly further along the track; the difference between the two is the
        // direction the rider faces at the start.
        tools::DemoTrackCentre(0.004f, &x1, &y1);
        tools::StartRider(&rider, x0, y0, {x1 - x0, y1 - y0, 0}, tools::DefaultHandling());
        started = true;
    }
    return rider;
}

void BM_ReplayBaseline_BikeStep(benchmark::State& state) {
    tools::Rider& r = BenchRider();
    EnterFastFpu();
    for (auto _ : state) {
        r.body.throttle = 1;
        StepBikeBody(&r.body);
    }
    LeaveFastFpu();
}
BENCHMARK(BM_ReplayBaseline_BikeStep);

void BM_Replay_RecordReplayFrame(benchmark::State& state) {
    tools::Rider& r = BenchRider();
    AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES);
    ReplayBuffer.recording = 1;
    // Recording set to 1 with the counter at -1 begins a new tape. The same pair is set again when
    // the buffer fills.
    ReplayBuffer.frameCounter = -1;
    for (auto _ : state) {
        // The throttle follows one bit of the tape position: off for positions 0 to 63, on for 64
        // to 127, and so on. The recorder thus meets changing controls as well as steady ones.
        r.body.throttle = (ReplayBuffer.position & 64) != 0;
        RecordReplayFrame(&r.body);
        if (!ReplayBuffer.recording) {   // full: start over
            ReplayBuffer.recording = 1;
            ReplayBuffer.frameCounter = -1;
        }
    }
    FreeReplayBuffer();
}
BENCHMARK(BM_Replay_RecordReplayFrame);

void BM_Replay_PlayReplayFrame(benchmark::State& state) {
    tools::Rider& r = BenchRider();
    AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES);
    ReplayBuffer.recording = 1;
    ReplayBuffer.frameCounter = -1;
    // Fills the tape before timing, with the throttle on for 30 of every 40 frames so that
    // playback has control changes to apply.
    for (int i = 0; i < 2500; ++i) {
        r.body.throttle = i % 40 < 30;
        RecordReplayFrame(&r.body);
    }
    // Recording is ended before playback is switched on, and the position goes back to 0 so that
    // playing starts at the first frame.
    StopReplayRecording();
    ReplayBuffer.playing = 1;
    ReplayBuffer.position = 0;
    EnterFastFpu();
    for (auto _ : state) PlayReplayFrame(&r.body);
    LeaveFastFpu();
    FreeReplayBuffer();
}
BENCHMARK(BM_Replay_PlayReplayFrame);

void BM_Replay_LoadFullDemo(benchmark::State& state) {
    // Static because RaceSession.event points at it. The track number 9 is given to both this
    // event and the demo, so the two agree when the file is loaded.
    static WorldListEntry event;
    event.trackId = 9;
    RaceSession.event = &event;
    // 2500 keyframes and control records up to the buffer's end.
    std::vector<uint8_t> demo = tools::SampleDemo(9, 2500);
    // The loop below tests for 12 free bytes before each append, so 12-byte records stop short of
    // the end of the buffer and never run past it.
    ControlRecord c{};
    while (demo.size() + 12 <= DEMO_HEADER_SIZE + RACE_REPLAY_BUFFER_BYTES) tools::AppendDemoControls(demo, c, 1);
    const os::TempFolder folder;
    const std::string path = folder.Path() + "full.dem";
    // The temporary stream closes at the end of this statement, so the whole file is written out
    // before the first load opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(demo.data()),
                                               static_cast<std::streamsize>(demo.size()));
    AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES);
    for (auto _ : state) {
        if (LoadDemoFile(path.c_str()) != DEMO_LOADED) return state.SkipWithError("the demo did not load");
    }
    FreeReplayBuffer();
    RaceSession.event = nullptr;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(demo.size()));
}
BENCHMARK(BM_Replay_LoadFullDemo)->Unit(benchmark::kMillisecond);

}  // namespace
