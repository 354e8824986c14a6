/*
 * Plays sampled sounds through OpenAL, either on a real device or on a loopback device whose mix
 * the caller pulls as 16-bit stereo. Open creates the device and context that samples, voices and
 * pooled sources depend on, and closing drops them all. A voice is a record that keeps its
 * settings at rest and borrows an OpenAL source to play. Volume, pan, frequency and cursor reach a
 * playing source at once, while its position and distances, like the listener's placement, wait
 * for Commit.
 */
#include "os/openal/OpenAlDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace os {

namespace {

constexpr const char* DEFAULT_DEVICE_NAME = "Default sound device";

// Names in an ALC list: NUL-separated, ending in an empty name.
std::vector<std::string> SplitNameList(const ALCchar* list) {
    std::vector<std::string> names;
    if (!list) return names;
    while (*list) {
        names.emplace_back(list);
        // Steps over the name and its terminator: after "ab" the pointer moves 3 bytes, onto the
        // next name or the empty one that ends the list.
        list += names.back().size() + 1;
    }
    return names;
}

// The fuller list is tried first, then the basic one. With neither extension the result is empty,
// so only the default device can be listed or opened.
std::vector<std::string> DeviceNames() {
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE)
        return SplitNameList(alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER));
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT") == ALC_TRUE)
        return SplitNameList(alcGetString(nullptr, ALC_DEVICE_SPECIFIER));
    return {};
}

// The name to open for an id: none for the default device.
bool NameForId(const AudioDeviceId& id, std::string* name, bool* isDefault) {
    if (IsDefaultAudioDeviceId(id)) {
        *isDefault = true;
        return true;
    }
    *isDefault = false;
    // An id is computed from a name and cannot be turned back, so the current names are run
    // through the same function until one matches. A device that has gone since it was listed
    // gives false, and of two equal names the first one wins.
    for (const std::string& n : DeviceNames()) {
        if (AudioDeviceIdFromName(n) == id) {
            *name = n;
            return true;
        }
    }
    return false;
}

// AL_NONE marks a layout other than 8 or 16 bits in mono or stereo; CreateSample turns it down.
ALenum BufferFormat(const AudioFormat& f) {
    if (f.channels == 1 && f.bits == 8) return AL_FORMAT_MONO8;
    if (f.channels == 1 && f.bits == 16) return AL_FORMAT_MONO16;
    if (f.channels == 2 && f.bits == 8) return AL_FORMAT_STEREO8;
    if (f.channels == 2 && f.bits == 16) return AL_FORMAT_STEREO16;
    return AL_NONE;
}

// Keeps whichever context was current and puts it back.
class CurrentContextSaver {
public:
    // Must be constructed before another context can become current, and outlive that context, so
    // that the old one is put back last. If none was current, null is restored.
    CurrentContextSaver() : saved_(alcGetCurrentContext()) {}
    ~CurrentContextSaver() { alcMakeContextCurrent(saved_); }
    CurrentContextSaver(const CurrentContextSaver&) = delete;
    CurrentContextSaver& operator=(const CurrentContextSaver&) = delete;

private:
    ALCcontext* saved_;
};

}  // namespace

// The default device comes first with an empty id, so the list has at least one entry even when
// OpenAL can enumerate nothing.
std::vector<AudioDeviceInfo> ListOpenAlDevices() {
    std::vector<AudioDeviceInfo> out;
    out.push_back({DEFAULT_DEVICE_NAME, AudioDeviceId{}});
    for (const std::string& n : DeviceNames()) out.push_back({n, AudioDeviceIdFromName(n)});
    return out;
}

// Owns the OpenAL objects. It has no destructor of its own, so the owner has to call Shutdown. A
// source is either held by one voice or waiting in freeSources, and activeSources counts the held
// ones.
struct OpenAlAudioDevice::Impl {
    struct Sample {
        ALuint buffer = 0;
        AudioFormat format;
        std::uint32_t bytesPerFrame = 1;
        std::uint32_t frames = 0;
    };
    struct Voice {
        AudioSampleId sample = 0;
        bool positional = false;
        ALuint source = 0;  // only while playing
        bool loop = false;
        // Start point for the next Play, in frames. While a source is held the live position is
        // read from the source instead.
        std::uint32_t cursorFrames = 0;
        float gain = 1.0f;
        std::int32_t pan = 0;
        // 0 means the sample's own rate.
        std::uint32_t frequency = 0;
        float position[3] = {0, 0, 0};
        float minDistance = 1.0f;
        float maxDistance = 1.0e9f;
        bool dirty = false;  // position or distances waiting for the commit
    };

    bool loopback = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Means something only while device is set; Shutdown leaves the old value behind.
    AudioDeviceId openId{};
    std::unordered_map<AudioSampleId, Sample> samples;
    std::unordered_map<AudioVoiceId, Voice> voices;
    std::vector<ALuint> freeSources;
    std::size_t activeSources = 0;
    // Ids start at 1 because 0 is the failure result. Shutdown does not reset the counters, so
    // handles from before a reopen do not match newly made objects.
    AudioSampleId nextSample = 1;
    AudioVoiceId nextVoice = 1;
    float listenerPosition[3] = {0, 0, 0};
    // Three values for the viewing direction, then three for up: by default along negative z with
    // y upwards.
    float listenerOrientation[6] = {0, 0, -1, 0, 1, 0};
    bool listenerDirty = true;
    float rolloff = 0.0f;
    float doppler = 0.0f;
    float masterGain = 1.0f;
    bool canDisconnect = false;  // ALC_EXT_disconnect tells when the device goes away
    // AL_SOFT_deferred_updates, where it is there.
    LPALDEFERUPDATESSOFT deferUpdates = nullptr;
    LPALPROCESSUPDATESSOFT processUpdates = nullptr;

    // With thread-local contexts, another thread's context (the music, say)
    // never gets in the way of this one.
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
    PFNALCGETTHREADCONTEXTPROC getThreadContext = nullptr;

    // Has to succeed before any al call, since those act on whichever context is current. It
    // switches only when needed, and returns false when no device is open.
    bool MakeCurrent() {
        if (!context) return false;
        if (setThreadContext) {
            if (getThreadContext() != context) return setThreadContext(context) == ALC_TRUE;
            return true;
        }
        if (alcGetCurrentContext() != context) return alcMakeContextCurrent(context) == ALC_TRUE;
        return true;
    }

    // Clears the current context only if it is this one, so a context made current by someone else
    // stays in place.
    void ReleaseCurrent() {
        if (setThreadContext) {
            if (getThreadContext() == context) setThreadContext(nullptr);
        } else if (alcGetCurrentContext() == context) {
            alcMakeContextCurrent(nullptr);
        }
    }

    Voice* FindVoice(AudioVoiceId id) {
        auto it = voices.find(id);
        return it == voices.end() ? nullptr : &it->second;
    }

    const Sample* SampleOf(const Voice& v) const {
        auto it = samples.find(v.sample);
        return it == samples.end() ? nullptr : &it->second;
    }

    // Ratio of the wanted rate to the recorded one: 44100 Hz on a 22050 Hz sample gives 2.0. No
    // frequency, a missing sample or a zero rate gives 1.0, and the clamp bounds extreme ratios.
    float PitchOf(const Voice& v) const {
        const Sample* s = SampleOf(v);
        if (v.frequency == 0 || !s || s->format.rate == 0) return 1.0f;
        const float pitch = static_cast<float>(v.frequency) / static_cast<float>(s->format.rate);
        return std::clamp(pitch, 0.01f, 8.0f);
    }

    // 2D voices sit on a unit circle in front of the listener, relative to it.
    void ApplyPan(const Voice& v) const {
        // A pan of 6000 gives x = 0.6 and z = -0.8, and 10000 gives x = 1 and z = 0. The distance
        // to the listener stays 1, so panning moves the sound without distance changing its level.
        // The max guards the square root against a tiny negative from rounding.
        const float x = static_cast<float>(std::clamp(v.pan, -10000, 10000)) / 10000.0f;
        const float z = -std::sqrt(std::max(0.0f, 1.0f - x * x));
        alSource3f(v.source, AL_POSITION, x, 0.0f, z);
    }

    // Writes every placement property in both branches, because a pooled source may still carry
    // the settings of a voice of the other kind.
    void ApplyPlacement(Voice& v) const {
        if (v.positional) {
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_FALSE);
            alSource3f(v.source, AL_POSITION, v.position[0], v.position[1], v.position[2]);
            // Under the clamped inverse model the gain is min / (min + rolloff * (distance -
            // min)): with min 2, rolloff 1 and distance 6 that is 2 / 6. The floor avoids 0 / 0
            // for a zero minimum heard at distance 0.
            alSourcef(v.source, AL_REFERENCE_DISTANCE, std::max(v.minDistance, 0.0001f));
            // Keeps the range from turning inside out when the maximum is below the minimum.
            alSourcef(v.source, AL_MAX_DISTANCE, std::max(v.maxDistance, v.minDistance));
            alSourcef(v.source, AL_ROLLOFF_FACTOR, rolloff);
        } else {
            alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
            alSourcef(v.source, AL_REFERENCE_DISTANCE, 1.0f);
            ApplyPan(v);
        }
        v.dirty = false;
    }

    // Needs the context current. Detaching the buffer matters because a pooled source that still
    // referred to it would stop alDeleteBuffers from deleting it. The cursor is left alone;
    // callers that want it must read the offset first, as stopping loses it.
    void ReleaseSource(Voice& v) {
        if (!v.source) return;
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        freeSources.push_back(v.source);
        v.source = 0;
        --activeSources;
    }

    // The source has played to its end: it goes back to the pool, cursor at the start.
    bool CheckEnded(Voice& v) {
        // A voice without a source counts as ended, and its cursor is kept.
        if (!v.source) return true;
        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_PAUSED) return false;
        ReleaseSource(v);
        v.cursorFrames = 0;
        return true;
    }

    // The order matters: voices hand their sources to the pool, the pool is deleted, then the
    // buffers no source uses any more, then the context, and the device last. It can be called
    // again, or after a half-finished Open, because each part is checked and reset.
    void Shutdown() {
        if (context) {
            MakeCurrent();
            for (auto& [id, v] : voices) ReleaseSource(v);
            voices.clear();
            if (!freeSources.empty())
                alDeleteSources(static_cast<ALsizei>(freeSources.size()), freeSources.data());
            freeSources.clear();
            for (auto& [id, s] : samples) alDeleteBuffers(1, &s.buffer);
            samples.clear();
            ReleaseCurrent();
            alcDestroyContext(context);
            context = nullptr;
        }
        if (device) alcCloseDevice(device);
        device = nullptr;
        activeSources = 0;
    }
};

OpenAlAudioDevice::OpenAlAudioDevice() : OpenAlAudioDevice(false) {}

// Only records the kind of device; nothing is opened until Open.
OpenAlAudioDevice::OpenAlAudioDevice(bool loopback) : impl_(std::make_unique<Impl>()) { impl_->loopback = loopback; }

OpenAlAudioDevice::~OpenAlAudioDevice() { impl_->Shutdown(); }

std::vector<AudioDeviceInfo> OpenAlAudioDevice::ListDevices() {
    if (impl_->loopback) return {{"Loopback mixer", AudioDeviceId{}}};
    return ListOpenAlDevices();
}

// Answers from the open device when the id matches. Otherwise the device is opened briefly with a
// temporary context just to read its numbers, then closed again. caps is written only on success
// and may be null.
bool OpenAlAudioDevice::QueryCaps(const AudioDeviceId& id, AudioDeviceCaps* caps) {
    AudioDeviceCaps c;
    if (impl_->loopback) {
        if (!OpenAlLoopbackDevice::Available()) return false;
        // Fixed figures, given without opening anything.
        c = {256, 255, 0};
    } else if (impl_->device && id == impl_->openId) {
        ALCint mono = 0, stereo = 0, rate = 0;
        alcGetIntegerv(impl_->device, ALC_MONO_SOURCES, 1, &mono);
        alcGetIntegerv(impl_->device, ALC_STEREO_SOURCES, 1, &stereo);
        alcGetIntegerv(impl_->device, ALC_FREQUENCY, 1, &rate);
        c = {static_cast<std::uint32_t>(mono + stereo), static_cast<std::uint32_t>(mono),
             static_cast<std::uint32_t>(rate)};
    } else {
        std::string name;
        bool isDefault = false;
        if (!NameForId(id, &name, &isDefault)) return false;
        ALCdevice* dev = alcOpenDevice(isDefault ? nullptr : name.c_str());
        if (!dev) return false;
        {
            // The inner block makes the saver restore the previous context before the device is
            // closed below.
            CurrentContextSaver saver;
            ALCcontext* ctx = alcCreateContext(dev, nullptr);
            if (!ctx) {
                alcCloseDevice(dev);
                return false;
            }
            ALCint mono = 0, stereo = 0, rate = 0;
            alcGetIntegerv(dev, ALC_MONO_SOURCES, 1, &mono);
            alcGetIntegerv(dev, ALC_STEREO_SOURCES, 1, &stereo);
            alcGetIntegerv(dev, ALC_FREQUENCY, 1, &rate);
            c = {static_cast<std::uint32_t>(mono + stereo), static_cast<std::uint32_t>(mono),
                 static_cast<std::uint32_t>(rate)};
            if (alcGetCurrentContext() == ctx) alcMakeContextCurrent(nullptr);
            alcDestroyContext(ctx);
        }
        alcCloseDevice(dev);
    }
    if (caps) *caps = c;
    return true;
}

// Whatever was open is closed first, even if this call then fails, and all samples and voices go
// with it. Only the rate of mix is used. On failure the device is left closed.
std::int32_t OpenAlAudioDevice::Open(const AudioDeviceId& id, const AudioFormat& mix) {
    Close();
    Impl& m = *impl_;
    if (mix.rate == 0) return AUDIO_ERR_BAD_FORMAT;
    std::vector<ALCint> attrs = {ALC_FREQUENCY, static_cast<ALCint>(mix.rate)};
    if (m.loopback) {
        if (!OpenAlLoopbackDevice::Available()) return AUDIO_ERR_NO_DEVICE;
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        auto supported =
            reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        if (!open || !supported) return AUDIO_ERR_NO_DEVICE;
        m.device = open(nullptr);
        if (!m.device) return AUDIO_ERR_NO_DEVICE;
        // Render hands out interleaved 16-bit stereo, so a loopback device that cannot mix that at
        // this rate is refused.
        if (supported(m.device, static_cast<ALCsizei>(mix.rate), ALC_STEREO_SOFT, ALC_SHORT_SOFT) != ALC_TRUE) {
            m.Shutdown();
            return AUDIO_ERR_BAD_FORMAT;
        }
        attrs.insert(attrs.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
    } else {
        std::string name;
        bool isDefault = false;
        if (!NameForId(id, &name, &isDefault)) return AUDIO_ERR_NO_DEVICE;
        m.device = alcOpenDevice(isDefault ? nullptr : name.c_str());
        if (!m.device) return AUDIO_ERR_NO_DEVICE;
    }
    // The source counts are requests, not guarantees, and Play copes with running out. The closing
    // 0 ends the list, so further attributes have to go in before it.
    attrs.insert(attrs.end(), {ALC_MONO_SOURCES, 64, ALC_STEREO_SOURCES, 16, 0});
    m.context = alcCreateContext(m.device, attrs.data());
    // Cleared before the lookup so that MakeCurrent never uses pointers left from an earlier Open.
    // The pair is used only when both functions are found.
    m.setThreadContext = nullptr;
    m.getThreadContext = nullptr;
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") == ALC_TRUE) {
        m.setThreadContext = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        m.getThreadContext = reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
        if (!m.setThreadContext || !m.getThreadContext) m.setThreadContext = nullptr, m.getThreadContext = nullptr;
    }
    if (!m.context || !m.MakeCurrent()) {
        m.Shutdown();
        return AUDIO_ERR_NO_DEVICE;
    }
    m.openId = id;
    m.canDisconnect = alcIsExtensionPresent(m.device, "ALC_EXT_disconnect") == ALC_TRUE;
    m.deferUpdates = nullptr;
    m.processUpdates = nullptr;
    // AL extensions belong to a context, so this query has to come after MakeCurrent has
    // succeeded.
    if (alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE) {
        m.deferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        m.processUpdates = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        if (!m.deferUpdates || !m.processUpdates) m.deferUpdates = nullptr, m.processUpdates = nullptr;
    }
    // Drops any error left by the calls above. The lines after it restore settings that outlive a
    // reopen, and listenerDirty makes the next Commit send the listener's placement to the new
    // context.
    alGetError();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(m.doppler);
    alListenerf(AL_GAIN, m.masterGain);
    m.listenerDirty = true;
    return AUDIO_OK;
}

void OpenAlAudioDevice::Close() { impl_->Shutdown(); }

bool OpenAlAudioDevice::IsOpen() const { return impl_->context != nullptr; }

// May include sources that have played out: those are returned only when Play, IsPlaying or Stop
// next looks at the voice.
std::size_t OpenAlAudioDevice::ActiveSources() const { return impl_->activeSources; }

// Returns 0 on any failure. OpenAL copies the bytes, so the caller may free data afterwards. A
// null pointer is accepted only when there is no whole frame to read.
AudioSampleId OpenAlAudioDevice::CreateSample(const AudioFormat& format, const void* data, std::size_t size) {
    Impl& m = *impl_;
    if (!m.MakeCurrent()) return 0;
    const ALenum alFormat = BufferFormat(format);
    if (alFormat == AL_NONE || format.rate == 0 || format.rate > 0x7FFFFFFF) return 0;
    // 16-bit stereo gives 4 bytes per frame, so of 10 bytes given 8 are used and 2 dropped.
    const std::uint32_t bpf = static_cast<std::uint32_t>(format.bits / 8) * format.channels;
    // Only whole frames go to the mixer.
    const std::size_t usable = size - size % bpf;
    if (usable > 0x7FFFFFFF || (usable > 0 && !data)) return 0;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    // Eight-bit samples are unsigned with their midpoint at 0x80, while 16-bit silence is zero.
    // Four bytes cover the largest frame, 16-bit stereo.
    static const std::uint8_t silence[4] = {0x80, 0x80, 0x80, 0x80};
    const bool empty = usable == 0;
    // A buffer needs at least one frame; an empty sample plays one frame of silence.
    std::uint8_t zero16[4] = {0, 0, 0, 0};
    const void* bytes = empty ? (format.bits == 8 ? static_cast<const void*>(silence) : zero16) : data;
    alBufferData(buffer, alFormat, bytes, static_cast<ALsizei>(empty ? bpf : usable),
                 static_cast<ALsizei>(format.rate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    Impl::Sample s;
    s.buffer = buffer;
    s.format = format;
    s.bytesPerFrame = bpf;
    s.frames = static_cast<std::uint32_t>((empty ? bpf : usable) / bpf);
    const AudioSampleId id = m.nextSample++;
    m.samples[id] = s;
    return id;
}

// Voices on the sample survive with a dangling sample id; a later Play on them returns
// AUDIO_ERR_BAD_HANDLE.
void OpenAlAudioDevice::DestroySample(AudioSampleId sample) {
    Impl& m = *impl_;
    auto it = m.samples.find(sample);
    if (it == m.samples.end() || !m.MakeCurrent()) return;
    // Voices still on it lose their source first: a buffer in use cannot go.
    for (auto& [id, v] : m.voices)
        if (v.sample == sample) m.ReleaseSource(v);
    alDeleteBuffers(1, &it->second.buffer);
    m.samples.erase(it);
}

// Takes no OpenAL source yet, so there can be far more voices than the device can play at once.
AudioVoiceId OpenAlAudioDevice::CreateVoice(AudioSampleId sample, bool positional) {
    Impl& m = *impl_;
    if (!m.context || m.samples.find(sample) == m.samples.end()) return 0;
    Impl::Voice v;
    v.sample = sample;
    v.positional = positional;
    const AudioVoiceId id = m.nextVoice++;
    m.voices[id] = v;
    return id;
}

void OpenAlAudioDevice::DestroyVoice(AudioVoiceId voice) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v) return;
    if (m.MakeCurrent()) m.ReleaseSource(*v);
    m.voices.erase(voice);
}

// Playing a voice that is still sounding does not restart it; only the loop flag changes.
// Otherwise a source is taken from the pool, or generated if the pool is empty, and given all the
// voice's stored settings before it starts at the stored cursor.
std::int32_t OpenAlAudioDevice::Play(AudioVoiceId voice, bool loop) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v) return AUDIO_ERR_BAD_HANDLE;
    if (!m.MakeCurrent()) return AUDIO_ERR_NO_DEVICE;
    const Impl::Sample* s = m.SampleOf(*v);
    if (!s) return AUDIO_ERR_BAD_HANDLE;
    v->loop = loop;
    if (v->source && !m.CheckEnded(*v)) {
        alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        return AUDIO_OK;
    }
    alGetError();
    ALuint source = 0;
    if (!m.freeSources.empty()) {
        source = m.freeSources.back();
        m.freeSources.pop_back();
    } else {
        alGenSources(1, &source);
        // No more sources to be had: the voice is untouched apart from its loop flag and the
        // cleanup of an ended source.
        if (alGetError() != AL_NO_ERROR) return AUDIO_ERR_NO_VOICE;
    }
    v->source = source;
    ++m.activeSources;
    alSourcei(source, AL_BUFFER, static_cast<ALint>(s->buffer));
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(source, AL_GAIN, v->gain);
    alSourcef(source, AL_PITCH, m.PitchOf(*v));
    m.ApplyPlacement(*v);
    if (v->cursorFrames >= s->frames) v->cursorFrames = 0;
    alSourcei(source, AL_SAMPLE_OFFSET, static_cast<ALint>(v->cursorFrames));
    alSourcePlay(source);
    // The error was cleared at the start, so this catches a failure in any of the set-up calls,
    // not just the start. The source goes back to the pool.
    if (alGetError() != AL_NO_ERROR) {
        m.ReleaseSource(*v);
        return AUDIO_ERR_FAILED;
    }
    return AUDIO_OK;
}

// Remembers where the sound was, so the next Play resumes there. A sound that had already finished
// starts from the beginning instead.
void OpenAlAudioDevice::Stop(AudioVoiceId voice) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v || !v->source || !m.MakeCurrent()) return;
    ALint state = AL_STOPPED;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING || state == AL_PAUSED) {
        ALint offset = 0;
        alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
        v->cursorFrames = static_cast<std::uint32_t>(std::max(offset, 0));
    } else {
        v->cursorFrames = 0;
    }
    m.ReleaseSource(*v);
}

bool OpenAlAudioDevice::IsPlaying(AudioVoiceId voice) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v || !v->source || !m.MakeCurrent()) return false;
    // Asking also cleans up: a finished source goes back to the pool here, so regular polling
    // keeps sources available.
    return !m.CheckEnded(*v);
}

// The gain is stored in any case, so it can be set before the voice plays; Play passes it on.
void OpenAlAudioDevice::SetVolume(AudioVoiceId voice, std::int32_t millibels) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v) return;
    v->gain = GainFromMillibels(millibels);
    if (v->source && m.MakeCurrent()) alSourcef(v->source, AL_GAIN, v->gain);
}

void OpenAlAudioDevice::SetPan(AudioVoiceId voice, std::int32_t pan) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v) return;
    v->pan = pan;
    // A positional voice keeps the value but is placed by its position alone.
    if (v->source && !v->positional && m.MakeCurrent()) m.ApplyPan(*v);
}

void OpenAlAudioDevice::SetFrequency(AudioVoiceId voice, std::uint32_t hz) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v) return;
    v->frequency = hz;
    if (v->source && m.MakeCurrent()) alSourcef(v->source, AL_PITCH, m.PitchOf(*v));
}

void OpenAlAudioDevice::SetCursor(AudioVoiceId voice, std::uint32_t byteOffset) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v) return;
    const Impl::Sample* s = m.SampleOf(*v);
    if (!s) return;
    // Rounds down to a whole frame: byte 10 at 4 bytes per frame is frame 2. An offset at or past
    // the end goes to the start.
    std::uint32_t frame = byteOffset / s->bytesPerFrame;
    if (frame >= s->frames) frame = 0;
    v->cursorFrames = frame;
    if (v->source && m.MakeCurrent()) alSourcei(v->source, AL_SAMPLE_OFFSET, static_cast<ALint>(frame));
}

std::uint32_t OpenAlAudioDevice::GetCursor(AudioVoiceId voice) {
    Impl& m = *impl_;
    Impl::Voice* v = m.FindVoice(voice);
    if (!v) return 0;
    const Impl::Sample* s = m.SampleOf(*v);
    if (!s) return 0;
    // Falls back on the stored cursor when no source is held. The result is a multiple of the
    // frame size, so setting 10 at 4 bytes per frame on a resting voice reads back as 8.
    std::uint32_t frame = v->cursorFrames;
    if (v->source && m.MakeCurrent()) {
        ALint state = AL_STOPPED;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_PAUSED) {
            ALint offset = 0;
            alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
            frame = static_cast<std::uint32_t>(std::max(offset, 0));
        } else {
            // Played to the end. Unlike IsPlaying, this only reports the start and leaves the
            // source with the voice.
            frame = 0;
        }
    }
    return frame * s->bytesPerFrame;
}

// Only stores the values. A playing voice picks them up at the next Commit, a resting one when
// Play places its new source.
void OpenAlAudioDevice::SetPosition(AudioVoiceId voice, float x, float y, float z) {
    Impl::Voice* v = impl_->FindVoice(voice);
    if (!v) return;
    v->position[0] = x;
    v->position[1] = y;
    v->position[2] = z;
    v->dirty = true;
}

void OpenAlAudioDevice::SetDistances(AudioVoiceId voice, float minDistance, float maxDistance) {
    Impl::Voice* v = impl_->FindVoice(voice);
    if (!v) return;
    v->minDistance = minDistance;
    v->maxDistance = maxDistance;
    v->dirty = true;
}

void OpenAlAudioDevice::SetListenerPosition(float x, float y, float z) {
    Impl& m = *impl_;
    m.listenerPosition[0] = x;
    m.listenerPosition[1] = y;
    m.listenerPosition[2] = z;
    m.listenerDirty = true;
}

void OpenAlAudioDevice::SetListenerOrientation(const float at[3], const float up[3]) {
    Impl& m = *impl_;
    for (int i = 0; i < 3; ++i) {
        m.listenerOrientation[i] = at[i];
        m.listenerOrientation[3 + i] = up[i];
    }
    m.listenerDirty = true;
}

void OpenAlAudioDevice::SetListenerRolloff(float rolloff, float doppler) {
    Impl& m = *impl_;
    m.rolloff = rolloff;
    m.doppler = doppler;
    // Rolloff is a property of each source in OpenAL, so every positional voice must be placed
    // again. Doppler is global and goes out with the listener.
    for (auto& [id, v] : m.voices)
        if (v.positional) v.dirty = true;
    m.listenerDirty = true;
}

// Sends the stored changes in one go. Between deferUpdates and processUpdates the mixer holds them
// back, so listener and voices move together; the two calls must stay paired. Without the
// extension the changes take effect one by one.
std::int32_t OpenAlAudioDevice::Commit() {
    Impl& m = *impl_;
    if (!m.MakeCurrent()) return AUDIO_ERR_NO_DEVICE;
    alGetError();
    if (m.deferUpdates) m.deferUpdates();
    if (m.listenerDirty) {
        alListener3f(AL_POSITION, m.listenerPosition[0], m.listenerPosition[1], m.listenerPosition[2]);
        alListenerfv(AL_ORIENTATION, m.listenerOrientation);
        alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alDopplerFactor(m.doppler);
        m.listenerDirty = false;
    }
    for (auto& [id, v] : m.voices)
        if (v.dirty && v.source) m.ApplyPlacement(v);
    if (m.processUpdates) m.processUpdates();
    return alGetError() == AL_NO_ERROR ? AUDIO_OK : AUDIO_ERR_FAILED;
}

// Stored even when nothing is open, and Open applies it to the new context.
void OpenAlAudioDevice::SetMasterGain(float gain) {
    Impl& m = *impl_;
    m.masterGain = std::clamp(gain, 0.0f, 1.0f);
    if (m.MakeCurrent()) alListenerf(AL_GAIN, m.masterGain);
}

bool OpenAlAudioDevice::IsLost() {
    Impl& m = *impl_;
    if (!m.device || m.loopback) return false;
    if (!m.canDisconnect) return false;
    // Starts at 1 so that a query that writes nothing reads as still connected. Without the
    // extension, or on loopback, a loss cannot be detected and the answer is false.
    ALCint connected = 1;
    alcGetIntegerv(m.device, ALC_CONNECTED, 1, &connected);
    return connected == 0;
}

OpenAlLoopbackDevice::OpenAlLoopbackDevice() : OpenAlAudioDevice(true) {}

bool OpenAlLoopbackDevice::Available() {
    return alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE;
}

// A loopback device mixes only when asked, so playback advances by exactly the frames requested
// here. Two values per frame: 441 frames return 882 numbers. Nothing open, or zero frames, gives
// an empty result.
std::vector<std::int16_t> OpenAlLoopbackDevice::Render(std::size_t frames) {
    std::vector<std::int16_t> out;
    if (!impl_->device || frames == 0) return out;
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(impl_->device, "alcRenderSamplesSOFT"));
    if (!render) return out;
    out.resize(frames * 2);
    impl_->MakeCurrent();
    render(impl_->device, out.data(), static_cast<ALCsizei>(frames));
    return out;
}

// Any exception during construction becomes a null result, so callers have to check for it. No
// device is opened yet.
std::unique_ptr<AudioDevice> CreateOpenAlAudioDevice() {
    try {
        return std::make_unique<OpenAlAudioDevice>();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace os
