/*
 * Plays the part of a music disc by keeping a mode, a gain and a track list in memory, with no
 * sound and no passing of time. Commands that open, close or steer playback are logged as text;
 * queries and gain changes are not. Each public method holds the one mutex for its whole body, so
 * a test thread can script and inspect the disc while another thread drives it.
 */
#include "os/MusicDiscFake.h"

#include <cstdio>

namespace os {

namespace {
std::string MsfText(uint32_t msf) {
    char text[16];
    // Each part is masked to a byte, so the longest text, "255:255:255", fits the buffer.
    std::snprintf(text, sizeof text, "%u:%02u:%02u", msf & 0xFF, msf >> 8 & 0xFF, msf >> 16 & 0xFF);
    return text;
}
}  // namespace

RecordingMusicDisc::RecordingMusicDisc(std::vector<Track> tracks) : tracks_(std::move(tracks)) {}

bool RecordingMusicDisc::Open(const std::string& root) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Open(" + root + ")");
    // A scripted failure also marks a disc that was open before as closed.
    open_ = !openFails_;
    return open_;
}
void RecordingMusicDisc::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Close");
    open_ = false;
    mode_ = MusicMode::Stopped;
}
int32_t RecordingMusicDisc::MediaPresent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return media_;
}
int32_t RecordingMusicDisc::TrackCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int32_t>(tracks_.size());
}
bool RecordingMusicDisc::GetTrack(uint32_t track, MusicTrackInfo& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tracks count from 1 while the vector counts from 0. On failure out is left untouched.
    if (track == 0 || track > tracks_.size() || track == failTrack_) return false;
    // The first track starts at 150 frames, 0:02:00. If it lasts 1:00:00 (4500 frames), track 2
    // starts at frame 4650, which is 1:02:00.
    uint64_t at = 2 * kMsfFramesPerSecond;
    for (uint32_t i = 1; i < track; ++i) at += FramesFromMsf(tracks_[i - 1].length);
    out.audio = tracks_[track - 1].audio;
    out.position = MsfFromFrames(at);
    out.length = tracks_[track - 1].length;
    return true;
}
bool RecordingMusicDisc::Play(uint32_t fromMsf, uint32_t toMsf) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Play(" + MsfText(fromMsf) + "-" + MsfText(toMsf) + ")");
    // A refused Play is already in the log but leaves the mode as it was. The range is not
    // compared with the tracks.
    if (!open_) return false;
    mode_ = MusicMode::Playing;
    return true;
}
bool RecordingMusicDisc::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Stop");
    mode_ = MusicMode::Stopped;
    return open_;
}
bool RecordingMusicDisc::Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Pause");
    // Only a playing disc becomes paused; the result tells whether the disc is open, not whether
    // the mode changed.
    if (mode_ == MusicMode::Playing) mode_ = MusicMode::Paused;
    return open_;
}
bool RecordingMusicDisc::Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Resume");
    if (mode_ == MusicMode::Paused) mode_ = MusicMode::Playing;
    return open_;
}
MusicMode RecordingMusicDisc::Mode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}
void RecordingMusicDisc::SetGain(float gain) {
    std::lock_guard<std::mutex> lock(mutex_);
    gain_ = gain;
}
float RecordingMusicDisc::Gain() {
    std::lock_guard<std::mutex> lock(mutex_);
    return gain_;
}
// Nothing here ends playback by itself, so a test sets Stopped to act out the music reaching its
// end.
void RecordingMusicDisc::SetMode(MusicMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}
void RecordingMusicDisc::SetOpenFails(bool fails) {
    std::lock_guard<std::mutex> lock(mutex_);
    openFails_ = fails;
}
void RecordingMusicDisc::SetMediaPresent(int32_t present) {
    std::lock_guard<std::mutex> lock(mutex_);
    media_ = present;
}
void RecordingMusicDisc::SetFailTrack(uint32_t track) {
    std::lock_guard<std::mutex> lock(mutex_);
    failTrack_ = track;
}
std::vector<std::string> RecordingMusicDisc::Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while new calls are logged.
    return calls_;
}
void RecordingMusicDisc::ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

}  // namespace os
