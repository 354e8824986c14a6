// The display drivers of the machine, the 3D devices of each and the display
// modes each device renders to: three linked lists filled once at start-up by
// the set-up code, shown by the set-up dialog, and the source of the driver,
// device and mode the display is started with.
#pragma once

#include "os/RenderDevice.h"

#include <cstdint>

// Status codes of the lists.
inline constexpr int32_t DISPLAYLIST_E_NODEVICE = static_cast<int32_t>(0x81000001u);      // none seen, or no current driver
inline constexpr int32_t DISPLAYLIST_E_NONEFITS = static_cast<int32_t>(0x81000002u);      // devices seen, none fits
inline constexpr int32_t DISPLAYLIST_E_NONEFITS_REF = static_cast<int32_t>(0x81000003u);  // as above, the reference rasteriser among them
inline constexpr int32_t DISPLAYLIST_E_NOLIBRARY = static_cast<int32_t>(0x81000004u);     // no display library
inline constexpr int32_t DISPLAYLIST_E_NOSPECIAL = static_cast<int32_t>(0x81000005u);     // no device for a special selection

// Flags of SelectDefaultDisplayDevice.
inline constexpr uint32_t DISPLAYSELECT_NO_HARDWARE = 1;   // skip the hardware passes
inline constexpr uint32_t DISPLAYSELECT_NO_WINDOW = 2;     // skip the window passes
inline constexpr uint32_t DISPLAYSELECT_RGB = 4;           // the software RGB rasteriser
inline constexpr uint32_t DISPLAYSELECT_REFERENCE = 8;     // the reference rasteriser
inline constexpr uint32_t DISPLAYSELECT_FIRST_DRIVER = 16; // any other device on the first driver
inline constexpr uint32_t DISPLAYSELECT_LATER_DRIVER = 32; // any other device on a later driver

struct DisplayModeRecord {
    os::DisplayModeDesc desc;
    char text[40];  // "%ld x %ld x %ld": width, height, bits per pixel
    DisplayModeRecord* next;
};

struct DisplayDeviceRecord {
    os::Guid guid;
    os::Guid* guidPtr;          // points at guid
    char name[40];
    os::DeviceDesc desc;        // the hardware description when it has flags, else the software one
    int32_t hardware;
    int32_t windowedCapable;    // some mode has the desktop's bit depth
    int32_t windowed;           // to be used in a window
    DisplayModeRecord* selectedMode;
    DisplayModeRecord* modes;
    DisplayDeviceRecord* next;
};

struct DisplayDriverRecord {
    os::Guid guid;              // all zero for the primary display driver
    os::Guid* guidPtr;          // null for the primary display driver
    char description[40];
    char name[40];
    os::DriverCaps hardwareCaps;
    os::DriverCaps emulationCaps;
    uintptr_t monitor;
    DisplayDeviceRecord* selectedDevice;
    DisplayDeviceRecord* devices;
    DisplayDriverRecord* next;
};

// Called for each candidate device with the driver's hardware capabilities and
// the device's description; a negative result drops the device.
using DisplayDeviceFilter = int32_t (*)(const os::DriverCaps& hardwareCaps, const os::DeviceDesc& desc);

// Enumerates drivers, devices and modes from the render device of the services
// record, then makes the default selection. 0, a selection status, or
// DISPLAYLIST_E_NOLIBRARY. Lists from an earlier enumeration are freed first.
int32_t EnumerateDisplayDevices(DisplayDeviceFilter filter);
int32_t SelectDefaultDisplayDevice(uint32_t flags);
// 0 when driver and device were found (null or all-zero driver = primary), 1 when not.
int32_t SelectDisplayDevice(const os::Guid* driverGuid, const os::Guid* deviceGuid, int32_t width, int32_t height);
// 0, or DISPLAYLIST_E_NODEVICE without a current driver; either output may be null.
int32_t GetSelectedDisplayDevice(DisplayDriverRecord** driver, DisplayDeviceRecord** device);
DisplayDriverRecord* GetDisplayDriverList();
void FreeDisplayDeviceLists();

// Enumeration callbacks (true: go on).
bool EnumDisplayDriverCallback(const os::DriverInfo& driver, uintptr_t monitor);
bool EnumDisplayDeviceCallback(const os::DeviceInfo* device, DisplayDriverRecord* driver,
                               const os::DriverInfo* driverInfo);
bool EnumDisplayModeCallback(const os::DisplayModeDesc* mode, DisplayDeviceRecord* device);

// Whether the mode lists keep a mode for a device with that description.
bool DisplayModeFits(const os::DisplayModeDesc& mode, const os::DeviceDesc& desc);
