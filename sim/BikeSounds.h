// Engine, tyre, crash, landing and cheer sounds of the bikes in a race: the
// player's bike class is loaded once per race into ten sets of duplicates
// sharing the sample data; each bike body takes a set, the physics step
// hands its state over after every step, and UpdateBikeSounds fades the
// loops in and out once per simulation step.
#pragma once

#include <cstdint>

#include "base/Maths.h"

class SoundObject;

constexpr int32_t BIKE_SOUND_SETS = 10;
constexpr int32_t BIKE_SOUND_SLOTS = 26;

// Slots of a set.
constexpr int32_t BIKE_SOUND_CONSTANT1 = 0;  // .. 3: from low to high speed
constexpr int32_t BIKE_SOUND_DECELERATE_WO = 4;
constexpr int32_t BIKE_SOUND_DECELERATE_WB = 5;
constexpr int32_t BIKE_SOUND_TICKOVER = 6;
constexpr int32_t BIKE_SOUND_FREEREVS = 7;
constexpr int32_t BIKE_SOUND_SKID = 8;
constexpr int32_t BIKE_SOUND_CRASH1 = 9;     // .. 14
constexpr int32_t BIKE_SOUND_LAST_CRASH = 15; // a slot without a sound
constexpr int32_t BIKE_SOUND_CHEER1 = 16;    // .. 23
constexpr int32_t BIKE_SOUND_LAND_SMALL = 24;
constexpr int32_t BIKE_SOUND_LAND_BIG = 25;
constexpr int32_t BIKE_ENGINE_SOUNDS = 9;
constexpr int32_t BIKE_CRASH_SOUNDS = 6;
constexpr int32_t BIKE_CHEER_SOUNDS = 8;

// Quietest volume of a ramp, hundredths of a decibel; the ramps move 100 per ms.
constexpr int32_t BIKE_SOUND_FLOOR = -3000;
constexpr int32_t BIKE_RELEASE_MS = 1000;

struct BikeSoundSet {
    SoundObject* sounds[BIKE_SOUND_SLOTS];  // null where a file was not found
    int32_t lastCrash;                      // 0-5, -1 before the first
    // Written by the physics step.
    Vec3 centre;
    int32_t contactBits;  // 1 rear wheel, 2 front wheel on the ground
    int32_t throttle;
    int32_t brake;
    int32_t slide;
    int32_t releaseTime;  // ms, 1000 when the throttle is let go; counted down here
    float topSpeedFraction;
    int32_t riding;
    // Held by a body; a returned set is silent and skipped until taken again.
    int32_t taken;
};

struct BikeSoundState {
    BikeSoundSet* sets = nullptr;  // BIKE_SOUND_SETS of them; null when not loaded
    int32_t handedOut = 0;         // TakeBikeSoundSet calls since the load
    int32_t bikeClass = -1;
};
extern BikeSoundState BikeSounds;

// The class's folder ("Bikes\Sound125\" ...), or null for a class other than 0-2.
const char* GetBikeSoundFolder(int32_t bikeClass);
// The engine file names in load order.
const char* GetBikeEngineSoundName(int32_t i);

// -1 without a sound system, else 0. Sets already loaded are freed first.
int32_t LoadBikeSounds(int32_t bikeClass);
int32_t FreeBikeSounds();
// The next free set, or null (no sound system, nothing loaded, all in use).
BikeSoundSet* TakeBikeSoundSet();
// Gives a set back: its sounds stop and it can be taken again.
void ReleaseBikeSoundSet(BikeSoundSet* set);
void UpdateBikeSounds(int32_t stepMs);

void PlayCrashSound(BikeSoundSet* set, int32_t volume);
void PlayLandingSound(BikeSoundSet* set, int32_t big);
void PlayCheerSound(BikeSoundSet* set);
// Cheers asked for since start-up, heard or not (the stunt tests count them).
extern int32_t CheerRequests;

void FadeInSound(SoundObject* sound, int32_t stepMs, const Vec3* centre);
void FadeOutSound(SoundObject* sound, int32_t stepMs);
