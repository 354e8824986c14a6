// The rider mesh's two vertex-group files: "NODE01.dmp", 15 joint groups of
// little-endian 32-bit counts and indices, and "BONE02.dmp", 12 bone groups
// of big-endian signed 16-bit counts and indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t GROUP_FILE_OK = 0;
constexpr int32_t GROUP_FILE_SHORT = -1;        // a count runs past the end
constexpr int32_t GROUP_FILE_BAD_INDEX = -2;    // negative or at/above the vertex count
constexpr int32_t GROUP_FILE_EMPTY_NODE = -3;   // a joint without vertices has no centre

// Fills groups[0..count-1]; on an error they are left empty. Bytes after
// the last record are ignored.
int32_t ReadNodeGroups(const uint8_t* data, size_t size, int32_t vertexCount, std::vector<int32_t>* groups,
                       int32_t count);
int32_t ReadBoneGroups(const uint8_t* data, size_t size, int32_t vertexCount, std::vector<int32_t>* groups,
                       int32_t count);
const char* DescribeGroupFileError(int32_t status);
