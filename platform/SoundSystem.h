// The game's sound device: the list of sound devices, the mixing format, the
// listener at the camera, and the per-frame work that carries out every
// sound's play and stop requests, attenuates sounds by distance and lets only
// the loudest few play.
#pragma once

#include <cstdint>
#include <vector>

#include "os/Audio.h"
#include "platform/WavReader.h"
#include "base/Maths.h"

namespace os {
class Window;
}
class DataStream;
class SoundObject;

// Status codes.
constexpr int32_t SOUND_ERR_INVALID = 87;  // bad argument, no such device, bad format code
constexpr int32_t SOUND_ERR_FAILED = -1;

constexpr uint32_t SOUND_FORMAT_22K_16_STEREO = 0x3011;  // the start-up format
constexpr int32_t SOUND_VOICES_3D = 8;
constexpr int32_t SOUND_VOICES_2D = 12;
constexpr int32_t SOUND_SILENT_KEY = -5000;

struct SoundDeviceEntry {
    bool hasGuid = false;        // false for the system's default device
    uint8_t guid[16] = {};       // all 0 without a GUID
    char description[64] = {};   // up to 63 characters and a NUL
    os::AudioDeviceCaps caps;
    uint32_t speakerConfig = 0;  // 0: as the device is set up
};

// Decodes a format code: bits 12-15 the rate, 4-7 the sample size, 0-3 the
// channels. 0, or SOUND_ERR_INVALID for a field out of range.
int32_t DecodeSoundFormat(uint32_t code, WaveFormat* out);

class SoundSystem {
public:
    // Takes the audio device of os::GetServices(); none: no devices, Start fails.
    SoundSystem();
    explicit SoundSystem(os::AudioDevice* device);
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    int32_t AddDevice(const uint8_t* guid, const char* description, const char* module);
    const SoundDeviceEntry* GetDevice(int32_t index) const;
    int32_t GetDeviceCount() const { return deviceCount; }

    // guid: 16 bytes, or none (or all zero) for the default device.
    int32_t Start(os::Window* window, const uint8_t* guid, uint32_t formatCode, int32_t use3D);
    int32_t StartDevice(os::Window* window, int32_t index, uint32_t formatCode, int32_t use3D);
    int32_t SetPrimaryFormat(uint32_t formatCode);
    int32_t RecreatePrimaryBuffer(int32_t use3D);
    int32_t SetListenerMatrix(const Matrix4* matrix);
    int32_t Update();
    // The sounds the last update let play, loudest first.
    const std::vector<SoundObject*>& Candidates() const { return candidates_; }

    // The three makers; none on any failure.
    SoundObject* LoadSoundFromStream(DataStream* stream, int32_t priority);
    SoundObject* LoadWaveFile(const char* path, int32_t priority);
    SoundObject* LoadSound(const char* memberName, int32_t priority);

    // --- state (read by the sounds and by the set-up) ---
    int32_t deviceCount = 0;
    std::vector<SoundDeviceEntry> devices;
    os::AudioDevice* device = nullptr;  // the audio layer
    bool started = false;               // a mixing context is open
    uint32_t primaryFormatCode = 0;
    WaveFormat primaryFormat;
    bool hasListener = false;           // only in 3D mode
    int32_t use3D = 0;
    int32_t voiceManager = 0;           // never set: there is no hardware voice manager
    int32_t voiceLimit = SOUND_VOICES_2D;
    float listenerMatrix[16] = {};
    int32_t soundCount = 0;
    SoundObject* allSounds = nullptr;   // every sound, newest first
    SoundObject* audibleSounds = nullptr;
    SoundObject* idleSounds = nullptr;
    size_t sampleBytes = 0;             // bytes held by shared samples

    // The device went away while running: the default one is opened in its
    // place; until that works the game is silent and tries again now and then.
    bool deviceLost = false;
    int32_t reopenCountdown = 0;

private:
    int32_t MakePrimaryBuffer(int32_t use3D);
    void ForgetDeviceObjects();
    void RecoverLostDevice();
    std::vector<SoundObject*> candidates_;
};
