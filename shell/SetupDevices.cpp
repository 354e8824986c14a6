// The device lists the set-up offers, taken from the display lists and the
// sound system.
#include <cstring>

#include "os/RenderDevice.h"
#include "platform/SoundSystem.h"
#include "render/DisplayLists.h"
#include "shell/Setup.h"

namespace {

// The value is too large for a positive int32_t, so the cast turns it into a negative one,
// -2147467259.
constexpr int32_t E_FAIL_CODE = static_cast<int32_t>(0x80004005u);

// Stops at the first zero byte or at the end of the field, so a name that fills its array without
// a terminator is not read past its end.
std::string Text(const char* chars, size_t size) { return std::string(chars, strnlen(chars, size)); }

}  // namespace

// Decides per driver: the device description is ignored, so devices under one driver all get the
// same answer, 0 to accept or the negative code to refuse.
int32_t AcceptHardwareDevice(const os::DriverCaps& hardwareCaps, const os::DeviceDesc&) {
    return hardwareCaps.has3D ? 0 : E_FAIL_CODE;
}

// A description whose flags are 0 comes back with reported false and the rest at defaults, which
// AnswerVideoCaps turns into a no for everything.
SetupDeviceCaps SetupCapsFromDeviceDesc(const os::DeviceDesc& d) {
    SetupDeviceCaps c;
    c.reported = d.flags != 0;
    if (!c.reported) return c;
    // The deepest depth wins: a device offering both 16 and 24 bits gives 24, and one with none of
    // the three gives 0.
    c.zBufferDepth = (d.zBufferDepths & os::kDepth32)   ? 32
                     : (d.zBufferDepths & os::kDepth24) ? 24
                     : (d.zBufferDepths & os::kDepth16) ? 16
                                                        : 0;
    c.gouraudRgb = d.colourModel == os::kColourModelRgb;
    c.perspective = d.perspectiveCorrect;
    // The 3D device keys out colours and blends texture alpha whenever it draws
    // (its description has no separate words for them).
    c.transparency = true;
    c.alpha = true;
    c.filterLinear = (d.filterCaps & os::FilterCapBit(os::FILTER_LINEAR)) != 0;
    c.filterMipNearest = (d.filterCaps & os::FilterCapBit(os::FILTER_MIPNEAREST)) != 0;
    c.filterMipLinear = (d.filterCaps & os::FilterCapBit(os::FILTER_MIPLINEAR)) != 0;
    c.filterLinearMipNearest = (d.filterCaps & os::FilterCapBit(os::FILTER_LINEARMIPNEAREST)) != 0;
    c.filterLinearMipLinear = (d.filterCaps & os::FilterCapBit(os::FILTER_LINEARMIPLINEAR)) != 0;
    // AnswerVideoCaps asks for at least two textures before it allows trilinear filtering.
    c.simultaneousTextures = 2;  // the shader samples two textures
    return c;
}

// Makes one row per driver and device pair, in list order; a null list gives an empty table. Rows
// copy the names, GUIDs and modes, so they do not point into the records.
std::vector<SetupDisplayEntry> BuildSetupDisplayTable(const DisplayDriverRecord* drivers) {
    std::vector<SetupDisplayEntry> table;
    for (const DisplayDriverRecord* driver = drivers; driver; driver = driver->next) {
        for (const DisplayDeviceRecord* device = driver->devices; device; device = device->next) {
            SetupDisplayEntry entry;
            entry.name = MakeSetupDeviceName(Text(driver->description, sizeof(driver->description)),
                                             Text(device->name, sizeof(device->name)));
            std::memcpy(entry.driverGuid, driver->guid.bytes.data(), CONFIG_GUID_SIZE);
            std::memcpy(entry.deviceGuid, device->guid.bytes.data(), CONFIG_GUID_SIZE);
            entry.caps = SetupCapsFromDeviceDesc(device->desc);
            // List order is kept because SelectMode later uses the position in this vector as the
            // mode's index.
            for (const DisplayModeRecord* mode = device->modes; mode; mode = mode->next)
                entry.modes.push_back({static_cast<int32_t>(mode->desc.width), static_cast<int32_t>(mode->desc.height),
                                       static_cast<int32_t>(mode->desc.bitsPerPixel),
                                       Text(mode->text, sizeof(mode->text))});
            table.push_back(std::move(entry));
        }
    }
    return table;
}

std::vector<SetupDisplayEntry> EnumerateSetupDisplays(void*) {
    EnumerateDisplayDevices(AcceptHardwareDevice);
    return BuildSetupDisplayTable(GetDisplayDriverList());
}

// Without a sound system the table is empty. Null devices are skipped, so a row number can differ
// from the device number: if device 1 is null, device 2 lands in row 1.
std::vector<SetupSoundEntry> BuildSetupSoundTable(const SoundSystem* sound) {
    std::vector<SetupSoundEntry> table;
    if (!sound) return table;
    for (int32_t i = 0; i < sound->GetDeviceCount(); i++) {
        const SoundDeviceEntry* device = sound->GetDevice(i);
        if (!device) continue;
        SetupSoundEntry entry;
        entry.description = Text(device->description, sizeof(device->description));
        std::memcpy(entry.guid, device->guid, CONFIG_GUID_SIZE);
        entry.hardwareMixing = device->caps.mixingVoices > 0;
        entry.hardware3D = device->caps.positionalVoices > 0;
        table.push_back(std::move(entry));
    }
    return table;
}

// Tables already built stay usable after this, since they hold copies.
void ReleaseSetupDisplayLists() { FreeDisplayDeviceLists(); }
