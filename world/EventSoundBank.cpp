/*
 * Keeps one shared sound per name in a fixed list and hands the sounds out by slot index.
 * LoadEventSounds fills the slots from the sound folder, FindEventSound turns a name into an
 * index, and GetEventSound turns the index into the sound. The name list and the slots share their
 * order. Before loading, and after freeing, the slots are null and lookups by index give null.
 */
#include <cstring>
#include <string>

#include "base/AppState.h"
#include "base/TextCase.h"
#include "platform/GameSoundFile.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "world/EventSounds.h"

EventSoundBank EventSounds;

namespace {

constexpr const char* kFolder = "ColSounds\\";

// The position in this list is the slot index. A shorter list than EVENT_SOUND_SLOTS would leave
// null names, which the loader and the search cannot take.
constexpr const char* kNames[EVENT_SOUND_SLOTS] = {
    "ambulance.wav",     "balloon.wav",          "bangad.wav",        "bangad small.wav",
    "bangbig.wav",       "bangbike.wav",         "bangbig small.wav", "bangboat.wav",
    "bangcar.wav",       "bangcar small.wav",    "bangcow.wav",       "bangdul2.wav",
    "bangdull.wav",      "bangfan1.wav",         "bangfan2.wav",      "banggen.wav",
    "banggenbig.wav",    "banggensmall.wav",     "banghorse.wav",     "bangmain.wav",
    "bangpost.wav",      "bangrail.wav",         "bangramp.wav",      "bangrave.wav",
    "bangrail small.wav", "bangramp small.wav",  "bangsign.wav",      "bangsign small.wav",
    "bangtape.wav",      "brushtree.wav",        "car.wav",           "crash node1.wav",
    "crash node2.wav",   "crash node3.wav",      "crash node4.wav",   "crash node5.wav",
    "crash node6.wav",   "helicopter.wav",       "land big.wav",      "land small.wav",
    "leaves.wav",        "plane.wav",            "replay recording.wav", "replaybutton.wav",
    "replay option change.wav", "score.wav",     "surfs1.wav",        "surfs2.wav",
    "surfs3.wav",        "ufo.wav",              "vulture.wav",       "beh5.wav",
};

bool HasSoundSystem() { return GameSound && GameSound->started && GameSound->device; }

void DeleteSlots() {
    for (SoundObject*& s : EventSounds.slots) {
        delete s;
        // Cleared so that a second call, or a lookup after freeing, does not meet a deleted sound.
        s = nullptr;
    }
}

}  // namespace

const char* GetEventSoundName(int32_t index) {
    // As unsigned, -1 becomes a huge number, so one comparison rejects both negative and too large
    // indices.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(EVENT_SOUND_SLOTS)) return nullptr;
    return kNames[index];
}

int32_t LoadEventSounds() {
    if (!HasSoundSystem()) return -1;
    DeleteSlots();
    for (int32_t i = 0; i < EVENT_SOUND_SLOTS; ++i) {
        const std::string path = std::string(kFolder) + kNames[i];
        EventSounds.slots[i] = LoadGameSound(GameSound, path.c_str(), 0);
    }
    return 0;
}

int32_t FreeEventSounds() {
    if (!HasSoundSystem()) return -1;
    DeleteSlots();
    return 0;
}

int32_t FindEventSound(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < EVENT_SOUND_SLOTS; ++i)
        if (CompareIgnoringCase(name, kNames[i]) == 0) return i;
    return -1;
}

SoundObject* GetEventSound(int32_t index) {
    // The -1 of FindEventSound ends here as null, so the two calls can be chained.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(EVENT_SOUND_SLOTS)) return nullptr;
    return EventSounds.slots[index];
}

SoundObject* DuplicateEventSound(int32_t index, int32_t priority) {
    SoundObject* shared = GetEventSound(index);
    return shared ? shared->Duplicate(priority) : nullptr;
}
