/*
 * Plays small generated AVI movies embedded in larger files and checks their pictures, timing and
 * sound. A movie is driven in a fixed cycle: DecodeFrame, optionally CopyToBuffer, then NextFrame,
 * after which MsUntilDue tells how long the next frame has to wait. Time comes from a manual
 * clock, or from the sound device once a track is playing on it.
 */
#include "os/ClockManual.h"
#include "os/ffmpeg/FfmpegMoviePlayer.h"
#include "os/openal/OpenAlDevice.h"
#include "tools/AviWriter.h"
#include "tools/WavWriter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

// At 10 frames a second each frame lasts 100 ms, which the timing tests count on. The lambda
// copies width and height because it is kept in the returned movie and called after this function
// has ended.
tools::AviMovie Bars(uint32_t frames, uint32_t width = 64, uint32_t height = 48) {
    tools::AviMovie m;
    m.width = width;
    m.height = height;
    m.fps = 10;
    m.frames = frames;
    m.draw = [width, height](uint32_t f, uint32_t* p) { tools::DrawNumberedBars(f, width, height, p); };
    return m;
}

std::vector<int16_t> Tone(double hz, uint32_t seconds = 1) { return tools::ToneSamples16(22050 * seconds, 22050, 1, hz); }

// A file with other bytes before and after the movie, as in an archive.
struct SliceFile {
    // The padding follows the last kept byte directly, so a reader that overruns the slice meets
    // 0xA5 bytes instead of the end of the file. cut must not exceed the movie's size, or the
    // unsigned subtraction wraps. The slice shares the FILE closed by the destructor, so tests
    // declare this object before the movie.
    explicit SliceFile(const std::vector<uint8_t>& movie, size_t cut = 0) {
        file = std::tmpfile();
        const std::vector<uint8_t> padding(100, 0xA5);
        std::fwrite(padding.data(), 1, padding.size(), file);
        std::fwrite(movie.data(), 1, movie.size() - cut, file);
        std::fwrite(padding.data(), 1, padding.size(), file);
        // Flushing puts the bytes into the file itself, where they can be read by other means than
        // this stream.
        std::fflush(file);
        slice = {file, 100, movie.size() - cut};
    }
    ~SliceFile() { std::fclose(file); }
    std::FILE* file;
    os::MovieSlice slice;
};

uint32_t Pixel(const std::vector<uint32_t>& p, uint32_t width, uint32_t x, uint32_t y) {
    // The top byte is masked off because only the lower 24 bits hold colour.
    return p[static_cast<size_t>(y) * width + x] & 0xFFFFFFu;
}

TEST(FfmpegMoviePlayer, DecodesEveryFrameOfASliceIntoSurfaceColours) {
    SliceFile f(tools::WriteAvi(Bars(6)));
    os::ManualClock clock;
    os::FfmpegMoviePlayer player;
    auto movie = player.Open(f.slice, 0, nullptr, &clock);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->Width(), 64u);
    EXPECT_EQ(movie->Height(), 48u);
    ASSERT_EQ(movie->FrameCount(), 6u);
    std::vector<uint32_t> pixels(64 * 48, 0);
    for (uint32_t frame = 1; frame <= 6; ++frame) {
        // Frames count from 1, and the number moves on only with NextFrame, not with decoding.
        ASSERT_EQ(movie->CurrentFrame(), frame);
        ASSERT_TRUE(movie->DecodeFrame()) << frame;
        // The second argument is the length of a row in bytes: 64 pixels of 4 bytes, so 256.
        movie->CopyToBuffer(pixels.data(), 64 * 4, 64, 48);
        movie->NextFrame();
        // Eight bars share 64 pixels, so each is 8 wide and is sampled in its middle: bar 3 at x =
        // 28.
        for (uint32_t bar = 0; bar < 8; ++bar) EXPECT_EQ(Pixel(pixels, 64, bar * 8 + 4, 40), tools::NumberedBarColour(bar));
    }
    EXPECT_FALSE(movie->DecodeFrame());
}

TEST(FfmpegMoviePlayer, FramesFallDueByTheClockLessThePauses) {
    SliceFile f(tools::WriteAvi(Bars(4)));
    // The clock starts away from zero, so due times have to be counted from the movie's start and
    // not from the clock's own origin.
    os::ManualClock clock(5000);
    os::FfmpegMoviePlayer player;
    auto movie = player.Open(f.slice, 0, nullptr, &clock);
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->DecodeFrame());
    movie->NextFrame();
    EXPECT_EQ(movie->MsUntilDue(), 100u);
    clock.Advance(60);
    EXPECT_EQ(movie->MsUntilDue(), 40u);
    movie->Pause(true);
    // These 500 ms must not count. Only 60 ms have been played, leaving 40 of the 100; the 45
    // after the pause bring it to 105, and the overdue frame reports 0 instead of wrapping below
    // zero.
    clock.Advance(500);
    EXPECT_EQ(movie->MsUntilDue(), 40u);
    movie->Pause(false);
    EXPECT_EQ(movie->MsUntilDue(), 40u);
    clock.Advance(45);
    EXPECT_EQ(movie->MsUntilDue(), 0u);
}

TEST(FfmpegMoviePlayer, RefusesWhatIsNoAcceptableMovie) {
    tools::AviMovie noFrames = Bars(0);
    tools::WavLayout wav;
    std::vector<uint8_t> garbage(4000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 3);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a sound file", tools::BuildWav(wav, std::vector<uint8_t>(2000, 0x80))},
        {"no movie at all", garbage},
        {"no frames", tools::WriteAvi(noFrames)},
        {"too wide", tools::WriteAvi(Bars(1, 4096, 2))},
    };
    os::FfmpegMoviePlayer player;
    os::ManualClock clock;
    for (const auto& c : cases) {
        SliceFile f(c.bytes);
        EXPECT_FALSE(player.Open(f.slice, 0, nullptr, &clock)) << c.what;
    }
    SliceFile f(tools::WriteAvi(Bars(2)));
    // File and offset stay valid here, so the zero size is the sole reason to refuse.
    os::MovieSlice empty = f.slice;
    empty.size = 0;
    EXPECT_FALSE(player.Open(empty, 0, nullptr, &clock)) << "empty slice";
}

TEST(FfmpegMoviePlayer, AHeaderClaimingAHugeTableTakesNoHugeAllocation) {
    const std::vector<uint8_t> damaged = tools::AviClaimingAHugeTable();
    rusage before{};
    // ru_maxrss is the peak and never falls, so a large block that was touched and freed again
    // inside Open would still show. Linux gives it in kilobytes, which makes the limit 256 MB.
    getrusage(RUSAGE_SELF, &before);
    SliceFile f(damaged);
    os::ManualClock clock;
    os::FfmpegMoviePlayer player;
    auto movie = player.Open(f.slice, 0, nullptr, &clock);
    EXPECT_FALSE(movie);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "kilobytes grown";
}

TEST(FfmpegMoviePlayer, ACutMovieEndsEarlyWithoutReadingPastItsSlice) {
    const std::vector<uint8_t> whole = tools::WriteAvi(Bars(20));
    SliceFile f(whole, whole.size() / 2);
    os::FfmpegMoviePlayer player;
    os::ManualClock clock;
    auto movie = player.Open(f.slice, 0, nullptr, &clock);
    if (!movie) return;  // refusing it is as good
    uint32_t decoded = 0;
    // The frame count may still be that of the whole movie, so a failed decode has to be able to
    // end the loop as well.
    while (movie->CurrentFrame() <= movie->FrameCount() && movie->DecodeFrame()) {
        ++decoded;
        movie->NextFrame();
    }
    EXPECT_LT(decoded, 20u);
}

// Frequency of the left channel by its zero crossings.
double ToneHz(const std::vector<int16_t>& mix, uint32_t rate) {
    int crossings = 0;
    for (size_t i = 2; i < mix.size(); i += 2)
        if ((mix[i - 2] < 0) != (mix[i] < 0)) ++crossings;
    return crossings / 2.0 / (static_cast<double>(mix.size() / 2) / rate);
}

TEST(FfmpegMoviePlayer, PlaysTheChosenSoundTrackOnTheDevice) {
    if (!os::OpenAlLoopbackDevice::Available()) GTEST_SKIP() << "no loopback mixing in this OpenAL";
    tools::AviMovie m = Bars(10);
    for (double hz : {440.0, 550.0, 660.0, 770.0}) m.sounds.push_back({22050, 1, Tone(hz)});
    SliceFile f(tools::WriteAvi(m));
    // Tracks count from 1. Track 0 and a number beyond the last, here 9, both fall back to the
    // first one.
    const struct {
        uint32_t track;
        double hz;
    } cases[] = {{0, 440}, {1, 440}, {2, 550}, {3, 660}, {4, 770}, {9, 440}};
    for (const auto& c : cases) {
        os::OpenAlLoopbackDevice mixer;
        ASSERT_EQ(mixer.Open(os::AudioDeviceId{}, os::AudioFormat{22050, 16, 2}), 0);
        os::ManualClock clock;
        os::FfmpegMoviePlayer player;
        auto movie = player.Open(f.slice, c.track, &mixer, &clock);
        ASSERT_TRUE(movie);
        ASSERT_TRUE(movie->DecodeFrame());
        movie->NextFrame();
        EXPECT_NEAR(ToneHz(mixer.Render(8192), 22050), c.hz, 8.0) << "track " << c.track;
        // The sound is the clock: 8192 frames mixed are 371 ms into the movie.
        EXPECT_LE(movie->MsUntilDue(), 1u) << "track " << c.track;
        // The movie plays on the mixer, so it is let go before the device closes.
        movie.reset();
        mixer.Close();
    }
}

}  // namespace
