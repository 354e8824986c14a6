// Movies and music against real time: decoding and converting one 640 x 480
// movie frame over the frame's duration, and decoding and mixing a second of
// music over that second. A ratio below 1 keeps up.
#include "os/ClockManual.h"
#include "os/PathsTempFolder.h"
#include "os/ffmpeg/FfmpegMoviePlayer.h"
#include "os/sndfile/FolderMusicDisc.h"
#include "tools/AviWriter.h"
#include "tools/WavWriter.h"
#include "tools/gendemo/DemoMedia.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times decoding with a steady clock around the decode calls alone and reports the mean as a ratio
// to playing time. Each benchmark first makes its own material, a 30-frame movie in a temporary
// file or a generated tune saved as a music track, then handles one frame or one rendered block
// per iteration. When the movie runs past its last frame or the disc stops playing, it is started
// again with the benchmark's timer paused.
void BM_MovieFrame640x480OverFrameDuration(benchmark::State& state) {
    tools::AviMovie m;
    m.width = 640;
    m.height = 480;
    m.fps = 15;
    m.frames = 30;
    m.draw = [](uint32_t f, uint32_t* p) { tools::DrawNumberedBars(f, 640, 480, p); };
    const std::vector<uint8_t> bytes = tools::WriteAvi(m);
    std::FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The stream's buffered bytes must reach the file before the player is handed it.
    std::fflush(file);
    os::FfmpegMoviePlayer player;
    os::ManualClock clock;
    std::vector<uint32_t> surface(640 * 480);
    double seconds = 0;
    uint64_t frames = 0;
    std::unique_ptr<os::Movie> movie;
    for (auto _ : state) {
        // True on the first pass, when nothing is open, and again after the last frame has been
        // played.
        if (!movie || movie->CurrentFrame() > movie->FrameCount()) {
            state.PauseTiming();
            movie = player.Open(os::MovieSlice{file, 0, bytes.size()}, 0, nullptr, &clock);
            state.ResumeTiming();
            if (!movie) break;
        }
        const auto t0 = Clock::now();
        movie->DecodeFrame();
        // The row pitch is in bytes: 640 pixels of 4 bytes make 2560.
        movie->CopyToBuffer(surface.data(), 640 * 4, 640, 480);
        movie->NextFrame();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++frames;
        benchmark::DoNotOptimize(surface.data());
    }
    // The movie reads from this file, so it is released before the file is closed.
    movie.reset();
    std::fclose(file);
    // Mean seconds per frame over 1/15 s: 30 frames in 0.5 s give 0.0167 / 0.0667, or 0.25.
    // Without a decoded frame there is no counter, which avoids dividing by zero.
    if (frames) state.counters["ratio"] = seconds / static_cast<double>(frames) / (1.0 / 15.0);
}
BENCHMARK(BM_MovieFrame640x480OverFrameDuration)->Unit(benchmark::kMillisecond);

void BM_MusicSecondOverASecond(benchmark::State& state) {
    if (!os::FolderMusicDisc::Available(true)) {
        state.SkipWithError("no loopback mixing");
        return;
    }
    os::TempFolder folder;
    tools::WavLayout layout;
    layout.channels = 2;
    layout.rate = 22050;
    // The file is numbered 02 to match the GetTrack(2) below, and the tune is generated with the
    // layout's rate and channel count.
    tools::WriteWavFile(folder.Path() + "Music/Track02.wav", layout, tools::DemoTune(30, 22050, 2, 0));
    os::FolderMusicDisc disc(true);
    disc.Open(folder.Path());
    os::MusicTrackInfo info;
    disc.TrackCount();
    disc.GetTrack(2, info);
    double seconds = 0;
    uint64_t rendered = 0;
    for (auto _ : state) {
        if (disc.Mode() != os::MusicMode::Playing) {
            state.PauseTiming();
            // Play takes a start and an end. The end is summed as frame counts, because minutes,
            // seconds and frames cannot be added field by field without carrying.
            disc.Play(info.position, os::MsfFromFrames(os::FramesFromMsf(info.position) + os::FramesFromMsf(info.length)));
            state.ResumeTiming();
        }
        const auto t0 = Clock::now();
        auto mix = disc.Render(os::FolderMusicDisc::kLoopbackRate);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++rendered;
        benchmark::DoNotOptimize(mix.data());
    }
    // No further division is needed, as each block is set against one second.
    if (rendered) state.counters["ratio"] = seconds / static_cast<double>(rendered);
}
BENCHMARK(BM_MusicSecondOverASecond)->Unit(benchmark::kMillisecond);

}  // namespace
