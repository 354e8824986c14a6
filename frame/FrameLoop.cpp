/*
 * Runs the game from the window's event queue: the loop drains waiting events, then either sleeps
 * while inactive or runs one frame, until a quit, a lost window or an exit request. A frame
 * measures the time since the last one, settles the pause, polls input, advances the simulation,
 * draws and updates the sound. Calls into other modules go mostly through the Frame table, and the
 * pause, clock and slow-motion state lives in globals that carry over between frames.
 */
#include "frame/FrameLoop.h"

#include "base/AppState.h"
#include "frame/FrameCalls.h"
#include "frame/SimulationStep.h"
#include "os/Clock.h"
#include "os/Services.h"
#include "os/Window.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "world/ObjectManager.h"

FrameStats FrameRate;
int32_t Paused;
int32_t PauseRequested;
uint32_t SlowMotionCarry;
uint8_t LastTypedChar;

namespace {

RenderHook preRenderHook = nullptr;
RenderHook postRenderHook = nullptr;

// How long an inactive loop sleeps between looks at the queue.
constexpr uint32_t INACTIVE_WAIT_MS = 100;

void RunCameraOnly(uint32_t elapsed) {
    SceneObject* camera = Frame.findSceneObject("Main Camera");
    if (camera && camera->behaviour) camera->behaviour(camera, elapsed, camera->behaviourData);
}

// The camera and listener are set before beginRender, so the listener follows the camera even when
// drawing cannot start. endRender is reached only after a successful begin.
void Render() {
    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    Frame.setRenderCamera(&context);
    if (AppState.sound) Frame.setListener(AppState.sound, &context);
    if (Frame.beginRender() != 0) return;
    if (preRenderHook) preRenderHook(&context);
    Frame.drawSceneObjects(&context);
    Frame.setRenderState(&context, RS_CULLMODE, CULL_CCW);
    Frame.setRenderState(&context, RS_COLORKEYENABLE, 0);
    Frame.setRenderState(&context, RENDERSTATE_UNSORTEDALPHA, 0);
    if (postRenderHook) postRenderHook(&context);
    Frame.endRender();
}

}  // namespace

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

void ResetFrameLoop() {
    SetPreStepHook(nullptr);
    SetPostStepHook(nullptr);
    preRenderHook = postRenderHook = nullptr;
    ResetSimulationStep();
    FrameRate = FrameStats{};
    Paused = PauseRequested = 0;
    SlowMotionCarry = 0;
    ReplaySlowMotion = 0;
    LastTypedChar = 0;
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
        Frame.handleWindowEvent(event);
        if (Frame.takeQuitMessage()) return 1;
        // The handler may have changed the main window, so the pointer is read again before the
        // next poll.
        window = AppState.window;
    }
    return Frame.takeQuitMessage();
}

int32_t RunMessageLoop() {
    AppState.loopExitFlag = 0;
    while (!AppState.loopExitFlag) {
        if (PumpWindowEvents()) return AppState.loopExitCode;
        if (!AppState.window) return AppState.loopExitCode;  // nothing can run without it
        if (!AppState.active) {
            AppState.window->WaitEvent(INACTIVE_WAIT_MS);
            continue;
        }
        RunFrame();
    }
    return AppState.loopExitCode;
}

int32_t RunFrame() {
    if (AppState.window) AppState.window->ShowCursor(false);
    Frame.enterFastFpu();

    os::Clock* clock = os::GetServices().clock;
    const uint32_t now = clock ? clock->NowMs() : AppState.FrameClock;
    uint32_t elapsed = os::ElapsedMs(AppState.FrameClock, now);
    AppState.FrameClock = now;

    FrameRate.frames += 1;
    FrameRate.accumulatedMs += elapsed;
    // With 61 frames in 1020 ms the rate becomes 59.8, and 20 ms stay for the next count.
    if (FrameRate.accumulatedMs > 1000) {
        FrameRate.framesPerSecond =
            static_cast<float>(FrameRate.frames) / static_cast<float>(FrameRate.accumulatedMs) * 1000.0f;
        FrameRate.frames = 0;
        FrameRate.accumulatedMs -= 1000;
    }

    // After a stall the simulation gets at most 202 ms, which is 20 steps of 10 ms and one of 2;
    // the rate above has already used the full time.
    if (elapsed > MAX_FRAME_MS) elapsed = MAX_FRAME_MS;

    const int32_t session = Frame.getNetSessionState();
    // A network session clears any pause on each frame; otherwise a request flips it once and is
    // used up.
    if (session != 0) {
        Paused = 0;
        PauseRequested = 0;
    } else if (PauseRequested) {
        Paused = !Paused;
        PauseRequested = 0;
    }

    // A frame with no elapsed time polls, simulates and draws nothing.
    if (elapsed != 0) {
        Frame.pollInput();
        if (Paused || Frame.isPlayerPending() != 0) {
            RunCameraOnly(elapsed);
        } else {
            if (ReplaySlowMotion && session == 0) {
                // A quarter of the time, with the left-over quarters carried so
                // that short frames still add up.
                const uint32_t quarters = elapsed + SlowMotionCarry;
                // Two 10 ms frames: 10 / 4 gives 2 and carries 2, then 12 / 4 gives 3 and carries
                // 0, so 5 ms in all.
                elapsed = quarters / 4;
                SlowMotionCarry = quarters % 4;
            } else {
                SlowMotionCarry = 0;
            }
            RunSimulationSteps(elapsed);
        }
        Render();
        // Also after a frame that could not be drawn: sound requests never wait on the display.
        if (AppState.sound) Frame.updateSound(AppState.sound);
    }

    Frame.leaveFastFpu();
    return 0;
}
