// One playable sound: a voice of the audio layer over a sample shared with
// its duplicates, with position, distances, volume, priority and frequency.
// Game code sets values and asks for play or stop; SoundSystem::Update
// carries the requests out once per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Audio.h"
#include "platform/WavReader.h"
#include "base/Maths.h"

class SoundSystem;

// The sample bytes shared by a sound and its duplicates; each holder counts 1.
struct SoundSample {
    int32_t refCount = 0;
    std::vector<uint8_t> bytes;
    os::AudioSampleId deviceSample = 0;  // made once, when the first voice needs it
};

// What the makers hand to SoundObject::SetSampleData.
struct SoundDescription {
    uint32_t dataSize = 0;
    WaveFormat format;
    char name[64] = {};
};

constexpr int32_t SOUND_INITIAL_STOP_COUNTER = 0x7FFFFFFF;
constexpr float SOUND_DEFAULT_MIN_DISTANCE = 20.0f;
constexpr float SOUND_DEFAULT_MAX_DISTANCE = 200.0f;

class SoundObject {
public:
    SoundObject(SoundSystem* system, int32_t priority);
    ~SoundObject();
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;

    // bytes: desc.dataSize sample bytes. -1 without a running device or when
    // the sample cannot be kept; else the result of making the voice.
    int32_t SetSampleData(const SoundDescription& desc, const uint8_t* bytes);
    int32_t Create3DInterfaces();
    void ReleaseBuffers();
    // Frees the voice only; the sample stays (3D mode switch).
    void ReleaseVoice();
    int32_t CreateBuffer();
    SoundObject* Duplicate(int32_t priority);

    int32_t Play(int32_t loop);
    int32_t Stop();
    void SetVolume(int32_t millibels);
    void SetPosition(const Vec3& p);
    void SetDistances(float minDist, float maxDist);
    int32_t SetFrequency(uint32_t hz);
    int32_t SetPlayPosition(uint32_t frame);
    void SetPriority(int32_t value);
    int32_t IsPlaying(int32_t ask);

    // Links (the system's list of all sounds, its audible or idle list).
    SoundObject* next = nullptr;
    SoundObject* prev = nullptr;
    SoundObject* nextInState = nullptr;
    SoundObject* prevInState = nullptr;
    SoundObject** stateList = nullptr;  // the list it is in: audible or idle

    Vec3 position{0.0f, 0.0f, 0.0f};
    float minDistance = SOUND_DEFAULT_MIN_DISTANCE;
    float maxDistance = SOUND_DEFAULT_MAX_DISTANCE;
    SoundSystem* system = nullptr;
    uint32_t dataSize = 0;
    WaveFormat format;
    uint32_t sampleFrames = 0;
    uint32_t bytesPerFrame = 0;
    os::AudioVoiceId buffer = 0;  // the voice
    bool has3D = false;           // the voice is positioned in the world
    SoundSample* sample = nullptr;
    char name[64] = {};
    int32_t playRequest = 0;
    int32_t stopCounter = SOUND_INITIAL_STOP_COUNTER;
    int32_t playing = 0;
    int32_t restart = 0;
    int32_t loop = 0;
    int32_t volume = 0;
    uint32_t frequency = 0;
    int32_t loudnessKey = 0;
    int32_t priority = 0;
    bool counted = false;  // counted in the system's sound count
};

// Moves a sound to the head of one of its system's state lists.
void MoveSoundToList(SoundObject* sound, SoundObject** list);
