// What runs in each fixed simulation step, in order. The frame loop cuts a
// frame's time into steps and runs one step through RunSimulationStep; the
// modules of the simulation register their step call into its phase.
#pragma once

#include <cstdint>

// The phases in the order they run (see the table in SimulationStep.cpp).
enum class StepPhase : uint8_t {
    Input,           // what arrived from the player and the peers
    Controllers,     // rider controls, the computer riders' brains
    Physics,         // bike bodies, springs, wheel contacts
    Progress,        // laps, checkpoints, positions
    Objects,         // the scene objects' behaviours and collisions
    WorldAnimation,  // animated world parts
    Sound,           // sounds that follow this step's bodies
};
constexpr int32_t STEP_PHASE_COUNT = 7;
constexpr int32_t MAX_STEP_CALLS_PER_PHASE = 8;

using StepCall = void (*)(int32_t stepMs);

// The registered calls, phase by phase in registration order. Plain data:
// a test may copy it away and back.
struct SimulationStepState {
    StepCall calls[STEP_PHASE_COUNT][MAX_STEP_CALLS_PER_PHASE] = {};
    int32_t counts[STEP_PHASE_COUNT] = {};
    int32_t total = 0;  // over every phase
};
extern SimulationStepState SimulationSteps;

// Appends a call to its phase; false when it is already there, is none, or
// the phase is full.
bool AddStepCall(StepPhase phase, StepCall call);
// Takes a call out of its phase; false when it was not there.
bool RemoveStepCall(StepPhase phase, StepCall call);
// No registered call in any phase (the frame's own calls and hooks stay).
void ResetSimulationStep();

// One fixed step of stepMs (10, or the frame's remainder).
void RunSimulationStep(int32_t stepMs);
// A frame's time as steps: 10 ms each, the last one the remainder.
void RunSimulationSteps(uint32_t elapsedMs);
