// The track archive's two worlds: "Arena", a supercross stadium (berms,
// whoops and a triple, stored raw) and "Quarry", a freestyle bowl with
// kickers and landings (stored compressed), each with a path for the
// computer riders and a mini map drawn from it.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

inline constexpr const char* kArenaFileName = "Arena.wld";
inline constexpr const char* kQuarryFileName = "Quarry.wld";
inline constexpr uint32_t kArenaTrackId = 2001;
inline constexpr uint32_t kQuarryTrackId = 3001;

std::vector<uint8_t> BuildArenaWorld();
std::vector<uint8_t> BuildQuarryWorld();

}  // namespace tools
