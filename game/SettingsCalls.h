// What the settings screens call outside the menus, as one table: storing
// the settings record, the display mode, textures, the mixer, the sound
// system's 3D mode, the performance test and the joystick settings program.
// The defaults call the real modules; tests replace entries.
#pragma once

#include <cstdint>
#include <functional>

namespace os {
class JoystickSettingsLauncher;
}

struct SettingsCallTable {
    // Writes the settings record to the store (the program's entry registers it).
    std::function<void()> saveConfig;
    std::function<int32_t(int32_t width, int32_t height, int32_t bits)> setDisplayMode;
    std::function<int32_t(int32_t width, int32_t height)> resizeDisplay;
    std::function<void()> invalidateTextures;
    std::function<void(int32_t line, float fraction)> setMixerVolume;
    // Rebuilds the primary buffer for the 3D mode; false without a sound system.
    std::function<bool(int32_t use3D)> recreatePrimaryBuffer;
    std::function<void()> runPerformanceTest;
    // Null: the system's launcher.
    os::JoystickSettingsLauncher* joystickSettings = nullptr;
};
extern SettingsCallTable SettingsCalls;

SettingsCallTable DefaultSettingsCalls();
// Through the table; a missing entry does nothing.
void SaveSettings();
