// A crowd emitter heard on the loopback mixer from several distances: the
// level follows 10^(mB / 2000) of the volume the sound system gives it there.
#include <gtest/gtest.h>

#include <cmath>

#include "os/openal/OpenAlDevice.h"
#include "platform/DataStream.h"
#include "platform/SoundObject.h"
#include "render/RenderContext.h"
#include "tests/support/SoundRig.h"
#include "tools/ByteWriter.h"
#include "tools/SoundEmitterWriter.h"
#include "tools/WavWriter.h"
#include "world/SoundEmitters.h"

namespace {

// Levels are compared as ratios to the one at 10, so any gain common to all distances cancels out
// and only the distance law is left.
TEST(SoundEmittersLoopback, LevelsFollowTheVolumeAtTheirDistance) {
    if (!os::OpenAlLoopbackDevice::Available()) GTEST_SKIP() << "no loopback mixing in this OpenAL";
    os::OpenAlLoopbackDevice mixer;
    testsupport::SoundRig rig(false, &mixer);
    ASSERT_TRUE(rig.started);
    tools::SoundEmittersDesc d;
    d.sounds.push_back(tools::BuildWorldSoundRecord("tone", tools::WavLayout{},
                                                    tools::ToneSamples(22050, 22050, 441.0f, 16, 1, 0.5f)));
    tools::SoundEmitterDesc e;
    e.minDistance = 30.0f;
    e.maxDistance = 300.0f;
    e.volume = 0.9f;
    d.emitters.push_back(e);
    const std::vector<uint8_t> body = tools::SoundEmittersBody(d);
    const std::string path = rig.folder.Path() + "sndm.bin";
    ASSERT_TRUE(tools::WriteFileBytes(path, body));
    DataStream s;
    ASSERT_EQ(s.Open(path.c_str(), "rb", 0), kStreamOk);
    ASSERT_EQ(LoadSoundEmitters(&s, static_cast<uint32_t>(body.size())), 0);
    ASSERT_EQ(SoundEmitters.count, 1);
    const SoundObject* sound = SoundEmitters.emitters[0].sound;

    // The volume the sound system sets for a distance, in hundredths of a dB.
    auto millibels = [&](float dist) {
        const float d2 = dist * dist, min2 = 900.0f, max2 = 90000.0f;
        // A volume of 0.9 is held as about -1000, and -1000 * -0.0001 takes off 0.1, giving x =
        // 0.9. At a distance of 100 x falls to 0.9 * (1 - 9100 / 89100), about 0.808, which makes
        // -575.
        float x = 1.0f - static_cast<float>(sound->volume) * -0.0001f;
        if (d2 > min2) x = x * (1.0f - (d2 - min2) / (max2 - min2));
        return static_cast<int32_t>((1.0f - x) * -3000.0f);
    };
    auto level = [&](float dist) {
        RenderContext c{};
        c.position = {0.0f, -dist, 0.0f};
        rig.ListenAt(0.0f, -dist, 0.0f);
        UpdateSoundEmitters(&c);
        rig.Update();
        // The result of this first render is dropped, so the change from the previous distance's
        // volume stays out of the measured part.
        mixer.Render(2048);
        const std::vector<int16_t> mix = mixer.Render(8192);
        double e2 = 0;
        for (int16_t v : mix) e2 += static_cast<double>(v) * v;
        return std::sqrt(e2 / static_cast<double>(mix.size()));
    };
    const double near = level(10.0f);
    // The later ratios divide by near, so a silent mix must stop the test here.
    ASSERT_GT(near, 100.0);
    for (float dist : {30.0f, 100.0f, 200.0f, 280.0f}) {
        const double want = std::pow(10.0, (millibels(dist) - millibels(10.0f)) / 2000.0);
        EXPECT_NEAR(level(dist) / near, want, 0.05 * want + 0.01) << dist;
    }
    // The formula alone would give -3000 here, still about 0.045 of the near level, so this asks
    // for silence rather than the end of the curve.
    EXPECT_LT(level(300.0f), 0.01 * near) << "at the maximum distance it is not heard";
    FreeSoundEmitters();
}

}  // namespace
