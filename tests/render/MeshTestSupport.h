// Mesh fixtures built in code and an adapter that records what a mesh asks of it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>


#include "os/Process.h"
#include "render/MeshModel.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tools/ByteWriter.h"
#include "tools/MeshShapes.h"

namespace meshtest {

// The meaning of the numbers follows the kind. Both transform kinds put their vertex count in a
// and leave b at 0, and a draw keeps its counts and flags but drops the primitive type.
struct Call {
    enum Kind { STATE, TEXTURE, DRAW, TRANSFORM, TRANSFORM_LIST } kind;
    int32_t a = 0, b = 0;            // state and value, texture, vertex and index counts
    // Points at the caller's own array, unlike the copied indices. It shows what the array holds
    // when the test reads it, not when the call was made, and must not be read after the array is
    // freed.
    const TLVertex* vertices = nullptr;
    std::vector<uint16_t> indices;
    uint32_t flags = 0;
};

class RecordingAdapter : public RenderDeviceAdapter {
public:
    RecordingAdapter() {
        BuildMathTables();
        SetIdentityMatrix4(&identity);
        // Points into this same object, so a copied adapter would still refer to the matrix of the
        // one it was copied from.
        viewProjection = &identity;
    }
    int32_t DrawIndexedTriangles(int32_t, int32_t vertexCount, const TLVertex* vertices, int32_t indexCount,
                                 const uint16_t* indices, uint32_t flags) override {
        calls.push_back({Call::DRAW, vertexCount, indexCount, vertices,
                         std::vector<uint16_t>(indices, indices + indexCount), flags});
        return 0;
    }
    int32_t TransformVertexList(const Matrix4* m, TLVertex* out, int32_t count, const void* in, uint32_t flags,
                                const int32_t* list) override {
        // Records first, then runs the base version, so out really receives transformed vertices.
        // Draws, states and textures stop at the record and report 0.
        calls.push_back({Call::TRANSFORM_LIST, count, 0, out, {}, flags});
        return RenderDeviceAdapter::TransformVertexList(m, out, count, in, flags, list);
    }
    int32_t TransformVertices(const Matrix4* m, TLVertex* out, int32_t count, const void* in,
                              uint32_t flags) override {
        calls.push_back({Call::TRANSFORM, count, 0, out, {}, flags});
        return RenderDeviceAdapter::TransformVertices(m, out, count, in, flags);
    }
    int32_t SetRenderState(int32_t state, int32_t value) override {
        calls.push_back({Call::STATE, state, value, nullptr, {}, 0});
        return 0;
    }
    int32_t SetTexture(int32_t number) override {
        calls.push_back({Call::TEXTURE, number, 0, nullptr, {}, 0});
        return 0;
    }
    // Keeps the order within one kind but loses the order between kinds; a test of the latter has
    // to walk calls itself.
    std::vector<Call> Of(Call::Kind kind) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
    Matrix4 identity;
    std::vector<Call> calls;
};

inline MeshVertex V(float x, float y, float z, float u = 0, float v = 0) { return {x, y, z, 0, 0, 1, u, v}; }

// A temporary file that goes away with the fixture.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& bytes, const char* suffix = ".JM5") {
        static int serial = 0;
        // The process id separates test programs running at once and the counter separates files
        // within one, so the first two names end in _0.JM5 and _1.JM5.
        path = (std::filesystem::temp_directory_path() /
                ("trelk_mesh_" + std::to_string(os::ProcessId()) + "_" + std::to_string(serial++) + suffix))
                   .string();
        tools::WriteFileBytes(path, bytes);
    }
    ~TempFile() { std::filesystem::remove(path); }
    std::string path;
};

// A small two-material, three-frame mesh: a quad of material 0 and a
// triangle of material 1 that shares two of its vertices.
inline tools::MeshSource SharedVertexMesh() {
    tools::MeshSource m;
    m.materialRecords = {{"ground", 7, 0}, {"flag", 9, MESH_MATERIAL_NO_CULL}};
    m.vertexCount = 5;
    m.indices = {0, 1, 2, 2, 1, 4, 0, 2, 3};
    // One material per triangle, deliberately not grouped: triangles 0 and 2 use material 0, with
    // material 1 between them. Triangle 1 is (2, 1, 4), so vertices 1 and 2 belong to both
    // materials.
    m.materials = {0, 1, 0};
    for (int f = 0; f < 3; ++f) {
        const float z = static_cast<float>(f);
        // Frames are stored one after another, five vertices each, so vertex i of frame f is at 5
        // * f + i. Vertex 4 of frame 2 is entry 14, with z = 2.5.
        for (const MeshVertex& v : {V(0, 0, z, 0, 0), V(1, 0, z, 1, 0), V(1, 1, z, 1, 1), V(0, 1, z, 0, 1),
                                    V(2, 1, z + 0.5f, 0.5f, 0.5f)})
            m.vertices.push_back(v);
    }
    return m;
}

}  // namespace meshtest
