// Replays a scripted run through the real fixed-step frame loop and records
// the hash of every opted-in state after each step. The same script run twice
// must give the same hashes step for step, however the presentation random
// stream (os::Rand) is seeded and drawn from between and during the runs: the
// simulation keeps its own stream, so a stray os::Rand draw inside a step
// shows as the first step whose hashes differ.
#pragma once

#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/Rand.h"
#include "os/Services.h"
#include "os/ServicesScope.h"
#include "platform/Input.h"
#include "base/AppState.h"
#include "frame/FrameLoop.h"
#include "frame/FrameCalls.h"
#include "frame/SimulationStep.h"
#include "tests/support/ModuleStates.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace testsupport {

struct ReplayScript {
    // How far the clock moves before each frame; steps are cut from it as in
    // the game (10 ms each, the last one the remainder, at most 202 ms a frame).
    std::vector<uint32_t> frameMs;
    // Sets what is held and moved before frame `frame` is run.
    std::function<void(size_t frame, os::ScriptedInputSource& input)> input;
    // Builds the modules' state before the first frame (after input is
    // open, so it may bind keys) and takes it down after the last.
    std::function<void()> start;
    std::function<void()> stop;
};

struct ReplayTrace {
    std::vector<uint64_t> stepHashes;
};

// Index of the first step whose hashes differ (a missing step counts), or -1.
inline int64_t FirstDifferingStep(const ReplayTrace& a, const ReplayTrace& b) {
    const size_t common = a.stepHashes.size() < b.stepHashes.size() ? a.stepHashes.size() : b.stepHashes.size();
    for (size_t i = 0; i < common; i++)
        if (a.stepHashes[i] != b.stepHashes[i]) return static_cast<int64_t>(i);
    return a.stepHashes.size() == b.stepHashes.size() ? -1 : static_cast<int64_t>(common);
}

namespace detail {

struct ReplayHooks {
    ReplayTrace* trace = nullptr;
    StepHook modulePost = nullptr;
    int perturbDraws = 0;  // os::Rand draws inside every step
};

inline ReplayHooks& Hooks() {
    static ReplayHooks hooks;
    return hooks;
}

// Registered first in the physics phase: presentation code (rendering,
// sound) may draw at any moment, and the simulation must not notice.
inline void PerturbPresentationStream(int32_t) {
    for (int i = 0; i < Hooks().perturbDraws; i++) os::Rand();
}

inline void PostStep(int32_t stepMs) {
    if (Hooks().modulePost) Hooks().modulePost(stepMs);
    Hooks().trace->stepHashes.push_back(HashOptedInStates());
}

// Puts the frame loop's globals, its call table, the step's registered
// calls and the hooks back however the run ends.
struct LoopStateScope {
    FrameCalls savedFrame = Frame;
    SimulationStepState savedSteps = SimulationSteps;
    LoopStateScope() { Reset(); }
    ~LoopStateScope() {
        Reset();
        Frame = savedFrame;
        SimulationSteps = savedSteps;
        Hooks() = ReplayHooks{};
    }
    static void Reset() {
        AppState = AppStateRecord{};
        ResetFrameLoop();
    }
};

}  // namespace detail

// One run. `presentationSeed` seeds os::Rand first; `perturbDraws` more
// draws are taken from it before every step, as rendering and sound would.
inline ReplayTrace RunReplay(const ReplayScript& script, uint32_t presentationSeed, int perturbDraws) {
    ReplayTrace trace;
    os::ManualClock clock(5000);
    os::ScriptedInputSource input;
    os::Services services;
    services.clock = &clock;
    services.input = &input;
    os::ServicesScope servicesScope(services);
    detail::LoopStateScope loopScope;

    // The real loop and step calls; nothing is drawn or heard.
    Frame = DefaultFrameCalls();
    Frame.setRenderCamera = [](RenderContext*) {};
    Frame.beginRender = [] { return -1; };
    Frame.drawSceneObjects = [](RenderContext*) { return 0; };
    Frame.setRenderState = [](RenderContext*, int32_t, int32_t) { return 0; };
    Frame.endRender = [] {};
    Frame.setListener = [](SoundSystem*, RenderContext*) {};
    Frame.updateSound = [](SoundSystem*) {};

    os::SeedRand(presentationSeed);
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    AppState.active = 1;
    AppState.FrameClock = clock.NowMs();
    detail::Hooks().trace = &trace;
    detail::Hooks().perturbDraws = perturbDraws;
    // Steps run through RunSimulationStep as in the game; the modules the
    // script starts register their own calls after the perturbation.
    AddStepCall(StepPhase::Physics, detail::PerturbPresentationStream);
    if (script.start) script.start();
    detail::Hooks().modulePost = SetPostStepHook(detail::PostStep);

    for (size_t frame = 0; frame < script.frameMs.size(); frame++) {
        if (script.input) script.input(frame, input);
        clock.Advance(script.frameMs[frame]);
        RunFrame();
    }

    SetPostStepHook(detail::Hooks().modulePost);
    RemoveStepCall(StepPhase::Physics, detail::PerturbPresentationStream);
    if (script.stop) script.stop();
    ReleaseInput();
    return trace;
}

struct ReplayComparison {
    ReplayTrace first;
    ReplayTrace second;
    int64_t firstDifference = -1;  // step index, -1 when every step agrees
};

// The script twice, with the presentation stream seeded and drawn from
// differently each time.
inline ReplayComparison ReplayTwice(const ReplayScript& script) {
    ReplayComparison c;
    c.first = RunReplay(script, 1, 0);
    c.second = RunReplay(script, 0x5EED1234u, 3);
    c.firstDifference = FirstDifferingStep(c.first, c.second);
    return c;
}

}  // namespace testsupport
