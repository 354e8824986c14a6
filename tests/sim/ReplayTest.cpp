// The simulation is a function of its inputs: the same inputs give the same
// bits, other users of random numbers change nothing, and bodies stepped
// together equal each stepped alone.
#include <gtest/gtest.h>

#include <vector>

#include "os/Rand.h"
#include "sim/SimRandom.h"
#include "tests/sim/SimTestSupport.h"
#include "tools/gendemo/DemoTrack.h"

namespace {

using tools::RideInputs;

// Scripted inputs by step and rider: throttle, turns both ways, braking,
// hops and leans, different for each rider.
RideInputs Script(int step, int rider) {
    RideInputs in;
    const int phase = (step / 300 + rider) % 6;
    in.throttle = phase != 3;
    in.left = phase == 1;
    in.right = phase == 4;
    in.brake = phase == 3;
    in.hop = phase == 5 && step % 300 == 10;
    in.leanBack = phase == 2 && (step / 20) % 2 == 0;
    return in;
}

constexpr int kRiders = 8;
constexpr int kSteps = 3000;

void StartRiders(std::vector<tools::Rider>& riders) {
    SeedSimRandom(1234);
    float x0, y0, x1, y1;
    for (int i = 0; i < kRiders; ++i) {
        tools::DemoTrackCentre(0.1f * static_cast<float>(i), &x0, &y0);
        tools::DemoTrackCentre(0.1f * static_cast<float>(i) + 0.004f, &x1, &y1);
        HandlingSettings h = tools::DefaultHandling(static_cast<float>(i) / 8.0f);
        h.engineMix = static_cast<float>(i % 3) / 2.0f;
        tools::StartRider(&riders[i], x0, y0, {x1 - x0, y1 - y0, 0}, h, i == 0 ? BODY_PLAYER : (i % 2 ? BODY_COMPUTER : BODY_PLAYER));
    }
}

// One rider alone, hashes per step.
std::vector<uint64_t> RideAlone(int rider, bool drawOsRand) {
    std::vector<tools::Rider> riders(kRiders);
    StartRiders(riders);
    std::vector<uint64_t> hashes;
    for (int s = 0; s < kSteps; ++s) {
        if (drawOsRand) {
            for (int k = 0; k < 1 + s % 5; ++k) os::Rand();
        }
        tools::ApplyInputs(&riders[rider].body, Script(s, rider));
        StepBikeBody(&riders[rider].body);
        hashes.push_back(tools::HashBikeBody(riders[rider].body));
    }
    for (auto& r : riders) tools::StopRider(&r);
    return hashes;
}

class ReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(tools::LoadRideWorld(tools::BuildDemoTrackWorld()), 0);
    }
    static void TearDownTestSuite() { UnloadWorld(); }
    // Races step inside the fast floating-point scope, as every frame does.
    void SetUp() override { EnterFastFpu(); }
    void TearDown() override { LeaveFastFpu(); }
};

TEST_F(ReplayTest, SameInputsSameBitsWhateverElseDrawsNumbers) {
    const auto first = RideAlone(0, false);
    os::SeedRand(99);
    const auto second = RideAlone(0, true);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i], second[i]) << "step " << i;
}

TEST_F(ReplayTest, EightInterleavedEqualEachAlone) {
    std::vector<tools::Rider> riders(kRiders);
    StartRiders(riders);
    std::vector<std::vector<uint64_t>> together(kRiders);
    for (int s = 0; s < kSteps; ++s) {
        for (int i = 0; i < kRiders; ++i) {
            tools::ApplyInputs(&riders[i].body, Script(s, i));
            StepBikeBody(&riders[i].body);
            together[i].push_back(tools::HashBikeBody(riders[i].body));
        }
    }
    for (auto& r : riders) tools::StopRider(&r);
    for (int i = 0; i < kRiders; ++i) {
        SCOPED_TRACE(i);
        const auto alone = RideAlone(i, i % 2 == 0);
        for (size_t s = 0; s < alone.size(); ++s) ASSERT_EQ(alone[s], together[i][s]) << "step " << s;
    }
}

TEST_F(ReplayTest, TheSimulationStreamIsItsOwn) {
    SeedSimRandom(7);
    const int a = SimRand();
    os::SeedRand(7);
    os::Rand();
    SeedSimRandom(7);
    EXPECT_EQ(SimRand(), a);
    // The game's formula.
    SeedSimRandom(1);
    EXPECT_EQ(SimRand(), 41);
}

}  // namespace
