// Movies decoded with FFmpeg. Only the game's own movie format and the test
// container are admitted: the demuxers and decoders are named, never probed
// freely, because the archive is outside data.
#pragma once

#include "os/MoviePlayer.h"

namespace os {

class FfmpegMoviePlayer final : public MoviePlayer {
public:
    std::unique_ptr<Movie> Open(const MovieSlice& slice, uint32_t soundTrack, AudioDevice* audio,
                                Clock* clock) override;
};

// The demuxers and decoders a movie may use.
extern const char* const kMovieFormatWhitelist;
extern const char* const kMovieCodecWhitelist;

}  // namespace os
