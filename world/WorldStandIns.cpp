// Stand-ins for what the world needs from modules that do not exist yet.
#include "world/EventSounds.h"

// Until the event sound bank loads its list, no name is known and every slot
// stays empty; tests place a sound in a slot to hear the world's requests.
SoundObject* EventSoundSlots[EVENT_SOUND_SLOTS] = {};

int32_t FindEventSound(const char*) { return -1; }

SoundObject* GetEventSound(int32_t index) {
    if (index < 0 || index >= EVENT_SOUND_SLOTS) return nullptr;
    return EventSoundSlots[index];
}
