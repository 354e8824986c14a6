// Sounds named the game's way ("ColSounds\bangad.wav"): a loose file under
// the program folder first, else the packed data file's member of that name.
#pragma once

#include <cstdint>

class SoundSystem;
class SoundObject;

// None when neither gives a playable sound. The sound keeps the game's name.
SoundObject* LoadGameSound(SoundSystem* system, const char* name, int32_t priority);
