/*
 * Binds the settings screens' outside calls to the real modules through one table of replaceable
 * functions.
 */
#include "game/SettingsCalls.h"

#include "base/AppState.h"
#include "game/PerformanceTest.h"
#include "platform/Music.h"
#include "platform/SoundSystem.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"

// saveConfig and joystickSettings are left empty here; the first has to be registered before
// settings can be stored.
SettingsCallTable DefaultSettingsCalls() {
    SettingsCallTable c;
    c.setDisplayMode = [](int32_t w, int32_t h, int32_t bits) { return SetDisplayMode(w, h, bits); };
    c.resizeDisplay = [](int32_t w, int32_t h) { return ResizeDisplay(w, h); };
    c.invalidateTextures = [] { InvalidateAllTextureHandles(); };
    c.setMixerVolume = [](int32_t line, float fraction) { SetMixerVolume(line, fraction); };
    c.recreatePrimaryBuffer = [](int32_t use3D) {
        SoundSystem* sound = AppState.sound;
        // The sound system is looked up at call time, so the table can be built before one exists.
        if (!sound) return false;
        sound->RecreatePrimaryBuffer(use3D);
        return true;
    };
    c.runPerformanceTest = [] { RunPerformanceAutoDetect(); };
    return c;
}

SettingsCallTable SettingsCalls = DefaultSettingsCalls();

void SaveSettings() {
    // Calling an empty std::function throws, hence the test.
    if (SettingsCalls.saveConfig) SettingsCalls.saveConfig();
}
