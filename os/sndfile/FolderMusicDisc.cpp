/*
 * Streams audio files through OpenAL while presenting them as tracks laid out in MSF frames. Open
 * makes the device and starts the feeder thread; MediaPresent or TrackCount then has to scan the
 * folder before GetTrack or Play can find a track. Play turns the MSF range into sample frames,
 * fills the first buffers and sets the mode to Playing, after which Feed recycles spent buffers
 * until the range is used up. One mutex guards this state between callers and the feeder. In
 * loopback mode Render calls Feed itself, so the result does not hang on thread timing.
 */
#include "os/sndfile/FolderMusicDisc.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace os {

namespace {

constexpr uint32_t kMaxTracks = 64;
// Four buffers of 250 ms hold about a second of sound, so the feeder, waking every 20 ms, can be
// held up for a good while before the source runs dry.
constexpr int kBufferCount = 4;
constexpr uint32_t kBufferMs = 250;
constexpr uint32_t kFeedMs = 20;
constexpr uint64_t kLeadInFrames = 2 * kMsfFramesPerSecond;

struct TrackFile {
    std::string path;  // empty: a data track
    uint64_t frames = 0;
    uint32_t rate = 0;
    uint32_t channels = 0;
    // Start and length in MSF frames, 75 to a second, unlike frames above, which counts samples
    // per channel at rate.
    uint64_t position75 = 0, length75 = 0;
};

std::string FindTrackFile(const std::filesystem::path& folder, uint32_t n) {
    char base[16];
    std::snprintf(base, sizeof base, "Track%02u", n);
    for (const char* ext : {".wav", ".flac", ".ogg"}) {
        // Tries Track02.wav and then track02.wav before going on to .flac; base + 1 skips the
        // capital T. The second form matters where file names are case-sensitive.
        for (std::string name : {std::string(base) + ext, std::string("t") + (base + 1) + ext}) {
            std::error_code ec;
            const std::filesystem::path p = folder / name;
            if (std::filesystem::is_regular_file(p, ec)) return p.string();
        }
    }
    return {};
}

}  // namespace

struct FolderMusicDisc::Impl {
    bool loopback = false;
    std::mutex mutex;  // everything below, and every call into the music's context
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
    PFNALCGETTHREADCONTEXTPROC getThreadContext = nullptr;
    ALuint source = 0;
    ALuint buffers[kBufferCount] = {};
    std::string root;
    bool open = false;
    std::vector<TrackFile> tracks;
    bool scanned = false;
    // The stream.
    SNDFILE* file = nullptr;
    SF_INFO info{};
    uint64_t framesLeft = 0;
    MusicMode mode = MusicMode::Stopped;
    float gain = 1.0f;
    std::vector<int16_t> pcm;
    // The feeder.
    std::thread feeder;
    std::condition_variable wake;
    bool quit = false;

    // Runs f with the music's context current on this thread only.
    template <typename F>
    void InContext(F f) {
        // Without a context f is skipped, which lets SetGain run on a closed disc; MakeDevice and
        // Play preset a false result for that case. The previous context is put back afterwards,
        // so the thread's other sound calls go where they did before.
        if (!context || !setThreadContext) return;
        ALCcontext* previous = getThreadContext();
        setThreadContext(context);
        f();
        setThreadContext(previous);
    }

    // Returns false at the first step that fails and leaves what it has made in the members; Open
    // then calls FreeDevice to release it.
    bool MakeDevice() {
        if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") != ALC_TRUE) return false;
        setThreadContext = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        getThreadContext = reinterpret_cast<PFNALCGETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
        if (!setThreadContext || !getThreadContext) return false;
        std::vector<ALCint> attrs;
        if (loopback) {
            if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) return false;
            auto openLoopback =
                reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            if (!openLoopback) return false;
            device = openLoopback(nullptr);
            // A loopback device has no hardware format to follow, so the mix format is spelled
            // out; it has to match the two int16_t per frame that Render makes room for.
            attrs = {ALC_FREQUENCY, static_cast<ALCint>(kLoopbackRate), ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                     ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT};
        } else {
            device = alcOpenDevice(nullptr);
        }
        if (!device) return false;
        attrs.push_back(0);
        context = alcCreateContext(device, attrs.data());
        if (!context) return false;
        bool ok = false;
        InContext([&] {
            alGenSources(1, &source);
            alGenBuffers(kBufferCount, buffers);
            // Placed on the listener itself and with no rolloff, the music keeps a steady level
            // wherever the listener moves.
            alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(source, AL_POSITION, 0, 0, 0);
            alSourcef(source, AL_ROLLOFF_FACTOR, 0);
            alSourcef(source, AL_GAIN, gain);
            // OpenAL keeps the first error until it is read, so one check covers all the calls
            // above.
            ok = alGetError() == AL_NO_ERROR;
        });
        return ok;
    }

    void FreeDevice() {
        InContext([&] {
            if (source) {
                alSourceStop(source);
                // Buffers still attached to a source cannot be deleted, so the source lets go of
                // them first.
                alSourcei(source, AL_BUFFER, 0);
                alDeleteSources(1, &source);
            }
            alDeleteBuffers(kBufferCount, buffers);
        });
        source = 0;
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
    }

    void Scan() {
        tracks.clear();
        scanned = true;
        const std::filesystem::path folder = std::filesystem::path(root) / "Music";
        uint32_t last = 0;
        std::vector<TrackFile> found(kMaxTracks);
        for (uint32_t n = 1; n <= kMaxTracks; ++n) {
            TrackFile& t = found[n - 1];
            t.path = FindTrackFile(folder, n);
            if (t.path.empty()) continue;
            SF_INFO i{};
            SNDFILE* f = sf_open(t.path.c_str(), SFM_READ, &i);
            if (!f || i.samplerate <= 0 || i.channels <= 0 || i.channels > 2 || i.frames <= 0) {
                if (f) sf_close(f);
                t.path.clear();  // unreadable: not an audio track
                continue;
            }
            sf_close(f);
            t.frames = static_cast<uint64_t>(i.frames);
            t.rate = static_cast<uint32_t>(i.samplerate);
            t.channels = static_cast<uint32_t>(i.channels);
            // Rounds up so that the last partial frame still belongs to the track: 100000 samples
            // at 44100 Hz come to 170.07 and give 171.
            t.length75 = (t.frames * kMsfFramesPerSecond + t.rate - 1) / t.rate;
            last = n;
        }
        uint64_t at = kLeadInFrames;
        // Ends at the last audio file, so missing numbers after it make no tracks while gaps
        // before it become data tracks. With just Track02 present, track 1 takes 4 seconds, 300
        // frames, from 150, and track 2 starts at 450.
        for (uint32_t n = 1; n <= last; ++n) {
            TrackFile t = found[n - 1];
            if (t.path.empty()) t.length75 = 4 * kMsfFramesPerSecond;  // a data track takes room too
            t.position75 = at;
            at += t.length75;
            tracks.push_back(t);
        }
    }

    void CloseFile() {
        if (file) sf_close(file);
        file = nullptr;
        framesLeft = 0;
    }

    // Reads up to one buffer of the stream; false at its end.
    bool FillBuffer(ALuint buffer) {
        if (!file || framesLeft == 0) return false;
        // At 44100 Hz this is 11025 frames, or fewer when the range ends sooner. The caller has to
        // have the music's context current for alBufferData below.
        const uint64_t want = std::min<uint64_t>(framesLeft, static_cast<uint64_t>(info.samplerate) * kBufferMs / 1000);
        pcm.resize(static_cast<size_t>(want) * static_cast<size_t>(info.channels));
        const sf_count_t got = sf_readf_short(file, pcm.data(), static_cast<sf_count_t>(want));
        if (got <= 0) {
            framesLeft = 0;
            return false;
        }
        framesLeft -= static_cast<uint64_t>(got);
        alBufferData(buffer, info.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     static_cast<ALsizei>(got * info.channels * 2), info.samplerate);
        return true;
    }

    // Keeps the queue full; the stream ends once it is drained. Caller holds the mutex.
    void Feed() {
        // Also keeps a paused source from being taken for one that ran dry and started again.
        if (mode != MusicMode::Playing) return;
        InContext([&] {
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            while (processed-- > 0) {
                ALuint b = 0;
                alSourceUnqueueBuffers(source, 1, &b);
                // At the end of the range the buffer is left out, so the queue shrinks and reaches
                // zero only after the last sound has played.
                if (FillBuffer(b)) alSourceQueueBuffers(source, 1, &b);
            }
            ALint queued = 0, state = 0;
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (queued == 0) {
                mode = MusicMode::Stopped;
                CloseFile();
            } else if (state != AL_PLAYING) {
                alSourcePlay(source);  // it ran dry for a moment
            }
        });
    }

    void StopStream() {
        InContext([&] {
            // Stopping comes first because a playing source refuses a change of buffer; buffer 0
            // then drops the whole queue and frees all four for Play.
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
        });
        CloseFile();
        mode = MusicMode::Stopped;
    }

    void FeederMain() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!quit) {
            if (!loopback) Feed();
            // Waiting gives up the mutex, so callers get in between feeds, and Close can cut the
            // wait short.
            wake.wait_for(lock, std::chrono::milliseconds(kFeedMs));
        }
    }
};

FolderMusicDisc::FolderMusicDisc(bool loopback) : impl_(std::make_unique<Impl>()) { impl_->loopback = loopback; }

FolderMusicDisc::~FolderMusicDisc() { Close(); }

bool FolderMusicDisc::Available(bool loopback) {
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context") != ALC_TRUE) return false;
    return !loopback || alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE;
}

bool FolderMusicDisc::Open(const std::string& root) {
    Close();
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.MakeDevice()) {
        m.FreeDevice();
        return false;
    }
    m.root = root;
    m.open = true;
    m.scanned = false;
    // Reset before the thread starts: Close above set it to true, and the feeder would return at
    // once.
    m.quit = false;
    m.feeder = std::thread([&m] { m.FeederMain(); });
    return true;
}

void FolderMusicDisc::Close() {
    Impl& m = *impl_;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.quit = true;
    }
    m.wake.notify_all();
    // Joined without the mutex, which the feeder needs to come out of its wait; holding it here
    // would deadlock.
    if (m.feeder.joinable()) m.feeder.join();
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.open) return;
    m.StopStream();
    m.FreeDevice();
    m.tracks.clear();
    m.open = false;
}

int32_t FolderMusicDisc::MediaPresent() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->open) return -1;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(impl_->root) / "Music", ec)) return 0;
    // Scans anew at each call, so files added or removed since are noticed; a stream already
    // playing has its own open file and goes on.
    impl_->Scan();
    return impl_->tracks.empty() ? 0 : 1;
}

int32_t FolderMusicDisc::TrackCount() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->open) return -1;
    if (!impl_->scanned) impl_->Scan();
    return static_cast<int32_t>(impl_->tracks.size());
}

bool FolderMusicDisc::GetTrack(uint32_t track, MusicTrackInfo& out) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->open || track == 0 || track > impl_->tracks.size()) return false;
    const TrackFile& t = impl_->tracks[track - 1];
    out.audio = !t.path.empty();
    out.position = MsfFromFrames(t.position75);
    out.length = MsfFromFrames(t.length75);
    return true;
}

bool FolderMusicDisc::Play(uint32_t fromMsf, uint32_t toMsf) {
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.open) return false;
    // Comes before the range checks, so a Play that fails still ends what was playing.
    m.StopStream();
    const uint64_t from = FramesFromMsf(fromMsf), to = FramesFromMsf(toMsf);
    if (to <= from) return false;
    // The track that holds the start; play stays inside it.
    const TrackFile* t = nullptr;
    for (const TrackFile& c : m.tracks)
        if (!c.path.empty() && from >= c.position75 && from < c.position75 + c.length75) t = &c;
    if (!t) return false;
    m.info = SF_INFO{};
    m.file = sf_open(t->path.c_str(), SFM_READ, &m.info);
    if (!m.file) return false;
    // From MSF frame 300 in a track that starts at 150, at 44100 Hz: 150 * 44100 / 75 = 88200
    // samples in. The end is cut to the file's length, so a range running into the next track
    // stops with this one.
    const uint64_t start = (from - t->position75) * t->rate / kMsfFramesPerSecond;
    const uint64_t end = std::min<uint64_t>(t->frames, (to - t->position75) * t->rate / kMsfFramesPerSecond);
    if (start >= end || sf_seek(m.file, static_cast<sf_count_t>(start), SEEK_SET) < 0) {
        m.CloseFile();
        return false;
    }
    m.framesLeft = end - start;
    bool ok = false;
    m.InContext([&] {
        int filled = 0;
        for (ALuint b : m.buffers) {
            if (!m.FillBuffer(b)) break;
            alSourceQueueBuffers(m.source, 1, &b);
            ++filled;
        }
        if (filled > 0) alSourcePlay(m.source);
        ok = filled > 0 && alGetError() == AL_NO_ERROR;
    });
    if (!ok) {
        m.StopStream();
        return false;
    }
    m.mode = MusicMode::Playing;
    return true;
}

bool FolderMusicDisc::Stop() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->open) return false;
    impl_->StopStream();
    return true;
}

bool FolderMusicDisc::Pause() {
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.open) return false;
    if (m.mode == MusicMode::Playing) {
        m.InContext([&] { alSourcePause(m.source); });
        m.mode = MusicMode::Paused;
    }
    return true;
}

bool FolderMusicDisc::Resume() {
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.open) return false;
    if (m.mode == MusicMode::Paused) {
        m.InContext([&] { alSourcePlay(m.source); });
        m.mode = MusicMode::Playing;
    }
    return true;
}

MusicMode FolderMusicDisc::Mode() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->mode;
}

void FolderMusicDisc::SetGain(float gain) {
    Impl& m = *impl_;
    std::lock_guard<std::mutex> lock(m.mutex);
    // NaN and infinities mute. The value is kept while closed, and MakeDevice applies it at the
    // next Open.
    m.gain = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    m.InContext([&] { alSourcef(m.source, AL_GAIN, m.gain); });
}

float FolderMusicDisc::Gain() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->gain;
}

std::vector<int16_t> FolderMusicDisc::Render(size_t frames) {
    Impl& m = *impl_;
    std::vector<int16_t> out;
    std::lock_guard<std::mutex> lock(m.mutex);
    if (!m.loopback || !m.device || frames == 0) return out;
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(m.device, "alcRenderSamplesSOFT"));
    if (!render) return out;
    out.resize(frames * 2);
    // Mixed a buffer's length at a time, fed in between, as the feeder would.
    const size_t step = kLoopbackRate * kBufferMs / 1000 / 2;
    for (size_t at = 0; at < frames; at += step) {
        m.Feed();
        const size_t n = std::min(step, frames - at);
        m.InContext([&] { render(m.device, out.data() + at * 2, static_cast<ALCsizei>(n)); });
    }
    return out;
}

}  // namespace os
