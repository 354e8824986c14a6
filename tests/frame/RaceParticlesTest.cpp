// The bikes' particles are presentation only: a race rides step for step the
// same with no pool, the smallest and the largest, whatever the presentation
// random stream does, while the pool does fill with dirt and smoke.
#include <gtest/gtest.h>

#include "base/ConfigRecord.h"
#include "os/Rand.h"
#include "render/ParticleSystems.h"
#include "sim/BikeBody.h"
#include "sim/BikeParticles.h"
#include "sim/RaceGlobals.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// One hash of the race per step, and the highest particle counts seen during the ride.
struct Ride {
    std::vector<uint64_t> hashes;
    int32_t peakLive = 0;
    int32_t peakExhaust = 0;
};

// Rides 600 steps of 10 ms, six seconds, from a fresh race. A poolSize of 0 loads no particle
// systems at all, and the seed sets both the random stream and how many extra draws each step
// makes.
Ride RideWithPool(int32_t poolSize, uint32_t seed) {
    static const std::vector<uint8_t> world = tools::BuildDemoTrackWorld();
    Ride ride;
    Config.eventMode = 0;
    Config.eventMode = 1;
    CurrentEvent = nullptr;
    tools::DemoRace race;
    EXPECT_TRUE(tools::StartDemoRace(&race, world, true, 3));
    // An ASSERT cannot be used in a function that returns a value, so a failed start returns a
    // ride without hashes.
    if (race.racers.empty()) return ride;
    if (poolSize > 0) LoadParticleSystems(nullptr, poolSize);
    os::SeedRand(seed);
    EnterFastFpu();
    int32_t clock = 0;
    for (int i = 0; i < 600; ++i) {
        // Steers from the bike's current state, so any influence of the particles on the race
        // would feed back and grow in later hashes.
        const tools::RideInputs in = tools::FollowDemoLine(*race.racers[0]->body);
        race.input->actions[0] = in.throttle;
        race.input->actions[2] = in.left;
        race.input->actions[3] = in.right;
        UpdateSceneObjects(10);
        clock += 10;
        // The first particle update comes at 50 ms and leaves 10 on the clock; after that there is
        // one every four steps.
        if (clock > 40) {
            UpdateParticleSystems(40);
            clock -= 40;
        }
        // Draws of the presentation stream between steps change nothing.
        for (int k = 0; k < static_cast<int>(seed % 5); ++k) os::Rand();
        ride.hashes.push_back(tools::HashDemoRace(race));
        ride.peakLive = std::max(ride.peakLive, ParticleSystems.live);
        ride.peakExhaust = std::max(ride.peakExhaust, ParticleSystems.lists[PARTICLE_LIST_EXHAUST].count);
    }
    LeaveFastFpu();
    // The pool goes first, then the race, and last the world that the race was using.
    FreeParticleSystems();
    tools::StopDemoRace(&race);
    UnloadWorld();
    return ride;
}

TEST(RaceParticles, TheRaceIsTheSameWithoutAPoolAndAtEveryDetail) {
    // Pool size and seed both differ between the rides, so equal hashes rule out an influence from
    // either.
    const Ride none = RideWithPool(0, 1);
    const Ride small = RideWithPool(ParticlePoolSizeForDetail(0), 2);
    const Ride large = RideWithPool(ParticlePoolSizeForDetail(2), 3);
    ASSERT_EQ(none.hashes.size(), 600u);
    EXPECT_EQ(none.peakLive, 0);
    EXPECT_GT(small.peakLive, 20);
    EXPECT_LE(small.peakLive, 128);
    EXPECT_GT(large.peakLive, small.peakLive / 2);
    EXPECT_GT(large.peakExhaust, 0);
    // Stops at the first differing step, since the steps after it would most likely differ as
    // well.
    for (size_t i = 0; i < none.hashes.size(); ++i) {
        ASSERT_EQ(small.hashes[i], none.hashes[i]) << "step " << i;
        ASSERT_EQ(large.hashes[i], none.hashes[i]) << "step " << i;
    }
}

TEST(RaceParticles, TheIntervalStaysPositiveAboveTheTopSpeedAndWithoutAPose) {
    BikeBody body = {};
    SpringParticle particles[4] = {};
    // The rest of the body is zeroed; the particles live in this function and must outlast the
    // calls below.
    body.spring.particles = particles;
    // Fractions above 1 stand for speeds beyond the top speed, where the interval must still lie
    // within 0 to 100.
    for (float fraction : {0.0f, 0.5f, 1.0f, 1.5f, 4.0f}) {
        body.absSpeedFraction = fraction;
        const int32_t interval = BikeParticleInterval(&body);
        EXPECT_GE(interval, 0) << fraction;
        EXPECT_LE(interval, 100) << fraction;
    }
    body.absSpeedFraction = 0.0f;
    EXPECT_EQ(BikeParticleInterval(&body), 100);  // no pose: k stays 0
    body.throttle = 1;
    EXPECT_EQ(BikeParticleInterval(&body), 100);  // k = 0.5: 50 + 50
}

}  // namespace
