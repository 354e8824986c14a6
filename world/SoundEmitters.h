// Fixed ambient sounds of a track: crowds that loop, loudspeakers and animals
// heard again and again with pauses between. The "SNDM" chunk carries the
// sounds and the emitters; each rendered frame the emitters near the camera
// are started when their pause is over.
#pragma once

#include <cstdint>

#include "base/Maths.h"

class DataStream;
class SoundObject;
struct RenderContext;

constexpr uint32_t SOUND_EMITTER_RECORD_SIZE = 60;
constexpr uint32_t SNDM_HEADER_WORDS = 3;
// A world sound record before its sample bytes: name, five words, format.
constexpr uint32_t WORLD_SOUND_HEADER_SIZE = 64 + 20 + 18;
// Pauses longer than an hour are damaged records.
constexpr float SOUND_EMITTER_MAX_PAUSE_S = 3600.0f;

enum SoundEmitterMode : int32_t { EMITTER_LOOP = 0, EMITTER_FIXED_PAUSE = 1, EMITTER_RANDOM_PAUSE = 2 };

struct SoundEmitterRecord {
    Vec3 position;
    float minDistance, maxDistance;
    uint32_t soundIndex;
    float volume;          // 1.0 full
    int32_t triggerMode;
    float fixedPause;      // seconds, mode 1
    float shortestPause;   // seconds, mode 2
    float longestPause;
    int32_t frequencyMode; // 0 fixed, 1 random, other 22050
    uint32_t fixedFrequency;
    int32_t lowestFrequency;
    int32_t highestFrequency;
};

struct SoundEmitter {
    SoundEmitterRecord record;
    SoundObject* sound;     // owned; shares the chunk sound's sample
    float lengthSamples;
    float playingTimer;     // ms
    float pauseTimer;       // ms
};

struct SoundEmitterState {
    SoundEmitter* emitters = nullptr;
    int32_t count = 0;
    // Milliseconds of simulation since the last update: every step adds to it.
    int32_t pendingMs = 0;
    int32_t lastStepMs = 0;
};
extern SoundEmitterState SoundEmitters;

// Decodes one 60-byte record.
SoundEmitterRecord ReadSoundEmitterRecord(const uint8_t* bytes);
// Whether an emitter record can be used (finite fields, distances and
// volume in range, sane pauses).
bool IsUsableSoundEmitter(const SoundEmitterRecord& r);

int32_t LoadSoundEmitters(DataStream* stream, uint32_t size);
void FreeSoundEmitters();
void UpdateSoundEmitters(const RenderContext* context);
void SetSoundEmitterTime(int32_t ms);
// The frequency an emitter plays at by its frequency mode; the sample's own
// rate where the record would give none.
uint32_t PickSoundEmitterFrequency(const SoundEmitterRecord& r, uint32_t sampleRate);
