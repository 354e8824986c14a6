// Small valid "FENC", "DYNO" and "WATR" bodies of every layout, for the fuzz
// seeds and the writer round trips.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// Tape tearing to torn tape with a sound, a rail; version 1002 or 1000.
std::vector<uint8_t> SeedFenceBody(uint32_t version);
// One record of each kind (ids 0 to 5), paths looped and open, bank angles;
// version 1, 2 or 3.
std::vector<uint8_t> SeedDynamicBody(uint32_t version);
// Two ripple textures, a concave outline, a clockwise one and an overlap.
std::vector<uint8_t> SeedWaterBody();

}  // namespace tools
