// The race HUD's CPU cost per frame with every element on (racing panel,
// trick, message, stunt panel, gyro, WRONG WAY), beside a frame that draws
// nothing (no player racer) in the same run; the frame's share of a 16.7 ms
// frame is the "of_frame" counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/RaceHud.h"
#include "game/RaceSession.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderEntity.h"
#include "world/Camera.h"
#include "world/WorldList.h"

namespace {

struct HudScene {
    std::unique_ptr<BikeBody> body = std::make_unique<BikeBody>();
    std::unique_ptr<RiderEntity> rider = std::make_unique<RiderEntity>();
    RiderEntity* racers[RACE_SLOTS] = {};
    WorldListEntry event;
    CameraObject camera{};
    HudScene() {
        *body = BikeBody{};
        *rider = RiderEntity{};
        rider->body = body.get();
        rider->place = 3;
        rider->speed = 87.0f;
        rider->lapIndex = 1;
        rider->stuntDisplayTime = 1000;
        std::strcpy(rider->messageText, "LAP 2 OF 3");
        rider->messageTime = 1500;
        body->riding = 1;
        body->insideTrackArea = 1;
        body->trick = 3;
        body->wobbleActive = 1;
        body->forward = {-1, 0, 0};
        body->targetPoint = {100, 0, 5};
        racers[0] = rider.get();
        camera.target = rider.get();
        RaceSession = RaceSessionRecord{};
        RaceSession.event = &event;
        RaceSession.camera = &camera;
        Config = DefaultConfigRecord();
        RacePhase = RACE_PHASE_RACING;
        FrameRate.framesPerSecond = 60.0f;
        InitRaceOverlays(nullptr);
    }
    ~HudScene() {
        FreeRaceOverlays();
        RaceSession = RaceSessionRecord{};
        RacePhase = 0;
    }
};

void Run(benchmark::State& state, uint32_t player) {
    HudScene scene;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        DrawRaceHud(scene.racers, 1, player, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(HudFrame);
    }
    state.counters["of_frame"] = seconds / static_cast<double>(state.iterations()) / 0.0167;
}

void BM_DrawRaceHudAllOn(benchmark::State& state) { Run(state, 0); }
BENCHMARK(BM_DrawRaceHudAllOn);

// Baseline: the same call with no player racer, which draws nothing.
void BM_DrawRaceHudNoPlayer(benchmark::State& state) { Run(state, 5); }
BENCHMARK(BM_DrawRaceHudNoPlayer);

}  // namespace
