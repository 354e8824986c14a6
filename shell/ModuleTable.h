// The modules the program starts, in start-up order, with what stops each
// and what puts its state record back to its start values. ShutdownAll walks
// the table backwards; a module joins by adding one row where it starts.
#pragma once

#include <cstddef>

struct ModuleLifecycle {
    const char* name;
    // Releases what the module's start took; safe when it never started or
    // already stopped. Calls go through the Shell table, so a test sees them.
    void (*stop)();
    // The state record back to its start values without the shutdown's
    // side effects; none when stopping already does that.
    void (*reset)();
    // Started by InitGame, so ShutdownGame stops it too.
    bool startedByInitGame = false;
};

// In start-up order. The main window is not a row: destroying it ends the
// process, so ShutdownAll does it after the walk.
const ModuleLifecycle* ModuleTable(size_t* count);

// Every row's stop, last row first.
void StopAllModules();
// Every row's reset (or stop), last row first: a clean slate for a test.
void ResetAllModules();
