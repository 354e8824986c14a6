/*
 * Turns the riding state held in each BikeSoundSet into fading engine and skid loops, and plays
 * one-shot crash, landing and cheer samples at the set's centre. LoadBikeSounds fills the global
 * BikeSounds, TakeBikeSoundSet lends out a set, its holder writes the state into it, and
 * UpdateBikeSounds has UpdateSet choose which loops go to FadeInSound and which to FadeOutSound.
 * Freeing destroys the sets, so a pointer taken earlier must not be used to play anything
 * afterwards. Null slots are skipped throughout, so a missing file silences only its own slot.
 */
#include "sim/BikeSounds.h"

#include <new>
#include <string>

#include "base/AppState.h"
#include "os/Rand.h"
#include "platform/GameSoundFile.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"

BikeSoundState BikeSounds;

namespace {

constexpr const char* kFolders[3] = {"Bikes\\Sound125\\", "Bikes\\Sound250\\", "Bikes\\Sound400\\"};

// The files in the order they load, each with the slot it fills: the load
// order has the braked deceleration first, the slots the other way round.
struct EngineFile {
    const char* name;
    int32_t slot;
};
constexpr EngineFile kEngine[BIKE_ENGINE_SOUNDS] = {
    {"Constant1.wav", 0},    {"Constant2.wav", 1},    {"Constant3.wav", 2},
    {"Constant4.wav", 3},    {"DecelerateWB.wav", BIKE_SOUND_DECELERATE_WB},
    {"DecelerateWO.wav", BIKE_SOUND_DECELERATE_WO},  {"Tickover.wav", BIKE_SOUND_TICKOVER},
    {"Freerevs.wav", BIKE_SOUND_FREEREVS},           {"Skid.wav", BIKE_SOUND_SKID},
};

bool HasSoundSystem() { return GameSound && GameSound->started && GameSound->device; }

bool Playing(SoundObject* s) { return s && s->IsPlaying(1) != 0; }

void StopSet(BikeSoundSet* set) {
    for (SoundObject* s : set->sounds)
        if (s) s->Stop();
}

// One bike's update by the state the physics handed over.
void UpdateSet(BikeSoundSet* set, int32_t step) {
    SoundObject** s = set->sounds;
    const Vec3* at = &set->centre;
    // Counted down before the tests: a fresh 1000 reads 995 on a 5 ms update, and the deceleration
    // loop holds for 199 such updates before the tickover replaces it on the 200th.
    set->releaseTime -= step;
    if (set->releaseTime < 0) set->releaseTime = 0;
    // Every path below gives all nine loops a direction. A loop left out of a path would go on
    // playing at its last volume.
    auto in = [&](int32_t slot) { FadeInSound(s[slot], step, at); };
    auto out = [&](int32_t slot) { FadeOutSound(s[slot], step); };
    auto constantsOut = [&]() {
        for (int32_t i = 0; i < 4; ++i) out(BIKE_SOUND_CONSTANT1 + i);
    };

    if (!set->riding) {
        out(BIKE_SOUND_SKID);
        out(BIKE_SOUND_FREEREVS);
        constantsOut();
        out(BIKE_SOUND_DECELERATE_WO);
        out(BIKE_SOUND_DECELERATE_WB);
        in(BIKE_SOUND_TICKOVER);
        return;
    }
    if (!set->throttle) {
        if (set->slide) in(BIKE_SOUND_SKID); else out(BIKE_SOUND_SKID);
        out(BIKE_SOUND_FREEREVS);
        constantsOut();
        if (set->releaseTime > 0) {
            out(BIKE_SOUND_TICKOVER);
            if (set->brake) {
                in(BIKE_SOUND_DECELERATE_WB);
                out(BIKE_SOUND_DECELERATE_WO);
            } else {
                in(BIKE_SOUND_DECELERATE_WO);
                out(BIKE_SOUND_DECELERATE_WB);
            }
        } else {
            out(BIKE_SOUND_DECELERATE_WO);
            out(BIKE_SOUND_DECELERATE_WB);
            in(BIKE_SOUND_TICKOVER);
        }
        return;
    }
    out(BIKE_SOUND_TICKOVER);
    out(BIKE_SOUND_DECELERATE_WO);
    out(BIKE_SOUND_DECELERATE_WB);
    // Throttle with no wheel on the ground: the engine revs freely and speed no longer selects a
    // loop.
    if (set->contactBits == 0) {
        in(BIKE_SOUND_FREEREVS);
        out(BIKE_SOUND_SKID);
        constantsOut();
        return;
    }
    if (set->slide) in(BIKE_SOUND_SKID); else out(BIKE_SOUND_SKID);
    out(BIKE_SOUND_FREEREVS);
    const float f = set->topSpeedFraction;
    // A fraction that is not a number (a body gone wrong) idles on the lowest loop.
    int32_t loop = 0;
    // Tested from the top down, so 0.6 selects loop 2 (Constant3.wav) and a negative fraction
    // stays on loop 0. The loop being left fades out while the new one fades in, which crossfades
    // the two.
    if (f >= 0.75f) {
        loop = 3;
    } else if (f >= 0.5f) {
        loop = 2;
    } else if (f >= 0.25f) {
        loop = 1;
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (i == loop) in(BIKE_SOUND_CONSTANT1 + i); else out(BIKE_SOUND_CONSTANT1 + i);
    }
}

}  // namespace

const char* GetBikeSoundFolder(int32_t bikeClass) {
    return bikeClass >= 0 && bikeClass < 3 ? kFolders[bikeClass] : nullptr;
}

const char* GetBikeEngineSoundName(int32_t i) {
    return i >= 0 && i < BIKE_ENGINE_SOUNDS ? kEngine[i].name : nullptr;
}

int32_t LoadBikeSounds(int32_t bikeClass) {
    // Comes before the free, so a call without a sound system leaves sets already loaded as they
    // are.
    if (!HasSoundSystem()) return -1;
    FreeBikeSounds();
    BikeSounds.handedOut = 0;
    BikeSounds.bikeClass = bikeClass;

    // Each file is loaded once into a template and duplicated into the sets; the templates belong
    // to this function and are deleted at the end.
    SoundObject* templates[BIKE_SOUND_SLOTS] = {};
    auto load = [](const std::string& name) { return LoadGameSound(GameSound, name.c_str(), 0); };
    // A class outside 0-2 leaves the engine and skid slots null, while the crash, landing and
    // cheer sounds still load.
    if (const char* folder = GetBikeSoundFolder(bikeClass)) {
        for (const EngineFile& e : kEngine) templates[e.slot] = load(std::string(folder) + e.name);
    }
    for (int32_t i = 0; i < BIKE_CRASH_SOUNDS; ++i)
        templates[BIKE_SOUND_CRASH1 + i] = load("ColSounds\\crash node" + std::to_string(i + 1) + ".wav");
    templates[BIKE_SOUND_LAND_SMALL] = load("ColSounds\\land small.wav");
    templates[BIKE_SOUND_LAND_BIG] = load("ColSounds\\land big.wav");
    for (int32_t i = 0; i < BIKE_CHEER_SOUNDS; ++i)
        templates[BIKE_SOUND_CHEER1 + i] = load("IKYeehaa\\Success" + std::to_string(i + 1) + ".wav");

    // If the allocation fails, sets stays null and TakeBikeSoundSet hands out nothing.
    BikeSounds.sets = new (std::nothrow) BikeSoundSet[BIKE_SOUND_SETS]();
    if (BikeSounds.sets) {
        for (int32_t n = 0; n < BIKE_SOUND_SETS; ++n) {
            BikeSoundSet& set = BikeSounds.sets[n];
            // The zero initialisation would otherwise read as crash sample 0 having been played
            // last.
            set.lastCrash = -1;
            for (int32_t i = 0; i < BIKE_SOUND_SLOTS; ++i) {
                if (!templates[i]) continue;
                set.sounds[i] = templates[i]->Duplicate(n == 0 ? 10 : -1);
                if (set.sounds[i]) set.sounds[i]->Stop();
            }
        }
    }
    for (SoundObject* t : templates) delete t;
    return 0;
}

// Can be called again, or with nothing loaded: the table pointer is cleared after the delete and
// the fields return to their unloaded values.
int32_t FreeBikeSounds() {
    if (BikeSounds.sets) {
        for (int32_t n = 0; n < BIKE_SOUND_SETS; ++n)
            for (SoundObject*& s : BikeSounds.sets[n].sounds) {
                delete s;
                s = nullptr;
            }
        delete[] BikeSounds.sets;
    }
    BikeSounds.sets = nullptr;
    BikeSounds.handedOut = 0;
    BikeSounds.bikeClass = -1;
    return 0;
}

BikeSoundSet* TakeBikeSoundSet() {
    if (!HasSoundSystem() || !BikeSounds.sets) return nullptr;
    // Counted before the search, so a request that finds all sets in use counts as well.
    ++BikeSounds.handedOut;
    for (int32_t n = 0; n < BIKE_SOUND_SETS; ++n) {
        BikeSoundSet& set = BikeSounds.sets[n];
        if (set.taken) continue;
        // A set given back starts like a new one.
        SoundObject* sounds[BIKE_SOUND_SLOTS];
        // The sound pointers are saved across the reset because the set owns them; clearing them
        // would leak the duplicates and leave the set mute.
        for (int32_t i = 0; i < BIKE_SOUND_SLOTS; ++i) sounds[i] = set.sounds[i];
        set = BikeSoundSet{};
        for (int32_t i = 0; i < BIKE_SOUND_SLOTS; ++i) set.sounds[i] = sounds[i];
        set.lastCrash = -1;
        set.taken = 1;
        return &set;
    }
    return nullptr;
}

void ReleaseBikeSoundSet(BikeSoundSet* set) {
    // Only a set of the table loaded now: one kept past a free is forgotten.
    for (int32_t n = 0; set && BikeSounds.sets && n < BIKE_SOUND_SETS; ++n) {
        // Only addresses are compared until one matches, so a pointer from a freed table is not
        // read through.
        if (set != &BikeSounds.sets[n]) continue;
        StopSet(set);
        set->taken = 0;
        return;
    }
}

void UpdateBikeSounds(int32_t stepMs) {
    if (!HasSoundSystem() || !BikeSounds.sets) return;
    for (int32_t n = 0; n < BIKE_SOUND_SETS; ++n)
        if (BikeSounds.sets[n].taken) UpdateSet(&BikeSounds.sets[n], stepMs);
}

// A silent loop starts at the floor and climbs 100 per ms: with 5 ms steps it goes from -3000 to 0
// in six calls. The position is set on each call, so the loop follows the bike even at full
// volume.
void FadeInSound(SoundObject* sound, int32_t stepMs, const Vec3* centre) {
    if (!sound) return;
    if (centre) sound->SetPosition(*centre);
    if (!Playing(sound)) {
        sound->SetVolume(BIKE_SOUND_FLOOR);
        sound->Play(1);
    }
    if (sound->volume == 0) return;
    int32_t v = sound->volume + 100 * stepMs;
    if (v > 0) v = 0;
    sound->SetVolume(v);
}

// The call that reaches the floor leaves the loop playing there; the next one stops it. A sound
// that is not playing is left alone.
void FadeOutSound(SoundObject* sound, int32_t stepMs) {
    if (!sound || !Playing(sound)) return;
    if (sound->volume <= BIKE_SOUND_FLOOR) {
        sound->Stop();
        return;
    }
    int32_t v = sound->volume - 100 * stepMs;
    if (v < BIKE_SOUND_FLOOR) v = BIKE_SOUND_FLOOR;
    sound->SetVolume(v);
}

void PlayCrashSound(BikeSoundSet* set, int32_t volume) {
    if (!set || !HasSoundSystem()) return;
    int32_t k;
    // With no valid previous crash any of the six samples may be chosen; this test also keeps
    // lastCrash within the crash slots when it is used as an index below.
    if (set->lastCrash < 0 || set->lastCrash >= BIKE_CRASH_SOUNDS) {
        k = os::Rand() % BIKE_CRASH_SOUNDS;
    } else {
        // While the last crash sample is still sounding a new impact is dropped, so a tumble does
        // not keep restarting it.
        if (Playing(set->sounds[BIKE_SOUND_CRASH1 + set->lastCrash])) return;
        k = (set->lastCrash + os::Rand() % 5) % BIKE_CRASH_SOUNDS;
    }
    SoundObject* s = set->sounds[BIKE_SOUND_CRASH1 + k];
    if (!s) return;
    s->SetVolume(volume);
    s->SetPosition(set->centre);
    s->Play(0);
    // Stored only once a sample has been started, so an empty slot does not become the last crash.
    set->lastCrash = k;
}

void PlayLandingSound(BikeSoundSet* set, int32_t big) {
    if (!set || !HasSoundSystem()) return;
    SoundObject* s = set->sounds[big ? BIKE_SOUND_LAND_BIG : BIKE_SOUND_LAND_SMALL];
    if (!s) return;
    s->SetPosition(set->centre);
    s->Play(0);
}

int32_t CheerRequests = 0;

void PlayCheerSound(BikeSoundSet* set) {
    // Counted before anything can stop it: a race without sound still cheers.
    ++CheerRequests;
    if (!set || !HasSoundSystem()) return;
    SoundObject* s = set->sounds[BIKE_SOUND_CHEER1 + os::Rand() % BIKE_CHEER_SOUNDS];
    if (!s) return;
    s->SetPosition(set->centre);
    s->Play(0);
}
