#include "base/AppState.h"
#include "shell/MainWindow.h"
#include "shell/ShellCalls.h"
#include "shell/Startup.h"

namespace {
int32_t shutdownRunning = 0;
}

int32_t ShutdownGame() {
    Shell.stopMusicThread();
    Shell.freeLanguageText();
    Shell.shutdownObjectManager();
    return 0;
}

int32_t IsShutdownRunning() { return shutdownRunning; }

int32_t ShutdownAll() {
    if (shutdownRunning) return 0;
    shutdownRunning = 1;
    Shell.stopMusic();
    Shell.shutdownNetSession();
    // Explicitly, before any static destructor: the kit's threads must not outlive them.
    Shell.shutdownClientKit();
    Shell.stopRenderDevice();
    ShutdownGame();
    Shell.closeMovieArchive();
    if (AppState.sound) Shell.destroySoundSystem(AppState.sound);
    AppState.sound = nullptr;
    GameSound = nullptr;
    Shell.stopDisplay();
    Shell.releaseInput();
    AppState.caption.clear();
    AppState.title.clear();
    Shell.destroyImageHeap();
    if (AppState.window) {
        // Ends the process with AppState.exitStatus.
        DestroyMainWindow();
        shutdownRunning = 0;
        return 0;
    }
    AppState.windowClass = 0;
    shutdownRunning = 0;
    return 0;
}
