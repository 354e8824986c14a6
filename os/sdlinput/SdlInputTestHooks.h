// Ways for tests to drive the SDL input source without seeing SDL: raw key and
// mouse-button events pushed onto SDL's queue, for the window to pump.
#pragma once

#include <cstdint>

#include "os/Window.h"

namespace os {

// Pushes the key (a game key code) going down or up; a repeat is the
// auto-repeat of a key already held.
void PushSdlTestKeyCode(uint8_t code, bool down, bool repeat = false);
// Pushes a mouse button (the MouseReading::buttons index) going down or up.
void PushSdlTestMouseButton(int index, bool down);
// SDL input sources now watching the window's events.
int SdlInputWatchingSourceCount();
// The video driver SDL runs ("" when none).
const char* SdlTestVideoDriver();
// Places the system pointer at a point of the window, as a warp does: no
// motion of a device comes with it. False without an SDL window.
bool PlaceSdlTestPointer(Window* window, int x, int y);
// Whether the window holds the pointer inside it.
bool SdlTestPointerGrabbed(Window* window);

}  // namespace os
