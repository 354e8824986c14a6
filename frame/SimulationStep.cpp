#include "frame/SimulationStep.h"

#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"

// One step, top to bottom:
//
//   phase           the frame's own call           registered calls (examples)
//   Input           the network clock              input the step reads
//   Controllers     the pre-step hook, first       rider controls, computer brains
//   Physics         -                              bike bodies, springs, contacts
//   Progress        -                              laps, checkpoints, positions
//   Objects         scene object behaviours        -
//   WorldAnimation  -                              animated world parts
//   Sound           -                              engine and event sounds
//   (after all)     the post-step hook             -
//
// Input is polled once a frame, before the steps: a step reads the held state.
// Nothing here draws or reads the presentation random stream.

SimulationStepState SimulationSteps;

namespace {

StepHook preStepHook = nullptr;
StepHook postStepHook = nullptr;

void RunRegistered(StepPhase phase, int32_t stepMs) {
    const int32_t p = static_cast<int32_t>(phase);
    // By index: a call may register or remove calls of a later phase.
    for (int32_t i = 0; i < SimulationSteps.counts[p]; i++) SimulationSteps.calls[p][i](stepMs);
}

}  // namespace

StepHook SetPreStepHook(StepHook hook) {
    const StepHook previous = preStepHook;
    preStepHook = hook;
    return previous;
}

StepHook SetPostStepHook(StepHook hook) {
    const StepHook previous = postStepHook;
    postStepHook = hook;
    return previous;
}

bool AddStepCall(StepPhase phase, StepCall call) {
    const int32_t p = static_cast<int32_t>(phase);
    if (!call || p < 0 || p >= STEP_PHASE_COUNT) return false;
    int32_t& count = SimulationSteps.counts[p];
    for (int32_t i = 0; i < count; i++)
        if (SimulationSteps.calls[p][i] == call) return false;
    if (count >= MAX_STEP_CALLS_PER_PHASE) return false;
    SimulationSteps.calls[p][count++] = call;
    SimulationSteps.total++;
    return true;
}

bool RemoveStepCall(StepPhase phase, StepCall call) {
    const int32_t p = static_cast<int32_t>(phase);
    if (p < 0 || p >= STEP_PHASE_COUNT) return false;
    int32_t& count = SimulationSteps.counts[p];
    for (int32_t i = 0; i < count; i++) {
        if (SimulationSteps.calls[p][i] != call) continue;
        for (int32_t j = i + 1; j < count; j++) SimulationSteps.calls[p][j - 1] = SimulationSteps.calls[p][j];
        SimulationSteps.calls[p][--count] = nullptr;
        SimulationSteps.total--;
        return true;
    }
    return false;
}

void ResetSimulationStep() { SimulationSteps = SimulationStepState{}; }

void RunSimulationStep(int32_t stepMs) {
    const uint32_t ms = static_cast<uint32_t>(stepMs);
    // Nothing registered yet (the common case until the simulation lands):
    // the frame's own calls alone, without a look at each phase.
    const bool registered = SimulationSteps.total != 0;

    Frame.advanceNetClock(ms);
    if (registered) RunRegistered(StepPhase::Input, stepMs);

    if (preStepHook) preStepHook(stepMs);
    if (registered) {
        RunRegistered(StepPhase::Controllers, stepMs);
        RunRegistered(StepPhase::Physics, stepMs);
        RunRegistered(StepPhase::Progress, stepMs);
    }

    Frame.updateSceneObjects(ms);
    if (registered) {
        RunRegistered(StepPhase::Objects, stepMs);
        RunRegistered(StepPhase::WorldAnimation, stepMs);
        RunRegistered(StepPhase::Sound, stepMs);
    }

    if (postStepHook) postStepHook(stepMs);
}

void RunSimulationSteps(uint32_t elapsedMs) {
    uint32_t done = 0;
    while (done < elapsedMs) {
        uint32_t step = SIM_STEP_MS;
        done += SIM_STEP_MS;
        if (done > elapsedMs) {
            step = elapsedMs - (done - SIM_STEP_MS);
            done = elapsedMs;
        }
        RunSimulationStep(static_cast<int32_t>(step));
    }
}
