// Writes meshes: the ".JM5" file and the embedded form of a world file's
// object chunk, from triangles with per-triangle materials and F frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/MeshModel.h"

namespace tools {

struct MeshMaterialRecord {
    std::string name;        // bytes 0-63 of the 76-byte record
    uint32_t value = 0;      // at byte 68
    uint16_t flags = 0;      // at byte 72
};

struct MeshSource {
    std::vector<uint16_t> indices;     // 3 per triangle, into one frame
    std::vector<uint16_t> materials;   // one per triangle
    std::vector<MeshMaterialRecord> materialRecords;
    uint32_t vertexCount = 0;          // per frame
    std::vector<MeshVertex> vertices;  // frame after frame
    uint32_t TriangleCount() const { return static_cast<uint32_t>(materials.size()); }
    uint32_t FrameCount() const { return vertexCount ? static_cast<uint32_t>(vertices.size() / vertexCount) : 0; }
};

std::vector<uint8_t> WriteJm5(const MeshSource& mesh);

// The embedded form: batches built as the file reader builds them (each
// batch its own copy of the vertices it uses), texture numbers per material
// in the world's numbering. Normals are stored with y and z negated, which
// the world-object reader undoes.
std::vector<uint8_t> WriteEmbeddedMesh(const MeshSource& mesh, const std::string& name,
                                       const std::vector<uint32_t>& textures);

}  // namespace tools
