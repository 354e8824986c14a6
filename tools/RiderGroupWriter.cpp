/*
 * Flattens lists of vertex groups into bytes, each group as its count followed by its indices. No
 * total of groups is written, and an empty group still takes up its zero count.
 */
#include "tools/RiderGroupWriter.h"

#include "tools/ByteWriter.h"

namespace tools {

std::vector<uint8_t> WriteNodeGroups(const std::vector<std::vector<int32_t>>& groups) {
    ByteWriter w;
    for (const auto& g : groups) {
        w.U32(static_cast<uint32_t>(g.size()));
        for (int32_t v : g) w.U32(static_cast<uint32_t>(v));
    }
    return w.Data();
}

std::vector<uint8_t> WriteBoneGroups(const std::vector<std::vector<int32_t>>& groups) {
    std::vector<uint8_t> out;
    auto s16 = [&](int32_t v) {
        // Keeps the low 16 bits: -1 becomes FF FF and 65537 becomes 1.
        const auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<uint8_t>(u >> 8));
        out.push_back(static_cast<uint8_t>(u & 0xFF));
    };
    for (const auto& g : groups) {
        s16(static_cast<int32_t>(g.size()));
        for (int32_t v : g) s16(v);
    }
    return out;
}

}  // namespace tools
