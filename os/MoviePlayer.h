// Movies read from a slice of an open file: frames decoded one after another
// into 32-bit surface memory, a chosen sound track played on the game's audio
// device, and the clock that says when the next frame is due. The real player
// decodes with FFmpeg (os/ffmpeg/FfmpegMoviePlayer.h); tests use
// os/MoviePlayerFake.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace os {

class AudioDevice;
class Clock;

// The bytes [offset, offset + size) of an open file hold one movie.
struct MovieSlice {
    std::FILE* file = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Largest frame side a movie may have; larger (or 0) is refused at open.
inline constexpr uint32_t kMovieMaxSide = 2048;
// The longest a caller waits for a frame before looking at its events again.
inline constexpr uint32_t kMovieMaxWaitMs = 1000;

class Movie {
public:
    virtual ~Movie() = default;
    virtual uint32_t Width() const = 0;
    virtual uint32_t Height() const = 0;
    virtual uint32_t FrameCount() const = 0;
    // 1-based number of the frame DecodeFrame decodes next; FrameCount() + 1
    // once the last frame has been decoded.
    virtual uint32_t CurrentFrame() const = 0;
    // Decodes the current frame; false when it could not be decoded (the
    // movie is then damaged or ended early).
    virtual bool DecodeFrame() = 0;
    // Moves on to the next frame (starting the sound on the first call).
    virtual void NextFrame() = 0;
    // Copies the last decoded frame, converted to 0xAARRGGBB, into surface
    // memory of the given pitch (bytes) and height; rows beyond the frame or
    // the height are left alone.
    virtual void CopyToBuffer(uint32_t* pixels, uint32_t pitch, uint32_t width, uint32_t height) = 0;
    // Milliseconds until the current frame is due (0: due now), by the sound
    // when it plays, else by the clock.
    virtual uint32_t MsUntilDue() = 0;
    // Holds (true) or resumes (false) the picture clock and the sound.
    virtual void Pause(bool paused) = 0;
};

class MoviePlayer {
public:
    virtual ~MoviePlayer() = default;
    // Opens the movie of the slice with sound track soundTrack (track n >= 1 the
    // n-th sound stream; 0, or a track the movie lacks, the first), played on audio (none: silent). The clock times
    // the frames when there is no sound. None when the slice holds no movie
    // this player accepts.
    virtual std::unique_ptr<Movie> Open(const MovieSlice& slice, uint32_t soundTrack, AudioDevice* audio,
                                        Clock* clock) = 0;
};

}  // namespace os
