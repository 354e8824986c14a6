// The start-up set-up in pieces a test can drive: the store, the device lists
// and the dialog come in through one record instead of the process-wide ones.
#pragma once

#include <string>
#include <vector>

#include "shell/Config.h"
#include "shell/SetupDialogModel.h"

namespace os {
class MessageBoxes;
class Registry;
class SetupDialogView;
class UrlOpener;
}  // namespace os

struct SetupEnvironment {
    os::Registry* registry = nullptr;      // none: the key cannot be opened
    os::MessageBoxes* messages = nullptr;  // none: messages are dropped
    os::SetupDialogView* view = nullptr;   // none or unavailable: no dialog
    os::UrlOpener* urls = nullptr;
    std::string caption;
    // Fills the set-up device table (display lists enumerated with the
    // hardware filter); called once, after the record was loaded.
    std::vector<SetupDisplayEntry> (*enumerateDisplays)(void* context) = nullptr;
    void* enumerateContext = nullptr;
    std::vector<SetupSoundEntry> sounds;   // the sound system's device table
};

// RunSetup over the given environment. *noDisplayDevice is set (and 0 returned)
// when no display device can be used: the caller then ends the process.
int32_t RunSetupIn(SetupEnvironment& env, const char* title, uint8_t* displayDriverGuid, uint8_t* displayDeviceGuid,
                   uint8_t* soundDeviceGuid, int32_t showDialog, const char* keyPath, bool* noDisplayDevice);

// Loads the stored record into Config (defaults when missing, another size or
// version), writes it straight back and resets the language. False when the
// key cannot be opened or created.
bool LoadConfigFromStore(os::Registry* registry, const char* keyPath);

// The link addresses kept as string values beside the record ("HomePage",
// "NewsPage", "EditorPage", "PublisherPage"); any missing or unusable one
// keeps its default.
SetupLinks LoadSetupLinks(os::Registry* registry, const char* keyPath);

// The set-up device table and choices while the set-up is alive.
struct SetupState {
    bool keyOpen = false;
    std::string keyPath;
    os::Registry* registry = nullptr;
    std::string title;
    std::vector<SetupDisplayEntry> displays;
    int32_t displayIndex = 0;
    std::vector<SetupSoundEntry> sounds;
    int32_t soundIndex = 0;
};
SetupState& GetSetupState();

namespace os {
struct DriverCaps;
struct DeviceDesc;
}  // namespace os
struct DisplayDriverRecord;
class SoundSystem;

// The display filter of the enumeration: 0 (accept) when the driver's hardware
// has 3D, else E_FAIL.
int32_t AcceptHardwareDevice(const os::DriverCaps& hardwareCaps, const os::DeviceDesc& device);
// The set-up device table from the enumerated display lists: one entry for
// every device of every driver, with the device's modes.
std::vector<SetupDisplayEntry> BuildSetupDisplayTable(const DisplayDriverRecord* drivers);
// The capability answers the dialog needs from a device description.
SetupDeviceCaps SetupCapsFromDeviceDesc(const os::DeviceDesc& desc);
// The sound system's devices as the dialog lists them.
std::vector<SetupSoundEntry> BuildSetupSoundTable(const SoundSystem* sound);
// Enumerates the display lists with the hardware filter and builds the table.
std::vector<SetupDisplayEntry> EnumerateSetupDisplays(void* unused);
// Frees the display lists the set-up enumerated.
void ReleaseSetupDisplayLists();
