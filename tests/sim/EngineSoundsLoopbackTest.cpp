// Each bike class's engine loops on the loopback mixer: the pitch heard is
// the table's fundamental, and the table is ordered as the engine needs it.
#include <gtest/gtest.h>

#include <cmath>

#include "os/openal/OpenAlDevice.h"
#include "platform/SoundObject.h"
#include "sim/BikeSounds.h"
#include "tests/support/RaceSoundScope.h"
#include "tools/RaceSounds.h"

namespace {

// The lag of the strongest autocorrelation between 1/600 s and 1/25 s, taking
// the shortest lag within 2 % of the best so that no multiple is taken.
double PitchHz(const std::vector<float>& x, uint32_t rate) {
    // At 22050 Hz this searches lags 36 to 882. The input must be longer than the largest lag, or
    // the division below fails.
    const size_t minLag = rate / 600, maxLag = rate / 25;
    std::vector<double> r(maxLag + 1, 0.0);
    double best = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        double s = 0;
        for (size_t i = 0; i + lag < x.size(); ++i) s += static_cast<double>(x[i]) * x[i + lag];
        // Longer lags overlap fewer samples, so the sum is divided by their number to keep lags
        // comparable.
        r[lag] = s / static_cast<double>(x.size() - lag);
        best = std::max(best, r[lag]);
    }
    // The ends are left out because both neighbours of a peak are read.
    for (size_t lag = minLag + 1; lag < maxLag; ++lag)
        if (r[lag] >= 0.98 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            // Between samples: a parabola through the peak.
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            // With a = 0.9, b = 1 and c = 0.95, d is -0.15 and the shift is 0.17 of a sample
            // towards the higher neighbour. A flat top has d = 0 and gets no shift.
            const double d = a - 2 * b + c;
            const double shift = d != 0 ? 0.5 * (a - c) / d : 0.0;
            return rate / (static_cast<double>(lag) + shift);
        }
    return 0.0;
}

TEST(EngineSoundTable, TickoverBelowTheConstantsBelowFreerevsAndLargerClassesLower) {
    for (int32_t c = 0; c < 3; ++c) {
        // The slots are listed by rising pitch, and each must lie at least 20 % above the one
        // before.
        const int32_t order[] = {BIKE_SOUND_TICKOVER, 0, 1, 2, 3, BIKE_SOUND_FREEREVS};
        for (size_t i = 1; i < 6; ++i) {
            EXPECT_GE(tools::EngineFundamentalHz(c, order[i]), 1.2 * tools::EngineFundamentalHz(c, order[i - 1]))
                << "class " << c << " slot " << order[i];
        }
        // Class 0 has no smaller class to compare with, so the condition skips the loop for it.
        for (int32_t slot = 0; c > 0 && slot < 8; ++slot) {
            EXPECT_LT(tools::EngineFundamentalHz(c, slot), tools::EngineFundamentalHz(c - 1, slot));
        }
    }
    EXPECT_EQ(tools::EngineFundamentalHz(0, BIKE_SOUND_SKID), 0.0);
    EXPECT_EQ(tools::EngineFundamentalHz(3, 0), 0.0);
}

TEST(EngineSoundsLoopback, EachClassSoundsAtTheTablesFundamentals) {
    if (!os::OpenAlLoopbackDevice::Available()) GTEST_SKIP() << "no loopback mixing in this OpenAL";
    for (int32_t c = 0; c < 3; ++c) {
        // The mixer is declared before the race so that it is destroyed after it.
        os::OpenAlLoopbackDevice mixer;
        testsupport::RaceSoundScope race(c, &mixer);
        ASSERT_TRUE(race.loaded && race.rig->started);
        race.rig->ListenAt(0, 0, 0);
        BikeSoundSet* set = TakeBikeSoundSet();
        ASSERT_NE(set, nullptr);
        for (int32_t slot = 0; slot < 8; ++slot) {
            SoundObject* s = set->sounds[slot];
            ASSERT_NE(s, nullptr);
            s->SetPosition({0, 2, 0});
            s->SetVolume(0);
            s->Play(1);
            race.rig->Update();
            // The first samples are thrown away so that the start of the sound isn't measured.
            mixer.Render(1024);
            const std::vector<int16_t> mix = mixer.Render(8192);
            std::vector<float> mono(mix.size() / 2);
            // Dividing by 65536 averages the two channels and scales 16-bit samples to within 1.
            for (size_t i = 0; i < mono.size(); ++i) mono[i] = (mix[2 * i] + mix[2 * i + 1]) / 65536.0f;
            const double want = tools::EngineFundamentalHz(c, slot);
            EXPECT_NEAR(PitchHz(mono, 22050), want, want * 0.02) << "class " << c << " slot " << slot;
            // The loop is stopped before the next slot, or two pitches would mix.
            s->Stop();
            race.rig->Update();
        }
    }
}

}  // namespace
