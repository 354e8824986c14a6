// The simulation's own random sequence: the same formula as the game's
// os::Rand (values 0..32767), but a stream of its own, seeded by the race, so
// that sound, particles and menus drawing numbers never change a ride.
#pragma once

#include <cstdint>

constexpr int32_t SIM_RAND_LIMIT = 32767;

struct SimRandomState {
    uint32_t state = 1;
};
extern SimRandomState SimRandom;

void SeedSimRandom(uint32_t seed);
int32_t SimRand();
