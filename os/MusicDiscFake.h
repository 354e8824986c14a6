// A music disc for tests: tracks described in code, calls written to a log.
// The music thread calls it while the test reads it, so both lock.
#pragma once

#include "os/Music.h"

#include <mutex>
#include <string>
#include <vector>

namespace os {

class RecordingMusicDisc final : public MusicDisc {
public:
    struct Track {
        bool audio = true;
        uint32_t length = 0;  // MSF
    };
    // Tracks laid out one after another from 0:02:00, as on a disc.
    explicit RecordingMusicDisc(std::vector<Track> tracks = {});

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

    // Script.
    void SetMode(MusicMode mode);
    void SetOpenFails(bool fails);
    void SetMediaPresent(int32_t present);
    void SetFailTrack(uint32_t track);  // GetTrack of this track fails (0 none)
    // What happened.
    std::vector<std::string> Calls();
    void ClearCalls();

private:
    void Log(std::string line);
    std::mutex mutex_;
    std::vector<Track> tracks_;
    std::vector<std::string> calls_;
    MusicMode mode_ = MusicMode::Stopped;
    bool open_ = false, openFails_ = false;
    int32_t media_ = 1;
    uint32_t failTrack_ = 0;
    float gain_ = 1.0f;
};

}  // namespace os
