/*
 * Plays generated tones through the OpenAL audio device and judges the result by numbers instead
 * of by ear. The loopback device hands back the mixed samples on request, so time advances by the
 * frames a test renders. Most tests make a voice, play it, render a stretch and compare channel
 * levels or the cursor. After a change, a short render is often thrown away so that the transition
 * is not measured. The remaining tests cover device listing, opening a real device and keeping two
 * mixers apart.
 */
#include "os/openal/OpenAlDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Samples and mix share this rate, so at normal pitch one rendered frame uses up one sample frame,
// or 2 bytes of 16-bit mono.
constexpr std::uint32_t RATE = 22050;

// A mono 16-bit sine tone.
std::vector<std::uint8_t> Tone(std::uint32_t frames, float hz = 440.0f) {
    std::vector<std::uint8_t> bytes(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A peak of 12000 stays well inside the 16-bit range of 32767. The bytes below are stored
        // low byte first.
        const auto v = static_cast<std::int16_t>(12000.0 * std::sin(6.283185307 * hz * i / RATE));
        bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    return bytes;
}

struct ChannelLevels {
    double left = 0;
    double right = 0;
};

// Root mean square of each channel of an interleaved stereo mix: left samples 3 and -3 give
// sqrt((9 + 9) / 2) = 3. The sums are doubles because squares of 16-bit samples would soon
// overflow an int. An empty mix gives zero for both.
ChannelLevels Levels(const std::vector<std::int16_t>& mix) {
    ChannelLevels l;
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
        l.left += static_cast<double>(mix[i]) * mix[i];
        l.right += static_cast<double>(mix[i + 1]) * mix[i + 1];
    }
    const double n = static_cast<double>(mix.size() / 2);
    if (n > 0) {
        l.left = std::sqrt(l.left / n);
        l.right = std::sqrt(l.right / n);
    }
    return l;
}

// Gives each test a freshly opened stereo mixer with the listener at the origin. A skip during
// set-up also skips the test body.
class OpenAlLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::OpenAlLoopbackDevice::Available()) GTEST_SKIP() << "no loopback mixing in this OpenAL";
        ASSERT_EQ(dev.Open(os::AudioDeviceId{}, os::AudioFormat{RATE, 16, 2}), os::AUDIO_OK);
        // The game's frame: right x, forward y, up z.
        const float at[3] = {0, 1, 0};
        // Facing +y with +z up puts +x on the right, so a voice at x = -10 must be heard on the
        // left.
        const float up[3] = {0, 0, 1};
        dev.SetListenerOrientation(at, up);
        dev.SetListenerPosition(0, 0, 0);
        dev.SetListenerRolloff(0.0f, 0.0f);
        ASSERT_EQ(dev.Commit(), os::AUDIO_OK);
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void; an id of 0 means
    // creation failed. The tone buffer is gone once this returns, so the tests rely on the device
    // keeping the sample data itself.
    os::AudioVoiceId MakeVoice(std::uint32_t frames, bool positional) {
        const auto bytes = Tone(frames);
        const os::AudioSampleId s = dev.CreateSample(os::AudioFormat{RATE, 16, 1}, bytes.data(), bytes.size());
        EXPECT_NE(s, 0u);
        const os::AudioVoiceId v = dev.CreateVoice(s, positional);
        EXPECT_NE(v, 0u);
        return v;
    }
    os::OpenAlLoopbackDevice dev;
};

TEST_F(OpenAlLoopback, ToneToTheListenersLeftIsLouderOnTheLeft) {
    const os::AudioVoiceId left = MakeVoice(RATE, true);
    dev.SetPosition(left, -10.0f, 0.0f, 0.0f);
    dev.SetDistances(left, 20.0f, 200.0f);
    ASSERT_EQ(dev.Play(left, true), os::AUDIO_OK);
    ASSERT_EQ(dev.Commit(), os::AUDIO_OK);
    ChannelLevels l = Levels(dev.Render(4096));
    // A floor on the level, since a ratio alone could pass on near silence.
    EXPECT_GT(l.left, 100.0);
    EXPECT_GT(l.left, 2.0 * l.right) << l.left << " " << l.right;

    // Moving it to the right swaps the channels.
    dev.SetPosition(left, 10.0f, 0.0f, 0.0f);
    ASSERT_EQ(dev.Commit(), os::AUDIO_OK);
    dev.Render(1024);
    l = Levels(dev.Render(4096));
    EXPECT_GT(l.right, 2.0 * l.left) << l.left << " " << l.right;
}

TEST_F(OpenAlLoopback, PanOfA2DVoice) {
    const os::AudioVoiceId v = MakeVoice(RATE, false);
    // Pan runs from -10000, fully left, to 10000, fully right. It needs no Commit here, unlike the
    // positions above, which are committed before rendering.
    dev.SetPan(v, -10000);
    ASSERT_EQ(dev.Play(v, true), os::AUDIO_OK);
    ChannelLevels l = Levels(dev.Render(4096));
    EXPECT_GT(l.left, 4.0 * l.right) << l.left << " " << l.right;
    dev.SetPan(v, 10000);
    dev.Render(1024);
    l = Levels(dev.Render(4096));
    EXPECT_GT(l.right, 4.0 * l.left) << l.left << " " << l.right;
}

TEST_F(OpenAlLoopback, VolumeInHundredthsOfADecibel) {
    const os::AudioVoiceId v = MakeVoice(RATE, false);
    ASSERT_EQ(dev.Play(v, true), os::AUDIO_OK);
    dev.Render(1024);
    const ChannelLevels full = Levels(dev.Render(4096));
    dev.SetVolume(v, -2000);  // -20 dB: a tenth of the amplitude
    dev.Render(1024);
    const ChannelLevels quiet = Levels(dev.Render(4096));
    EXPECT_NEAR(quiet.left / full.left, 0.1, 0.02);
    // -100 dB scales by 0.00001, which brings a peak of 12000 down to about 0.12, far below the
    // limit of 2.
    dev.SetVolume(v, -10000);
    dev.Render(1024);
    EXPECT_LT(Levels(dev.Render(4096)).left, 2.0);
}

TEST_F(OpenAlLoopback, StopKeepsTheCursorAndPlayResumesThere) {
    const os::AudioVoiceId v = MakeVoice(RATE, false);
    ASSERT_EQ(dev.Play(v, false), os::AUDIO_OK);
    EXPECT_EQ(dev.ActiveSources(), 1u);
    dev.Render(2000);
    dev.Stop(v);
    EXPECT_EQ(dev.ActiveSources(), 0u);  // no mixer source while stopped
    const std::uint32_t atStop = dev.GetCursor(v);
    // The cursor counts bytes: 2000 frames of 2 bytes make 4000, with 128 frames of tolerance.
    EXPECT_NEAR(static_cast<double>(atStop), 4000.0, 256.0);
    dev.Render(512);  // the mixer's short fade-out
    EXPECT_LT(Levels(dev.Render(2000)).left, 2.0);  // silent while stopped
    EXPECT_EQ(dev.GetCursor(v), atStop);
    ASSERT_EQ(dev.Play(v, false), os::AUDIO_OK);
    dev.Render(1000);
    // Another 1000 frames add 2000 bytes to the place where it stopped. The tone has 22050 frames,
    // so it cannot run out during this test.
    EXPECT_NEAR(static_cast<double>(dev.GetCursor(v)), atStop + 2000.0, 256.0);
}

TEST_F(OpenAlLoopback, NaturalEndStopsAndRewinds) {
    // 500 frames end well within the 2000 rendered. Reaching the end rewinds the cursor to 0,
    // whereas Stop keeps it.
    const os::AudioVoiceId v = MakeVoice(500, false);
    ASSERT_EQ(dev.Play(v, false), os::AUDIO_OK);
    EXPECT_TRUE(dev.IsPlaying(v));
    dev.Render(2000);
    EXPECT_FALSE(dev.IsPlaying(v));
    EXPECT_EQ(dev.GetCursor(v), 0u);
    EXPECT_EQ(dev.ActiveSources(), 0u);
    // A looping voice goes on.
    ASSERT_EQ(dev.Play(v, true), os::AUDIO_OK);
    // Four times the length of the sample, so the voice must have wrapped round to be still
    // playing.
    dev.Render(2000);
    EXPECT_TRUE(dev.IsPlaying(v));
}

TEST_F(OpenAlLoopback, SetCursorJumpsAndPitchFollowsFrequency) {
    const os::AudioVoiceId v = MakeVoice(RATE, false);
    dev.SetCursor(v, 400);
    EXPECT_EQ(dev.GetCursor(v), 400u);
    // At double frequency, 1000 rendered frames use up 2000 sample frames, or 4000 bytes, counted
    // from the start at byte 400.
    dev.SetFrequency(v, RATE * 2);
    ASSERT_EQ(dev.Play(v, false), os::AUDIO_OK);
    dev.Render(1000);
    EXPECT_NEAR(static_cast<double>(dev.GetCursor(v)), 400.0 + 4000.0, 256.0);
}

TEST_F(OpenAlLoopback, SampleFormatsTheMixerCannotPlayAreRefused) {
    // Each refused format has one field out of range: depth, channel count or rate. The last one
    // shows that 8-bit stereo is accepted.
    const std::uint8_t bytes[16] = {};
    EXPECT_EQ(dev.CreateSample(os::AudioFormat{RATE, 24, 1}, bytes, sizeof bytes), 0u);
    EXPECT_EQ(dev.CreateSample(os::AudioFormat{RATE, 16, 6}, bytes, sizeof bytes), 0u);
    EXPECT_EQ(dev.CreateSample(os::AudioFormat{0, 16, 1}, bytes, sizeof bytes), 0u);
    EXPECT_NE(dev.CreateSample(os::AudioFormat{RATE, 8, 2}, bytes, sizeof bytes), 0u);
}

TEST(OpenAlDevices, DefaultFirstWithTheZeroIdAndStableIds) {
    const auto list = os::ListOpenAlDevices();
    ASSERT_FALSE(list.empty());
    EXPECT_TRUE(os::IsDefaultAudioDeviceId(list[0].id));
    // Starts after the default entry. The other ids follow from the device name alone, so they do
    // not depend on the order of the list.
    for (size_t i = 1; i < list.size(); ++i) {
        EXPECT_FALSE(os::IsDefaultAudioDeviceId(list[i].id));
        EXPECT_EQ(list[i].id, os::AudioDeviceIdFromName(list[i].name));
    }
}

TEST(OpenAlDevices, TheRealDeviceOpensOrFailsCleanly) {
    auto dev = os::CreateOpenAlAudioDevice();
    ASSERT_NE(dev, nullptr);
    os::AudioDeviceCaps caps;
    const bool usable = dev->QueryCaps(os::AudioDeviceId{}, &caps);
    const std::int32_t r = dev->Open(os::AudioDeviceId{}, os::AudioFormat{RATE, 16, 2});
    // The machine may have no sound output. Without caps, opening must fail and leave the device
    // closed; with caps, a failed open is tolerated, as the device may be unavailable.
    if (!usable) {
        EXPECT_NE(r, os::AUDIO_OK);
        EXPECT_FALSE(dev->IsOpen());
    } else if (r == os::AUDIO_OK) {
        EXPECT_TRUE(dev->IsOpen());
        dev->Close();
    }
    // An unknown id must fail and not fall back to the default device.
    EXPECT_NE(dev->Open(os::AudioDeviceIdFromName("no such device"), os::AudioFormat{RATE, 16, 2}), os::AUDIO_OK);
}

}  // namespace

TEST(OpenAlLoopbackPair, TwoMixersKeepTheirOwnVoices) {
    if (!os::OpenAlLoopbackDevice::Available()) GTEST_SKIP() << "no loopback mixing in this OpenAL";
    os::OpenAlLoopbackDevice a, b;
    ASSERT_EQ(a.Open(os::AudioDeviceId{}, os::AudioFormat{RATE, 16, 2}), os::AUDIO_OK);
    ASSERT_EQ(b.Open(os::AudioDeviceId{}, os::AudioFormat{RATE, 16, 2}), os::AUDIO_OK);
    const auto bytes = Tone(RATE);
    const os::AudioSampleId s = a.CreateSample(os::AudioFormat{RATE, 16, 1}, bytes.data(), bytes.size());
    const os::AudioVoiceId v = a.CreateVoice(s, false);
    // OpenAL calls act on the current context, so touching b here checks that the later Play on a
    // still reaches a's mixer.
    b.SetMasterGain(0.5f);  // work on the other one in between
    ASSERT_EQ(a.Play(v, true), os::AUDIO_OK);
    EXPECT_GT(Levels(a.Render(2048)).left, 100.0);
    EXPECT_LT(Levels(b.Render(2048)).left, 2.0);
    EXPECT_EQ(b.ActiveSources(), 0u);
}
