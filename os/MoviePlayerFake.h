// A movie player for tests: movies described in code, timed by the clock
// given at open, every call written to a log shared by the player and its
// movies.
#pragma once

#include "os/MoviePlayer.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace os {

struct FakeMovieDesc {
    uint32_t width = 64;
    uint32_t height = 48;
    uint32_t frames = 10;
    uint32_t frameMs = 100;
    uint32_t badFrame = 0;  // 1-based frame that fails to decode (0 none)
};

class RecordingMoviePlayer final : public MoviePlayer {
public:
    // Movies by slice offset.
    std::map<uint64_t, FakeMovieDesc> movies;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    // Sound track and audio device of the last open.
    uint32_t lastSoundTrack = 0;
    AudioDevice* lastAudio = nullptr;

    std::unique_ptr<Movie> Open(const MovieSlice& slice, uint32_t soundTrack, AudioDevice* audio,
                                Clock* clock) override;

    // The colour a fake movie's frame n is filled with.
    static uint32_t FrameColour(uint32_t frame) { return 0xFF000000u | (frame * 0x010203u & 0xFFFFFFu); }
};

}  // namespace os
