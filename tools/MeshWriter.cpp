/*
 * Serialises a MeshSource in two layouts that share the same vertex record. WriteJm5 writes the
 * arrays in their given order, between tags. WriteEmbeddedMesh first regroups the triangles by
 * material into batches with local vertex indices, then writes a header, the vertices of each
 * frame, the triangles, their materials and the batch table. Both take the triangle count from
 * materials, so indices must hold exactly three entries for each material entry.
 */
#include "tools/MeshWriter.h"

#include <algorithm>
#include <cstring>

#include "tools/ByteWriter.h"

namespace tools {

namespace {

void Vertex(ByteWriter& w, const MeshVertex& v, float normalSign) {
    w.F32(v.x);
    w.F32(v.y);
    w.F32(v.z);
    w.F32(v.nx);
    w.F32(v.ny * normalSign);
    w.F32(v.nz * normalSign);
    w.F32(v.u);
    w.F32(v.v);
}

}  // namespace

std::vector<uint8_t> WriteJm5(const MeshSource& mesh) {
    ByteWriter w;
    w.Bytes(JM5_MAGIC, 7);
    w.Bytes("<TL>", 4);
    w.U32(mesh.TriangleCount());
    for (uint16_t i : mesh.indices) w.U16(i);
    w.Bytes("<ML>", 4);
    w.U32(static_cast<uint32_t>(mesh.materialRecords.size()));
    for (uint16_t m : mesh.materials) w.U16(m);
    for (const MeshMaterialRecord& record : mesh.materialRecords) {
        uint8_t bytes[JM5_MATERIAL_RECORD] = {};
        // At most 63 bytes are copied into the zeroed record, so a longer name is cut and still
        // ends in a zero.
        std::memcpy(bytes, record.name.data(), std::min<size_t>(record.name.size(), 63));
        for (int k = 0; k < 4; ++k) bytes[JM5_MATERIAL_VALUE_AT + k] = static_cast<uint8_t>(record.value >> (8 * k));
        bytes[JM5_MATERIAL_FLAGS_AT] = static_cast<uint8_t>(record.flags);
        bytes[JM5_MATERIAL_FLAGS_AT + 1] = static_cast<uint8_t>(record.flags >> 8);
        w.Bytes(bytes, sizeof bytes);
    }
    w.Bytes("<NF>", 4);
    w.U32(mesh.FrameCount());
    w.Bytes("<VT>", 4);
    w.U32(mesh.vertexCount);
    for (const MeshVertex& v : mesh.vertices) Vertex(w, v, 1.0f);
    w.Bytes("<END>", 5);
    return w.Data();
}

std::vector<uint8_t> WriteEmbeddedMesh(const MeshSource& mesh, const std::string& name,
                                       const std::vector<uint32_t>& textures) {
    const uint32_t t = mesh.TriangleCount(), f = mesh.FrameCount();
    std::vector<uint32_t> order(t);
    for (uint32_t k = 0; k < t; ++k) order[k] = k;
    // A stable sort keeps triangles of one material in their given order. Materials {2, 0, 2} give
    // the order {1, 0, 2}.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return mesh.materials[a] < mesh.materials[b]; });
    // One batch for each number up to the highest used, so that batch b is material b. In that
    // example there are 3, and batch 1 is empty.
    const uint32_t batchCount = t ? mesh.materials[order[t - 1]] + 1u : 0u;

    std::vector<uint32_t> sources;
    std::vector<uint16_t> triangles;
    std::vector<uint16_t> materials;
    ByteWriter batches;
    std::vector<int32_t> slot(mesh.vertexCount, -1);
    uint32_t at = 0;
    for (uint32_t b = 0; b < batchCount; ++b) {
        const uint32_t first = at;
        while (at < t && mesh.materials[order[at]] == b) ++at;
        std::vector<uint32_t> used;
        for (uint32_t k = first; k < at; ++k)
            for (int c = 0; c < 3; ++c) used.push_back(mesh.indices[size_t{order[k]} * 3 + c]);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        // Turns mesh indices into positions within this batch: used {4, 7, 9} makes index 7 into
        // 1. Entries left by earlier batches do no harm, since every vertex looked up below has
        // just been set.
        for (size_t j = 0; j < used.size(); ++j) slot[used[j]] = static_cast<int32_t>(j);
        for (uint32_t k = first; k < at; ++k) {
            for (int c = 0; c < 3; ++c)
                triangles.push_back(static_cast<uint16_t>(slot[mesh.indices[size_t{order[k]} * 3 + c]]));
            materials.push_back(static_cast<uint16_t>(b));
        }
        // A vertex used by two batches is listed twice, once in each batch's run.
        sources.insert(sources.end(), used.begin(), used.end());
        const MeshMaterialRecord* record = b < mesh.materialRecords.size() ? &mesh.materialRecords[b] : nullptr;
        batches.U16(static_cast<uint16_t>(at - first));
        batches.U16(static_cast<uint16_t>(used.size()));
        // A batch without a texture number or material record gets zeros, so both lists may be
        // shorter than batchCount.
        batches.U32(b < textures.size() ? textures[b] : 0);
        batches.U32(record ? record->value : 0);
        batches.U16(record ? record->flags : 0);
        batches.U16(0);
    }

    ByteWriter w;
    w.Pad(8);
    uint8_t nameBytes[MESH_NAME_SIZE] = {};
    std::memcpy(nameBytes, name.data(), std::min<size_t>(name.size(), MESH_NAME_SIZE - 1));
    w.Bytes(nameBytes, sizeof nameBytes);
    w.U32(t);
    w.U32(static_cast<uint32_t>(mesh.materialRecords.size()));
    w.U32(batchCount);
    w.U32(static_cast<uint32_t>(sources.size()));
    w.U32(f);
    for (uint32_t fr = 0; fr < f; ++fr)
        for (uint32_t s : sources) Vertex(w, mesh.vertices[size_t{fr} * mesh.vertexCount + s], -1.0f);
    for (uint16_t i : triangles) w.U16(i);
    for (uint16_t m : materials) w.U16(m);
    w.Bytes(batches.Data());
    return w.Data();
}

}  // namespace tools
