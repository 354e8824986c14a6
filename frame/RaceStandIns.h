// The race session's pre-step hook until the race session exists: the world
// animation and the engine sounds once per simulation step.
#pragma once

#include <cstdint>

void RaceUpdate(int32_t stepMs);
