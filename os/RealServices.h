// Creates the real implementations of the machine services this layer owns
// (clock, window, message boxes, registry, paths) and puts them into the
// services record; members already filled are left as they are, so a test or
// another module may have installed its own first.
#pragma once

#include "os/Services.h"

namespace os {

void CreateRealServices(Services& services);
// Removes from the record, and frees, what CreateRealServices put there.
void DestroyRealServices(Services& services);
// Frees the real services that draw into the main window (the 3D device), so
// that the window can go first when the process ends.
void ReleaseWindowUsers(Services& services);

}  // namespace os
