/*
 * Collects vertices, triangles and materials in shared arrays, and copies them out as a mesh of
 * one or more frames. The shape methods append their own vertices and refer to them by the indices
 * AddVertex returns, or by the count taken before the first one, so nothing may be added in
 * between while a grid is being laid out. Build then runs a vertex function over the resting
 * vertices for every frame, while indices and materials are shared by all frames. ClothWave and
 * SpinAbout make such functions.
 */
#include "tools/MeshShapes.h"

#include <cmath>

namespace tools {

namespace {

constexpr float TURN = 6.2831855f;

Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector comes back unchanged instead of being divided by zero.
Vec3 Unit(Vec3 a) {
    const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0.0f ? Mul(a, 1.0f / l) : a;
}
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

uint16_t MeshBuilder::AddMaterial(const std::string& name, uint16_t flags, uint32_t value) {
    records_.push_back({name, value, flags});
    return static_cast<uint16_t>(records_.size() - 1);
}

// Indices are 16 bits wide, so one frame must stay within 65536 vertices for the returned index to
// name the new vertex.
uint16_t MeshBuilder::AddVertex(Vec3 p, Vec3 n, float u, float v) {
    vertices_.push_back({p.x, p.y, p.z, n.x, n.y, n.z, u, v});
    return static_cast<uint16_t>(vertices_.size() - 1);
}

// Three indices and one material go in together; TriangleCount relies on this, as it counts
// materials.
void MeshBuilder::AddTriangle(uint16_t a, uint16_t b, uint16_t c, uint16_t material) {
    indices_.insert(indices_.end(), {a, b, c});
    materials_.push_back(material);
}

void MeshBuilder::AddQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t material) {
    AddTriangle(a, b, c, material);
    AddTriangle(a, c, d, material);
}

// Each face gets four vertices of its own, 24 in all, because a corner shared by three faces needs
// three normals. The components of half must be positive, as a negative one mirrors the box and
// changes which way the triangles face.
void MeshBuilder::AddBox(Vec3 centre, Vec3 half, uint16_t material, UvRect uv) {
    // Normal, then two axes across the face with s x t = normal.
    const Vec3 faces[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    auto scaled = [&](Vec3 a) { return Vec3{a.x * half.x, a.y * half.y, a.z * half.z}; };
    for (const auto& f : faces) {
        // The face centre lies half an extent along the normal, and the corners are c plus or
        // minus s and t. Going round as -s-t, +s-t, +s+t, -s+t makes the triangles face along s x
        // t, the normal.
        const Vec3 c = Add(centre, scaled(f[0])), s = scaled(f[1]), t = scaled(f[2]);
        const uint16_t a = AddVertex(Sub(Sub(c, s), t), f[0], uv.u0, uv.v1);
        const uint16_t b = AddVertex(Sub(Add(c, s), t), f[0], uv.u1, uv.v1);
        const uint16_t d = AddVertex(Add(Add(c, s), t), f[0], uv.u1, uv.v0);
        const uint16_t e = AddVertex(Add(Sub(c, s), t), f[0], uv.u0, uv.v0);
        AddQuad(a, b, d, e, material);
    }
}

void MeshBuilder::AddTube(Vec3 from, Vec3 to, float ra, float rb, int32_t segments, int32_t capMaterial,
                          uint16_t material, UvRect uv, UvRect capUv) {
    const Vec3 axis = Sub(to, from);
    const Vec3 d = Unit(axis);
    // The helper must not be parallel to the axis, or the cross product would vanish. The z axis
    // serves until d is close to it, then x takes over. ua, va and d form a right-handed set (ua x
    // va = d), on which the winding below depends. from and to must differ, or all three become
    // zero.
    const Vec3 helper = std::fabs(d.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    const Vec3 ua = Unit(Cross(d, helper));
    const Vec3 va = Cross(d, ua);
    const uint16_t first = static_cast<uint16_t>(vertices_.size());
    for (int32_t end = 0; end < 2; ++end) {
        // One vertex more than there are segments: the last sits where the first does but carries
        // u1 instead of u0, so the texture does not run backwards across the final segment.
        for (int32_t s = 0; s <= segments; ++s) {
            const float a = TURN * static_cast<float>(s) / static_cast<float>(segments);
            const Vec3 across = Add(Mul(ua, ra * std::cos(a)), Mul(va, rb * std::sin(a)));
            // The normal of an ellipse divides by the radii where the position multiplies by them,
            // so both must be non-zero. With ra = 2 and rb = 1 at 45 degrees the parts are 0.35
            // and 0.71, leaning towards the short axis.
            const Vec3 normal = Unit(Add(Mul(ua, std::cos(a) / ra), Mul(va, std::sin(a) / rb)));
            AddVertex(Add(end ? to : from, across), normal,
                      Lerp(uv.u0, uv.u1, static_cast<float>(s) / static_cast<float>(segments)), end ? uv.v0 : uv.v1);
        }
    }
    // Distance from a vertex to its partner on the other ring. With 4 segments a row is 5, so
    // vertex first + 1 pairs with first + 6.
    const auto row = static_cast<uint16_t>(segments + 1);
    for (int32_t s = 0; s < segments; ++s) {
        const auto a = static_cast<uint16_t>(first + s);
        AddQuad(a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1 + row), static_cast<uint16_t>(a + row),
                material);
    }
    if (capMaterial < 0) return;
    const auto cap = static_cast<uint16_t>(capMaterial);
    for (int32_t end = 0; end < 2; ++end) {
        // Caps have their own vertices because their normals run along the axis, outwards at each
        // end.
        const Vec3 normal = end ? d : Mul(d, -1.0f);
        const Vec3 centre = end ? to : from;
        const uint16_t c = AddVertex(centre, normal, (capUv.u0 + capUv.u1) * 0.5f, (capUv.v0 + capUv.v1) * 0.5f);
        for (int32_t s = 0; s < segments; ++s) {
            auto ring = [&](int32_t k) {
                const float a = TURN * static_cast<float>(k) / static_cast<float>(segments);
                const float cu = std::cos(a), sv = std::sin(a);
                return AddVertex(Add(centre, Add(Mul(ua, ra * cu), Mul(va, rb * sv))), normal,
                                 Lerp(capUv.u0, capUv.u1, 0.5f + 0.5f * cu), Lerp(capUv.v0, capUv.v1, 0.5f + 0.5f * sv));
            };
            // Every call of ring appends a vertex, so a cap takes 1 + 2 * segments of them. The
            // angle grows anticlockwise about d, so c, p, q faces along d; the cap at from must
            // face the other way and swaps p and q.
            const uint16_t p = ring(s), q = ring(s + 1);
            if (end)
                AddTriangle(c, p, q, cap);
            else
                AddTriangle(c, q, p, cap);
        }
    }
}

void MeshBuilder::AddTorus(Vec3 centre, float ringRadius, float tubeRadius, int32_t rings, int32_t sides,
                           uint16_t material, UvRect uv) {
    const uint16_t first = static_cast<uint16_t>(vertices_.size());
    for (int32_t i = 0; i <= rings; ++i) {
        const float phi = TURN * static_cast<float>(i) / static_cast<float>(rings);
        const Vec3 radial{std::cos(phi), std::sin(phi), 0.0f};
        for (int32_t j = 0; j <= sides; ++j) {
            const float theta = TURN * static_cast<float>(j) / static_cast<float>(sides);
            // Already of unit length, since radial and z are perpendicular unit vectors weighted
            // by cosine and sine.
            const Vec3 normal = Add(Mul(radial, std::cos(theta)), Vec3{0, 0, std::sin(theta)});
            const Vec3 p = Add(centre, Add(Mul(radial, ringRadius), Mul(normal, tubeRadius)));
            AddVertex(p, normal, Lerp(uv.u0, uv.u1, static_cast<float>(i) / static_cast<float>(rings)),
                      Lerp(uv.v0, uv.v1, static_cast<float>(j) / static_cast<float>(sides)));
        }
    }
    const auto row = static_cast<uint16_t>(sides + 1);
    for (int32_t i = 0; i < rings; ++i)
        for (int32_t j = 0; j < sides; ++j) {
            const auto a = static_cast<uint16_t>(first + i * row + j);
            // The index grows along the tube's section first and round the ring by whole rows, so
            // the quad steps by row before it steps by 1. The other order would turn the faces
            // inwards.
            AddQuad(a, static_cast<uint16_t>(a + row), static_cast<uint16_t>(a + row + 1),
                    static_cast<uint16_t>(a + 1), material);
        }
}

void MeshBuilder::AddLathe(Vec3 base, const std::vector<std::pair<float, float>>& profile, int32_t segments,
                           uint16_t material, UvRect uv) {
    // Fewer than two points span no surface, and a single one would make the division by rows - 1
    // below a division by zero.
    if (profile.size() < 2) return;
    const uint16_t first = static_cast<uint16_t>(vertices_.size());
    const auto rows = static_cast<int32_t>(profile.size());
    for (int32_t i = 0; i < rows; ++i) {
        const auto [r, h] = profile[i];
        // Normal across the profile: outward and tilted by its slope.
        const auto [r0, h0] = profile[std::max(i - 1, 0)];
        // At the first and last row the missing neighbour is replaced by the row itself, so the
        // slope there is one-sided. A cone from (2, 0) to (0, 2) gives h1 - h0 = 2 and r0 - r1 =
        // 2, a normal tilted up by 45 degrees. A profile listed from the top down would turn
        // normals and faces inwards.
        const auto [r1, h1] = profile[std::min(i + 1, rows - 1)];
        for (int32_t s = 0; s <= segments; ++s) {
            const float a = TURN * static_cast<float>(s) / static_cast<float>(segments);
            const Vec3 radial{std::cos(a), std::sin(a), 0.0f};
            const Vec3 normal = Unit(Add(Mul(radial, h1 - h0), Vec3{0, 0, r0 - r1}));
            AddVertex(Add(base, Add(Mul(radial, r), Vec3{0, 0, h})), normal,
                      Lerp(uv.u0, uv.u1, static_cast<float>(s) / static_cast<float>(segments)),
                      Lerp(uv.v1, uv.v0, static_cast<float>(i) / static_cast<float>(rows - 1)));
        }
    }
    const auto row = static_cast<uint16_t>(segments + 1);
    for (int32_t i = 0; i + 1 < rows; ++i)
        for (int32_t s = 0; s < segments; ++s) {
            const auto a = static_cast<uint16_t>(first + i * row + s);
            AddQuad(a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1 + row), static_cast<uint16_t>(a + row),
                    material);
        }
}

void MeshBuilder::AddCrossedQuads(Vec3 base, float width, float height, int32_t count, uint16_t material,
                                  UvRect uv) {
    for (int32_t k = 0; k < count; ++k) {
        // Half a turn is enough, because a quad through the axis covers both sides of it. A count
        // of 2 gives 0 and 90 degrees; a full turn would lay the second quad over the first.
        const float a = TURN * 0.5f * static_cast<float>(k) / static_cast<float>(count);
        const Vec3 along{std::cos(a) * width * 0.5f, std::sin(a) * width * 0.5f, 0.0f};
        const Vec3 normal{std::sin(a), -std::cos(a), 0.0f};
        const Vec3 up{0, 0, height};
        const uint16_t p = AddVertex(Sub(base, along), normal, uv.u0, uv.v1);
        const uint16_t q = AddVertex(Add(base, along), normal, uv.u1, uv.v1);
        const uint16_t r = AddVertex(Add(Add(base, along), up), normal, uv.u1, uv.v0);
        const uint16_t s = AddVertex(Add(Sub(base, along), up), normal, uv.u0, uv.v0);
        AddQuad(p, q, r, s, material);
    }
}

void MeshBuilder::AddLimbPrism(Vec3 from, Vec3 to, float width, float depth, uint16_t material, UvRect uv) {
    // Four segments put the corners on the tube's two cross axes, and a square whose corners are r
    // from its centre has sides of r times the root of 2. With width and depth 0.2, r is 0.141 and
    // each side is 0.2 again.
    AddTube(from, to, width * 0.70710677f, depth * 0.70710677f, 4, material, material, uv, uv);
}

MeshSource MeshBuilder::Build(uint32_t frames, const MeshVertexFunction& function) const {
    MeshSource mesh;
    mesh.indices = indices_;
    mesh.materials = materials_;
    mesh.materialRecords = records_;
    mesh.vertexCount = VertexCount();
    mesh.vertices.reserve(size_t{frames} * vertices_.size());
    // Frames are the outer loop, so vertex i of frame f lands at f * vertexCount + i, the layout
    // the mesh writers index by. An empty function repeats the resting vertex.
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t i = 0; i < vertices_.size(); ++i)
            mesh.vertices.push_back(function ? function(vertices_[i], i, f) : vertices_[i]);
    return mesh;
}

MeshVertexFunction ClothWave(float x0, float x1, float amplitude, float wavelength, uint32_t frames) {
    // Captured by value, as the returned function outlives this call. x0 and x1 must differ, and
    // wavelength and frames must not be zero.
    return [=](const MeshVertex& rest, uint32_t, uint32_t frame) {
        MeshVertex v = rest;
        const float across = (rest.x - x0) / (x1 - x0);
        // Zero at both fixed edges and 1 halfway; the clamp keeps vertices beyond the edges still.
        const float hold = std::sin(3.1415927f * std::fmin(std::fmax(across, 0.0f), 1.0f));
        // Each frame moves the wave by wavelength / frames towards greater x. Frame number frames
        // would equal frame 0, so the last frame leads straight into the first.
        const float phase = TURN * ((rest.x - x0) / wavelength - static_cast<float>(frame) / static_cast<float>(frames));
        v.y = rest.y + amplitude * hold * std::sin(phase);
        // The normal tilts with the slope of the wave.
        const float slope = amplitude * hold * std::cos(phase) * TURN / wavelength;
        const float l = std::sqrt(1.0f + slope * slope);
        // For a resting normal of -1 in y, the back of the cloth, x changes sign too, so that it
        // stays opposite to the front's.
        v.nx = -slope / l * (rest.ny >= 0.0f ? 1.0f : -1.0f);
        v.ny = rest.ny / l;
        return v;
    };
}

MeshVertexFunction SpinAbout(Vec3 centre, Vec3 axis, uint32_t frames) {
    const Vec3 k = Unit(axis);
    return [=](const MeshVertex& rest, uint32_t, uint32_t frame) {
        const float a = TURN * static_cast<float>(frame) / static_cast<float>(frames);
        const float c = std::cos(a), s = std::sin(a);
        auto turn = [&](Vec3 v) {
            // Rodrigues' rotation: v cos a + (k x v) sin a + k (k . v)(1 - cos a), which needs k
            // of unit length and so an axis that is not zero. With 4 frames about z, frame 1 takes
            // (1, 0, 0) to (0, 1, 0).
            const float dot = v.x * k.x + v.y * k.y + v.z * k.z;
            const Vec3 kv = Cross(k, v);
            return Add(Add(Mul(v, c), Mul(kv, s)), Mul(k, dot * (1.0f - c)));
        };
        const Vec3 p = Add(turn(Sub(Vec3{rest.x, rest.y, rest.z}, centre)), centre);
        // A normal is a direction, so centre is not subtracted.
        const Vec3 n = turn(Vec3{rest.nx, rest.ny, rest.nz});
        return MeshVertex{p.x, p.y, p.z, n.x, n.y, n.z, rest.u, rest.v};
    };
}

}  // namespace tools
