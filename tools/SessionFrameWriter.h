// Frames of the session service, one of each kind, for tests and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// (name, bytes): every frame type well formed, then short and mislabelled ones.
std::vector<std::pair<std::string, std::vector<uint8_t>>> WriteSessionFrameSamples();

// Frames joined with a 16-bit little-endian length before each, as the fuzz target reads them.
std::vector<uint8_t> JoinFramesWithLengths(const std::vector<std::vector<uint8_t>>& frames);

}  // namespace tools
