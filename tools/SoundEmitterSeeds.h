// Fuzz seeds of the "SNDM" chunk body: the demo track's, every trigger and
// frequency mode, and the edges the reader must refuse.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/FuzzSeeds.h"

namespace tools {

FuzzSeedSet SoundEmitterSeeds();
// A small body with one sound and one emitter of each mode.
std::vector<uint8_t> SeedSoundEmittersBody();

}  // namespace tools
