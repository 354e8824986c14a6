// World sound emitters on the recording device: the range, the play and pause
// cycle counted in simulated time whatever the frame rate, frequencies that
// cannot stall the timer, and "SNDM" bodies that do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "os/Rand.h"
#include "platform/DataStream.h"
#include "platform/SoundObject.h"
#include "render/RenderContext.h"
#include "tests/support/SoundRig.h"
#include "tools/BikeRide.h"
#include "tools/ByteWriter.h"
#include "tools/CbedWriter.h"
#include "tools/SoundEmitterWriter.h"
#include "tools/WavWriter.h"
#include "tools/WorldWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/SoundEmitters.h"
#include "world/World.h"

namespace {

// Builds a silent sound of one channel. Eight-bit WAV samples are unsigned, so their silence is
// 128, while 16-bit silence is 0. The length sets the playing time the tests count on: 44100
// frames at 22050 Hz last 2000 ms.
std::vector<uint8_t> Record(uint32_t frames, uint32_t rate = 22050, uint16_t bits = 16) {
    tools::WavLayout l;
    l.rate = rate;
    l.bits = bits;
    return tools::BuildWorldSoundRecord("s", l, std::vector<uint8_t>(frames * (bits / 8), bits == 8 ? 128 : 0));
}

// TearDown runs before rig_ is destroyed, so the sounds are deleted while their sound system still
// exists. In tests that have already freed the emitters it is a second call on an empty list,
// which FreeSoundEmitters has to accept.
class SoundEmittersTest : public ::testing::Test {
protected:
    void TearDown() override { FreeSoundEmitters(); }

    // Reads a body through a data stream over a file, as the world reader does.
    int32_t Load(const std::vector<uint8_t>& body) {
        const std::string path = rig_.folder.Path() + "sndm.bin";
        // -99 and -98 mark a failure of this helper before the reader ran, so a test expecting 0
        // shows which stage broke.
        if (!tools::WriteFileBytes(path, body)) return -99;
        DataStream s;
        if (s.Open(path.c_str(), "rb", 0) != kStreamOk) return -98;
        return LoadSoundEmitters(&s, static_cast<uint32_t>(body.size()));
    }
    int32_t LoadOne(const tools::SoundEmitterDesc& e, uint32_t frames = 44100) {
        tools::SoundEmittersDesc d;
        d.sounds.push_back(Record(frames));
        d.emitters.push_back(e);
        return Load(tools::SoundEmittersBody(d));
    }
    static RenderContext CameraAt(float x, float y, float z) {
        RenderContext c{};
        c.position = {x, y, z};
        return c;
    }
    // Frames of `steps` simulation steps of 10 ms; the ms (since the first
    // frame) at which the emitter's sound was started.
    std::vector<int32_t> Starts(int32_t steps, int32_t totalMs) {
        std::vector<int32_t> out;
        const RenderContext c = CameraAt(0, 0, 0);
        for (int32_t t = 0; t < totalMs; t += 10 * steps) {
            for (int32_t i = 0; i < steps; ++i) SetSoundEmitterTime(10);
            const float before = SoundEmitters.emitters[0].playingTimer;
            UpdateSoundEmitters(&c);
            // The playing timer counts down while a sound plays, so a rise over one update means a
            // new start. The time noted is the one after the frame's steps: a start in the first
            // frame is 10 ms with one step and 30 ms with three.
            if (SoundEmitters.emitters[0].playingTimer > before) out.push_back(t + 10 * steps);
        }
        return out;
    }
    testsupport::SoundRig rig_{false};
};

TEST_F(SoundEmittersTest, UpdatedOnlyWithinTheMaximumDistance) {
    tools::SoundEmitterDesc e;
    e.maxDistance = 100.0f;
    e.minDistance = 10.0f;
    e.triggerMode = 1;
    e.fixedPause = 1.0f;
    ASSERT_EQ(LoadOne(e), 0);
    ASSERT_EQ(SoundEmitters.count, 1);
    SoundEmitter& em = SoundEmitters.emitters[0];
    SetSoundEmitterTime(10);
    // The camera stands exactly at the maximum distance, so the limit itself counts as outside:
    // 100 is refused and 99, tried next, is accepted.
    const RenderContext out = CameraAt(0, 100, 0);
    UpdateSoundEmitters(&out);
    EXPECT_EQ(em.playingTimer, 0.0f) << "100 away is out of range";
    EXPECT_EQ(em.pauseTimer, 0.0f) << "an emitter out of range keeps its timers";
    SetSoundEmitterTime(10);
    const RenderContext in = CameraAt(0, 99, 0);
    UpdateSoundEmitters(&in);
    EXPECT_FLOAT_EQ(em.playingTimer, 2000.0f);
    EXPECT_TRUE(em.sound->IsPlaying(0));
    EXPECT_EQ(em.sound->frequency, 22050u);
}

TEST_F(SoundEmittersTest, PlaysTwoSecondsPausesTwoAndAHalfAtAnyFrameRate) {
    tools::SoundEmitterDesc e;
    e.triggerMode = 1;
    e.fixedPause = 2.5f;
    e.frequencyMode = 0;
    e.fixedFrequency = 22050;
    for (int32_t steps : {1, 3}) {
        ASSERT_EQ(LoadOne(e, 44100), 0);
        // One cycle is 2000 ms of sound and 2500 ms of pause. At 30 ms a frame the sound ends 2010
        // ms after its start, so the extra 10 ms must come off the pause: 67 frames of playing and
        // 83 of pause make 150 * 30 = 4500.
        const std::vector<int32_t> starts = Starts(steps, 14000);
        // Starts fall at 10, 4510, 9010 and 13510 ms with one step a frame, and 20 ms later with
        // three, so four fit into 14000 ms.
        ASSERT_EQ(starts.size(), 4u) << steps << " steps a frame";
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_EQ(starts[i] - starts[i - 1], 4500) << steps << " steps a frame, cycle " << i;
        FreeSoundEmitters();
    }
}

TEST_F(SoundEmittersTest, RandomPausesAreWholeSeconds) {
    tools::SoundEmitterDesc e;
    e.triggerMode = 2;
    e.shortestPause = 1.0f;
    e.longestPause = 3.0f;
    ASSERT_EQ(LoadOne(e, 22050), 0);   // plays exactly 1000 ms: no overshoot
    os::SeedRand(7);
    std::set<int32_t> pauses;
    const RenderContext c = CameraAt(0, 0, 0);
    for (int32_t frame = 0; frame < 3000; ++frame) {
        SetSoundEmitterTime(10);
        const float playing = SoundEmitters.emitters[0].playingTimer;
        UpdateSoundEmitters(&c);
        // This is the frame in which playing ends and the pause is drawn. Reading pauseTimer right
        // after that update, before a later frame counts it down, gives the drawn length itself.
        if (playing > 0.0f && SoundEmitters.emitters[0].playingTimer == 0.0f)
            pauses.insert(static_cast<int32_t>(SoundEmitters.emitters[0].pauseTimer));
    }
    ASSERT_GE(pauses.size(), 2u);
    for (int32_t p : pauses) EXPECT_TRUE(p == 1000 || p == 2000 || p == 3000) << p;
    EXPECT_TRUE(pauses.count(1000) && pauses.count(2000));
}

TEST_F(SoundEmittersTest, FrequenciesNeverStallTheTimer) {
    struct Case {
        int32_t mode;
        uint32_t fixed;
        int32_t low, high;
        uint32_t lowest, highest;  // the range a pick must lie in
    };
    const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // An unusable value or range falls back to the sample's own rate, 11025, and the widest range
    // is cut to 1 to 1000000 Hz. Reversed bounds work like ordered ones, and mode 7 gives 22050. A
    // pick of 0 would break the playing time, which divides the frame count by the frequency.
    const Case cases[] = {
        {0, 22050, 0, 0, 22050, 22050},     {0, 0, 0, 0, 11025, 11025},        // 0 Hz: the sample's rate
        {1, 0, 18000, 26000, 18000, 26000}, {1, 0, 0, 0, 11025, 11025},        // a range at 0
        {1, 0, -5000, -100, 11025, 11025},  {1, 0, kMin, kMax, 1, 1000000},    // below 0; the widest range
        {1, 0, 26000, 18000, 18000, 26000}, {7, 0, 0, 0, 22050, 22050},        // reversed; other modes
        {0, 0xFFFFFFFFu, 0, 0, 11025, 11025},
    };
    os::SeedRand(3);
    for (const Case& c : cases) {
        SoundEmitterRecord r{};
        r.frequencyMode = c.mode;
        r.fixedFrequency = c.fixed;
        r.lowestFrequency = c.low;
        r.highestFrequency = c.high;
        for (int i = 0; i < 200; ++i) {
            const uint32_t hz = PickSoundEmitterFrequency(r, 11025);
            ASSERT_GE(hz, c.lowest) << c.mode << " " << c.low << ".." << c.high;
            ASSERT_LE(hz, c.highest) << c.mode << " " << c.low << ".." << c.high;
        }
    }
    // The highest value only when the draw is the largest one.
    SoundEmitterRecord r{};
    r.frequencyMode = 1;
    r.lowestFrequency = 100;
    r.highestFrequency = 200;
    int32_t highest = 0;
    // An even pick over the 101 values from 100 to 200 would hit 200 about 20 times in 2000 draws,
    // so a limit of 1 tells the two rules apart.
    for (int i = 0; i < 2000; ++i) highest += PickSoundEmitterFrequency(r, 11025) == 200;
    EXPECT_LE(highest, 1);
    // An emitter with frequency 0 still gets a finite playing time.
    tools::SoundEmitterDesc e;
    e.triggerMode = 1;
    e.fixedFrequency = 0;
    ASSERT_EQ(LoadOne(e, 22050), 0);
    SetSoundEmitterTime(10);
    const RenderContext c = CameraAt(0, 0, 0);
    UpdateSoundEmitters(&c);
    // Frequency 0 falls back to the sample's 22050 Hz, so 22050 frames last 1000 ms; dividing by 0
    // would give a time that never runs out.
    EXPECT_FLOAT_EQ(SoundEmitters.emitters[0].playingTimer, 1000.0f);
}

TEST_F(SoundEmittersTest, ALoopStartsAtOnceAndAFreeStopsAndDeletesEverySound) {
    tools::SoundEmitterDesc e;
    e.volume = 0.5f;
    e.x = 5000.0f;   // far from any camera: it still starts
    ASSERT_EQ(LoadOne(e), 0);
    SoundObject* s = SoundEmitters.emitters[0].sound;
    // No update has run yet, so it is the load itself that starts a loop.
    EXPECT_TRUE(s->IsPlaying(0));
    EXPECT_EQ(s->loop, 1);
    // A volume of 0.5 becomes (0.5 - 1) * 10000 = -5000.
    EXPECT_EQ(s->volume, -5000);
    EXPECT_EQ(s->maxDistance, 300.0f);
    EXPECT_EQ(rig_.system->soundCount, 1) << "the chunk's own sound is gone, the copy stays";
    // The call deletes the sound behind s, so everything read through s has to come before it.
    FreeSoundEmitters();
    EXPECT_EQ(SoundEmitters.count, 0);
    EXPECT_EQ(rig_.system->soundCount, 0);
}

// Each body: what is left of it after the reader.
TEST_F(SoundEmittersTest, BodiesThatDoNotFitLoadWhatFitsOrNothing) {
    auto body = [](std::vector<std::vector<uint8_t>> sounds, std::vector<tools::SoundEmitterDesc> emitters) {
        tools::SoundEmittersDesc d;
        d.sounds = std::move(sounds);
        d.emitters = std::move(emitters);
        return tools::SoundEmittersBody(d);
    };
    tools::SoundEmitterDesc good;
    good.triggerMode = 1;
    good.fixedPause = 1.0f;
    auto with = [&](auto change) {
        tools::SoundEmitterDesc e = good;
        change(e);
        return e;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<uint8_t> manySounds = body({Record(10)}, {good});
    manySounds[12] = 0xFF;   // S far beyond the body
    std::vector<uint8_t> longSound = body({Record(10)}, {good});
    longSound[16 + 72] = 0xF0;   // the record's data size runs past the body
    std::vector<uint8_t> manyEmitters = body({Record(10)}, {good});
    // The first record starts at byte 16 and takes 102 bytes plus 10 frames * 2 bytes of samples,
    // so the emitter count stands at byte 138.
    manyEmitters[16 + 102 + 20] = 0x7F;   // E beyond the body
    std::vector<uint8_t> cut = body({Record(10)}, {good, good});
    // The count still promises two emitters and the expected result is 0: a list that does not fit
    // is refused whole, not kept up to the cut.
    cut.resize(cut.size() - 30);
    tools::WavLayout mono;
    // A 24-bit record fails to load. An emitter's index counts the records in the chunk, so index
    // 1 must still mean the second record after the first has failed.
    const std::vector<uint8_t> twentyFour = [] {
        tools::WavLayout l;
        l.bits = 24;
        return tools::BuildWorldSoundRecord("bad", l, std::vector<uint8_t>(30, 0));
    }();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t emitters;
    };
    // Two kinds of damage are told apart. A count or size that runs past the body leaves no
    // emitter at all, while a bad emitter is dropped alone: an index of 1 with a single sound
    // loses that emitter and keeps the good one after it.
    const Case cases[] = {
        {"good", body({Record(10)}, {good, good}), 2},
        {"empty", body({}, {}), 0},
        {"three words only", std::vector<uint8_t>(12, 0), 0},
        {"sound count too large", manySounds, 0},
        {"sound data past the body", longSound, 0},
        {"emitter count too large", manyEmitters, 0},
        {"emitter list cut short", cut, 0},
        {"sound index outside", body({Record(10)}, {with([](auto& e) { e.sound = 1; }), good}), 1},
        {"a failed sound keeps its place", body({twentyFour, Record(10)}, {with([](auto& e) { e.sound = 0; }),
                                                                           with([](auto& e) { e.sound = 1; })}), 1},
        {"position not a number", body({Record(10)}, {with([&](auto& e) { e.y = nan; })}), 0},
        {"distance infinite", body({Record(10)}, {with([&](auto& e) { e.maxDistance = inf; })}), 0},
        {"max not above min", body({Record(10)}, {with([](auto& e) { e.maxDistance = e.minDistance; })}), 0},
        {"volume above 1", body({Record(10)}, {with([](auto& e) { e.volume = 1.5f; })}), 0},
        {"volume below 0", body({Record(10)}, {with([](auto& e) { e.volume = -0.1f; })}), 0},
        {"huge fixed pause", body({Record(10)}, {with([](auto& e) { e.fixedPause = 1.0e30f; })}), 0},
        {"negative pause", body({Record(10)}, {with([](auto& e) { e.fixedPause = -1.0f; })}), 0},
        {"random pause longest below shortest",
         body({Record(10)}, {with([](auto& e) { e.triggerMode = 2, e.shortestPause = 3, e.longestPause = 1; })}), 0},
        {"a huge pause of another mode is not read", body({Record(10)}, {with([](auto& e) { e.longestPause = 1e30f; })}), 1},
    };
    for (const Case& c : cases) {
        Load(c.bytes);
        EXPECT_EQ(SoundEmitters.count, c.emitters) << c.what;
        for (int32_t i = 0; i < SoundEmitters.count; ++i) EXPECT_NE(SoundEmitters.emitters[i].sound, nullptr) << c.what;
        FreeSoundEmitters();
        // Sounds read before the error was found count too, so a body refused halfway must not
        // leave one in the system.
        EXPECT_EQ(rig_.system->soundCount, 0) << c.what << ": every chunk sound freed";
    }
}

TEST(SoundEmittersOff, WithoutASoundSystemTheChunkIsSkipped) {
    SoundSystem* saved = GameSound;
    // Loading, animating and drawing all run with no sound system and must still succeed; the
    // world is unloaded before the old pointer returns.
    GameSound = nullptr;
    ASSERT_EQ(tools::LoadRideWorld(tools::BuildDemoTrackWorld()), 0);
    EXPECT_EQ(SoundEmitters.count, 0);
    AnimateWorld(10);
    RenderContext c{};
    EXPECT_EQ(RenderWorld(&c), 0);
    UnloadWorld();
    GameSound = saved;
}

TEST(SoundEmittersDemo, TheDemoTrackHasTwoCrowdsALoudspeakerAndABird) {
    testsupport::SoundRig rig(false);
    ASSERT_EQ(tools::LoadRideWorld(tools::BuildDemoTrackWorld()), 0);
    ASSERT_EQ(SoundEmitters.count, 4);
    const SoundEmitter* e = SoundEmitters.emitters;
    EXPECT_EQ(e[0].record.triggerMode, 0);
    EXPECT_EQ(e[1].record.triggerMode, 0);
    EXPECT_EQ(e[0].sound->sample, e[1].sound->sample) << "the crowds share one loop";
    EXPECT_EQ(e[2].record.triggerMode, 1);
    EXPECT_EQ(e[2].record.fixedPause, 4.0f);
    EXPECT_EQ(e[3].record.triggerMode, 2);
    EXPECT_EQ(e[3].record.lowestFrequency, 18000);
    EXPECT_EQ(e[3].record.highestFrequency, 26000);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].record.minDistance, 30.0f);
        EXPECT_EQ(e[i].record.maxDistance, 300.0f);
    }
    // The world's animation and drawing drive them: the loudspeaker starts
    // once the camera stands by it.
    RenderContext c{};
    // The camera stands on the emitter, at distance 0. No pause is pending after a load, so a
    // single 10 ms step is enough to start the sound.
    c.position = e[2].record.position;
    AnimateWorld(10);
    RenderWorld(&c);
    EXPECT_GT(SoundEmitters.emitters[2].playingTimer, 0.0f);
    // The unload has to free the emitters too, while rig still holds the sound system their sounds
    // belong to.
    UnloadWorld();
    EXPECT_EQ(SoundEmitters.count, 0);
    EXPECT_EQ(rig.system->soundCount, 0);

    // The same from a packed world file, read through a compressed stream.
    const std::string packed = rig.folder.Path() + "packed.wld";
    ASSERT_TRUE(tools::WriteFileBytes(packed, tools::WriteCbed(tools::BuildDemoTrackWorld())));
    DataStream stream;
    ASSERT_EQ(stream.Open(packed.c_str(), "rb", 1), kStreamOk);
    ASSERT_EQ(LoadWorldFromStream(&stream, nullptr, nullptr), 0);
    EXPECT_EQ(SoundEmitters.count, 4);
    // The bird is the last emitter, so its exact length shows that the unpacked data stayed in
    // step through the chunk's sounds and emitters.
    EXPECT_EQ(SoundEmitters.emitters[3].sound->sampleFrames, 8820u);
    UnloadWorld();
}

}  // namespace
