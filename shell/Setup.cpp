// Start-up set-up: load the settings, choose the devices, run the dialog, save.
#include "shell/Setup.h"

#include <cstdlib>
#include <cstring>

#include "os/MessageBox.h"
#include "os/Registry.h"
#include "os/Services.h"
#include "os/SetupDialogView.h"
#include "os/UrlOpener.h"

namespace {

SetupState g_setup;

bool SameGuid(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, CONFIG_GUID_SIZE) == 0; }

void CopyGuid(uint8_t* to, const uint8_t* from) {
    // A null target is skipped, so a caller may leave out any GUID it does not want.
    if (to) std::memcpy(to, from, CONFIG_GUID_SIZE);
}

// Encodes the global Config, not a copy passed in, so whatever it holds at the time of the call is
// what gets stored.
bool WriteRecord(os::Registry* registry, const std::string& keyPath) {
    if (!registry) return false;
    uint8_t bytes[CONFIG_RECORD_SIZE];
    EncodeConfigRecord(Config, bytes);
    return registry->WriteValue(keyPath, CONFIG_VALUE_NAME, os::RegistryValue::Binary(bytes, sizeof(bytes)));
}

void Show(os::MessageBoxes* messages, const std::string& caption, const char* text) {
    if (messages) messages->ShowError(caption, text);
}

}  // namespace

SetupState& GetSetupState() { return g_setup; }

bool LoadConfigFromStore(os::Registry* registry, const char* keyPath) {
    if (!registry || !keyPath || !registry->CreateKey(keyPath)) return false;
    os::RegistryValue value;
    if (registry->ReadValue(keyPath, CONFIG_VALUE_NAME, value) == os::RegistryStatus::Ok) {
        // Decoding goes into a temporary, so a record that is refused leaves Config as it was.
        ConfigRecord loaded{};
        if (DecodeConfigRecord(value.data.data(), value.data.size(), &loaded)) Config = loaded;
    }
    // A missing or outdated value is replaced by what is now in memory.
    WriteRecord(registry, keyPath);
    // Reset after the write, so the store keeps the language just loaded while memory starts from
    // 0. The next save writes whatever Config.language holds by then.
    Config.language = 0;
    return true;
}

SetupLinks LoadSetupLinks(os::Registry* registry, const char* keyPath) {
    SetupLinks links = DefaultSetupLinks();
    if (!registry || !keyPath) return links;
    const struct {
        const char* name;
        std::string* url;
    } values[] = {{"HomePage", &links.home},
                  {"NewsPage", &links.news},
                  {"EditorPage", &links.editor},
                  {"PublisherPage", &links.publisher}};
    for (const auto& v : values) {
        os::RegistryValue value;
        if (registry->ReadValue(keyPath, v.name, value) != os::RegistryStatus::Ok) continue;
        // A value of another type, or a string that is not a web address, leaves the default link
        // in place.
        if (value.type != os::RegistryValueType::String) continue;
        const std::string url = value.AsString();
        if (os::IsWebUrl(url)) *v.url = url;
    }
    return links;
}

// Returns 0 when the key cannot be opened, no display is found or the dialog is cancelled.
// Otherwise it returns the dialog's result, or 1 when no dialog ran. The steps build on each
// other: the record is loaded first because the device choice compares the stored GUIDs with the
// lists.
int32_t RunSetupIn(SetupEnvironment& env, const char* title, uint8_t* displayDriverGuid, uint8_t* displayDeviceGuid,
                   uint8_t* soundDeviceGuid, int32_t showDialog, const char* keyPath, bool* noDisplayDevice) {
    if (noDisplayDevice) *noDisplayDevice = false;
    SetupState& s = g_setup;
    // Drops the lists and choices of an earlier run. The key path and registry set below stay
    // behind for SaveConfig.
    s = SetupState{};
    if (!keyPath) keyPath = CONFIG_KEY_PATH;
    if (!LoadConfigFromStore(env.registry, keyPath)) return 0;
    s.keyOpen = true;
    s.keyPath = keyPath;
    s.registry = env.registry;
    s.title = title ? title : "";

    // Display devices.
    if (env.enumerateDisplays) s.displays = env.enumerateDisplays(env.enumerateContext);
    if (s.displays.empty()) {
        Show(env.messages, env.caption, SETUP_TEXT_NO_VIDEO_CARD);
        if (noDisplayDevice) *noDisplayDevice = true;
        return 0;
    }
    // Index 0 is the fallback. With three displays of which only the last matches both GUIDs, the
    // index becomes 2; with no match it stays 0 and the first display is written into Config
    // below.
    s.displayIndex = 0;
    for (size_t i = 0; i < s.displays.size(); i++) {
        if (SameGuid(s.displays[i].deviceGuid, Config.displayDeviceGuid) &&
            SameGuid(s.displays[i].driverGuid, Config.displayDriverGuid)) {
            s.displayIndex = static_cast<int32_t>(i);
            break;
        }
    }
    std::memcpy(Config.displayDeviceGuid, s.displays[s.displayIndex].deviceGuid, CONFIG_GUID_SIZE);
    std::memcpy(Config.displayDriverGuid, s.displays[s.displayIndex].driverGuid, CONFIG_GUID_SIZE);

    // Sound devices.
    s.sounds = env.sounds;
    s.soundIndex = 0;
    if (s.sounds.empty()) {
        // Without sound devices the GUID is zeroed and start-up goes on after a message, unlike
        // the display case, which returns.
        std::memset(Config.soundDeviceGuid, 0, CONFIG_GUID_SIZE);
    } else {
        for (size_t i = 0; i < s.sounds.size(); i++) {
            if (SameGuid(s.sounds[i].guid, Config.soundDeviceGuid)) {
                s.soundIndex = static_cast<int32_t>(i);
                break;
            }
        }
        // True only when the search found no match and fell back to device 0: options kept for
        // another device are then reset. This has to precede the copy below, after which the GUIDs
        // would always be equal.
        if (!SameGuid(s.sounds[s.soundIndex].guid, Config.soundDeviceGuid)) ResetSoundOptions(&Config);
        std::memcpy(Config.soundDeviceGuid, s.sounds[s.soundIndex].guid, CONFIG_GUID_SIZE);
    }
    if (s.sounds.empty()) Show(env.messages, env.caption, SETUP_TEXT_NO_AUDIO);

    // The dialog, when asked for and there is a display to show it on.
    int32_t result = 1;
    if (showDialog && env.view && env.view->Available()) {
        // The model works on Config and the lists in the set-up state through pointers, so neither
        // list may change while the dialog runs.
        SetupDialogModel model(&Config, &s.displays, s.displayIndex, &s.sounds, s.soundIndex, s.title, env.caption,
                               LoadSetupLinks(env.registry, keyPath), env.urls);
        model.Open();
        result = env.view->Run(model);
        // Cancelling leaves before the write below, and the caller's GUID buffers stay untouched.
        if (result == os::SETUP_COMMAND_CANCEL) return 0;
        s.displayIndex = model.ChosenDisplay();
        s.soundIndex = model.ChosenSound();
    }

    CopyGuid(displayDriverGuid, s.displays[s.displayIndex].driverGuid);
    CopyGuid(displayDeviceGuid, s.displays[s.displayIndex].deviceGuid);
    // With an empty list there is no entry to index, so the caller's sound GUID keeps its previous
    // content.
    if (!s.sounds.empty()) CopyGuid(soundDeviceGuid, s.sounds[s.soundIndex].guid);

    WriteRecord(env.registry, s.keyPath);
    return result;
}

int32_t SaveConfig() {
    SetupState& s = g_setup;
    // Falls back to the service registry and the default key when no set-up has run or it has been
    // closed, so saving works at any time.
    os::Registry* registry = s.registry ? s.registry : os::GetServices().registry;
    WriteRecord(registry, s.keyPath.empty() ? CONFIG_KEY_PATH : s.keyPath);
    return 0;
}

int32_t SaveConfigAndClose() {
    // Saves while the set-up's registry is still recorded, as it is cleared below. The key path is
    // kept, so a later SaveConfig writes to the same key through the service registry.
    SaveConfig();
    SetupState& s = g_setup;
    s.displays.clear();
    s.sounds.clear();
    ReleaseSetupDisplayLists();
    s.keyOpen = false;
    s.registry = nullptr;
    return 0;
}
