/*
 * Turns a group file already in memory into one vertex list per group, with a reader for each of
 * the two encodings. Both readers take a count, check that the bytes left can hold that many
 * indices, then store each index once it is known to be below the vertex count. Any failure clears
 * every list, so the caller gets all groups or none.
 */
#include "sim/RiderGroupFiles.h"

#include "base/ByteOrder.h"

namespace {

// The cast through 16 bits makes the top bit the sign: bytes FF FE read as -2, not 65534.
int32_t ReadS16BE(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1])); }

void ClearAll(std::vector<int32_t>* groups, int32_t count) {
    for (int32_t g = 0; g < count; ++g) groups[g].clear();
}

}  // namespace

int32_t ReadNodeGroups(const uint8_t* data, size_t size, int32_t vertexCount, std::vector<int32_t>* groups,
                       int32_t count) {
    ClearAll(groups, count);
    size_t at = 0;
    for (int32_t g = 0; g < count; ++g) {
        if (!data || at > size || size - at < 4) {
            ClearAll(groups, count);
            return GROUP_FILE_SHORT;
        }
        const uint32_t n = ReadU32LE(data + at);
        at += 4;
        // Compared in 64 bits: 4 x n overflows 32.
        if (uint64_t{n} * 4 > size - at) {
            ClearAll(groups, count);
            return GROUP_FILE_SHORT;
        }
        // Refused here but not in the bone reader, because the joint centres divide by the size of
        // a node group.
        if (n == 0) {
            ClearAll(groups, count);
            return GROUP_FILE_EMPTY_NODE;
        }
        groups[g].reserve(n);
        for (uint32_t i = 0; i < n; ++i, at += 4) {
            const uint32_t v = ReadU32LE(data + at);
            // A negative vertex count acts as zero and refuses every index. Comparing unsigned
            // also stops values from 0x80000000 up, which the cast below would turn negative.
            if (v >= static_cast<uint32_t>(vertexCount < 0 ? 0 : vertexCount)) {
                ClearAll(groups, count);
                return GROUP_FILE_BAD_INDEX;
            }
            groups[g].push_back(static_cast<int32_t>(v));
        }
    }
    return GROUP_FILE_OK;
}

int32_t ReadBoneGroups(const uint8_t* data, size_t size, int32_t vertexCount, std::vector<int32_t>* groups,
                       int32_t count) {
    ClearAll(groups, count);
    size_t at = 0;
    for (int32_t g = 0; g < count; ++g) {
        if (!data || at > size || size - at < 2) {
            ClearAll(groups, count);
            return GROUP_FILE_SHORT;
        }
        const int32_t n = ReadS16BE(data + at);
        at += 2;
        // Tested before the cast to size_t, which would make -1 a huge count and report it as a
        // short file.
        if (n < 0) {
            ClearAll(groups, count);
            return GROUP_FILE_BAD_INDEX;
        }
        if (static_cast<size_t>(n) * 2 > size - at) {
            ClearAll(groups, count);
            return GROUP_FILE_SHORT;
        }
        groups[g].reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i, at += 2) {
            const int32_t v = ReadS16BE(data + at);
            if (v < 0 || v >= vertexCount) {
                ClearAll(groups, count);
                return GROUP_FILE_BAD_INDEX;
            }
            groups[g].push_back(v);
        }
    }
    return GROUP_FILE_OK;
}

const char* DescribeGroupFileError(int32_t status) {
    switch (status) {
        case GROUP_FILE_OK: return "ok";
        case GROUP_FILE_SHORT: return "a count runs past the end of the file";
        case GROUP_FILE_BAD_INDEX: return "an index outside the mesh";
        case GROUP_FILE_EMPTY_NODE: return "a joint without vertices";
        default: return "damaged";
    }
}
