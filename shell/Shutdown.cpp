/*
 * Stops the started modules and then the main window, with a flag that makes a nested ShutdownAll
 * call return at once while the first is still running.
 */
#include "base/AppState.h"
#include "shell/MainWindow.h"
#include "shell/ModuleTable.h"
#include "shell/ShellCalls.h"
#include "shell/Startup.h"

namespace {
int32_t shutdownRunning = 0;
}

int32_t ShutdownGame() {
    // The rows InitGame starts, last first.
    size_t count = 0;
    const ModuleLifecycle* modules = ModuleTable(&count);
    for (size_t i = count; i-- > 0;)
        if (modules[i].startedByInitGame) modules[i].stop();
    return 0;
}

int32_t IsShutdownRunning() { return shutdownRunning; }

int32_t ShutdownAll() {
    if (shutdownRunning) return 0;
    shutdownRunning = 1;
    // Comes before the window is destroyed, since that ends the process and nothing after it would
    // run.
    StopAllModules();
    AppState.caption.clear();
    AppState.title.clear();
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
