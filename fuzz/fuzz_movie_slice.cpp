// The fuzzer's bytes as one movie slice of an archive: the movie player opens
// it, decodes and converts every frame it admits, silent and clocked by hand.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "os/ClockManual.h"
#include "os/ffmpeg/FfmpegMoviePlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (16u << 20)) return 0;
    const std::string& path = fuzz::ScratchPath("movie");
    if (!fuzz::WriteScratchFile(path, data, size)) return 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    os::ManualClock clock;
    os::FfmpegMoviePlayer player;
    // Sound track 2 asks for the second sound stream, as a tutorial would.
    if (auto movie = player.Open(os::MovieSlice{file, 0, size}, 2, nullptr, &clock)) {
        if (movie->Width() == 0 || movie->Height() == 0 || movie->Width() > os::kMovieMaxSide ||
            movie->Height() > os::kMovieMaxSide)
            __builtin_trap();
        std::vector<uint32_t> surface(static_cast<size_t>(movie->Width()) * movie->Height());
        for (int n = 0; n < 64 && movie->CurrentFrame() <= movie->FrameCount(); ++n) {
            if (!movie->DecodeFrame()) break;
            movie->CopyToBuffer(surface.data(), movie->Width() * 4, movie->Width(), movie->Height());
            movie->NextFrame();
            clock.Advance(movie->MsUntilDue());
        }
    }
    std::fclose(file);
    return 0;
}
