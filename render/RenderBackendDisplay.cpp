// The display objects, made directly on the os device until the display
// framework takes them over.
#include "render/RenderBackendDisplay.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "os/Services.h"

namespace {

struct DisplaySeam {
    std::vector<os::DriverInfo> drivers;
    bool listed = false;
    int32_t driver = -1;
    int32_t device = -1;
    bool hasMode = false;
    os::DisplayModeDesc mode;
    os::RenderDevice* live = nullptr;
    os::DeviceDesc desc;
    bool fullScreen = false;
    int32_t width = 0, height = 0;
    os::Rect viewRect{};
    os::Rect screenRect{};
};

DisplaySeam seam;

os::Guid ToGuid(const uint8_t* bytes) {
    os::Guid g;
    if (bytes) std::memcpy(g.bytes.data(), bytes, 16);
    return g;
}

void ListDrivers() {
    os::RenderDevice* device = os::GetServices().render;
    if (!device) return;
    seam.drivers.clear();
    device->EnumerateDrivers(seam.drivers);
    seam.listed = true;
}

}  // namespace

int32_t BackendSelectDevice(const uint8_t* driverGuid, const uint8_t* deviceGuid, int32_t width, int32_t height) {
    ListDrivers();
    const os::Guid drv = ToGuid(driverGuid), dev = ToGuid(deviceGuid);
    for (size_t d = 0; d < seam.drivers.size(); ++d) {
        if (!(seam.drivers[d].guid == drv)) continue;
        const auto& devices = seam.drivers[d].devices;
        for (size_t v = 0; v < devices.size(); ++v) {
            if (!(devices[v].guid == dev)) continue;
            seam.driver = static_cast<int32_t>(d);
            seam.device = static_cast<int32_t>(v);
            seam.hasMode = false;
            for (const os::DisplayModeDesc& m : seam.drivers[d].modes) {
                if (m.bitsPerPixel == 16 && static_cast<int32_t>(m.width) == width &&
                    static_cast<int32_t>(m.height) == height) {
                    seam.mode = m;
                    seam.hasMode = true;
                    break;
                }
            }
            for (size_t i = 0; !seam.hasMode && i < seam.drivers[d].modes.size(); ++i) {
                if (seam.drivers[d].modes[i].bitsPerPixel == 16) {
                    seam.mode = seam.drivers[d].modes[i];
                    seam.hasMode = true;
                }
            }
            return 0;
        }
    }
    return 1;
}

bool BackendFindMode(int32_t width, int32_t height, int32_t bits, os::DisplayModeDesc* out) {
    if (seam.driver < 0) return false;
    for (const os::DisplayModeDesc& m : seam.drivers[seam.driver].modes) {
        if (static_cast<int32_t>(m.width) == width && static_cast<int32_t>(m.height) == height &&
            static_cast<int32_t>(m.bitsPerPixel) == bits) {
            if (out) *out = m;
            return true;
        }
    }
    return false;
}

bool BackendGetSelectedMode(os::DisplayModeDesc* out) {
    if (!seam.hasMode) return false;
    if (out) *out = seam.mode;
    return true;
}

void BackendSetSelectedMode(const os::DisplayModeDesc& mode) {
    seam.mode = mode;
    seam.hasMode = true;
}

int32_t BackendCreateDisplay(os::Window* window, bool fullScreen) {
    BackendDestroyDisplay();
    os::RenderDevice* device = os::GetServices().render;
    if (!device || seam.driver < 0 || seam.device < 0) return static_cast<int32_t>(0x81000001);
    if (fullScreen && !seam.hasMode) return static_cast<int32_t>(0x80070057);
    const os::DriverInfo& driver = seam.drivers[seam.driver];
    const os::DeviceInfo& info = driver.devices[seam.device];
    seam.live = device;
    seam.fullScreen = fullScreen;
    auto fail = [](int32_t code) {
        BackendDestroyDisplay();
        return code;
    };
    if (device->OpenDriver(&driver.guid) != 0) return fail(static_cast<int32_t>(0x82000001));
    if (device->SetCooperativeLevel(window, fullScreen) != 0) return fail(static_cast<int32_t>(0x82000002));
    os::DeviceInfo found;
    if (device->FindDevice(info.guid, found) != 0) return fail(static_cast<int32_t>(0x82000003));
    seam.desc = found.hardware.flags ? found.hardware : found.software;
    const std::vector<os::ZBufferFormat> zFormats = device->EnumZBufferFormats(info.guid);
    os::ZBufferFormat zFormat;
    bool zFound = false;
    for (const os::ZBufferFormat& z : zFormats) {
        if (!z.isZBuffer) continue;
        zFormat = z;
        zFound = true;
        if (z.depthBits == 16) break;
    }
    if (!zFound) return fail(static_cast<int32_t>(0x82000005));
    if (fullScreen) {
        if (device->SetDisplayMode(seam.mode) != 0) return fail(static_cast<int32_t>(0x82000009));
        seam.width = static_cast<int32_t>(seam.mode.width);
        seam.height = static_cast<int32_t>(seam.mode.height);
    } else {
        uint32_t w = 0, h = 0;
        device->GetWindowClientSize(w, h);
        seam.width = static_cast<int32_t>(w);
        seam.height = static_cast<int32_t>(h);
    }
    if (device->CreatePrimarySurface(fullScreen) != 0) return fail(static_cast<int32_t>(0x82000007));
    if (!fullScreen && device->CreateClipper() != 0) return fail(static_cast<int32_t>(0x82000008));
    const int32_t back = device->CreateBackBuffer(static_cast<uint32_t>(seam.width), static_cast<uint32_t>(seam.height));
    if (back != 0) return fail(back == os::kRenderOutOfVideoMemory ? back : static_cast<int32_t>(0x8200000A));
    if (!seam.desc.hiddenSurfaceRemoval && device->CreateDepthBuffer(zFormat) != 0) {
        return fail(static_cast<int32_t>(0x82000005));
    }
    if (device->GetDisplayMode().bitsPerPixel <= 8) return fail(static_cast<int32_t>(0x8200000D));
    if (device->CreateDevice3D(info.guid) != 0) return fail(static_cast<int32_t>(0x82000004));
    if (device->CreateViewport() != 0) return fail(static_cast<int32_t>(0x82000006));
    seam.viewRect = {0, 0, seam.width, seam.height};
    return 0;
}

int32_t BackendDestroyDisplay() {
    os::RenderDevice* device = seam.live;
    if (!device) return 0;
    device->ReleaseViewport();
    const uint32_t left = device->ReleaseDevice3D();
    device->ReleaseBackBuffer();
    device->ReleaseDepthBuffer();
    device->ReleasePrimarySurface();
    device->ReleaseClipper();
    device->ReleaseDriver();
    seam.live = nullptr;
    return left ? static_cast<int32_t>(0x8200000B) : 0;
}

bool BackendDisplayExists() { return seam.live != nullptr; }
bool BackendDisplayFullScreen() { return seam.live && seam.fullScreen; }
os::RenderDevice* BackendDevice() { return seam.live; }
os::DeviceDesc BackendDeviceDesc() { return seam.live ? seam.desc : os::DeviceDesc{}; }

int32_t BackendShowFrame(int32_t waitVsync) {
    os::RenderDevice* device = seam.live;
    if (!device) return static_cast<int32_t>(0x8200000E);
    BackendRestoreSurfaces();
    return device->Present(seam.viewRect, waitVsync != 0);
}

int32_t BackendRestoreSurfaces() {
    os::RenderDevice* device = seam.live;
    if (!device) return 0;
    if (device->IsPrimaryLost()) device->RestorePrimary();
    if (device->HasDepthBuffer() && device->IsDepthBufferLost()) device->RestoreDepthBuffer();
    return 0;
}

int32_t BackendSetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    os::RenderDevice* device = seam.live;
    if (!device) return static_cast<int32_t>(0x82000006);
    if (device->SetViewport(os::Rect{x, y, x + width, y + height}) != 0) return static_cast<int32_t>(0x82000006);
    seam.viewRect = {x, y, x + width, y + height};
    return 0;
}

void BackendMoveDisplay(int32_t x, int32_t y) {
    if (!seam.live || seam.fullScreen) return;
    seam.screenRect = {x, y, x + seam.width, y + seam.height};
}

void BackendShowDisplayError(int32_t code) {
    std::fprintf(stderr, "Generic Direct3D error : %08X\n\nThe game will now exit.\n", static_cast<uint32_t>(code));
}
