// What the render back-end needs of the display: the selected driver, device
// and mode, creating and destroying the display objects for them, showing
// frames and restoring surfaces. One seam, so that the back-end does not care
// how the display objects are kept.
#pragma once

#include <cstdint>

#include "os/RenderDevice.h"

// Selects driver and device by GUID (null or all zero driver = primary) with
// the 16-bit mode of that size (else the first 16-bit one). 0, or 1 when not found.
int32_t BackendSelectDevice(const uint8_t* driverGuid, const uint8_t* deviceGuid, int32_t width, int32_t height);
// The selected device's mode with exactly that size and depth.
bool BackendFindMode(int32_t width, int32_t height, int32_t bits, os::DisplayModeDesc* out);
bool BackendGetSelectedMode(os::DisplayModeDesc* out);
void BackendSetSelectedMode(const os::DisplayModeDesc& mode);

// Creates the display objects for the selected driver, device and mode.
int32_t BackendCreateDisplay(os::Window* window, bool fullScreen);
int32_t BackendDestroyDisplay();
bool BackendDisplayExists();
bool BackendDisplayFullScreen();
os::RenderDevice* BackendDevice();
os::DeviceDesc BackendDeviceDesc();
int32_t BackendShowFrame(int32_t waitVsync);
int32_t BackendRestoreSurfaces();
int32_t BackendSetViewportRect(int32_t x, int32_t y, int32_t width, int32_t height);
void BackendMoveDisplay(int32_t x, int32_t y);
// Windowed only: the back buffer and Z-buffer take the new size.
int32_t BackendResizeBuffers(int32_t width, int32_t height);
void BackendShowDisplayError(int32_t code);
