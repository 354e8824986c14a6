// The rider's two vertex-group readers on the fuzzer's bytes: the first two
// bytes give the mesh's vertex count (little-endian), the rest is the file,
// read as joint groups and as bone groups. Accepted groups hold only indices
// below the count and joint groups are never empty; written back with the
// writers, they read the same again.
#include <cstdint>
#include <vector>

#include "sim/RiderGroupFiles.h"
#include "sim/RiderModel.h"
#include "tools/RiderGroupWriter.h"

namespace {

template <typename Reader, typename Writer>
void Check(Reader reader, Writer writer, const uint8_t* data, size_t size, int32_t vertices, int32_t count,
           bool nodes) {
    std::vector<int32_t> groups[RIDER_NODE_GROUPS];
    const int32_t status = reader(data, size, vertices, groups, count);
    if (status != GROUP_FILE_OK) {
        for (int32_t g = 0; g < count; ++g)
            if (!groups[g].empty()) __builtin_trap();
        return;
    }
    std::vector<std::vector<int32_t>> copy;
    for (int32_t g = 0; g < count; ++g) {
        if (nodes && groups[g].empty()) __builtin_trap();
        for (int32_t v : groups[g])
            if (v < 0 || v >= vertices) __builtin_trap();
        copy.push_back(groups[g]);
    }
    const std::vector<uint8_t> again = writer(copy);
    std::vector<int32_t> reread[RIDER_NODE_GROUPS];
    if (reader(again.data(), again.size(), vertices, reread, count) != GROUP_FILE_OK) __builtin_trap();
    for (int32_t g = 0; g < count; ++g)
        if (reread[g] != groups[g]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const int32_t vertices = data[0] | data[1] << 8;
    Check(ReadNodeGroups, tools::WriteNodeGroups, data + 2, size - 2, vertices, RIDER_NODE_GROUPS, true);
    Check(ReadBoneGroups, tools::WriteBoneGroups, data + 2, size - 2, vertices, RIDER_BONE_GROUPS, false);
    return 0;
}
