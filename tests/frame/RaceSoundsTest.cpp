// The demo ride heard on the loopback mixer: the player throttles away from
// the start, lets go, throttles again and is thrown over; the race order of
// the sound calls runs through the pre-step hook every 10 ms step, the
// emitters with every rendered frame. The engine's pitch follows the loops,
// the crash is heard at once, the crowd at the start, and the ride itself is
// the same with sound off, on the recording device and on the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "base/ConfigRecord.h"
#include "sim/ReplayCalls.h"
#include "frame/FrameLoop.h"
#include "frame/SimulationStep.h"
#include "os/Rand.h"
#include "os/openal/OpenAlDevice.h"
#include "platform/SoundObject.h"
#include "render/RenderContext.h"
#include "sim/BikeBody.h"
#include "sim/BikeSounds.h"
#include "sim/PlayerInput.h"
#include "sim/RaceGlobals.h"
#include "tests/support/SoundRig.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/RaceSounds.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/SoundEmitters.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// The race session's per-step work that sounds need: the world's animation
// and the engines.
void AnimateAndSound(int32_t stepMs) {
    AnimateWorld(stepMs);
    UpdateBikeSounds(stepMs);
}

constexpr uint32_t kRate = 22050;
constexpr uint32_t kFrameMs = 20;
constexpr uint32_t kFrameSamples = kRate * kFrameMs / 1000;
constexpr int kReleaseMs = 4500, kRethrottleMs = 7000, kFlipMs = 9000, kEndMs = 10500;

tools::DemoRace Race;
std::vector<uint8_t>& WorldBytes() {
    static std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
    return bytes;
}

enum class Sound { Off, Recording, Loopback };

struct RideTrace {
    std::vector<uint64_t> hashes;       // after every frame
    std::vector<float> mono;            // what the mixer gave, frame after frame
    std::vector<int32_t> loops;         // the set's strongest engine loop per frame (-1 none)
    int32_t crashMs = -1;               // when the first crash sound was asked for
    float crowdOn = 0, crowdOff = 0;    // loudness at the start with and without the crowd
    bool ran = false;
};

double Goertzel(const float* x, size_t n, double hz) {
    const double w = 2.0 * 3.14159265358979 * hz / kRate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (static_cast<double>(n) * n);
}

double Rms(const float* x, size_t n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
    return std::sqrt(e / static_cast<double>(n));
}

// Energy above 3 kHz: the broadband part a crash brings.
double HighBand(const float* x, size_t n) {
    double e = 0;
    for (double hz = 3500; hz < 10000; hz += 500) e += Goertzel(x, n, hz);
    return e;
}

// The engine loop of class 0 whose fundamental and second harmonic are
// strongest in the window, or -1 when no loop stands out of the noise.
int32_t StrongestLoop(const float* x, size_t n) {
    int32_t best = -1;
    double bestPower = 0;
    for (int32_t slot = 0; slot < 8; ++slot) {
        const double f = tools::EngineFundamentalHz(0, slot);
        const double p = Goertzel(x, n, f) + Goertzel(x, n, 2 * f);
        if (p > bestPower) bestPower = p, best = slot;
    }
    return bestPower > 1e-6 ? best : -1;
}

RideTrace Ride(Sound mode) {
    RideTrace t;
    std::unique_ptr<os::OpenAlLoopbackDevice> mixer;
    if (mode == Sound::Loopback) mixer = std::make_unique<os::OpenAlLoopbackDevice>();
    std::unique_ptr<testsupport::SoundRig> rig;
    SoundSystem* saved = GameSound;
    if (mode == Sound::Off) {
        GameSound = nullptr;
    } else {
        rig = std::make_unique<testsupport::SoundRig>(true, mixer.get());
        if (!rig->started || !rig->wrote) return t;
    }
    os::SeedRand(mode == Sound::Loopback ? 99 : 1);   // the presentation stream differs; the ride may not
    Race.bikeClass = 0;
    if (!tools::StartDemoRace(&Race, WorldBytes(), true, 0)) return t;
    const StepHook previous = SetPreStepHook(AnimateAndSound);
    EnterFastFpu();
    BikeBody* body = Race.racers[0]->body;
    int32_t* actions = Race.input->actions;
    RacePhase = 8;
    RenderContext camera{};
    std::vector<float> frame(kFrameSamples);
    for (int ms = 0; ms < kEndMs; ms += kFrameMs) {
        const tools::RideInputs line = tools::FollowDemoLine(*body);
        const bool throttle = (ms >= 600 && ms < kReleaseMs) || ms >= kRethrottleMs;
        actions[ACTION_THROTTLE] = throttle;
        actions[ACTION_BRAKE] = 0;
        actions[ACTION_LEFT] = line.left;
        actions[ACTION_RIGHT] = line.right;
        if (ms == kFlipMs) {
            const Vec3 axis = body->forward;
            RotateBikeBody(body, &axis, 3.14159265f);
        }
        RunSimulationSteps(kFrameMs);
        if (t.crashMs < 0 && body->soundSet && body->soundSet->lastCrash >= 0) t.crashMs = ms;
        camera.position = {body->centre.x, body->centre.y, body->centre.z + 3.0f};
        RenderWorld(&camera);
        // The crowd silenced for a stretch at the start, to hear what it adds.
        const bool hush = ms >= 400 && ms < 600 && mode != Sound::Off;
        int32_t kept[2] = {};
        for (int32_t i = 0; hush && i < 2 && i < SoundEmitters.count; ++i) {
            kept[i] = SoundEmitters.emitters[i].sound->volume;
            SoundEmitters.emitters[i].sound->SetVolume(-10000);
        }
        if (rig) {
            Matrix4 m{};
            m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
            m.m[12] = camera.position.x, m.m[13] = camera.position.y, m.m[14] = camera.position.z;
            rig->system->SetListenerMatrix(&m);
            rig->Update();
        }
        for (int32_t i = 0; hush && i < 2 && i < SoundEmitters.count; ++i) SoundEmitters.emitters[i].sound->SetVolume(kept[i]);
        if (mixer) {
            const std::vector<int16_t> mix = mixer->Render(kFrameSamples);
            for (size_t i = 0; i < kFrameSamples; ++i)
                frame[i] = i * 2 + 1 < mix.size() ? (mix[i * 2] + mix[i * 2 + 1]) / 65536.0f : 0.0f;
            t.mono.insert(t.mono.end(), frame.begin(), frame.end());
        }
        t.hashes.push_back(tools::HashDemoRace(Race));
    }
    LeaveFastFpu();
    SetPreStepHook(previous);
    tools::StopDemoRace(&Race);
    UnloadWorld();
    GameSound = saved;
    if (mixer) {
        // Windows of 100 ms, a frame apart.
        const size_t win = kRate / 10;
        for (size_t at = 0; at + win <= t.mono.size(); at += kFrameSamples) t.loops.push_back(StrongestLoop(&t.mono[at], win));
        auto rmsAt = [&](int fromMs, int toMs) {
            const size_t a = static_cast<size_t>(fromMs) * kRate / 1000, b = static_cast<size_t>(toMs) * kRate / 1000;
            return static_cast<float>(Rms(&t.mono[a], b - a));
        };
        t.crowdOn = rmsAt(250, 400);
        t.crowdOff = rmsAt(450, 600);
    }
    t.ran = true;
    return t;
}

class RaceSoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config.eventMode = 0;
        Config.eventMode = 1;
        CurrentEvent = nullptr;
        ReplayCalls = ReplayCallTable{};
    }
    void TearDown() override {
        tools::StopDemoRace(&Race);
        UnloadWorld();
    }
};

TEST_F(RaceSoundsTest, TheDemoRideSoundsAsItRidesAndRidesTheSameWithoutSound) {
    if (!os::OpenAlLoopbackDevice::Available()) GTEST_SKIP() << "no loopback mixing in this OpenAL";
    const RideTrace heard = Ride(Sound::Loopback);
    ASSERT_TRUE(heard.ran);
    const RideTrace silent = Ride(Sound::Off);
    const RideTrace recorded = Ride(Sound::Recording);
    ASSERT_TRUE(silent.ran && recorded.ran);
    EXPECT_EQ(silent.hashes, heard.hashes) << "sound changed the ride";
    EXPECT_EQ(silent.hashes, recorded.hashes) << "the recording device changed the ride";

    // Under throttle the pitch climbs through the first three loops in order;
    // after the release it falls to the tickover.
    auto frameOf = [](int ms) { return static_cast<size_t>(ms / static_cast<int>(kFrameMs)); };
    int32_t reached[4] = {-1, -1, -1, -1};
    for (size_t f = frameOf(700); f < frameOf(kReleaseMs) && f < heard.loops.size(); ++f) {
        const int32_t l = heard.loops[f];
        if (l >= 0 && l < 4 && reached[l] < 0) reached[l] = static_cast<int32_t>(f);
    }
    std::string seen;
    for (size_t f = frameOf(700); f < frameOf(kReleaseMs); f += 5) seen += std::to_string(heard.loops[f]);
    EXPECT_GE(reached[0], 0) << seen;
    EXPECT_GT(reached[1], reached[0]) << seen;
    EXPECT_GT(reached[2], reached[1]) << seen;
    const int32_t idle = heard.loops[frameOf(kRethrottleMs) - 6];
    EXPECT_EQ(idle, BIKE_SOUND_TICKOVER) << seen;

    // The crash: broadband energy within 50 ms of the crash sound's request.
    ASSERT_GE(heard.crashMs, kFlipMs) << "the flip threw no crash";
    const size_t at = static_cast<size_t>(heard.crashMs + kFrameMs) * kRate / 1000;
    const size_t before = at - kRate / 5, window = kRate / 20;
    const double quiet = HighBand(&heard.mono[before], window);
    const double loud = HighBand(&heard.mono[at], window);
    EXPECT_GT(loud, 4.0 * quiet) << quiet << " -> " << loud;

    // The crowd at the start line is heard.
    EXPECT_GT(heard.crowdOn, 1.2f * heard.crowdOff) << heard.crowdOn << " / " << heard.crowdOff;
}

}  // namespace
