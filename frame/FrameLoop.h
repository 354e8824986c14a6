// The race loop, its frame, the loop exit request and the four frame hooks.
#pragma once

#include <cstdint>

#include "sim/RaceGlobals.h"

struct RenderContext;

constexpr uint32_t MAX_FRAME_MS = 202;
constexpr uint32_t SIM_STEP_MS = 10;

using StepHook = void (*)(int32_t stepMs);
using RenderHook = void (*)(RenderContext* context);

// Each stores its hook (or none) and returns the previous one. The step
// hooks run inside RunSimulationStep (frame/SimulationStep.h).
StepHook SetPreStepHook(StepHook hook);
StepHook SetPostStepHook(StepHook hook);
RenderHook SetPreRenderHook(RenderHook hook);
RenderHook SetPostRenderHook(RenderHook hook);

// The loop's state back to its start values: no hook, no registered step
// call, no pause, no slow motion, fresh frame statistics.
void ResetFrameLoop();

// Runs frames until a loop exit is requested or a quit arrives; returns the
// loop exit code.
int32_t RunMessageLoop();
// Ends whichever loop runs after its current frame; returns 0.
int32_t RequestLoopExit(int32_t code);
// One frame; returns 0.
int32_t RunFrame();
// Takes every waiting window event through the window procedure; returns
// nonzero when a quit arrived.
int32_t PumpWindowEvents();

struct FrameStats {
    uint32_t frames = 0;        // since the last rate update
    uint32_t accumulatedMs = 0;
    float framesPerSecond = 0.0f;
};
extern FrameStats FrameRate;

// Pause state: the request flag is a key-binding target.
extern int32_t Paused;
extern int32_t PauseRequested;

// The character code of the latest typed character (Windows-1252).
extern uint8_t LastTypedChar;

// ReplaySlowMotion: sim/RaceGlobals.h.

// Slow motion's left-over quarter milliseconds, carried between frames.
extern uint32_t SlowMotionCarry;
