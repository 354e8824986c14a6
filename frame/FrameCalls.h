// Every call the frame loop makes into other modules, as one table. The
// defaults call the real modules; a test replaces entries to record the order.
// The window procedure and its quit message belong to the program's entry,
// which registers them here: the loop never calls up.
#pragma once

#include <cstdint>
#include <functional>

namespace os {
struct WindowEvent;
}
class SoundSystem;
struct RenderContext;
struct SceneObject;

struct FrameCalls {
    // Handles one window event (the main window's procedure); none ignores it.
    std::function<int32_t(const os::WindowEvent& event)> handleWindowEvent;
    // Nonzero once a quit is waiting (the window was destroyed).
    std::function<int32_t()> takeQuitMessage;
    // Takes the window's focus into account after a display change.
    std::function<int32_t()> checkActivation;

    std::function<void()> enterFastFpu;
    std::function<void()> leaveFastFpu;
    std::function<void()> pollInput;
    std::function<int32_t()> getNetSessionState;
    std::function<int32_t()> isPlayerPending;
    std::function<void(uint32_t stepMs)> advanceNetClock;
    std::function<int32_t(uint32_t stepMs)> updateSceneObjects;
    std::function<SceneObject*(const char* name)> findSceneObject;
    std::function<void(RenderContext* context)> setRenderCamera;
    std::function<int32_t()> beginRender;
    std::function<int32_t(RenderContext* context)> drawSceneObjects;
    std::function<int32_t(RenderContext* context, int32_t state, int32_t value)> setRenderState;
    std::function<void()> endRender;
    std::function<void(SoundSystem* sound, RenderContext* context)> setListener;
    std::function<void(SoundSystem* sound)> updateSound;
};

extern FrameCalls Frame;

// The table that calls the real modules; without a registered window
// procedure only typed characters and the focus are followed.
FrameCalls DefaultFrameCalls();
