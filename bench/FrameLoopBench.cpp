// The frame loop's own cost per frame: every module call is an empty
// stand-in, so what is measured is the timing, stepping and hook dispatch.
#include "os/ClockManual.h"
#include "os/Services.h"
#include "base/AppState.h"
#include "frame/FrameLoop.h"
#include "frame/FrameCalls.h"

#include <benchmark/benchmark.h>

namespace {

void EmptyStep(int32_t) {}

// Starts from the default table, so an entry not replaced here keeps its default function. The
// replacements that return a status give 0, and the object lookup finds nothing.
FrameCalls EmptyFrameCalls() {
    FrameCalls c = DefaultFrameCalls();
    c.enterFastFpu = [] {};
    c.leaveFastFpu = [] {};
    c.pollInput = [] {};
    c.getNetSessionState = [] { return 0; };
    c.isPlayerPending = [] { return 0; };
    c.advanceNetClock = [](uint32_t) {};
    c.updateSceneObjects = [](uint32_t) { return 0; };
    c.findSceneObject = [](const char*) -> SceneObject* { return nullptr; };
    c.setRenderCamera = [](RenderContext*) {};
    c.beginRender = [] { return 0; };
    c.drawSceneObjects = [](RenderContext*) { return 0; };
    c.setRenderState = [](RenderContext*, int32_t, int32_t) { return 0; };
    c.endRender = [] {};
    return c;
}

// Runs RunFrame on a hand-driven clock with the global services, call table and application state
// swapped out. All are put back or reset at the end, so the benchmarks can run in any order.
void RunFrames(benchmark::State& state, uint32_t frameMs, bool hooks) {
    os::ManualClock clock;
    // Both copies must be taken before the globals are overwritten below, or there would be
    // nothing to restore.
    const os::Services savedServices = os::GetServices();
    const FrameCalls savedCalls = Frame;
    os::GetServices() = os::Services{};
    os::GetServices().clock = &clock;
    Frame = EmptyFrameCalls();
    AppState = AppStateRecord{};
    if (hooks) {
        SetPreStepHook(EmptyStep);
        SetPostStepHook(EmptyStep);
    }
    for (auto _ : state) {
        // The clock moves by exactly frameMs before each frame, so the elapsed time a frame sees
        // does not depend on how fast the benchmark runs.
        clock.Advance(frameMs);
        RunFrame();
    }
    SetPreStepHook(nullptr);
    SetPostStepHook(nullptr);
    Frame = savedCalls;
    os::GetServices() = savedServices;
    AppState = AppStateRecord{};
}

void BM_RunFrame16msNoHooks(benchmark::State& state) { RunFrames(state, 16, false); }
void BM_RunFrame16msEmptyHooks(benchmark::State& state) { RunFrames(state, 16, true); }
void BM_RunFrame202msEmptyHooks(benchmark::State& state) { RunFrames(state, 202, true); }

}  // namespace

BENCHMARK(BM_RunFrame16msNoHooks);
BENCHMARK(BM_RunFrame16msEmptyHooks);
BENCHMARK(BM_RunFrame202msEmptyHooks);
