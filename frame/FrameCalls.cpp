/*
 * Fills the table through which the frame loop reaches input, network, scene, rendering and sound,
 * mostly with small lambdas that forward to one function. The global table is ready after static
 * initialisation, and single entries can be replaced later. Each entry gets a default here because
 * calling an empty std::function throws.
 */
#include "frame/FrameCalls.h"

#include "base/AppState.h"
#include "base/Maths.h"
#include "frame/FrameLoop.h"
#include "os/Window.h"
#include "net/NetSession.h"
#include "platform/Input.h"
#include "platform/SoundSystem.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "world/ObjectManager.h"

FrameCalls Frame = DefaultFrameCalls();

namespace {

// Turns the status and out-parameter of the lookup into one pointer: a nonzero status gives null,
// whatever was stored.
SceneObject* FindObject(const char* name) {
    SceneObject* found = nullptr;
    if (FindSceneObject(name, &found) != 0) return nullptr;
    return found;
}

}  // namespace

FrameCalls DefaultFrameCalls() {
    FrameCalls c;
    // Until the program's window procedure is registered, typed characters
    // and the focus are still followed, so the game flow runs on its own.
    c.handleWindowEvent = [](const os::WindowEvent& event) {
        if (event.kind == os::WindowEventKind::Char) LastTypedChar = event.ch;
        return 0;
    };
    c.takeQuitMessage = [] { return 0; };
    c.checkActivation = [] {
        // No window counts as no focus; the message loop runs frames only while this flag is
        // nonzero.
        AppState.active = (AppState.window && AppState.window->HasFocus()) ? 1 : 0;
        return 0;
    };
    c.enterFastFpu = [] { EnterFastFpu(); };
    c.leaveFastFpu = [] { LeaveFastFpu(); };
    c.pollInput = [] { PollInput(); };
    c.getNetSessionState = [] { return GetNetSessionState(); };
    c.isPlayerPending = [] { return IsPlayerPending(); };
    c.advanceNetClock = [](uint32_t step) {
        AdvanceNetClock(step);
        // What the receive thread queued for this step: race phases, laps, settings.
        RunQueuedNetMessages();
    };
    c.updateSceneObjects = [](uint32_t step) { return UpdateSceneObjects(step, 0); };
    c.findSceneObject = FindObject;
    c.setRenderCamera = [](RenderContext* context) { SetRenderCamera(context); };
    c.beginRender = [] { return BeginRender(); };
    c.drawSceneObjects = [](RenderContext* context) { return DrawSceneObjects(context); };
    c.setRenderState = [](RenderContext* context, int32_t state, int32_t value) {
        return context->adapter ? context->adapter->SetRenderState(state, value) : 0;
    };
    c.endRender = [] { EndRender(); };
    c.setListener = [](SoundSystem* sound, RenderContext* context) {
        // Without a camera matrix the listener stays where it was. The sound pointer is not
        // checked here, so callers must pass a real one.
        if (context->cameraMatrix) sound->SetListenerMatrix(context->cameraMatrix);
    };
    c.updateSound = [](SoundSystem* sound) { sound->Update(); };
    return c;
}
