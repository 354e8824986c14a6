/*
 * Steps a per-thread linear congruential state; seed 1 becomes 2745024, giving 41 first.
 */
#include "os/Rand.h"

namespace os {

namespace {
thread_local uint32_t randState = 1;
}

int Rand() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFFu);
}

void SeedRand(uint32_t seed) { randState = seed; }

}  // namespace os
