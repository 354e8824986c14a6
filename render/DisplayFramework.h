// The display of one window: the driver, the front surface and back buffer,
// the Z-buffer, the 3D device and its viewport, created in a fixed order for a
// driver, device and mode, full screen or in a window; shows finished frames,
// restores lost surfaces and releases everything in a fixed order.
#pragma once

#include "os/RenderDevice.h"

#include <cstdint>
#include <string>

namespace os {
class Window;
}

// Status codes of the display framework (the device's own codes pass through).
inline constexpr int32_t DISPLAY_E_FAIL = static_cast<int32_t>(0x82000000u);            // generic failure
inline constexpr int32_t DISPLAY_E_NODIRECTDRAW = static_cast<int32_t>(0x82000001u);
inline constexpr int32_t DISPLAY_E_COOPERATIVELEVEL = static_cast<int32_t>(0x82000002u);
inline constexpr int32_t DISPLAY_E_NODIRECT3D = static_cast<int32_t>(0x82000003u);
inline constexpr int32_t DISPLAY_E_NO3DDEVICE = static_cast<int32_t>(0x82000004u);
inline constexpr int32_t DISPLAY_E_NOZBUFFER = static_cast<int32_t>(0x82000005u);
inline constexpr int32_t DISPLAY_E_NOVIEWPORT = static_cast<int32_t>(0x82000006u);
inline constexpr int32_t DISPLAY_E_NOPRIMARY = static_cast<int32_t>(0x82000007u);
inline constexpr int32_t DISPLAY_E_NOCLIPPER = static_cast<int32_t>(0x82000008u);
inline constexpr int32_t DISPLAY_E_BADMODE = static_cast<int32_t>(0x82000009u);
inline constexpr int32_t DISPLAY_E_NOBACKBUFFER = static_cast<int32_t>(0x8200000Au);
inline constexpr int32_t DISPLAY_E_DEVICEREFERENCED = static_cast<int32_t>(0x8200000Bu);
inline constexpr int32_t DISPLAY_E_LOWBITDEPTH = static_cast<int32_t>(0x8200000Du);  // 8 or fewer bits per pixel
inline constexpr int32_t DISPLAY_E_NOFRONT = static_cast<int32_t>(0x8200000Eu);

// Bit 0 of the creation flags.
inline constexpr uint32_t DISPLAY_FULLSCREEN = 1;

// Where the device's surfaces live.
enum class DisplayMemory : uint32_t { None = 0, Video = 1, System = 2 };

// The device viewport: origin, size, clip volume and depth range.
struct ViewportDesc {
    uint32_t size;
    uint32_t x, y;
    uint32_t width, height;
    float clipX, clipY, clipWidth, clipHeight;
    float minZ, maxZ;
};

// Clears desc; size 44, origin 0, the size given, clip rectangle -1, 1, 2, 2, depth 0 to 1.
void InitViewportDesc(ViewportDesc* desc, uint32_t width, uint32_t height);

// The Z-buffer format enumeration: takes every Z-buffer format it sees and
// stops (returns false) at the first with 16 bits of depth.
bool EnumZBufferFormatCallback(const os::ZBufferFormat& format, os::ZBufferFormat* chosen, bool* taken);

struct DisplayFramework {
    os::Window* window = nullptr;
    int32_t fullScreen = 0;
    int32_t width = 0, height = 0;
    os::Rect screenRect{};
    os::Rect viewRect{};
    bool front = false;
    bool backBuffer = false;
    bool renderTarget = false;
    bool zBuffer = false;
    os::RenderDevice* device = nullptr;     // the 3D device, once created
    bool viewport = false;
    os::RenderDevice* directDraw = nullptr; // the driver's object (the services record's render device)
    bool directDraw4 = false;               // the driver is open with a cooperative level
    bool direct3D = false;
    os::DeviceDesc deviceDesc{};
    DisplayMemory deviceMemory = DisplayMemory::None;
    os::ZBufferFormat zBufferFormat{};
    bool clipper = false;
    // Where the window was last moved to (the screen rectangle follows it).
    int32_t windowX = 0, windowY = 0;

    DisplayFramework() = default;
    ~DisplayFramework();
    DisplayFramework(const DisplayFramework&) = delete;
    DisplayFramework& operator=(const DisplayFramework&) = delete;

    // mode may be null in a window; deviceGuid null means no 3D device.
    int32_t Initialize(os::Window* window, const os::Guid* driverGuid, const os::Guid* deviceGuid,
                       const os::DisplayModeDesc* mode, uint32_t flags);
    int32_t CreateObjects(const os::Guid* driverGuid, const os::Guid* deviceGuid, const os::DisplayModeDesc* mode,
                          uint32_t flags);
    int32_t CreateDirect3D(const os::Guid* deviceGuid);
    int32_t CreateBuffers(const os::DisplayModeDesc* mode, uint32_t flags);
    int32_t CreateZBuffer();
    int32_t SetViewportRect(int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t ShowFrame(int32_t waitVsync);
    int32_t RestoreSurfaces();
    void Move(int32_t x, int32_t y);
    // Windowed only: makes the back buffer, Z-buffer and viewport the new size.
    int32_t ResizeBuffers(int32_t w, int32_t h);
    int32_t DestroyObjects();

private:
    os::Guid deviceGuid_{};
};

// The text ShowDisplayError shows for a code, closing sentence included.
std::string DisplayErrorText(int32_t code);
// The error box for a code that kept the display from starting.
void ShowDisplayError(int32_t code);
