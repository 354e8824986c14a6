/*
 * Steps one shared 32-bit linear congruential state, wrapping on overflow, and returns its bits 16
 * to 30.
 */
#include "base/SimRandom.h"

SimRandomState SimRandom;

void SeedSimRandom(uint32_t seed) { SimRandom.state = seed; }

int32_t SimRand() {
    SimRandom.state = SimRandom.state * 214013u + 2531011u;
    return static_cast<int32_t>((SimRandom.state >> 16) & 0x7FFFu);
}
