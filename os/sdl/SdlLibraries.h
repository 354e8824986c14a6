// Libraries that SDL loads on its own (the GL library with its driver, the
// X and input libraries) stay loaded once loaded.
#pragma once

namespace os {

// Keeps every library now loaded in the process for its whole life. Called
// before an SDL subsystem quits: the drivers it would unload keep blocks for
// the life of the process, which a leak check at exit can then still name
// (and so tell from ours), and starting the subsystem again loads nothing.
void KeepLoadedLibraries();

}  // namespace os
