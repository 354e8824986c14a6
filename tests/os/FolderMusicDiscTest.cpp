/*
 * Checks a folder of sound files presented as a music disc and mixed into memory. The fixture
 * writes a three-second stereo track, a two-second mono track and a file that is no sound. One
 * test reads the resulting track table; the other plays a range, pulls samples with Render and
 * compares their loudness. Rendering moves playback on, so the tests do not wait in real time.
 */
#include "os/PathsTempFolder.h"
#include "os/sndfile/FolderMusicDisc.h"
#include "tools/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Positions are packed minutes, seconds and frames, so adding them directly would miss the
// carries. The sum goes through plain frame counts.
uint32_t AddMsf(uint32_t a, uint32_t b) { return os::MsfFromFrames(os::FramesFromMsf(a) + os::FramesFromMsf(b)); }

double RmsDb(const std::vector<int16_t>& mix) {
    double sum = 0;
    for (int16_t s : mix) sum += static_cast<double>(s) * s;
    // Ten times the log of the mean square equals twenty times the log of the RMS. An empty mix
    // divides by 1, and the 1e-9 keeps silence finite at -90 dB.
    return 10.0 * std::log10(sum / static_cast<double>(std::max<size_t>(mix.size(), 1)) + 1e-9);
}

class FolderDisc : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::FolderMusicDisc::Available(true)) GTEST_SKIP() << "no loopback mixing in this OpenAL";
        tools::WavLayout stereo;
        stereo.channels = 2;
        stereo.rate = 22050;
        ASSERT_TRUE(tools::WriteWavFile(folder_.Path() + "Music/Track02.wav", stereo,
                                        tools::ToneSamples(22050 * 3, 22050, 500, 16, 2, 0.4f)));
        tools::WavLayout mono;
        mono.rate = 44100;
        ASSERT_TRUE(tools::WriteWavFile(folder_.Path() + "Music/Track03.wav", mono,
                                        tools::ToneSamples(44100 * 2, 44100, 700, 16, 1, 0.4f)));
        ASSERT_TRUE(folder_.WriteFile("Music/Track04.wav", "not a sound"));
    }
    os::TempFolder folder_;
};

TEST_F(FolderDisc, LaysTheFilesOutAsTracksOfADisc) {
    os::FolderMusicDisc disc(true);
    ASSERT_TRUE(disc.Open(folder_.Path()));
    EXPECT_EQ(disc.MediaPresent(), 1);
    ASSERT_EQ(disc.TrackCount(), 3);  // the unreadable fourth is no track
    os::MusicTrackInfo t1, t2, t3;
    ASSERT_TRUE(disc.GetTrack(1, t1));
    ASSERT_TRUE(disc.GetTrack(2, t2));
    ASSERT_TRUE(disc.GetTrack(3, t3));
    EXPECT_FALSE(t1.audio);
    EXPECT_TRUE(t2.audio);
    EXPECT_TRUE(t3.audio);
    // The first track is a data track, so the sound files start at track 2, matching their names.
    EXPECT_EQ(t1.position, os::Msf(0, 2, 0));
    EXPECT_EQ(t2.length, os::Msf(0, 3, 0));
    EXPECT_EQ(t3.position, AddMsf(t2.position, t2.length));
    EXPECT_FALSE(disc.GetTrack(4, t1));

    os::FolderMusicDisc empty(true);
    os::TempFolder nothing;
    ASSERT_TRUE(empty.Open(nothing.Path()));
    EXPECT_EQ(empty.MediaPresent(), 0);
    EXPECT_EQ(empty.TrackCount(), 0);
}

TEST_F(FolderDisc, PlaysToTheEndOfTheRangeAndHalfGainIsSixDecibelsDown) {
    os::FolderMusicDisc disc(true);
    ASSERT_TRUE(disc.Open(folder_.Path()));
    ASSERT_EQ(disc.TrackCount(), 3);
    os::MusicTrackInfo t2;
    ASSERT_TRUE(disc.GetTrack(2, t2));
    ASSERT_TRUE(disc.Play(t2.position, AddMsf(t2.position, os::Msf(0, 2, 0))));
    EXPECT_EQ(disc.Mode(), os::MusicMode::Playing);
    // Renders and drops a tenth of a second, so the start is not part of the measurement. The same
    // is done after the gain change.
    disc.Render(4410);
    const double full = RmsDb(disc.Render(8820));
    disc.SetGain(0.5f);
    disc.Render(4410);
    const double half = RmsDb(disc.Render(8820));
    EXPECT_GT(full, 70.0);
    // 20 * log10(0.5) is -6.02 dB.
    EXPECT_NEAR(full - half, 6.02, 1.0);
    disc.Pause();
    EXPECT_EQ(disc.Mode(), os::MusicMode::Paused);
    disc.Render(441);  // the mixer fades out over a few samples
    EXPECT_LT(RmsDb(disc.Render(4410)), 10.0);
    disc.Resume();
    // About 0.6 seconds are already rendered, so two more pass the end of the range.
    disc.Render(44100 * 2);  // past the two seconds asked for
    EXPECT_EQ(disc.Mode(), os::MusicMode::Stopped);
    disc.Render(441);
    EXPECT_LT(RmsDb(disc.Render(4410)), 10.0);
}

}  // namespace
