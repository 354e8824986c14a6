// One triangle mesh with vertex animation: frames of the same vertices,
// triangles in per-material batches, face normals, bounds and up to nine
// simplified copies of itself for drawing at a distance. Read from ".JM5"
// files or from the embedded form of a world file; drawn through the
// render-device adapter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Maths.h"
#include "render/RenderBackend.h"

class DataStream;
class RenderDeviceAdapter;
struct RenderContext;

// As stored in files and in memory: 32 bytes, the adapter reads position and
// texture coordinates from it directly.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 32);

// Batch b owns a consecutive run of triangles and of vertices; its
// triangles' indices count from the batch's first vertex.
struct MeshBatch {
    uint16_t triangleCount = 0;
    uint16_t vertexCount = 0;
    uint32_t texture = 0;        // adapter texture number, set by the mesh's owner
    uint32_t materialValue = 0;  // kept for the owner
    uint16_t materialFlags = 0;
    uint16_t unused = 0;
};

// Material flags.
constexpr uint16_t MESH_MATERIAL_NO_CULL = 1;
constexpr uint16_t MESH_MATERIAL_COLOUR_KEY = 2;
constexpr uint16_t MESH_MATERIAL_ALPHA = 8;

// Draw flags.
constexpr uint32_t MESH_DRAW_LIGHT = 1;        // the light pool colours the vertices
constexpr uint32_t MESH_DRAW_COLOURS = 2;      // the caller supplies per-vertex colours
constexpr uint32_t MESH_DRAW_TRIANGLE_FLAGS = 4;  // passed on to every triangle call

constexpr int32_t MESH_MAX_LODS = 9;
constexpr float MESH_LOD_FAR = 2000.0f;
constexpr int32_t MESH_NAME_SIZE = 128;
// A coincident-vertex list is kept only when it spares this many transforms.
constexpr int32_t MESH_MIN_COINCIDENT = 10;

// The ".JM5" file layout.
inline constexpr char JM5_MAGIC[] = "JMESH5*";
constexpr uint32_t JM5_MATERIAL_RECORD = 76;
constexpr uint32_t JM5_MATERIAL_VALUE_AT = 68;
constexpr uint32_t JM5_MATERIAL_FLAGS_AT = 72;

class MeshModel final {
public:
    explicit MeshModel(RenderDeviceAdapter* adapter);
    ~MeshModel();
    MeshModel(const MeshModel&) = delete;
    MeshModel& operator=(const MeshModel&) = delete;

    virtual void Update(int32_t);
    virtual float* GetBounds(float* out);
    virtual void SetBounds(const float* in);
    // colours: one ARGB per vertex of this mesh in batch order, then those of
    // LOD child 0, child 1 and so on (read with MESH_DRAW_COLOURS).
    virtual void Draw(RenderContext* context, const Matrix4* objectMatrix, uint32_t drawFlags,
                      const uint32_t* colours);

    // 1 on success, 0 on failure (the mesh is then empty and must not be drawn).
    int32_t Load(const char* fileName, int32_t buildLods);
    // The embedded form of a world file. 0 on success; on a short read or
    // inconsistent counts the mesh is left empty and the result is -1.
    int32_t LoadFromStream(DataStream* stream, int32_t buildLods);

    void BlendFrames(float t);
    // Per-axis factors; radius, face normals and LOD children follow.
    void Scale(float x, float y, float z);
    void ComputeFaceNormals();
    void ComputeRadius();
    void BuildLods();
    void GroupCoincidentVertices();
    // The owner's texture number of one material: its batch, and the same
    // batch of every LOD child.
    void SetMaterialTexture(int32_t material, uint32_t texture);
    // Frees everything: back to a constructed mesh.
    void Clear();

    // Mesh copy of the LOD builder: geometry, frames, batches, normals and
    // radius; no name, bounds or LOD fields.
    std::unique_ptr<MeshModel> CopyGeometry() const;
    const MeshVertex* Frame(int32_t f) const { return frames.data() + static_cast<size_t>(f) * vertexCount; }
    MeshVertex* Frame(int32_t f) { return frames.data() + static_cast<size_t>(f) * vertexCount; }
    // The first vertex of each batch, counted over the whole mesh.
    int32_t BatchVertexBase(int32_t batch) const;
    int32_t BatchTriangleBase(int32_t batch) const;
    bool Empty() const { return frames.empty(); }

    float bounds[6] = {};  // min x, max x, min y, max y, min z, max z
    std::vector<uint16_t> triangles;  // 3 batch-relative indices per triangle
    const MeshVertex* currentFrame = nullptr;
    std::vector<TLVertex> transformed;
    std::vector<MeshVertex> frames;  // (F + 1) x V; frame F holds blends
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t materialCount = 0;
    std::vector<uint16_t> triangleMaterials;
    std::vector<uint32_t> materialWords;
    int32_t frameCount = 0;
    RenderDeviceAdapter* adapter = nullptr;
    std::vector<MeshBatch> batches;
    int32_t batchCount = 0;
    uint8_t hasLod = 0;
    int32_t lodCount = 0;
    float lodThresholds[MESH_MAX_LODS + 1] = {};
    std::unique_ptr<MeshModel> lodChildren[MESH_MAX_LODS];
    std::vector<Vec3> faceNormals;
    float radius = 0.0f;
    char name[MESH_NAME_SIZE] = {};
    // Group count, then per group: byte offset of its first vertex, count k,
    // k byte offsets. Empty = no list.
    std::vector<int32_t> coincident;

private:
    int32_t ReadJm5(const uint8_t* data, size_t size, int32_t buildLods);
    void FinishLoad(int32_t buildLods);
};

// Sort order of the LOD builder's cost list: 1 when a costs more, else -1.
struct CollapseCostEntry {
    float cost;
    int32_t triangle;
};
int32_t CompareCollapseCost(const CollapseCostEntry* a, const CollapseCostEntry* b);

// The mesh name of a file name: after the last backslash, before the last dot
// after it; at most 127 characters.
void MeshNameFromFileName(const char* fileName, char* out);
