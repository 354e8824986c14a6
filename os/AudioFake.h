// A recording audio device for tests: keeps every voice's state, logs the
// calls that change what is heard, and lets a test end a voice as if it had
// played to its end.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "os/Audio.h"

namespace os {

class RecordingAudioDevice : public AudioDevice {
public:
    struct Voice {
        AudioSampleId sample = 0;
        bool positional = false;
        bool playing = false;
        bool loop = false;
        std::uint32_t cursor = 0;
        std::int32_t volume = 0;
        std::int32_t pan = 0;
        std::uint32_t frequency = 0;
        float position[3] = {0, 0, 0};
        float minDistance = 1.0f;
        float maxDistance = 1.0e9f;
    };
    struct Sample {
        AudioFormat format;
        std::vector<std::uint8_t> bytes;
    };

    RecordingAudioDevice();

    // Scripting.
    std::vector<AudioDeviceInfo> devices;   // what ListDevices gives (default first)
    std::vector<AudioDeviceId> unopenable;  // QueryCaps and Open fail for these
    std::int32_t openResult = AUDIO_OK;
    bool lost = false;  // the open device has gone away
    // Ends a voice as a natural end would: not playing, cursor at the start.
    void FinishVoice(AudioVoiceId voice);

    // What happened.
    std::vector<std::string> log;  // "play 3 loop", "stop 3", "commit", ...
    std::map<AudioSampleId, Sample> samples;
    std::map<AudioVoiceId, Voice> voices;
    bool open = false;
    AudioDeviceId openedId{};
    AudioFormat mixFormat;
    float listenerPosition[3] = {0, 0, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerUp[3] = {0, 1, 0};
    float rolloff = 1.0f;
    float doppler = 1.0f;
    int commits = 0;
    float masterGain = 1.0f;
    int samplesCreated = 0;
    int samplesDestroyed = 0;
    std::vector<AudioVoiceId> PlayingVoices() const;
    const Voice* FindVoice(AudioVoiceId voice) const;

    std::vector<AudioDeviceInfo> ListDevices() override;
    bool QueryCaps(const AudioDeviceId& id, AudioDeviceCaps* caps) override;
    std::int32_t Open(const AudioDeviceId& id, const AudioFormat& mix) override;
    void Close() override;
    bool IsOpen() const override { return open; }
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
    void SetListenerRolloff(float rolloffFactor, float dopplerFactor) override;
    std::int32_t Commit() override;
    void SetMasterGain(float gain) override { masterGain = gain; }
    bool IsLost() override { return open && lost; }

private:
    bool Unopenable(const AudioDeviceId& id) const;
    Voice* Find(AudioVoiceId voice);
    std::uint32_t nextSample_ = 1;
    std::uint32_t nextVoice_ = 1;
};

}  // namespace os
