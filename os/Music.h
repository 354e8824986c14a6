// The music disc: numbered audio tracks laid out one after another, played
// from one minute/second/frame position to another on a stream of its own
// with its own gain. The real disc is a folder of sound files played on
// OpenAL (os/sndfile/FolderMusicDisc.h); tests use os/MusicDiscFake.h.
// Every operation may be called from any one thread at a time per disc; the
// real disc also feeds its stream from a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace os {

// A position as one word: byte 0 minutes, byte 1 seconds, byte 2 frames (1/75 s).
inline constexpr uint32_t kMsfFramesPerSecond = 75;
uint32_t MsfFromFrames(uint64_t frames);
uint64_t FramesFromMsf(uint32_t msf);
inline uint32_t Msf(uint32_t minutes, uint32_t seconds, uint32_t frames) {
    return (minutes & 0xFF) | (seconds & 0xFF) << 8 | (frames & 0xFF) << 16;
}

enum class MusicMode { Stopped, Playing, Paused };

struct MusicTrackInfo {
    bool audio = false;
    uint32_t position = 0;  // MSF
    uint32_t length = 0;    // MSF
};

class MusicDisc {
public:
    virtual ~MusicDisc() = default;
    // Opens the drive whose contents lie under root; false when there is no drive.
    virtual bool Open(const std::string& root) = 0;
    virtual void Close() = 0;
    // 1 a disc is in, 0 none, -1 the question failed.
    virtual int32_t MediaPresent() = 0;
    // Tracks on the disc, -1 when the question failed.
    virtual int32_t TrackCount() = 0;
    // Track 1..TrackCount(); false when the question failed.
    virtual bool GetTrack(uint32_t track, MusicTrackInfo& out) = 0;
    virtual bool Play(uint32_t fromMsf, uint32_t toMsf) = 0;
    virtual bool Stop() = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual MusicMode Mode() = 0;
    // The music's own volume, 0..1, apart from every other sound.
    virtual void SetGain(float gain) = 0;
    virtual float Gain() = 0;
};

}  // namespace os
