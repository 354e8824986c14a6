// The main window's procedure: activation, typed characters, moves, closing.
#pragma once

#include <cstdint>

namespace os {
struct WindowEvent;
}

// The answer that refuses a suspend query.
constexpr int32_t BROADCAST_QUERY_DENY = 0x424D5144;

// Handles one window event; returns the procedure's result (0 mostly).
int32_t MainWndProc(const os::WindowEvent& event);
// The activation-change steps, outside an event. The argument is ignored.
int32_t HandleActivation(int32_t unused);
// Sets FrameClock to now so that time spent elsewhere never reaches the simulation.
int32_t NoteActivationTime(int32_t unused);

// Destroys the main window. Its destruction stops the music and ends the
// process with AppState.exitStatus.
void DestroyMainWindow();
// Set once the window is destroyed: a quit is waiting for the message loop.
int32_t TakeQuitMessage();
// Nonzero when the window was closed while the game ran (not by shutdown).
int32_t MainWindowDestroyedInGame();
int32_t IsShutdownRunning();
// Hands the procedure, its quit message and the activation check to the frame loop.
void RegisterMainWindowProcedure();
// Back to the state at program start (for a fresh start-up).
void ResetMainWindowState();
