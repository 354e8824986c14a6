/*
 * Runs the program's main loop: pump window events, wait while inactive, otherwise run one frame.
 * A frame measures the time since the last one, settles pausing, advances the scene in small
 * steps, then draws and updates sound, with optional hooks around each step and around the
 * drawing. State is shared through AppState and the globals below, and RequestLoopExit ends the
 * loop by setting a flag there.
 */
#include "shell/FrameLoop.h"

#include "game/GameMain.h"
#include "os/Clock.h"
#include "os/Services.h"
#include "os/Window.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "shell/AppState.h"
#include "shell/MainWindow.h"
#include "shell/ShellCalls.h"
#include "world/ObjectManager.h"

FrameStats FrameRate;
int32_t Paused;
int32_t PauseRequested;
uint32_t SlowMotionCarry;

namespace {

StepHook preStepHook = nullptr;
StepHook postStepHook = nullptr;
RenderHook preRenderHook = nullptr;
RenderHook postRenderHook = nullptr;

// How long an inactive loop sleeps between looks at the queue.
constexpr uint32_t INACTIVE_WAIT_MS = 100;

void RunSteps(uint32_t elapsed) {
    // 10 ms steps; the last one takes the remainder.
    uint32_t done = 0;
    // An elapsed time of 25 gives steps of 10, 10 and 5: done reaches 30, so the last step is 25 -
    // 20. Zero runs no step.
    while (done < elapsed) {
        uint32_t step = SIM_STEP_MS;
        done += SIM_STEP_MS;
        if (done > elapsed) {
            step = elapsed - (done - SIM_STEP_MS);
            done = elapsed;
        }
        Shell.advanceNetClock(step);
        if (preStepHook) preStepHook(static_cast<int32_t>(step));
        Shell.updateSceneObjects(step);
        if (postStepHook) postStepHook(static_cast<int32_t>(step));
    }
}

void RunCameraOnly(uint32_t elapsed) {
    SceneObject* camera = Shell.findSceneObject("Main Camera");
    if (camera && camera->behaviour) camera->behaviour(camera, elapsed, camera->behaviourData);
}

void Render() {
    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    Shell.setRenderCamera(&context);
    // Placed before beginRender, so the listener follows the camera even when the frame cannot be
    // drawn.
    if (AppState.sound) Shell.setListener(AppState.sound, &context);
    if (Shell.beginRender() != 0) return;
    if (preRenderHook) preRenderHook(&context);
    Shell.drawSceneObjects(&context);
    Shell.setRenderState(&context, RS_CULLMODE, CULL_CCW);
    Shell.setRenderState(&context, RS_COLORKEYENABLE, 0);
    Shell.setRenderState(&context, RENDERSTATE_UNSORTEDALPHA, 0);
    if (postRenderHook) postRenderHook(&context);
    Shell.endRender();
}

}  // namespace

// Returns the hook it replaces, so a caller can chain to it or put it back; null removes the hook.
// The other three setters work alike.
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

RenderHook SetPreRenderHook(RenderHook hook) {
    const RenderHook previous = preRenderHook;
    preRenderHook = hook;
    return previous;
}

RenderHook SetPostRenderHook(RenderHook hook) {
    const RenderHook previous = postRenderHook;
    postRenderHook = hook;
    return previous;
}

int32_t RequestLoopExit(int32_t code) {
    AppState.loopExitFlag = 1;
    AppState.loopExitCode = code;
    return 0;
}

int32_t PumpWindowEvents() {
    os::Window* window = AppState.window;
    os::WindowEvent event;
    while (window && window->PollEvent(event)) {
        if (event.kind == os::WindowEventKind::Quit) return 1;
        MainWndProc(event);
        if (TakeQuitMessage()) return 1;
        // MainWndProc may have changed AppState.window, so the pointer is read again before the
        // next poll.
        window = AppState.window;
    }
    return TakeQuitMessage();
}

int32_t RunMessageLoop() {
    // Clears any exit request made before the loop began.
    AppState.loopExitFlag = 0;
    while (!AppState.loopExitFlag) {
        if (PumpWindowEvents()) return AppState.loopExitCode;
        if (!AppState.window) return AppState.loopExitCode;  // nothing can run without it
        if (!AppState.active) {
            // FrameClock stands still here, so the first frame after waking sees the whole wait
            // and is cut to MAX_FRAME_MS.
            AppState.window->WaitEvent(INACTIVE_WAIT_MS);
            continue;
        }
        RunFrame();
    }
    return AppState.loopExitCode;
}

int32_t RunFrame() {
    if (AppState.window) AppState.window->ShowCursor(false);
    Shell.enterFastFpu();

    os::Clock* clock = os::GetServices().clock;
    const uint32_t now = clock ? clock->NowMs() : AppState.FrameClock;
    uint32_t elapsed = os::ElapsedMs(AppState.FrameClock, now);
    AppState.FrameClock = now;

    FrameRate.frames += 1;
    FrameRate.accumulatedMs += elapsed;
    if (FrameRate.accumulatedMs > 1000) {
        // 61 frames in 1010 ms give about 60.4; the 10 ms over the second count towards the next
        // one.
        FrameRate.framesPerSecond =
            static_cast<float>(FrameRate.frames) / static_cast<float>(FrameRate.accumulatedMs) * 1000.0f;
        FrameRate.frames = 0;
        FrameRate.accumulatedMs -= 1000;
    }

    if (elapsed > MAX_FRAME_MS) elapsed = MAX_FRAME_MS;

    const int32_t session = Shell.getNetSessionState();
    if (session != 0) {
        // With a network session there is no pausing: both the pause and a pending request are
        // dropped.
        Paused = 0;
        PauseRequested = 0;
    } else if (PauseRequested) {
        Paused = !Paused;
        PauseRequested = 0;
    }

    if (elapsed != 0) {
        Shell.pollInput();
        if (Paused || Shell.isPlayerPending() != 0) {
            RunCameraOnly(elapsed);
        } else {
            if (ReplaySlowMotion && session == 0) {
                // A quarter of the time, with the left-over quarters carried so
                // that short frames still add up.
                const uint32_t quarters = elapsed + SlowMotionCarry;
                // Two frames of 10 ms give 10 / 4 = 2 with 2 carried, then 12 / 4 = 3 with 0
                // carried.
                elapsed = quarters / 4;
                SlowMotionCarry = quarters % 4;
            } else {
                SlowMotionCarry = 0;
            }
            RunSteps(elapsed);
        }
        Render();
        // Also after a frame that could not be drawn: sound requests never wait on the display.
        if (AppState.sound) Shell.updateSound(AppState.sound);
    }

    // Pairs with enterFastFpu at the top; an early return added in between would skip it.
    Shell.leaveFastFpu();
    return 0;
}
