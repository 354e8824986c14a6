// Writes the rider mesh's vertex-group files: joint groups (little-endian
// 32-bit count and indices) and bone groups (big-endian signed 16-bit).
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

std::vector<uint8_t> WriteNodeGroups(const std::vector<std::vector<int32_t>>& groups);
// Indices and counts are cut to 16 bits as written; callers test damage that way.
std::vector<uint8_t> WriteBoneGroups(const std::vector<std::vector<int32_t>>& groups);

}  // namespace tools
