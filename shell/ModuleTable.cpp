#include "shell/ModuleTable.h"

#include "base/AppState.h"
#include "shell/ShellCalls.h"

namespace {

void StopSoundSystem() {
    if (AppState.sound) Shell.destroySoundSystem(AppState.sound);
    AppState.sound = nullptr;
    GameSound = nullptr;
}

// Start-up order, which the shutdown reverses. Where a module is started:
//   image heap ... movie archive   StartApplication (the window comes between
//                                  the heap and input; it is the shutdown's end)
//   sound system                   its object comes with the settings and its
//                                  device opens after the application; it is
//                                  listed by what it uses (the window, the
//                                  display), so it goes before them
//   language text ... music thread InitGame
//   render device ... music        the game flow (display mode, sessions, tunes)
const ModuleLifecycle kModules[] = {
    {"image heap", [] { Shell.destroyImageHeap(); }, nullptr},
    {"input", [] { Shell.releaseInput(); }, nullptr},
    {"display", [] { Shell.stopDisplay(); }, nullptr},
    {"sound system", StopSoundSystem, nullptr},
    {"movie archive", [] { Shell.closeMovieArchive(); }, nullptr},
    {"language text", [] { Shell.freeLanguageText(); }, nullptr, true},
    {"object manager", [] { Shell.shutdownObjectManager(); }, nullptr, true},
    {"music thread", [] { Shell.stopMusicThread(); }, nullptr, true},
    {"render device", [] { Shell.stopRenderDevice(); }, nullptr},
    // Explicitly, before any static destructor: the kit's threads must not outlive them.
    {"client kit", [] { Shell.shutdownClientKit(); }, nullptr},
    {"net session", [] { Shell.shutdownNetSession(); }, nullptr},
    {"music", [] { Shell.stopMusic(); }, nullptr},
};

}  // namespace

const ModuleLifecycle* ModuleTable(size_t* count) {
    if (count) *count = sizeof kModules / sizeof kModules[0];
    return kModules;
}

void StopAllModules() {
    size_t count = 0;
    const ModuleLifecycle* modules = ModuleTable(&count);
    for (size_t i = count; i-- > 0;) modules[i].stop();
}

void ResetAllModules() {
    size_t count = 0;
    const ModuleLifecycle* modules = ModuleTable(&count);
    for (size_t i = count; i-- > 0;) (modules[i].reset ? modules[i].reset : modules[i].stop)();
}
