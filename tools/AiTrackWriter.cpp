/*
 * Serializes an AI track description into one byte vector and edits single bits of its area map.
 * Each node is a length word, up to 60 bytes of fixed record and then its links. The version word
 * at the front and the area block at the end are written only for the current layout.
 */
#include "tools/AiTrackWriter.h"

#include "tools/ByteWriter.h"

namespace tools {

std::vector<uint8_t> AiTrackBody(const AiTrackDesc& desc) {
    ByteWriter w;
    if (desc.currentLayout) w.U32(1000);
    w.I32(static_cast<int32_t>(desc.nodes.size()));
    w.I32(desc.startNode);
    for (const AiNodeDesc& n : desc.nodes) {
        ByteWriter rec;
        for (float v : n.target) rec.F32(v);
        rec.I32(static_cast<int32_t>(n.links.size()));
        rec.U32(0);  // an address in the game's own writer
        for (float v : n.gateA) rec.F32(v);
        for (float v : n.gateB) rec.F32(v);
        rec.F32(n.radius);
        rec.F32(0);
        rec.U8(n.sequence);
        rec.U8(n.kind);
        rec.U8(n.hint1);
        rec.U8(n.hint2);
        rec.U32(0);  // an address too
        // The full record is 60 bytes. A shorter length cuts its tail, but the links still follow
        // in full.
        const uint32_t length = n.recordLength < 60 ? n.recordLength : 60;
        w.U32(length);
        w.Bytes(rec.Data().data(), length);
        for (int32_t link : n.links) w.I32(link);
    }
    if (desc.currentLayout) {
        w.U32(desc.hasArea ? 1 : 0);
        if (desc.hasArea) {
            w.I32(desc.areaWidth);
            w.I32(desc.areaHeight);
            w.Bytes(desc.areaMap);
        }
    }
    return w.Data();
}

void SetAreaCell(std::vector<uint8_t>& map, int32_t width, int32_t column, int32_t row, bool on) {
    // Rows are padded to whole bytes: at width 10, cell (9, 3) is bit 1 of byte 3 * 2 + 1 = 7.
    const size_t at = static_cast<size_t>(row) * ((static_cast<size_t>(width) + 7) / 8) + static_cast<size_t>(column) / 8;
    if (at >= map.size()) return;
    const uint8_t bit = static_cast<uint8_t>(1u << (column % 8));
    map[at] = on ? static_cast<uint8_t>(map[at] | bit) : static_cast<uint8_t>(map[at] & ~bit);
}

}  // namespace tools
