/*
 * Plays disc audio tracks on a worker thread and keeps two volume lines. Post queues requests, and
 * MusicThreadMain takes them one at a time and gives them to Handle; when no message comes before
 * the next tick, the worker queues a timer message itself, and TimerStep may start another track.
 * queueMutex guards the queue and the thread flags, stateMutex the disc, tracks and loop state,
 * and the worker lets go of the first before it handles a message. The volume lines lie outside
 * both locks and set their gains directly on the services.
 */
#include "platform/Music.h"

#include "os/Audio.h"
#include "os/Log.h"
#include "os/Music.h"
#include "os/Rand.h"
#include "os/Services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Limits both the wait for the thread's end and WaitForMusicIdle.
constexpr auto kStopWait = std::chrono::seconds(2);

struct MusicMessage {
    uint32_t id = 0;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
};

struct MusicPlayer {
    // The queue, made before the thread so that nothing posted early is lost.
    std::mutex queueMutex;
    // Wakes the worker for a new message; idle below wakes those who wait for an empty queue or
    // for the thread's end.
    std::condition_variable queued;
    std::condition_variable idle;
    std::deque<MusicMessage> queue;
    // True while a message is being handled, when the queue may already be empty; idleness
    // therefore needs both tests.
    bool busy = false;
    bool timerManual = false;
    // True until the first start, so that Post refuses messages nobody would take.
    bool threadEnded = true;
    std::thread thread;

    // Read by the main thread without the worker's lock.
    std::atomic<int32_t> deviceOpen{0};
    std::atomic<uint32_t> count{0};

    // The worker's own state.
    std::mutex stateMutex;
    // Borrowed from the services: opened by StartMusicThread, closed by the worker as it ends, and
    // not deleted here.
    os::MusicDisc* disc = nullptr;
    // Audio tracks only, packed from index 0. Just the first count entries are valid; later ones
    // may be left from an earlier scan.
    AudioTrackEntry tracks[MUSIC_MAX_TRACKS] = {};
    bool paused = false;
    // The track whose end leads to another, or 0 when playing simply stops at the end.
    uint32_t loopTrack = 0;
};

// Never destroyed: a thread still running at exit must not find it gone.
MusicPlayer& Player() {
    static MusicPlayer* player = new MusicPlayer;
    return *player;
}

bool Post(uint32_t id, uint32_t wParam = 0, uint32_t lParam = 0) {
    MusicPlayer& p = Player();
    {
        std::lock_guard<std::mutex> lock(p.queueMutex);
        if (p.threadEnded) return false;
        p.queue.push_back({id, wParam, lParam});
    }
    p.queued.notify_one();
    return true;
}

// Acts only when a looped track has ended: a paused or playing disc is left alone. The lock ends
// before PlayCdTrack, which takes the same non-recursive mutex.
void TimerStep() {
    MusicPlayer& p = Player();
    uint32_t next = 0;
    {
        std::lock_guard<std::mutex> lock(p.stateMutex);
        if (p.loopTrack == 0 || p.paused || !p.deviceOpen || !p.disc) return;
        const os::MusicMode mode = p.disc->Mode();
        if (mode == os::MusicMode::Playing || mode == os::MusicMode::Paused) return;
        const uint32_t count = p.count;
        // For random values below 32768 the result lies in 2 to count when count is at least 2.
        // With 5 tracks and a value of 16384, 16384 * 4 >> 15 is 2, which gives track 4.
        next = p.loopTrack == 1 ? 1
                                : 2 + static_cast<uint32_t>((static_cast<int64_t>(os::Rand()) *
                                                             (static_cast<int64_t>(count) - 1)) >> 15);
        p.loopTrack = next;
    }
    PlayCdTrack(next, 1);
}

// Runs without queueMutex. The rescan, play and timer cases take no lock here because the
// functions they call take stateMutex themselves.
void Handle(const MusicMessage& m) {
    MusicPlayer& p = Player();
    switch (m.id) {
        case MUSIC_MSG_RESCAN: ScanAudioDisc(); break;
        case MUSIC_MSG_STOP: {
            std::lock_guard<std::mutex> lock(p.stateMutex);
            if (p.deviceOpen && p.disc) {
                p.paused = false;
                // With loopTrack at 0 the next tick does not start another track; if the disc
                // refuses to stop, the loop goes on.
                if (p.disc->Stop()) p.loopTrack = 0;
            }
            break;
        }
        case MUSIC_MSG_PLAY: PlayCdTrack(m.wParam, m.lParam); break;
        case MUSIC_MSG_PAUSE: {
            std::lock_guard<std::mutex> lock(p.stateMutex);
            if (p.deviceOpen && p.disc) {
                // The flag keeps TimerStep from taking a paused disc for one whose track has
                // ended.
                p.paused = true;
                p.disc->Pause();
            }
            break;
        }
        case MUSIC_MSG_RESUME: {
            std::lock_guard<std::mutex> lock(p.stateMutex);
            if (p.deviceOpen && p.disc) {
                p.paused = false;
                p.disc->Resume();
            }
            break;
        }
        case MUSIC_MSG_TIMER: TimerStep(); break;
        default: break;
    }
}

void MusicThreadMain() {
    MusicPlayer& p = Player();
    // The first scan runs here and not in StartMusicThread, so the track count reads 0 until it is
    // done.
    ScanAudioDisc();
    auto nextTick = std::chrono::steady_clock::now() + std::chrono::milliseconds(MUSIC_TIMER_MS);
    std::unique_lock<std::mutex> lock(p.queueMutex);
    for (;;) {
        if (p.queue.empty()) {
            p.busy = false;
            p.idle.notify_all();
            if (p.timerManual) {
                p.queued.wait(lock, [&] { return !p.queue.empty(); });
            } else if (!p.queued.wait_until(lock, nextTick, [&] { return !p.queue.empty(); })) {
                // The deadline moves on from the last deadline, not from now, so ticks do not
                // drift. After a message that took 3 seconds, the overdue ticks follow one after
                // another.
                nextTick += std::chrono::milliseconds(MUSIC_TIMER_MS);
                p.queue.push_back({MUSIC_MSG_TIMER, 0, 0});
            }
            continue;
        }
        const MusicMessage m = p.queue.front();
        p.queue.pop_front();
        // Leaves with the lock held; messages queued behind the quit are dropped.
        if (m.id == MUSIC_MSG_QUIT) break;
        p.busy = true;
        // Disc calls can be slow, and Post must not have to wait for them.
        lock.unlock();
        Handle(m);
        lock.lock();
    }
    p.queue.clear();
    lock.unlock();
    {
        std::lock_guard<std::mutex> state(p.stateMutex);
        if (p.disc) p.disc->Close();
        p.deviceOpen = 0;
        p.count = 0;
        p.loopTrack = 0;
        p.paused = false;
    }
    lock.lock();
    p.busy = false;
    // Set only after the disc is closed, so whoever sees it knows that the worker is finished with
    // the disc.
    p.threadEnded = true;
    p.idle.notify_all();
}

}  // namespace

// A second start does nothing until StopMusicThread has joined or detached the first thread.
int32_t StartMusicThread(const char* discRoot) {
    MusicPlayer& p = Player();
    if (p.thread.joinable()) return 0;
    {
        std::lock_guard<std::mutex> lock(p.queueMutex);
        p.queue.clear();
        // Set before the thread exists, so that WaitForMusicIdle also waits for the first scan.
        p.busy = true;
        p.threadEnded = false;
    }
    {
        std::lock_guard<std::mutex> state(p.stateMutex);
        p.disc = os::GetServices().music;
        std::fill(std::begin(p.tracks), std::end(p.tracks), AudioTrackEntry{});
        p.paused = false;
        p.loopTrack = 0;
        p.count = 0;
        // The drive is opened before the thread runs, so requests made right
        // after the start find it open and reach the thread.
        p.deviceOpen = p.disc && p.disc->Open(discRoot ? discRoot : "") ? 1 : 0;
    }
    p.thread = std::thread(MusicThreadMain);
    return 0;
}

void StopMusicThread() {
    MusicPlayer& p = Player();
    if (!p.thread.joinable()) return;
    Post(MUSIC_MSG_QUIT);
    std::unique_lock<std::mutex> lock(p.queueMutex);
    // Once threadEnded is seen the worker has only to return, so the join is short. Joining
    // without this wait could block for as long as a disc call hangs.
    if (p.idle.wait_for(lock, kStopWait, [&] { return p.threadEnded; })) {
        lock.unlock();
        p.thread.join();
    } else {
        lock.unlock();
        os::Log(os::LogLevel::Warning, "music", "the music thread did not end within 2 s; left behind");
        p.thread.detach();
    }
}

// A result of 0 means only that the request was queued; the worker may still find the track number
// out of range.
int32_t PlayMusicTrack(uint32_t track, uint32_t loop) { return Post(MUSIC_MSG_PLAY, track, loop) ? 0 : -1; }

int32_t StopMusic() {
    if (!Player().deviceOpen) return MUSIC_E_NO_DEVICE;
    Post(MUSIC_MSG_STOP);
    return 0;
}

int32_t PauseMusic() {
    Post(MUSIC_MSG_PAUSE);
    return 0;
}

int32_t ResumeMusic() {
    Post(MUSIC_MSG_RESUME);
    return 0;
}

int32_t RescanMusic() {
    Post(MUSIC_MSG_RESCAN);
    return 0;
}

uint32_t GetAudioTrackCount() { return Player().count; }

// Lists the disc's audio tracks under stateMutex. The count is set last, and it becomes 0 on each
// failure past the device check, so a half-filled list is never offered for play.
int32_t ScanAudioDisc() {
    MusicPlayer& p = Player();
    std::lock_guard<std::mutex> lock(p.stateMutex);
    if (!p.deviceOpen || !p.disc) return MUSIC_E_NO_DEVICE;
    const int32_t media = p.disc->MediaPresent();
    if (media < 0) {
        p.count = 0;
        return MUSIC_E_MEDIA_QUERY;
    }
    if (media == 0) {
        p.count = 0;
        return MUSIC_E_NO_TRACKS;
    }
    const int32_t tracks = p.disc->TrackCount();
    if (tracks < 0) {
        p.count = 0;
        return MUSIC_E_NO_TRACKS;
    }
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(tracks), MUSIC_MAX_TRACKS);
    uint32_t count = 0;
    for (uint32_t t = 1; t <= n; ++t) {
        os::MusicTrackInfo info;
        if (!p.disc->GetTrack(t, info)) {
            p.count = 0;
            return MUSIC_E_NO_TRACKS;
        }
        // Data tracks are skipped and the numbering closes up: with data on disc track 1 and audio
        // on 2 and 3, the audio tracks are numbered 1 and 2.
        if (!info.audio) continue;
        p.tracks[count++] = {t, info.position, info.length};
    }
    p.count = count;
    return 0;
}

// Minutes lie in the low byte, seconds in the next and frames, 75 to a second, in the third.
// 0:02:70 plus 3:59:10 gives 80 frames, so 5 carry 1, then 62 seconds, so 2 carry 1: 4:02:05. One
// carry per field is enough while both inputs are in range.
uint32_t AddMsf(uint32_t position, uint32_t length) {
    uint32_t frames = (position >> 16 & 0xFF) + (length >> 16 & 0xFF);
    uint32_t seconds = (position >> 8 & 0xFF) + (length >> 8 & 0xFF);
    uint32_t minutes = (position & 0xFF) + (length & 0xFF);
    if (frames > 74) {
        frames -= 75;
        ++seconds;
    }
    if (seconds > 59) {
        seconds -= 60;
        ++minutes;
    }
    return os::Msf(minutes, seconds, frames);
}

// 1:02:15 gives 15 * 1000 / 75 = 200 plus 62 * 1000, so 62200. The division drops fractions of a
// millisecond.
uint32_t MsfToMilliseconds(uint32_t msf) {
    return (msf >> 16 & 0xFF) * 1000 / 75 + ((msf >> 8 & 0xFF) + (msf & 0xFF) * 60) * 1000;
}

// A track number out of range leaves the current play and its loop untouched. Past that check the
// old loop is cleared first and set again only when the disc accepts the play, so a failed start
// also ends the chain of tracks.
uint32_t PlayCdTrack(uint32_t track, uint32_t loop) {
    MusicPlayer& p = Player();
    std::lock_guard<std::mutex> lock(p.stateMutex);
    if (!p.deviceOpen || !p.disc || track == 0 || track > p.count) return 0;
    p.paused = false;
    p.loopTrack = 0;
    const AudioTrackEntry& e = p.tracks[track - 1];
    if (!p.disc->Play(e.position, AddMsf(e.position, e.length))) return 0;
    if (loop) p.loopTrack = track;
    return MsfToMilliseconds(e.length);
}

// The worker reads the flag when it next finds the queue empty; a wait already begun keeps its
// deadline.
void SetMusicTimerManual(bool manual) {
    std::lock_guard<std::mutex> lock(Player().queueMutex);
    Player().timerManual = manual;
}

void PostMusicTimerTick() { Post(MUSIC_MSG_TIMER); }

// Gives up silently after kStopWait, so a return does not prove that the worker is idle.
void WaitForMusicIdle() {
    MusicPlayer& p = Player();
    std::unique_lock<std::mutex> lock(p.queueMutex);
    p.idle.wait_for(lock, kStopWait, [&] { return p.threadEnded || (!p.busy && p.queue.empty()); });
}

// Copies everything under one lock so the fields belong together; it waits while a disc command
// holds that lock.
MusicSnapshot GetMusicSnapshot() {
    MusicPlayer& p = Player();
    std::lock_guard<std::mutex> lock(p.stateMutex);
    MusicSnapshot s;
    s.deviceOpen = p.deviceOpen != 0;
    s.count = p.count;
    s.loopTrack = p.loopTrack;
    s.paused = p.paused;
    std::copy(std::begin(p.tracks), std::end(p.tracks), s.tracks);
    return s;
}

// ---------------------------------------------------------------- mixer

namespace {

struct MixerLine {
    bool found = false;
    int32_t minimum = 0;
    int32_t maximum = kMixerControlMax;
    // The distance from minimum to maximum, kept as a float for the conversions to and from
    // fractions.
    float range = static_cast<float>(kMixerControlMax);
    int32_t value = kMixerControlMax;  // the line's control, full until set
    float saved = 0.0f;
};

struct MixerVolumeState {
    MixerLine lines[2];
};
MixerVolumeState Mixer;

bool ValidLine(int32_t line) { return line == 0 || line == 1; }

// Whether the line has a control on this machine.
bool LineExists(int32_t line) {
    const os::Services& s = os::GetServices();
    return line == 0 ? s.music != nullptr : s.audio != nullptr;
}

// Turns the control value back into a gain from 0 to 1: 65535 gives 1 and 0 gives silence. An
// empty range gives 0 instead of a division by zero.
void ApplyLine(int32_t line) {
    const MixerLine& l = Mixer.lines[line];
    const float gain = l.range > 0.0f ? static_cast<float>(l.value - l.minimum) / l.range : 0.0f;
    const os::Services& s = os::GetServices();
    if (line == 0 && s.music) s.music->SetGain(gain);
    if (line == 1 && s.audio) s.audio->SetMasterGain(gain);
}

}  // namespace

// Must run before SetMixerVolume, which ignores a line not yet marked as found. A line without its
// service is remembered as 0.
void ReadMixerVolume(int32_t line) {
    if (!ValidLine(line)) return;
    MixerLine& l = Mixer.lines[line];
    l.found = LineExists(line);
    l.saved = l.found && l.range > 0.0f ? static_cast<float>(l.value - l.minimum) / l.range : 0.0f;
}

void SetMixerVolume(int32_t line, float fraction) {
    if (!ValidLine(line)) return;
    MixerLine& l = Mixer.lines[line];
    // Selecting the control must not touch the remembered fraction.
    if (!l.found || !LineExists(line)) return;
    // clamp lets a NaN through, and lround has no defined result for one, so it becomes 0 first,
    // as do infinities.
    if (!std::isfinite(fraction)) fraction = 0.0f;
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // A fraction of 0.5 gives 32767.5, which lround takes to 32768.
    l.value = l.minimum + static_cast<int32_t>(std::lround(l.range * fraction));
    l.value = std::clamp(l.value, l.minimum, l.maximum);
    ApplyLine(line);
}

void SaveMixerVolumes() {
    ReadMixerVolume(0);
    ReadMixerVolume(1);
}

// Lines not found at the last read are skipped, so their 0 is not taken for a volume the user
// chose.
void RestoreMixerVolumes() {
    for (int32_t line = 0; line < 2; ++line)
        if (Mixer.lines[line].found) SetMixerVolume(line, Mixer.lines[line].saved);
}

float SavedMixerVolume(int32_t line) { return ValidLine(line) ? Mixer.lines[line].saved : 0.0f; }
int32_t MixerControlValue(int32_t line) { return ValidLine(line) ? Mixer.lines[line].value : 0; }
// Resets the stored values only; no gain is sent to the services.
void ResetMixer() { Mixer = MixerVolumeState{}; }
