// The random sequence the game was tuned with: values 0..32767, one sequence
// per thread, each starting from seed 1 until seeded.
#pragma once

#include <cstdint>

namespace os {

constexpr int RAND_LIMIT = 32767;

int Rand();
void SeedRand(uint32_t seed);

}  // namespace os
