// The music: a worker thread owns the music disc and plays its audio tracks
// on request; a one-second timer starts the next track when one ends (track 1
// repeats itself, any other is followed by a random track from 2 on). The
// game talks to the thread only through messages.
//
// The mixer: two volume lines, 0 the music and 1 every other sound, each a
// control of 0..kMixerControlMax over a linear gain. The user's values are
// remembered at front-end start and put back at its end.
#pragma once

#include <cstdint>

namespace os {
class MusicDisc;
class AudioDevice;
class Clock;
}

// Thread messages.
constexpr uint32_t MUSIC_MSG_QUIT = 1025;
constexpr uint32_t MUSIC_MSG_RESCAN = 1026;
constexpr uint32_t MUSIC_MSG_STOP = 1027;
constexpr uint32_t MUSIC_MSG_PLAY = 1028;
constexpr uint32_t MUSIC_MSG_PAUSE = 1029;
constexpr uint32_t MUSIC_MSG_RESUME = 1030;
constexpr uint32_t MUSIC_MSG_TIMER = 275;

// Status codes.
constexpr int32_t MUSIC_E_NO_DEVICE = static_cast<int32_t>(0x81231200u);
constexpr int32_t MUSIC_E_NO_TRACKS = static_cast<int32_t>(0x81231201u);
constexpr int32_t MUSIC_E_MEDIA_QUERY = static_cast<int32_t>(0x81231202u);
constexpr int32_t MUSIC_E_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);

constexpr uint32_t MUSIC_MAX_TRACKS = 64;
constexpr uint32_t MUSIC_TIMER_MS = 1000;

struct AudioTrackEntry {
    uint32_t track = 0;     // disc track number
    uint32_t position = 0;  // MSF
    uint32_t length = 0;    // MSF
};

// Starts the worker on the disc whose contents lie under discRoot (the
// services' music disc); 0. The message queue exists before it returns.
int32_t StartMusicThread(const char* discRoot);
// Posts quit and waits for the thread (2 s at most; a thread that does not
// end is left, and logged); nothing when no thread exists.
void StopMusicThread();
int32_t PlayMusicTrack(uint32_t track, uint32_t loop);
// MUSIC_E_NO_DEVICE when no disc is open, else posts stop and returns 0.
int32_t StopMusic();
int32_t PauseMusic();
int32_t ResumeMusic();
int32_t RescanMusic();
uint32_t GetAudioTrackCount();

// Worker side (run on the worker thread; exposed for the tests).
int32_t ScanAudioDisc();
// Plays audio track `track` (1-based among the audio tracks); its length in
// milliseconds, or 0.
uint32_t PlayCdTrack(uint32_t track, uint32_t loop);
// The end of a play: position plus length, field by field with carries.
uint32_t AddMsf(uint32_t position, uint32_t length);
uint32_t MsfToMilliseconds(uint32_t msf);

// For tests: the timer stops ticking on its own; PostMusicTimerTick sends one
// tick. WaitForMusicIdle returns once every message posted so far is handled.
void SetMusicTimerManual(bool manual);
void PostMusicTimerTick();
void WaitForMusicIdle();
// The worker's view, read under its lock.
struct MusicSnapshot {
    bool deviceOpen = false;
    uint32_t count = 0;
    uint32_t loopTrack = 0;
    bool paused = false;
    AudioTrackEntry tracks[MUSIC_MAX_TRACKS] = {};
};
MusicSnapshot GetMusicSnapshot();

// ---------------------------------------------------------------- mixer
constexpr int32_t kMixerControlMax = 65535;
// Looks up line 0 (music) or 1 (effects) and remembers its value as a fraction.
void ReadMixerVolume(int32_t line);
// Sets the line to minimum + fraction x range; the remembered fraction stays.
void SetMixerVolume(int32_t line, float fraction);
void SaveMixerVolumes();
void RestoreMixerVolumes();
// The remembered fraction of a line (0 when none).
float SavedMixerVolume(int32_t line);
// The line's current control value.
int32_t MixerControlValue(int32_t line);
// Back to the state at program start: both lines full, nothing remembered.
void ResetMixer();
