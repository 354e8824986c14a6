/*
 * Turns window events into changes of the shared application state and calls through the Shell
 * table. The frame loop reaches this code only through the pointers that
 * RegisterMainWindowProcedure installs, so registration has to come before the first event. A
 * close request leads through the shutdown to DestroyMainWindow, which posts a quit that
 * TakeQuitMessage hands over once.
 */
#include "shell/MainWindow.h"

#include "os/Clock.h"
#include "os/Services.h"
#include "os/Window.h"
#include "base/AppState.h"
#include "shell/ShellCalls.h"
#include "shell/Startup.h"
#include "shell/Config.h"
#include "game/PerformanceScene.h"
#include "game/PerformanceTest.h"
#include "game/SettingsCalls.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"


namespace {
int32_t quitPosted = 0;
int32_t destroyedInGame = 0;

void OnMainWindowDestroyed() {
    // The quit is posted and the window pointer cleared first, since ending the process may not
    // come back here.
    quitPosted = 1;
    AppState.window = nullptr;
    Shell.stopMusic();
    Shell.endProcess(AppState.exitStatus);
}

// Closing during the game takes the shutdown path without saving: every
// module is released before the window it may draw into goes last.
void CloseMainWindow() {
    // With a shutdown already running, a second one must not start, so the window goes at once.
    if (IsShutdownRunning()) {
        DestroyMainWindow();
        return;
    }
    // Set before ShutdownAll, which ends by destroying the window and with it the process.
    destroyedInGame = 1;
    ShutdownAll();
}
}  // namespace

void ResetMainWindowState() {
    LastTypedChar = 0;
    quitPosted = 0;
    destroyedInGame = 0;
}

int32_t TakeQuitMessage() {
    // Reading clears the flag, so one destruction yields one quit.
    const int32_t q = quitPosted;
    quitPosted = 0;
    return q;
}

int32_t MainWindowDestroyedInGame() { return destroyedInGame; }

void DestroyMainWindow() {
    // The cleared pointer makes a repeated call do nothing.
    if (!AppState.window) return;
    Shell.destroyMainWindow();
    OnMainWindowDestroyed();
}

int32_t NoteActivationTime(int32_t) {
    if (os::Clock* clock = os::GetServices().clock) AppState.FrameClock = clock->NowMs();
    return 0;
}

int32_t HandleActivation(int32_t) {
    const int32_t active = (AppState.window && AppState.window->HasFocus()) ? 1 : 0;
    // Only a change passes, so the focus events and the frame loop's own check can both call this
    // without pausing or resuming twice.
    if (active == AppState.active) return 0;
    // Stored before Minimise below, so a focus event raised by minimising finds the state already
    // current and returns above.
    AppState.active = active;
    Shell.setInputActive(active);
    NoteActivationTime(0);
    // The process priority stays as it is: raising it needs privileges here.
    if (active) {
        Shell.resumeMusic();
    } else {
        if (AppState.window) AppState.window->Minimise();
        Shell.pauseMusic();
    }
    return 0;
}

int32_t MainWndProc(const os::WindowEvent& event) {
    switch (event.kind) {
    case os::WindowEventKind::FocusGained:
    case os::WindowEventKind::FocusLost:
        HandleActivation(0);
        return 0;
    case os::WindowEventKind::Move:
        Shell.moveDisplay(event.x, event.y);
        return 0;
    case os::WindowEventKind::Close:
        CloseMainWindow();
        return 0;
    case os::WindowEventKind::Char:
        LastTypedChar = event.ch;
        return 0;
    case os::WindowEventKind::SuspendQuery:
        return BROADCAST_QUERY_DENY;
    case os::WindowEventKind::Minimised:
    case os::WindowEventKind::Restored:
    case os::WindowEventKind::Quit:
        return 0;
    }
    return 0;
}

void RegisterMainWindowProcedure() {
    Frame.handleWindowEvent = MainWndProc;
    Frame.takeQuitMessage = TakeQuitMessage;
    Frame.checkActivation = [] { return HandleActivation(0); };
    InstallPerformanceScene();
    PerformanceTestScene.saveConfig = [] { SaveConfig(); };
    SettingsCalls.saveConfig = [] { SaveConfig(); };
}
