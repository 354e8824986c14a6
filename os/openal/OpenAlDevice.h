// The audio device on OpenAL Soft, and a loopback variant that mixes into
// memory instead of a sound card, for tests that listen to what is played.
#pragma once

#include <memory>
#include <vector>

#include "os/Audio.h"

namespace os {

// The machine's devices: the default first (all-zero id), then each by name.
std::vector<AudioDeviceInfo> ListOpenAlDevices();

class OpenAlAudioDevice : public AudioDevice {
public:
    OpenAlAudioDevice();
    ~OpenAlAudioDevice() override;
    OpenAlAudioDevice(const OpenAlAudioDevice&) = delete;
    OpenAlAudioDevice& operator=(const OpenAlAudioDevice&) = delete;

    std::vector<AudioDeviceInfo> ListDevices() override;
    bool QueryCaps(const AudioDeviceId& id, AudioDeviceCaps* caps) override;
    std::int32_t Open(const AudioDeviceId& id, const AudioFormat& mix) override;
    void Close() override;
    bool IsOpen() const override;
    AudioSampleId CreateSample(const AudioFormat& format, const void* data, std::size_t size) override;
    void DestroySample(AudioSampleId sample) override;
    AudioVoiceId CreateVoice(AudioSampleId sample, bool positional) override;
    void DestroyVoice(AudioVoiceId voice) override;
    std::int32_t Play(AudioVoiceId voice, bool loop) override;
    void Stop(AudioVoiceId voice) override;
    bool IsPlaying(AudioVoiceId voice) override;
    void SetVolume(AudioVoiceId voice, std::int32_t millibels) override;
    void SetPan(AudioVoiceId voice, std::int32_t pan) override;
    void SetFrequency(AudioVoiceId voice, std::uint32_t hz) override;
    void SetCursor(AudioVoiceId voice, std::uint32_t byteOffset) override;
    std::uint32_t GetCursor(AudioVoiceId voice) override;
    void SetPosition(AudioVoiceId voice, float x, float y, float z) override;
    void SetDistances(AudioVoiceId voice, float minDistance, float maxDistance) override;
    void SetListenerPosition(float x, float y, float z) override;
    void SetListenerOrientation(const float at[3], const float up[3]) override;
    void SetListenerRolloff(float rolloff, float doppler) override;
    std::int32_t Commit() override;
    void SetMasterGain(float gain) override;
    bool IsLost() override;

    // Mixer sources in use (one per playing voice).
    std::size_t ActiveSources() const;

protected:
    explicit OpenAlAudioDevice(bool loopback);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Mixes into memory: interleaved 16-bit stereo at the rate given to Open.
class OpenAlLoopbackDevice : public OpenAlAudioDevice {
public:
    OpenAlLoopbackDevice();
    // Whether the OpenAL in use can mix into memory at all.
    static bool Available();
    // The next frames of the mix (two samples per frame, left first); empty when not open.
    std::vector<std::int16_t> Render(std::size_t frames);
};

}  // namespace os
