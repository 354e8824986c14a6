// Shape builders for meshes with texture coordinates, and per-frame vertex
// functions for animated meshes (the demo objects, the bike and the rider).
// A triangle (a, b, c) faces where (b - a) x (c - a) points; every shape
// here faces outwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/MeshWriter.h"

namespace tools {

// The part of the texture a shape's coordinates span.
struct UvRect {
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

// A vertex of frame `frame` made from the vertex at rest (frame 0 of the shapes).
using MeshVertexFunction = std::function<MeshVertex(const MeshVertex& rest, uint32_t vertex, uint32_t frame)>;

class MeshBuilder {
public:
    uint16_t AddMaterial(const std::string& name, uint16_t flags, uint32_t value = 0);
    uint16_t AddVertex(Vec3 position, Vec3 normal, float u, float v);
    void AddTriangle(uint16_t a, uint16_t b, uint16_t c, uint16_t material);
    // Two triangles a b c and a c d.
    void AddQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t material);

    void AddBox(Vec3 centre, Vec3 half, uint16_t material, UvRect uv = {});
    // Round (or elliptic, radii along two axes across it) from one point to
    // another; the seam of the texture repeats the first column of vertices.
    // capMaterial < 0 leaves the ends open.
    void AddTube(Vec3 from, Vec3 to, float radiusA, float radiusB, int32_t segments, int32_t capMaterial,
                 uint16_t material, UvRect uv = {}, UvRect capUv = {});
    // Ring round the z axis through centre.
    void AddTorus(Vec3 centre, float ringRadius, float tubeRadius, int32_t rings, int32_t sides, uint16_t material,
                  UvRect uv = {});
    // Profile points (radius, height) turned round the z axis through base,
    // from the bottom up.
    void AddLathe(Vec3 base, const std::vector<std::pair<float, float>>& profile, int32_t segments,
                  uint16_t material, UvRect uv = {});
    // `count` upright quads through one vertical axis, evenly turned.
    void AddCrossedQuads(Vec3 base, float width, float height, int32_t count, uint16_t material, UvRect uv = {});
    // A four-sided limb from one joint to the next.
    void AddLimbPrism(Vec3 from, Vec3 to, float width, float depth, uint16_t material, UvRect uv = {});

    uint32_t VertexCount() const { return static_cast<uint32_t>(vertices_.size()); }
    uint32_t TriangleCount() const { return static_cast<uint32_t>(materials_.size()); }
    // F frames, each vertex from the function (or as built).
    MeshSource Build(uint32_t frames = 1, const MeshVertexFunction& function = {}) const;

private:
    std::vector<MeshVertex> vertices_;
    std::vector<uint16_t> indices_;
    std::vector<uint16_t> materials_;
    std::vector<MeshMaterialRecord> records_;
};

// Cloth fixed at x = x0 and x = x1, waving along y: one wave travels across
// it over the frames and returns to the start.
MeshVertexFunction ClothWave(float x0, float x1, float amplitude, float wavelength, uint32_t frames);
// Turns the vertices round an axis through a point, one turn over the frames
// (wheels).
MeshVertexFunction SpinAbout(Vec3 centre, Vec3 axis, uint32_t frames);

}  // namespace tools
