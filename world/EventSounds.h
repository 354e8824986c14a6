// The event sound bank: the one-shot sounds of a race (hits, crashes,
// landings, the score, pickups, the replay buttons, moving objects), looked
// up by file name once and then fetched by index while racing.
#pragma once

#include <cstdint>

class SoundObject;

constexpr int32_t EVENT_SOUND_SLOTS = 52;

// The slots in the order of the name list; each a sound or null.
struct EventSoundBank {
    SoundObject* slots[EVENT_SOUND_SLOTS] = {};
};
extern EventSoundBank EventSounds;

// The file name of a slot (without the folder), or null outside the bank.
const char* GetEventSoundName(int32_t index);

// 0, or -1 (and nothing loaded) without a sound system. A bank still loaded
// is freed first.
int32_t LoadEventSounds();
// 0, or -1 without a sound system: deletes every loaded sound.
int32_t FreeEventSounds();
// Index of the name in the bank (letter case does not count), or -1 for
// "NONE" and unknown names.
int32_t FindEventSound(const char* name);
// The slot's shared sound, or null for an empty slot and any index outside
// the bank. Users never delete it.
SoundObject* GetEventSound(int32_t index);
// A playable copy of the slot's sound for a user that loops it or needs it
// on its own; the caller deletes it. Null where GetEventSound gives null.
SoundObject* DuplicateEventSound(int32_t index, int32_t priority);
