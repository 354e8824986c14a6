/*
 * Builds and owns the lists of display drivers, the 3D devices under each driver and the screen
 * modes under each device, and remembers which of them are selected. EnumerateDisplayDevices
 * empties the old lists, then the driver callback calls the device callback, which calls the mode
 * callback, and a default is picked at the end. A record is kept only if something remains below
 * it: a device needs a fitting mode, a driver needs a kept device. The selection is a chain from
 * the current driver to its selectedDevice to that device's selectedMode. Pointers handed out
 * refer to these records and become invalid when the lists are freed or enumerated again.
 */
#include "render/DisplayLists.h"

#include "os/Services.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The lists and what the last enumeration learned. The two seen flags cover devices that were not
// kept, so a failed selection can tell having no device from having none that fits.
struct DisplayListState {
    // Head of the owning list; currentDriver only points into it.
    DisplayDriverRecord* drivers = nullptr;
    DisplayDriverRecord* currentDriver = nullptr;
    DisplayDeviceFilter filter = nullptr;
    // Set before the filters are applied, whereas refDeviceSeen is set only after a device has
    // passed them.
    bool deviceSeen = false;
    bool refDeviceSeen = false;
};

DisplayListState gDisplayLists;

// Cuts to 39 characters so the terminator fits: a name of 50 keeps its first 39 and gets the zero
// at dst[39]. An empty name becomes an empty string.
void CopyName(char (&dst)[40], const std::string& src) {
    const size_t n = src.size() < 39 ? src.size() : 39;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// 8-bit modes are refused whatever the device says, and depths not listed, such as 15, are
// accepted without asking it.
bool RendersToDepth(const os::DeviceDesc& desc, uint32_t bits) {
    switch (bits) {
    case 32: return (desc.renderDepths & os::kDepth32) != 0;
    case 24: return (desc.renderDepths & os::kDepth24) != 0;
    case 16: return (desc.renderDepths & os::kDepth16) != 0;
    case 8: return false;
    default: return true;
    }
}

// Gives 0 without a render device, a depth no ordinary mode has, so no device then counts as able
// to run in a window.
uint32_t DesktopBits() {
    os::RenderDevice* device = os::GetServices().render;
    return device != nullptr ? device->GetDesktopMode().bitsPerPixel : 0;
}

void FreeModes(DisplayModeRecord* m) {
    while (m != nullptr) {
        // The link is read before the record that holds it is deleted.
        DisplayModeRecord* next = m->next;
        delete m;
        m = next;
    }
}

// selectedMode points into the modes list, so freeing the list covers it.
void FreeDevice(DisplayDeviceRecord* d) {
    FreeModes(d->modes);
    delete d;
}

// Frees the whole tree below the driver. The driver must already be unlinked, or its list be on
// the way out, since no link to it is mended here.
void FreeDriver(DisplayDriverRecord* r) {
    DisplayDeviceRecord* d = r->devices;
    while (d != nullptr) {
        DisplayDeviceRecord* next = d->next;
        FreeDevice(d);
        d = next;
    }
    delete r;
}

bool HasModeOfDepth(const DisplayDeviceRecord* d, uint32_t bits) {
    for (const DisplayModeRecord* m = d->modes; m != nullptr; m = m->next) {
        if (m->desc.bitsPerPixel == bits) return true;
    }
    return false;
}

}  // namespace

// Keeps modes of roughly 4:3 shape in a medium size range. 640 x 480 (1.33) and 1280 x 1024 (1.25)
// pass; 1280 x 720 (1.78) fails on shape and 320 x 240 on size. The size test comes first, which
// also keeps a zero height out of the division.
bool DisplayModeFits(const os::DisplayModeDesc& mode, const os::DeviceDesc& desc) {
    if (!RendersToDepth(desc, mode.bitsPerPixel)) return false;
    if (mode.width < 400 || mode.width > 1280 || mode.height < 300 || mode.height > 1024) return false;
    const float aspect = static_cast<float>(mode.width) / static_cast<float>(mode.height);
    return aspect >= 1.2f && aspect <= 1.4f;
}

int32_t EnumerateDisplayDevices(DisplayDeviceFilter filter) {
    FreeDisplayDeviceLists();
    // Stored in the shared state because the device callback has no parameter for it.
    gDisplayLists.filter = filter;
    gDisplayLists.refDeviceSeen = false;
    gDisplayLists.deviceSeen = false;
    os::RenderDevice* device = os::GetServices().render;
    if (device == nullptr) return DISPLAYLIST_E_NOLIBRARY;
    std::vector<os::DriverInfo> drivers;
    if (!device->EnumerateDrivers(drivers)) return DISPLAYLIST_E_NOLIBRARY;
    for (const os::DriverInfo& d : drivers) {
        // A callback that returns false ends the walk, but the drivers gathered so far stay and
        // one of them can still be selected.
        if (!EnumDisplayDriverCallback(d, d.monitor)) break;
    }
    return SelectDefaultDisplayDevice(0);
}

bool EnumDisplayDriverCallback(const os::DriverInfo& info, uintptr_t monitor) {
    DisplayDriverRecord* r = new (std::nothrow) DisplayDriverRecord{};
    if (r == nullptr) return false;  // out of memory ends the enumeration
    r->guid = info.guid;
    // A zero GUID marks the primary driver, and a null guidPtr is how the rest of the code
    // recognises it. Otherwise the pointer refers into this same record, so a copied record would
    // point at the original.
    r->guidPtr = info.guid.IsZero() ? nullptr : &r->guid;
    CopyName(r->description, info.description);
    CopyName(r->name, info.name);
    r->monitor = monitor;
    r->hardwareCaps = info.hardwareCaps;
    r->emulationCaps = info.emulationCaps;
    for (const os::DeviceInfo& dev : info.devices) {
        // Running out of memory here ends only this driver's devices; those already linked are
        // kept.
        if (!EnumDisplayDeviceCallback(&dev, r, &info)) break;
    }
    if (r->devices == nullptr) {
        delete r;
        return true;
    }
    // Appending keeps the enumeration order, which matters because selection takes the first match
    // and treats the list head as the first driver. Walking the links by address handles an empty
    // list without a special case.
    DisplayDriverRecord** tail = &gDisplayLists.drivers;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = r;
    // A provisional choice, replaced when SelectDefaultDisplayDevice finds a device.
    if (r->guidPtr == nullptr) gDisplayLists.currentDriver = r;
    return true;
}

bool EnumDisplayDeviceCallback(const os::DeviceInfo* info, DisplayDriverRecord* driver,
                               const os::DriverInfo* driverInfo) {
    if (info == nullptr || driver == nullptr || driverInfo == nullptr) return false;
    // Skipped before deviceSeen is set, so a system offering only the null device counts as having
    // none.
    if (info->guid == os::kNullDeviceGuid) return true;
    gDisplayLists.deviceSeen = true;
    const bool hardware = info->hardware.flags != 0;
    const os::DeviceDesc& desc = hardware ? info->hardware : info->software;
    if (driver->guidPtr != nullptr && !hardware) return true;  // secondary drivers: hardware only
    // The filter refuses a device with a negative result; zero or more keeps it.
    if (gDisplayLists.filter != nullptr && gDisplayLists.filter(driver->hardwareCaps, desc) < 0) return true;
    // Seen once past the filters, whether or not it keeps a mode.
    if (info->guid == os::kReferenceDeviceGuid) gDisplayLists.refDeviceSeen = true;

    DisplayDeviceRecord* d = new (std::nothrow) DisplayDeviceRecord{};
    if (d == nullptr) return false;
    d->guid = info->guid;
    d->guidPtr = &d->guid;
    CopyName(d->name, info->name);
    // Must be set before the modes are walked, since EnumDisplayModeCallback checks each mode
    // against it.
    d->desc = desc;
    d->hardware = hardware ? 1 : 0;
    for (const os::DisplayModeDesc& m : driverInfo->modes) {
        if (!EnumDisplayModeCallback(&m, d)) break;
    }
    const uint32_t desktopBits = DesktopBits();
    // A window shares the desktop's depth, so the device needs a kept mode of that depth as well
    // as a driver that can render in a window. Only the primary driver's devices start out
    // windowed.
    if (driver->hardwareCaps.canRenderWindowed && HasModeOfDepth(d, desktopBits)) {
        d->windowedCapable = 1;
        if (driver->guidPtr == nullptr) d->windowed = 1;
    }
    if (d->modes == nullptr) {
        FreeDevice(d);
        return true;
    }
    DisplayDeviceRecord** tail = &driver->devices;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = d;
    // Chosen only once it is kept, so the driver never points at a freed device.
    if (hardware) {
        // The last hardware device wins and replaces a software one; an RGB software device is
        // taken only while nothing is selected. In the order RGB, hardware A, hardware B, the
        // result is B.
        driver->selectedDevice = d;
    } else if (driver->selectedDevice == nullptr && info->software.colourModel == os::kColourModelRgb) {
        driver->selectedDevice = d;
    }
    return true;
}

bool EnumDisplayModeCallback(const os::DisplayModeDesc* mode, DisplayDeviceRecord* device) {
    if (mode == nullptr || device == nullptr) return false;
    // An unsuitable mode is passed over with true, because false would end the enumeration.
    if (!DisplayModeFits(*mode, device->desc)) return true;
    DisplayModeRecord* m = new (std::nothrow) DisplayModeRecord{};
    if (m == nullptr) return false;
    m->desc = *mode;
    // Gives text such as "640 x 480 x 16"; snprintf cuts it if the field is too small.
    std::snprintf(m->text, sizeof m->text, "%ld x %ld x %ld", static_cast<long>(mode->width),
                  static_cast<long>(mode->height), static_cast<long>(mode->bitsPerPixel));
    DisplayModeRecord** tail = &device->modes;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = m;
    // 640 x 480 x 16 is preferred wherever it appears in the order. Until it does, or if it never
    // does, the first fitting mode stays selected.
    if (mode->width == 640 && mode->height == 480 && mode->bitsPerPixel == 16) {
        device->selectedMode = m;
    } else if (device->selectedMode == nullptr) {
        device->selectedMode = m;
    }
    return true;
}

// Explicit requests in flags are tried alone; without them, four passes run from the most to the
// least wanted kind of device. Returns 0 once the current driver and its device are set.
int32_t SelectDefaultDisplayDevice(uint32_t flags) {
    const uint32_t desktopBits = DesktopBits();
    for (DisplayDriverRecord* r = gDisplayLists.drivers; r != nullptr; r = r->next) {
        for (DisplayDeviceRecord* d = r->devices; d != nullptr; d = d->next) {
            // Worked out again because the desktop depth may have changed since the enumeration.
            // The driver's own ability is not part of this value, so the windowed passes below
            // test it separately.
            d->windowedCapable = HasModeOfDepth(d, desktopBits) ? 1 : 0;
        }
    }

    constexpr uint32_t kSpecial = DISPLAYSELECT_RGB | DISPLAYSELECT_REFERENCE | DISPLAYSELECT_FIRST_DRIVER |
                                  DISPLAYSELECT_LATER_DRIVER;
    if ((flags & kSpecial) != 0) {
        for (DisplayDriverRecord* r = gDisplayLists.drivers; r != nullptr; r = r->next) {
            const bool first = r == gDisplayLists.drivers;
            for (DisplayDeviceRecord* d = r->devices; d != nullptr; d = d->next) {
                const bool rgb = d->guid == os::kRgbDeviceGuid;
                const bool ref = d->guid == os::kReferenceDeviceGuid;
                // The RGB and reference devices answer only to their own flags, so asking for the
                // first or a later driver skips them. With several flags set, the first device in
                // list order that meets one of them is taken.
                const bool take = ((flags & DISPLAYSELECT_RGB) != 0 && rgb) ||
                                  ((flags & DISPLAYSELECT_REFERENCE) != 0 && ref) ||
                                  (!rgb && !ref && (flags & DISPLAYSELECT_FIRST_DRIVER) != 0 && first) ||
                                  (!rgb && !ref && (flags & DISPLAYSELECT_LATER_DRIVER) != 0 && !first);
                if (take) {
                    gDisplayLists.currentDriver = r;
                    r->selectedDevice = d;
                    return 0;
                }
            }
        }
        // An explicit request that matches nothing fails here without falling back to the ordinary
        // passes.
        return DISPLAYLIST_E_NOSPECIAL;
    }

    struct Pass {
        bool hardware;
        bool window;
    };
    // Running in a window outranks hardware: a software device that can do so is chosen before a
    // hardware device limited to full screen. With both exclusion flags set only the last pass
    // remains.
    const Pass passes[4] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Pass& p : passes) {
        if (p.hardware && (flags & DISPLAYSELECT_NO_HARDWARE) != 0) continue;
        if (p.window && (flags & DISPLAYSELECT_NO_WINDOW) != 0) continue;
        for (DisplayDriverRecord* r = gDisplayLists.drivers; r != nullptr; r = r->next) {
            if (p.window && !r->hardwareCaps.canRenderWindowed) continue;
            for (DisplayDeviceRecord* d = r->devices; d != nullptr; d = d->next) {
                if (p.window && d->windowedCapable == 0) continue;
                if ((d->hardware != 0) != p.hardware) continue;
                // Records which kind of pass found the device, so one taken by a full screen pass
                // has windowed cleared even if it was set during enumeration.
                d->windowed = p.window ? 1 : 0;
                gDisplayLists.currentDriver = r;
                r->selectedDevice = d;
                return 0;
            }
        }
    }
    // With flags 0 the last two passes accept any listed device, so failing then means that none
    // was kept.
    if (!gDisplayLists.deviceSeen) return DISPLAYLIST_E_NODEVICE;
    return gDisplayLists.refDeviceSeen ? DISPLAYLIST_E_NONEFITS_REF : DISPLAYLIST_E_NONEFITS;
}

// Selects by GUID and returns 0 when found, 1 when not; a failed search leaves the selection
// alone. A null driverGuid becomes the zero GUID, which is the primary driver's.
int32_t SelectDisplayDevice(const os::Guid* driverGuid, const os::Guid* deviceGuid, int32_t width, int32_t height) {
    const os::Guid wantedDriver = driverGuid != nullptr ? *driverGuid : os::Guid{};
    if (deviceGuid == nullptr) return 1;
    for (DisplayDriverRecord* r = gDisplayLists.drivers; r != nullptr; r = r->next) {
        if (!(r->guid == wantedDriver)) continue;
        for (DisplayDeviceRecord* d = r->devices; d != nullptr; d = d->next) {
            if (!(d->guid == *deviceGuid)) continue;
            gDisplayLists.currentDriver = r;
            r->selectedDevice = d;
            // The 16-bit mode of that size, else the first 16-bit mode; a device
            // without 16-bit modes takes the mode of that size at any depth, else
            // its first, so that it never starts with no mode at all.
            DisplayModeRecord* exact16 = nullptr;
            DisplayModeRecord* first16 = nullptr;
            DisplayModeRecord* exactAny = nullptr;
            for (DisplayModeRecord* m = d->modes; m != nullptr; m = m->next) {
                // Both sides are widened to 64 bits, so a negative width or height matches no mode
                // instead of wrapping to a large unsigned number.
                const bool sized = static_cast<int64_t>(m->desc.width) == width &&
                                   static_cast<int64_t>(m->desc.height) == height;
                if (m->desc.bitsPerPixel == 16) {
                    if (sized && exact16 == nullptr) exact16 = m;
                    if (first16 == nullptr) first16 = m;
                }
                if (sized && exactAny == nullptr) exactAny = m;
            }
            // With modes 640 x 480 x 16, 800 x 600 x 32 and 800 x 600 x 16, asking for 800 x 600
            // gives the third and asking for 1024 x 768 gives the first. The final fallback is not
            // null, because devices without modes are never listed.
            d->selectedMode = exact16 != nullptr   ? exact16
                              : first16 != nullptr ? first16
                              : exactAny != nullptr ? exactAny
                                                    : d->modes;
            return 0;
        }
        break;  // only the first driver with that GUID is searched
    }
    return 1;
}

// Either output may be null if the caller does not want it, and neither is written on failure. The
// records stay owned by the lists.
int32_t GetSelectedDisplayDevice(DisplayDriverRecord** driver, DisplayDeviceRecord** device) {
    if (gDisplayLists.currentDriver == nullptr) return DISPLAYLIST_E_NODEVICE;
    if (driver != nullptr) *driver = gDisplayLists.currentDriver;
    if (device != nullptr) *device = gDisplayLists.currentDriver->selectedDevice;
    return 0;
}

DisplayDriverRecord* GetDisplayDriverList() { return gDisplayLists.drivers; }

void FreeDisplayDeviceLists() {
    DisplayDriverRecord* r = gDisplayLists.drivers;
    while (r != nullptr) {
        DisplayDriverRecord* next = r->next;
        FreeDriver(r);
        r = next;
    }
    gDisplayLists.drivers = nullptr;
    // Pointed into the freed list, so it is cleared with the head; a further call then finds
    // nothing to free. The filter and the seen flags are left for EnumerateDisplayDevices to
    // reset.
    gDisplayLists.currentDriver = nullptr;
}
