/*
 * Plays the part of a sound device entirely in memory: calls change plain records of samples and
 * voices, and some also add a line to a log, so a caller can check what was asked for. Open must
 * succeed before a sample can be made, and a voice needs an existing sample. No time passes here,
 * so a started voice counts as playing until Stop, FinishVoice, DestroyVoice or Close ends it.
 * Unknown voice handles are ignored or answered with 0, false or an error code.
 */
#include "os/AudioFake.h"

#include <algorithm>

namespace os {

RecordingAudioDevice::RecordingAudioDevice() { devices.push_back({"Fake default device", AudioDeviceId{}}); }

bool RecordingAudioDevice::Unopenable(const AudioDeviceId& id) const {
    return std::find(unopenable.begin(), unopenable.end(), id) != unopenable.end();
}

RecordingAudioDevice::Voice* RecordingAudioDevice::Find(AudioVoiceId voice) {
    auto it = voices.find(voice);
    return it == voices.end() ? nullptr : &it->second;
}

const RecordingAudioDevice::Voice* RecordingAudioDevice::FindVoice(AudioVoiceId voice) const {
    auto it = voices.find(voice);
    return it == voices.end() ? nullptr : &it->second;
}

std::vector<AudioVoiceId> RecordingAudioDevice::PlayingVoices() const {
    std::vector<AudioVoiceId> out;
    for (const auto& [id, v] : voices)
        if (v.playing) out.push_back(id);
    return out;
}

// Acts out a sound reaching its end: unlike Stop it rewinds the cursor, and it logs nothing.
void RecordingAudioDevice::FinishVoice(AudioVoiceId voice) {
    if (Voice* v = Find(voice)) {
        v->playing = false;
        v->cursor = 0;
    }
}

std::vector<AudioDeviceInfo> RecordingAudioDevice::ListDevices() { return devices; }

bool RecordingAudioDevice::QueryCaps(const AudioDeviceId& id, AudioDeviceCaps* caps) {
    if (Unopenable(id)) return false;
    // A null caps only asks whether the device can be opened.
    if (caps) *caps = AudioDeviceCaps{256, 255, 44100};
    return true;
}

std::int32_t RecordingAudioDevice::Open(const AudioDeviceId& id, const AudioFormat& mix) {
    // Closing comes first, so a failed open still leaves the previous device closed and its voices
    // and samples gone.
    if (open) Close();
    if (Unopenable(id)) return AUDIO_ERR_NO_DEVICE;
    // Tested after the list, so an unopenable device gives AUDIO_ERR_NO_DEVICE whatever result is
    // preset.
    if (openResult != AUDIO_OK) return openResult;
    open = true;
    lost = false;
    openedId = id;
    mixFormat = mix;
    log.push_back("open");
    return AUDIO_OK;
}

void RecordingAudioDevice::Close() {
    if (!open) return;
    // Must precede the clear, which empties the count. With three samples made and one destroyed
    // by hand, this adds the other two. The id counters keep running, so a handle from before the
    // close is not handed out again.
    samplesDestroyed += static_cast<int>(samples.size());
    voices.clear();
    samples.clear();
    open = false;
    log.push_back("close");
}

AudioSampleId RecordingAudioDevice::CreateSample(const AudioFormat& format, const void* data, std::size_t size) {
    if (!open) return 0;
    if ((format.bits != 8 && format.bits != 16) || (format.channels != 1 && format.channels != 2) ||
        format.rate == 0)
        return 0;
    Sample s;
    s.format = format;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The bytes are copied, so the caller may free its buffer afterwards.
    s.bytes.assign(p, p + size);
    const AudioSampleId id = nextSample_++;
    samples[id] = std::move(s);
    ++samplesCreated;
    return id;
}

void RecordingAudioDevice::DestroySample(AudioSampleId sample) {
    // Only an id that was present is counted, so destroying it twice adds one.
    if (samples.erase(sample)) ++samplesDestroyed;
}

AudioVoiceId RecordingAudioDevice::CreateVoice(AudioSampleId sample, bool positional) {
    if (!open || samples.find(sample) == samples.end()) return 0;
    const AudioVoiceId id = nextVoice_++;
    Voice v;
    v.sample = sample;
    v.positional = positional;
    voices[id] = v;
    return id;
}

void RecordingAudioDevice::DestroyVoice(AudioVoiceId voice) { voices.erase(voice); }

// The cursor is left alone, so a stopped voice resumes where it was; a repeated call replaces the
// loop flag and logs again.
std::int32_t RecordingAudioDevice::Play(AudioVoiceId voice, bool loop) {
    Voice* v = Find(voice);
    if (!v) return AUDIO_ERR_BAD_HANDLE;
    v->playing = true;
    v->loop = loop;
    log.push_back("play " + std::to_string(voice) + (loop ? " loop" : ""));
    return AUDIO_OK;
}

void RecordingAudioDevice::Stop(AudioVoiceId voice) {
    if (Voice* v = Find(voice)) {
        v->playing = false;
        // Logged for any existing voice, even one that was not playing.
        log.push_back("stop " + std::to_string(voice));
    }
}

bool RecordingAudioDevice::IsPlaying(AudioVoiceId voice) {
    const Voice* v = Find(voice);
    return v && v->playing;
}

void RecordingAudioDevice::SetVolume(AudioVoiceId voice, std::int32_t millibels) {
    // Kept exactly as given, with no clamping or conversion to a gain.
    if (Voice* v = Find(voice)) v->volume = millibels;
}

void RecordingAudioDevice::SetPan(AudioVoiceId voice, std::int32_t pan) {
    if (Voice* v = Find(voice)) v->pan = pan;
}

void RecordingAudioDevice::SetFrequency(AudioVoiceId voice, std::uint32_t hz) {
    if (Voice* v = Find(voice)) v->frequency = hz;
}

void RecordingAudioDevice::SetCursor(AudioVoiceId voice, std::uint32_t byteOffset) {
    if (Voice* v = Find(voice)) v->cursor = byteOffset;
}

std::uint32_t RecordingAudioDevice::GetCursor(AudioVoiceId voice) {
    const Voice* v = Find(voice);
    return v ? v->cursor : 0;
}

void RecordingAudioDevice::SetPosition(AudioVoiceId voice, float x, float y, float z) {
    if (Voice* v = Find(voice)) {
        v->position[0] = x;
        v->position[1] = y;
        v->position[2] = z;
    }
}

void RecordingAudioDevice::SetDistances(AudioVoiceId voice, float minDistance, float maxDistance) {
    if (Voice* v = Find(voice)) {
        v->minDistance = minDistance;
        v->maxDistance = maxDistance;
    }
}

void RecordingAudioDevice::SetListenerPosition(float x, float y, float z) {
    listenerPosition[0] = x;
    listenerPosition[1] = y;
    listenerPosition[2] = z;
}

void RecordingAudioDevice::SetListenerOrientation(const float at[3], const float up[3]) {
    for (int i = 0; i < 3; ++i) {
        listenerAt[i] = at[i];
        listenerUp[i] = up[i];
    }
}

void RecordingAudioDevice::SetListenerRolloff(float rolloffFactor, float dopplerFactor) {
    rolloff = rolloffFactor;
    doppler = dopplerFactor;
}

// The position and listener setters have already stored their values, so this only counts the call
// and marks its place in the log among the plays and stops.
std::int32_t RecordingAudioDevice::Commit() {
    ++commits;
    log.push_back("commit");
    return AUDIO_OK;
}

}  // namespace os
