/*
 * Generated WAV files are played through the music thread and an effects device, both mixed into
 * memory, and the loudness of the rendered samples shows what the mixer lines do. Music and
 * effects are rendered separately, so a volume change on one line can be checked against the
 * other. Without loopback support in OpenAL the test is skipped.
 */
#include "os/PathsTempFolder.h"
#include "os/ServicesScope.h"
#include "os/openal/OpenAlDevice.h"
#include "os/sndfile/FolderMusicDisc.h"
#include "platform/Music.h"
#include "tools/WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Level in decibels relative to a sample value of 1. The lower limit of 1 on the count avoids
// dividing by zero, and the 1e-9 keeps the logarithm finite for silence, which comes out at -90.
double RmsDb(const std::vector<int16_t>& mix) {
    double sum = 0;
    for (int16_t s : mix) sum += static_cast<double>(s) * s;
    return 10.0 * std::log10(sum / static_cast<double>(std::max<size_t>(mix.size(), 1)) + 1e-9);
}

class MusicOnLoopback : public ::testing::Test {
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
        // Not playable, so it must not be counted: the track count expected below is 2 although
        // the folder holds three files.
        ASSERT_TRUE(folder_.WriteFile("Music/Track04.wav", "not a sound"));
    }
    os::TempFolder folder_;
};

// The whole music path: Track02 on the music thread, heard on the loopback
// mix, its level following line 0; line 1 moves the effects and not the music.
TEST_F(MusicOnLoopback, TrackTwoPlaysOnItsThreadFollowingTheMixerLines) {
    if (!os::OpenAlLoopbackDevice::Available()) GTEST_SKIP();
    // The disc and the effects device are declared before the scope that points at them, so they
    // outlive it.
    os::FolderMusicDisc disc(true);
    os::OpenAlLoopbackDevice effects;
    ASSERT_EQ(effects.Open(os::AudioDeviceId{}, os::AudioFormat{22050, 16, 2}), 0);
    os::Services s;
    s.music = &disc;
    s.audio = &effects;
    os::ServicesScope scope(s);
    ResetMixer();
    SaveMixerVolumes();
    ASSERT_EQ(StartMusicThread(folder_.Path().c_str()), 0);
    // The music thread works on its own, so wait for it to go idle before reading the track count
    // or rendering.
    WaitForMusicIdle();
    ASSERT_EQ(GetAudioTrackCount(), 2u);
    PlayMusicTrack(1, 1);
    WaitForMusicIdle();
    // This stretch is thrown away so that the measured one starts after the level has settled; the
    // same is done after each volume change.
    disc.Render(4410);
    const double full = RmsDb(disc.Render(8820));
    SetMixerVolume(0, 0.5f);
    disc.Render(4410);
    const double half = RmsDb(disc.Render(8820));
    SetMixerVolume(1, 0.1f);
    disc.Render(4410);
    const double afterEffects = RmsDb(disc.Render(8820));
    EXPECT_GT(full, 70.0);
    // Half the amplitude is 20 * log10(2) = 6.02 dB less.
    EXPECT_NEAR(full - half, 6.02, 1.0);
    EXPECT_NEAR(afterEffects, half, 0.5);

    const std::vector<uint8_t> tone = tools::ToneSamples(22050, 22050, 440, 16, 1, 0.5f);
    const os::AudioSampleId sample = effects.CreateSample(os::AudioFormat{22050, 16, 1}, tone.data(), tone.size());
    const os::AudioVoiceId voice = effects.CreateVoice(sample, false);
    effects.Play(voice, true);
    effects.Render(441);  // the mixer ramps gain changes over a few samples
    const double quiet = RmsDb(effects.Render(4410));
    SetMixerVolume(1, 1.0f);
    effects.Render(441);
    const double loud = RmsDb(effects.Render(4410));
    EXPECT_NEAR(loud - quiet, 20.0, 1.5) << loud << " " << quiet;

    // Brings back the volumes saved right after the reset, so the music gain returns from 0.5 to
    // 1.
    RestoreMixerVolumes();
    EXPECT_FLOAT_EQ(disc.Gain(), 1.0f);
    // The thread is stopped while the disc and the service scope still exist.
    StopMusicThread();
    ResetMixer();
}

}  // namespace
