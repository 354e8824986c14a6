// The device lists the set-up offers, taken from the 3D device and the sound
// system.
#include <cstdio>
#include <cstring>

#include "os/RenderDevice.h"
#include "platform/SoundSystem.h"
#include "shell/Setup.h"

namespace {

constexpr int32_t E_FAIL_CODE = static_cast<int32_t>(0x80004005u);

bool RendersToDepth(const os::DeviceDesc& desc, uint32_t bits) {
    switch (bits) {
        case 32: return (desc.renderDepths & os::kDepth32) != 0;
        case 24: return (desc.renderDepths & os::kDepth24) != 0;
        case 16: return (desc.renderDepths & os::kDepth16) != 0;
        case 8: return false;
        default: return true;
    }
}

// The modes the display lists keep for a device.
bool KeepMode(const os::DisplayModeDesc& mode, const os::DeviceDesc& desc) {
    if (!RendersToDepth(desc, mode.bitsPerPixel)) return false;
    if (mode.width < 400 || mode.width > 1280 || mode.height < 300 || mode.height > 1024) return false;
    const float aspect = static_cast<float>(mode.width) / static_cast<float>(mode.height);
    return aspect >= 1.2f && aspect <= 1.4f;
}

SetupDeviceCaps CapsOf(const os::DeviceDesc& d) {
    SetupDeviceCaps c;
    c.reported = d.flags != 0;
    c.zBufferDepth = d.zBufferDepths & os::kDepth32 ? 32 : d.zBufferDepths & os::kDepth24 ? 24
                     : d.zBufferDepths & os::kDepth16                                ? 16
                                                                                     : 0;
    c.gouraudRgb = d.colourModel == os::kColourModelRgb;
    c.perspective = d.perspectiveCorrect;
    // The 3D device keys colours and blends texture alpha whenever it draws.
    c.transparency = c.reported;
    c.alpha = c.reported;
    c.filterLinear = (d.filterCaps & os::FilterCapBit(os::FILTER_LINEAR)) != 0;
    c.filterMipNearest = (d.filterCaps & os::FilterCapBit(os::FILTER_MIPNEAREST)) != 0;
    c.filterMipLinear = (d.filterCaps & os::FilterCapBit(os::FILTER_MIPLINEAR)) != 0;
    c.filterLinearMipNearest = (d.filterCaps & os::FilterCapBit(os::FILTER_LINEARMIPNEAREST)) != 0;
    c.filterLinearMipLinear = (d.filterCaps & os::FilterCapBit(os::FILTER_LINEARMIPLINEAR)) != 0;
    c.simultaneousTextures = c.reported ? 2 : 0;
    return c;
}

std::string Cut39(const std::string& s) { return s.size() > 39 ? s.substr(0, 39) : s; }

}  // namespace

int32_t AcceptHardwareDevice(const os::DeviceDesc& device) {
    return (device.flags & os::kDeviceDescHardware) != 0 ? 0 : E_FAIL_CODE;
}

std::vector<SetupDisplayEntry> BuildSetupDisplayTable(const std::vector<os::DriverInfo>& drivers) {
    std::vector<SetupDisplayEntry> table;
    for (const os::DriverInfo& driver : drivers) {
        for (const os::DeviceInfo& device : driver.devices) {
            if (device.guid == os::kNullDeviceGuid) continue;
            const bool hardware = device.hardware.flags != 0;
            const os::DeviceDesc& desc = hardware ? device.hardware : device.software;
            if (!driver.guid.IsZero() && !hardware) continue;
            if (AcceptHardwareDevice(desc) < 0) continue;
            SetupDisplayEntry entry;
            entry.name = MakeSetupDeviceName(Cut39(driver.description), Cut39(device.name));
            std::memcpy(entry.driverGuid, driver.guid.bytes.data(), CONFIG_GUID_SIZE);
            std::memcpy(entry.deviceGuid, device.guid.bytes.data(), CONFIG_GUID_SIZE);
            entry.caps = CapsOf(desc);
            for (const os::DisplayModeDesc& mode : driver.modes) {
                if (!KeepMode(mode, desc)) continue;
                char text[40];
                std::snprintf(text, sizeof(text), "%u x %u x %u", mode.width, mode.height, mode.bitsPerPixel);
                entry.modes.push_back({static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height),
                                       static_cast<int32_t>(mode.bitsPerPixel), text});
            }
            if (!entry.modes.empty()) table.push_back(std::move(entry));
        }
    }
    return table;
}

std::vector<SetupSoundEntry> BuildSetupSoundTable(const SoundSystem* sound) {
    std::vector<SetupSoundEntry> table;
    if (!sound) return table;
    for (int32_t i = 0; i < sound->GetDeviceCount(); i++) {
        const SoundDeviceEntry* device = sound->GetDevice(i);
        if (!device) continue;
        SetupSoundEntry entry;
        entry.description.assign(device->description, strnlen(device->description, sizeof(device->description)));
        std::memcpy(entry.guid, device->guid, CONFIG_GUID_SIZE);
        entry.hardwareMixing = device->caps.mixingVoices > 0;
        entry.hardware3D = device->caps.positionalVoices > 0;
        table.push_back(std::move(entry));
    }
    return table;
}

void ReleaseSetupDisplayLists() {}
