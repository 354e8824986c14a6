// A race step on the demo track (the player on the riding line and three
// computer riders, 10 ms through the object manager) with the recorder
// taping the player and without. Each iteration runs one step of each; the
// "record_ratio" counter is the recording step over the plain one (the goal
// is 1.05 at most).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "base/ConfigRecord.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "sim/BikeBody.h"
#include "sim/PlayerInput.h"
#include "sim/RaceGlobals.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderEntity.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/ObjectManager.h"
#include "world/World.h"

namespace {

struct ReplayRace {
    tools::DemoRace race;
    bool ok = false;
    ReplayRace() {
        RacePhase = RACE_PHASE_RACING;
        ok = tools::StartDemoRace(&race, tools::BuildDemoTrackWorld(), true, 3) &&
             AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES) == 0;
        for (int i = 0; ok && i < 300; ++i) Step();   // off the grid
    }
    ~ReplayRace() {
        FreeReplayBuffer();
        ReplayBuffer = ReplayBufferRecord{};
        ReplayCalls = ReplayCallTable{};
        tools::StopDemoRace(&race);
        UnloadWorld();
        RacePhase = 0;
    }
    void Step() {
        const tools::RideInputs in = tools::FollowDemoLine(*race.racers[0]->body);
        int32_t* a = race.input->actions;
        a[ACTION_THROTTLE] = in.throttle;
        a[ACTION_LEFT] = in.left;
        a[ACTION_RIGHT] = in.right;
        UpdateSceneObjects(10);
    }
};

void BM_RaceStep_RecordingOverNot(benchmark::State& state) {
    ReplayRace scene;
    if (!scene.ok) return state.SkipWithError("the race did not start");
    ReplayBuffer.recording = 1;
    ReplayBuffer.frameCounter = -1;
    double plain = 0.0, taped = 0.0;
    EnterFastFpu();
    bool tapedFirst = false;
    for (auto _ : state) {
        // Turn about, so neither step always follows the other.
        tapedFirst = !tapedFirst;
        for (int k = 0; k < 2; ++k) {
            const bool tape = (k == 0) == tapedFirst;
            // The tape goes on where it stopped; a full buffer starts over.
            if (tape && ReplayBuffer.stopLight > 0) {
                ReplayBuffer.stopLight = 0;
                ReplayBuffer.frameCounter = -1;
            }
            ReplayBuffer.recording = tape ? 1 : 0;
            const auto t0 = std::chrono::steady_clock::now();
            scene.Step();
            (tape ? taped : plain) += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    LeaveFastFpu();
    const double n = static_cast<double>(state.iterations());
    state.counters["us_plain"] = plain / n * 1e6;
    state.counters["us_recording"] = taped / n * 1e6;
    state.counters["record_ratio"] = plain > 0.0 ? taped / plain : 0.0;
    state.SetLabel("two 10 ms steps an iteration, with and without the recorder in turn");
}
BENCHMARK(BM_RaceStep_RecordingOverNot)->Unit(benchmark::kMicrosecond);

}  // namespace
