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

void RunRegistered(StepPhase phase, int32_t stepMs) {
    const int32_t p = static_cast<int32_t>(phase);
    // By index: a call may register or remove calls of a later phase.
    for (int32_t i = 0; i < SimulationSteps.counts[p]; i++) SimulationSteps.calls[p][i](stepMs);
}

}  // namespace

bool AddStepCall(StepPhase phase, StepCall call) {
    const int32_t p = static_cast<int32_t>(phase);
    if (!call || p < 0 || p >= STEP_PHASE_COUNT) return false;
    int32_t& count = SimulationSteps.counts[p];
    for (int32_t i = 0; i < count; i++)
        if (SimulationSteps.calls[p][i] == call) return false;
    if (count >= MAX_STEP_CALLS_PER_PHASE) return false;
    SimulationSteps.calls[p][count++] = call;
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
        return true;
    }
    return false;
}

void ResetSimulationStep() { SimulationSteps = SimulationStepState{}; }

void RunSimulationStep(int32_t stepMs) {
    const uint32_t ms = static_cast<uint32_t>(stepMs);
    Frame.advanceNetClock(ms);
    RunRegistered(StepPhase::Input, stepMs);

    if (StepHook pre = CurrentPreStepHook()) pre(stepMs);
    RunRegistered(StepPhase::Controllers, stepMs);

    RunRegistered(StepPhase::Physics, stepMs);
    RunRegistered(StepPhase::Progress, stepMs);

    Frame.updateSceneObjects(ms);
    RunRegistered(StepPhase::Objects, stepMs);

    RunRegistered(StepPhase::WorldAnimation, stepMs);
    RunRegistered(StepPhase::Sound, stepMs);

    if (StepHook post = CurrentPostStepHook()) post(stepMs);
}
