// The music disc as a folder: root/Music/Track01 .. Track64 (.wav, .flac or
// .ogg, read with libsndfile), laid out one after another from 0:02:00 as on
// a disc; a missing number is a data track. The music plays on an OpenAL
// device and context of its own, made current only on the threads that use
// it, so it never disturbs the game's sound device; a thread of its own keeps
// the stream's buffers queued.
#pragma once

#include "os/Music.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace os {

class FolderMusicDisc final : public MusicDisc {
public:
    // loopback: mixes into memory (Render) instead of a sound card, for tests.
    explicit FolderMusicDisc(bool loopback = false);
    ~FolderMusicDisc() override;
    FolderMusicDisc(const FolderMusicDisc&) = delete;
    FolderMusicDisc& operator=(const FolderMusicDisc&) = delete;

    bool Open(const std::string& root) override;
    void Close() override;
    int32_t MediaPresent() override;
    int32_t TrackCount() override;
    bool GetTrack(uint32_t track, MusicTrackInfo& out) override;
    bool Play(uint32_t fromMsf, uint32_t toMsf) override;
    bool Stop() override;
    bool Pause() override;
    bool Resume() override;
    MusicMode Mode() override;
    void SetGain(float gain) override;
    float Gain() override;

    // Loopback only: the next frames of the mix, 16-bit stereo at kLoopbackRate.
    static constexpr uint32_t kLoopbackRate = 44100;
    std::vector<int16_t> Render(size_t frames);
    // Whether this OpenAL can make a device for the music (a loopback one when asked).
    static bool Available(bool loopback);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace os
