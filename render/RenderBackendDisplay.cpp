// The back-end's display: one DisplayFramework for the driver, device and
// mode selected in the display lists.
#include "render/RenderBackendDisplay.h"

#include <cstring>
#include <new>

#include "render/DisplayFramework.h"
#include "render/DisplayLists.h"

namespace {

// Holds at most one display object and forwards the back-end's calls to it, while the chosen
// driver, device and mode stay in the display lists. Selecting a device or mode here changes only
// those lists; BackendCreateDisplay reads them when it replaces the old framework with a new one.
// Without a framework, the forwarding calls fall back to a fixed code, a null device or a default
// description, or do nothing.
DisplayFramework* sFramework = nullptr;

// Reads exactly 16 bytes, so a non-null pointer must have that many behind it; null yields a
// default-constructed Guid.
os::Guid ToGuid(const uint8_t* bytes) {
    os::Guid g;
    if (bytes) std::memcpy(g.bytes.data(), bytes, 16);
    return g;
}

DisplayDeviceRecord* SelectedDevice() {
    DisplayDriverRecord* driver = nullptr;
    DisplayDeviceRecord* device = nullptr;
    if (GetSelectedDisplayDevice(&driver, &device) != 0) return nullptr;
    return device;
}

}  // namespace

int32_t BackendSelectDevice(const uint8_t* driverGuid, const uint8_t* deviceGuid, int32_t width, int32_t height) {
    // Start-up enumerates before the set-up dialog; a display started without
    // it (tools, tests) enumerates here.
    if (!GetDisplayDriverList()) EnumerateDisplayDevices(nullptr);
    const os::Guid driver = ToGuid(driverGuid), device = ToGuid(deviceGuid);
    return SelectDisplayDevice(&driver, &device, width, height);
}

// The first record in list order that matches size and depth wins, whatever its other fields hold.
// Asking for 640x480x16 when only 640x480x32 is listed returns false and leaves out untouched.
bool BackendFindMode(int32_t width, int32_t height, int32_t bits, os::DisplayModeDesc* out) {
    DisplayDeviceRecord* device = SelectedDevice();
    if (!device) return false;
    for (DisplayModeRecord* m = device->modes; m; m = m->next) {
        if (static_cast<int32_t>(m->desc.width) == width && static_cast<int32_t>(m->desc.height) == height &&
            static_cast<int32_t>(m->desc.bitsPerPixel) == bits) {
            if (out) *out = m->desc;
            return true;
        }
    }
    return false;
}

bool BackendGetSelectedMode(os::DisplayModeDesc* out) {
    DisplayDeviceRecord* device = SelectedDevice();
    if (!device || !device->selectedMode) return false;
    if (out) *out = device->selectedMode->desc;
    return true;
}

void BackendSetSelectedMode(const os::DisplayModeDesc& mode) {
    DisplayDeviceRecord* device = SelectedDevice();
    if (!device) return;
    for (DisplayModeRecord* m = device->modes; m; m = m->next) {
        // Compares whole descriptions and stores the list's own record, not the caller's copy.
        // With no match the earlier selection stays.
        if (m->desc == mode) {
            device->selectedMode = m;
            return;
        }
    }
}

int32_t BackendCreateDisplay(os::Window* window, bool fullScreen) {
    // The old display goes before the selection is checked, so any failure below leaves no display
    // at all.
    BackendDestroyDisplay();
    DisplayDriverRecord* driver = nullptr;
    DisplayDeviceRecord* device = nullptr;
    const int32_t selected = GetSelectedDisplayDevice(&driver, &device);
    if (selected != 0) return selected;
    if (!driver || !device) return DISPLAYLIST_E_NODEVICE;
    sFramework = new (std::nothrow) DisplayFramework();
    if (!sFramework) return static_cast<int32_t>(0x8007000E);
    const os::DisplayModeDesc* mode = device->selectedMode ? &device->selectedMode->desc : nullptr;
    const int32_t status = sFramework->Initialize(window, driver->guidPtr, device->guidPtr, mode,
                                                  fullScreen ? DISPLAY_FULLSCREEN : 0u);
    // Dropping the half-started framework keeps BackendDisplayExists false after a failure.
    if (status != 0) {
        delete sFramework;
        sFramework = nullptr;
    }
    return status;
}

int32_t BackendDestroyDisplay() {
    if (!sFramework) return 0;
    // The status is kept for the caller, but the framework is deleted even when it is non-zero.
    const int32_t status = sFramework->DestroyObjects();
    delete sFramework;
    sFramework = nullptr;
    return status;
}

bool BackendDisplayExists() { return sFramework != nullptr; }
bool BackendDisplayFullScreen() { return sFramework && sFramework->fullScreen != 0; }
os::RenderDevice* BackendDevice() { return sFramework ? sFramework->device : nullptr; }
os::DeviceDesc BackendDeviceDesc() { return sFramework ? sFramework->deviceDesc : os::DeviceDesc{}; }

int32_t BackendShowFrame(int32_t waitVsync) {
    return sFramework ? sFramework->ShowFrame(waitVsync) : DISPLAY_E_NOFRONT;
}

// Having no display counts as success here, unlike in BackendShowFrame, which returns
// DISPLAY_E_NOFRONT.
int32_t BackendRestoreSurfaces() { return sFramework ? sFramework->RestoreSurfaces() : 0; }

int32_t BackendSetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    return sFramework ? sFramework->SetViewportRect(x, y, width, height) : DISPLAY_E_NOVIEWPORT;
}

void BackendMoveDisplay(int32_t x, int32_t y) {
    if (sFramework) sFramework->Move(x, y);
}

int32_t BackendResizeBuffers(int32_t width, int32_t height) {
    return sFramework ? sFramework->ResizeBuffers(width, height) : DISPLAY_E_NOBACKBUFFER;
}

void BackendShowDisplayError(int32_t code) { ShowDisplayError(code); }
