// The game flow's entry, as far as it is built: it sets the display mode and
// runs frames over a test scene until Esc or the window closes (F12 takes a
// screenshot).
#pragma once

#include <cstdint>

// Runs the game; returns when the player quits. startupWorld may be null.
int32_t GameMain(const char* startupWorld);
