// The sound system on a mixer that renders into memory: what a player hears.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "os/openal/OpenAlDevice.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "tests/platform/SoundTestSupport.h"
#include "tools/WavWriter.h"

namespace {

struct Levels {
    double left = 0, right = 0;
};

// Takes interleaved left and right samples and returns the root mean square of each channel, so a
// steady 100 on the left measures 100. An empty mix gives 0 for both, and an odd last sample is
// left out of the sums.
Levels Measure(const std::vector<int16_t>& mix) {
    Levels l;
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
        l.left += static_cast<double>(mix[i]) * mix[i];
        l.right += static_cast<double>(mix[i + 1]) * mix[i + 1];
    }
    const double n = mix.size() / 2.0;
    if (n > 0) l.left = std::sqrt(l.left / n), l.right = std::sqrt(l.right / n);
    return l;
}

// The parameter is the last argument of Start, 0 or 1, so each test runs in both modes.
class SoundOnLoopback : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override {
        // A skip here leaves system_ and sound_ null, which TearDown can reset without harm.
        if (!os::OpenAlLoopbackDevice::Available()) GTEST_SKIP() << "no loopback mixing in this OpenAL";
        BuildMathTables();
        system_ = std::make_unique<SoundSystem>(&mixer_);
        ASSERT_EQ(system_->Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, GetParam()), 0);
        // Facing +y with right +x: the game's frame.
        Matrix4 camera = soundtest::CameraAt(0, 0, 0);
        system_->SetListenerMatrix(&camera);
    }
    void TearDown() override {
        // The sound was built with a pointer to the system, so it goes first. mixer_ is declared
        // before both and outlives them.
        sound_.reset();
        system_.reset();
    }
    // The fixture owns the sound and the caller borrows it; a second call would destroy the first
    // tone. 22050 frames last one second.
    SoundObject* Tone(uint32_t frames) {
        SoundDescription d = soundtest::Description(1, 16, 22050, frames);
        const std::vector<uint8_t> bytes = tools::ToneSamples(frames, 22050, 440, 16, 1);
        sound_ = std::make_unique<SoundObject>(system_.get(), 0);
        EXPECT_EQ(sound_->SetSampleData(d, bytes.data()), 0);
        return sound_.get();
    }
    os::OpenAlLoopbackDevice mixer_;
    std::unique_ptr<SoundSystem> system_;
    std::unique_ptr<SoundObject> sound_;
};

TEST_P(SoundOnLoopback, AToneToTheListenersLeftIsLouderOnTheLeft) {
    SoundObject* s = Tone(22050);
    s->SetPosition({-30, 5, 0});
    s->Play(1);
    ASSERT_EQ(system_->Update(), 0);
    const Levels l = Measure(mixer_.Render(4096));
    // The floor of 100 rules out silence, where comparing the two sides would mean nothing.
    EXPECT_GT(l.left, 100.0);
    EXPECT_GT(l.left, 2.0 * l.right) << l.left << " / " << l.right;

    // The listener turns round: now the sound is on the right.
    Matrix4 turned = soundtest::CameraAt(0, 0, 0);
    // Negating the x and y axes is a half turn about z: right becomes -x, so the sound at x = -30
    // is now on that side.
    turned.m[0] = -1, turned.m[5] = -1;
    system_->SetListenerMatrix(&turned);
    ASSERT_EQ(system_->Update(), 0);
    // Thrown away so that a blend from the old levels to the new ones is not measured.
    mixer_.Render(1024);
    const Levels r = Measure(mixer_.Render(4096));
    EXPECT_GT(r.right, 2.0 * r.left) << r.left << " / " << r.right;
}

TEST_P(SoundOnLoopback, AStoppedSoundResumesWhereItStopped) {
    SoundObject* s = Tone(22050);
    s->Play(0);
    system_->Update();
    mixer_.Render(3000);
    s->Stop();
    system_->Update();
    const uint32_t cursor = mixer_.GetCursor(s->buffer);
    // 3000 frames of 2-byte mono are 6000 bytes; the slack of 512 bytes is 256 frames.
    EXPECT_NEAR(cursor, 6000.0, 512.0);
    mixer_.Render(512);
    EXPECT_LT(Measure(mixer_.Render(3000)).left, 2.0);  // silent while stopped
    EXPECT_EQ(mixer_.GetCursor(s->buffer), cursor);
    s->Play(0);
    system_->Update();
    EXPECT_GT(Measure(mixer_.Render(1000)).left, 100.0);
    // The 1000 frames rendered since the resume add 2000 bytes to the old cursor; a restart from
    // the beginning would land near 2000 instead.
    EXPECT_NEAR(mixer_.GetCursor(s->buffer), cursor + 2000.0, 512.0);
}

TEST_P(SoundOnLoopback, OnlyPlayingSoundsHoldMixerSources) {
    std::vector<std::unique_ptr<SoundObject>> many;
    SoundObject* first = Tone(2000);
    // Duplicates belong to the caller. The first sound is never played, so it does not count among
    // the sources.
    for (int i = 0; i < 20; ++i) many.emplace_back(first->Duplicate(0));
    for (auto& s : many) s->Play(1);
    system_->Update();
    // More sounds play than the voice limit allows, so the surplus must go without a source.
    // Sources are taken and given back in Update, which is why it runs before both counts.
    EXPECT_EQ(mixer_.ActiveSources(), static_cast<size_t>(system_->voiceLimit));
    for (auto& s : many) s->Stop();
    system_->Update();
    EXPECT_EQ(mixer_.ActiveSources(), 0u);
    many.clear();
}

INSTANTIATE_TEST_SUITE_P(TwoAndThreeD, SoundOnLoopback, ::testing::Values(0, 1));

}  // namespace

// On this machine's own sound system: the default device starts, or (with no
// sound card) the table is empty and the game goes on silent.
TEST(SoundOnTheMachine, StartsOnTheDefaultDeviceOrRunsSilent) {
    std::unique_ptr<os::AudioDevice> device = os::CreateOpenAlAudioDevice();
    ASSERT_NE(device, nullptr);
    SoundSystem system(device.get());
    const int32_t result = system.Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, 1);
    if (system.GetDeviceCount() == 0) {
        EXPECT_EQ(result, SOUND_ERR_INVALID);
        EXPECT_FALSE(device->IsOpen());
    } else {
        EXPECT_FALSE(system.GetDevice(0)->hasGuid);
        // A listed device may still fail to start, and that is accepted; an open device is
        // required only after success.
        if (result == 0) {
            EXPECT_TRUE(device->IsOpen());
        }
    }
}
