// The event sound bank as the world modules see it: sounds looked up by file
// name once, then fetched by index while racing.
#pragma once

#include <cstdint>

class SoundObject;

constexpr int32_t EVENT_SOUND_SLOTS = 52;

// Index of the name in the bank, or -1 for "None" and unknown names.
int32_t FindEventSound(const char* name);
// The slot's sound, or null for an empty slot and any index outside the bank.
SoundObject* GetEventSound(int32_t index);
