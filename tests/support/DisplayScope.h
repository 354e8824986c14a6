// The display as the renderer tests start it, in scopes that put everything
// back when they end, after a failed assertion too: no texture, device or
// image heap outlives the test that made it.
#pragma once

#include "os/RenderDevice.h"
#include "os/Services.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/gl/GlRenderDevice.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "base/ConfigRecord.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace testsupport {

// A fresh image heap, default settings, back end and adapter for the length
// of the scope; on the way out the textures go, then the device, the display
// lists and the heap.
class RenderStateScope {
public:
    RenderStateScope() {
        heapCreated_ = CreateImageHeap() == 0;
        Config = DefaultConfigRecord();
        gRenderState = RenderState{};
        gTextureState = TextureState{};
        AlphaDepthBias = 0.0f;
        InitRenderDeviceAdapter();
    }
    ~RenderStateScope() {
        ReleaseAllTextureHandles();
        StopRenderDevice();
        gRenderState = RenderState{};
        gTextureState = TextureState{};
        InitRenderDeviceAdapter();
        FreeDisplayDeviceLists();
        DestroyImageHeap();
    }
    RenderStateScope(const RenderStateScope&) = delete;
    RenderStateScope& operator=(const RenderStateScope&) = delete;

    bool HeapCreated() const { return heapCreated_; }

private:
    bool heapCreated_ = false;
};

inline os::Services WithRenderDevice(os::Services services, os::RenderDevice* device) {
    services.render = device;
    return services;
}

// A device installed as the machine's 3D device, a scripted window and the
// render state scope. Start opens the display as the game does.
class DisplayScope {
public:
    explicit DisplayScope(os::RenderDevice* device, const os::Services& others = {})
        : services_(WithRenderDevice(others, device)) {}

    // Full screen (or windowed) on the primary driver's hardware device, with
    // the display lists built from the device as it stands; 0 on success.
    int32_t Start(bool windowed = false, int32_t width = 640, int32_t height = 480) {
        gRenderState.windowedAllowed = windowed ? 1 : 0;
        FreeDisplayDeviceLists();
        EnumerateDisplayDevices(nullptr);
        uint8_t primary[16] = {};
        return StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), width, height, 16, &window, 0);
    }

    bool HeapCreated() const { return state_.HeapCreated(); }

    os::ScriptedWindow window;

private:
    os::ServicesScope services_;
    RenderStateScope state_;  // last, so it ends first, while the device still exists
};

// The GL device on the offscreen video driver (Mesa llvmpipe), started
// windowed at 640 x 480. Started() is false when the machine has no GL
// display; the test then skips.
class GlDisplay {
public:
    explicit GlDisplay(int32_t width = 640, int32_t height = 480)
        : device_(CreateDevice()), display_(device_.get()) {
        started_ = display_.HeapCreated() && display_.Start(true, width, height) == 0;
    }

    bool Started() const { return started_; }
    os::RenderDevice& Device() { return *device_; }
    os::ScriptedWindow& Window() { return display_.window; }

private:
    static std::unique_ptr<os::RenderDevice> CreateDevice() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return os::CreateGlRenderDevice({false});
    }

    std::unique_ptr<os::RenderDevice> device_;
    DisplayScope display_;
    bool started_ = false;
};

}  // namespace testsupport
