// The sound card as the game needs it: a list of devices, one mixing context,
// samples shared by any number of voices, voices with volume, pan, pitch and a
// 3D position, and a listener whose changes are committed once per frame.
// A voice holds its own state (cursor, volume, position ...); the real device
// gives it a mixer source only while it plays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// 16 bytes naming a device; all zero for the system's default device.
using AudioDeviceId = std::array<std::uint8_t, 16>;

struct AudioDeviceInfo {
    std::string name;
    AudioDeviceId id{};
};

// What the set-up dialog shows about a device.
struct AudioDeviceCaps {
    std::uint32_t mixingVoices = 0;      // voices the device can mix at once
    std::uint32_t positionalVoices = 0;  // of those, voices with a 3D position
    std::uint32_t mixRate = 0;           // the device's native rate in Hz
};

// PCM only: 8-bit unsigned or 16-bit signed, mono or stereo.
struct AudioFormat {
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::uint16_t channels = 0;
};

using AudioSampleId = std::uint32_t;  // 0: none
using AudioVoiceId = std::uint32_t;   // 0: none

// Status codes of the audio layer (0 success).
constexpr std::int32_t AUDIO_OK = 0;
constexpr std::int32_t AUDIO_ERR_NO_DEVICE = -1;
constexpr std::int32_t AUDIO_ERR_BAD_FORMAT = -2;
constexpr std::int32_t AUDIO_ERR_NO_VOICE = -3;
constexpr std::int32_t AUDIO_ERR_BAD_HANDLE = -4;
constexpr std::int32_t AUDIO_ERR_FAILED = -5;

// A stable id for a device name: the same name gives the same id on every run;
// never all zero, so it cannot be mistaken for the default device.
AudioDeviceId AudioDeviceIdFromName(std::string_view name);
bool IsDefaultAudioDeviceId(const AudioDeviceId& id);

// Hundredths of a decibel (0 full, -10000 silent) to a linear gain.
float GainFromMillibels(std::int32_t millibels);

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // The default device first (all-zero id), then every device by name.
    virtual std::vector<AudioDeviceInfo> ListDevices() = 0;
    // Opens the device briefly to read what it offers; false when it cannot be opened.
    virtual bool QueryCaps(const AudioDeviceId& id, AudioDeviceCaps* caps) = 0;

    // Opens the device with a mixing context at the given format.
    virtual std::int32_t Open(const AudioDeviceId& id, const AudioFormat& mix) = 0;
    // Frees every voice and sample and closes the device.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // One sample per distinct sound; any number of voices play from it.
    virtual AudioSampleId CreateSample(const AudioFormat& format, const void* data, std::size_t size) = 0;
    virtual void DestroySample(AudioSampleId sample) = 0;

    // positional: placed in the world against the listener; otherwise panned.
    virtual AudioVoiceId CreateVoice(AudioSampleId sample, bool positional) = 0;
    virtual void DestroyVoice(AudioVoiceId voice) = 0;

    // Starts from the voice's cursor.
    virtual std::int32_t Play(AudioVoiceId voice, bool loop) = 0;
    // Pauses: the cursor stays where the voice was.
    virtual void Stop(AudioVoiceId voice) = 0;
    // A voice that reached its end (not looping) is no longer playing and its
    // cursor is back at the start.
    virtual bool IsPlaying(AudioVoiceId voice) = 0;

    virtual void SetVolume(AudioVoiceId voice, std::int32_t millibels) = 0;
    // -10000 left only ... 0 centre ... 10000 right only; voices without a position.
    virtual void SetPan(AudioVoiceId voice, std::int32_t pan) = 0;
    // Playback rate in Hz; 0 plays at the sample's own rate.
    virtual void SetFrequency(AudioVoiceId voice, std::uint32_t hz) = 0;
    virtual void SetCursor(AudioVoiceId voice, std::uint32_t byteOffset) = 0;
    virtual std::uint32_t GetCursor(AudioVoiceId voice) = 0;

    // Deferred until Commit.
    virtual void SetPosition(AudioVoiceId voice, float x, float y, float z) = 0;
    virtual void SetDistances(AudioVoiceId voice, float minDistance, float maxDistance) = 0;
    virtual void SetListenerPosition(float x, float y, float z) = 0;
    // Right-handed: at is the viewing direction, up the top of the head.
    virtual void SetListenerOrientation(const float at[3], const float up[3]) = 0;
    // Distance roll-off applied by the device (0: none) and the Doppler factor.
    virtual void SetListenerRolloff(float rolloff, float doppler) = 0;
    // Applies every deferred change at once.
    virtual std::int32_t Commit() = 0;

    // The effects volume: a gain over everything this device plays (0..1).
    virtual void SetMasterGain(float gain) = 0;

    // The open device went away (unplugged, its server ended). Its voices and
    // samples are then worthless: close it and open another.
    virtual bool IsLost() = 0;
};

// The real device on the machine's sound system; none when it cannot be made.
// With no sound card it still lists no devices and fails Open, so the game
// runs silent.
std::unique_ptr<AudioDevice> CreateOpenAlAudioDevice();

}  // namespace os
