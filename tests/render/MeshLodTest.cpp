#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "tests/render/MeshTestSupport.h"
#include "tools/gendemo/DemoMeshes.h"

using namespace meshtest;

namespace {

std::unique_ptr<MeshModel> Loaded(RenderDeviceAdapter* adapter, const tools::MeshSource& source) {
    auto mesh = std::make_unique<MeshModel>(adapter);
    TempFile file(tools::WriteJm5(source));
    EXPECT_EQ(mesh->Load(file.path.c_str(), 1), 1);
    return mesh;
}

// Apart from each other, right triangles with short edges e and 2 e.
tools::MeshSource Triangles(const std::vector<float>& edges) {
    tools::MeshBuilder b;
    const uint16_t m = b.AddMaterial("m", 0);
    float x = 0.0f;
    for (float e : edges) {
        const uint16_t p = b.AddVertex({x, 0, 0}, {0, 0, 1}, 0, 0);
        const uint16_t q = b.AddVertex({x + e, 0, 0}, {0, 0, 1}, 0, 0);
        const uint16_t r = b.AddVertex({x, e * 2.0f, 0}, {0, 0, 1}, 0, 0);
        b.AddTriangle(p, q, r, m);
        x += 100.0f;
    }
    return b.Build();
}

// n triangles whose short edges grow by `growth` each.
tools::MeshSource Strip(int n, float first, float growth) {
    std::vector<float> edges;
    for (int i = 0; i < n; ++i) edges.push_back(first + growth * float(i));
    return Triangles(edges);
}

void ExpectSound(const MeshModel& mesh) {
    int32_t previous = mesh.triangleCount, previousVertices = mesh.vertexCount;
    for (int32_t i = 0; i < mesh.lodCount; ++i) {
        const MeshModel& child = *mesh.lodChildren[i];
        EXPECT_LT(child.triangleCount, previous) << i;
        EXPECT_LE(child.vertexCount, previousVertices) << i;
        EXPECT_GT(child.triangleCount, 0);
        EXPECT_LE(mesh.lodThresholds[i], mesh.lodThresholds[i + 1]);
        previous = child.triangleCount;
        previousVertices = child.vertexCount;
        int32_t tri = 0, verts = 0;
        for (const MeshBatch& batch : child.batches) {
            for (int32_t k = 0; k < batch.triangleCount; ++k, ++tri)
                for (int c = 0; c < 3; ++c) ASSERT_LT(child.triangles[size_t(tri) * 3 + c], batch.vertexCount);
            verts += batch.vertexCount;
        }
        EXPECT_EQ(tri, child.triangleCount);
        EXPECT_EQ(verts, child.vertexCount);
        EXPECT_EQ(child.faceNormals.size(), size_t(child.triangleCount));
        EXPECT_EQ(child.frames.size(), size_t(child.vertexCount) * (child.frameCount + 1));
    }
    EXPECT_EQ(mesh.hasLod != 0, mesh.lodCount > 0);
    if (mesh.lodCount > 0) {
        EXPECT_EQ(mesh.lodThresholds[mesh.lodCount], MESH_LOD_FAR);
    }
}

TEST(MeshLod, CompareCollapseCostNeverSaysEqual) {
    const CollapseCostEntry a{1.0f, 0}, b{2.0f, 1};
    EXPECT_EQ(CompareCollapseCost(&b, &a), 1);
    EXPECT_EQ(CompareCollapseCost(&a, &b), -1);
    EXPECT_EQ(CompareCollapseCost(&a, &a), -1);
}

TEST(MeshLod, EdgeCases) {
    RecordingAdapter adapter;
    struct Case {
        const char* what;
        tools::MeshSource source;
        int32_t children;
    } cases[] = {
        // Every edge longer than 10: the cheapest triangle costs over 2000.
        {"long edges", Strip(12, 11.0f, 1.0f), 0},
        // Fewer than 10 triangles: level 0 keeps everything and is dropped.
        {"few triangles, equal", Strip(4, 1.0f, 0.0f), 0},
    };
    for (Case& c : cases) {
        auto mesh = Loaded(&adapter, c.source);
        EXPECT_EQ(mesh->lodCount, c.children) << c.what;
        EXPECT_EQ(mesh->hasLod != 0, c.children > 0) << c.what;
        ExpectSound(*mesh);
    }
}

TEST(MeshLod, FewTrianglesStartFromTheCheapest) {
    RecordingAdapter adapter;
    // Five triangles, short edges 1 .. 5: level i keeps i / 5 of them.
    auto mesh = Loaded(&adapter, Strip(5, 1.0f, 1.0f));
    ExpectSound(*mesh);
    // Level 0's threshold (cost 200 of the cheapest) collapses nothing and
    // is dropped; the next level collapses the cheapest triangle.
    ASSERT_GE(mesh->lodCount, 1);
    EXPECT_EQ(mesh->lodChildren[0]->triangleCount, 4);
    EXPECT_FLOAT_EQ(mesh->lodThresholds[0], 400.0f);
    // Four children (4, 3, 2, 1 triangles) and the far end.
    EXPECT_EQ(mesh->lodCount, 4);
    EXPECT_FLOAT_EQ(mesh->lodThresholds[3], 1000.0f);
}

TEST(MeshLod, EqualChildrenKeepOnlyTheLaterOne) {
    RecordingAdapter adapter;
    // Ten triangles of cost 200 and ten of 600. The first four levels stop
    // at 200 and collapse nothing (dropped as the full mesh); the other five
    // all lose the ten small ones, and only the last of them stays.
    std::vector<float> edges(10, 1.0f);
    edges.insert(edges.end(), 10, 3.0f);
    auto mesh = Loaded(&adapter, Triangles(edges));
    ExpectSound(*mesh);
    ASSERT_EQ(mesh->lodCount, 1);
    EXPECT_EQ(mesh->lodChildren[0]->triangleCount, 10);
    EXPECT_FLOAT_EQ(mesh->lodThresholds[0], 600.0f);
    EXPECT_FLOAT_EQ(mesh->lodThresholds[1], MESH_LOD_FAR);
}

TEST(MeshLod, TrianglesWithTwoEqualIndicesStay) {
    std::vector<float> edges(6, 0.5f);
    edges.insert(edges.end(), 6, 2.0f);
    tools::MeshSource source = Triangles(edges);
    source.indices[2] = source.indices[1];  // triangle 0 is a line
    RecordingAdapter adapter;
    auto mesh = Loaded(&adapter, source);
    ExpectSound(*mesh);
    ASSERT_GT(mesh->lodCount, 0);
    const MeshModel& child = *mesh->lodChildren[mesh->lodCount - 1];
    ASSERT_GE(child.triangleCount, 1);
    EXPECT_EQ(child.triangles[1], child.triangles[2]);
}

TEST(MeshLod, ZeroLengthEdgesAndNoTrianglesEnd) {
    RecordingAdapter adapter;
    tools::MeshSource source = Strip(12, 0.0f, 0.0f);  // every triangle a point
    auto mesh = Loaded(&adapter, source);
    ExpectSound(*mesh);
    EXPECT_EQ(mesh->lodCount, 0);
    MeshModel empty(&adapter);
    empty.BuildLods();
    EXPECT_EQ(empty.hasLod, 0);
}

TEST(MeshLod, SeamVerticesFollowTheCollapse) {
    // Two materials meet along x = 0 with their own copies of the seam
    // vertices; a short edge of material 1 lies on the seam.
    tools::MeshBuilder b;
    const uint16_t m0 = b.AddMaterial("left", 0), m1 = b.AddMaterial("right", 0);
    const uint16_t l0 = b.AddVertex({0, 0, 0}, {0, 0, 1}, 0, 0), l1 = b.AddVertex({-50, 0, 0}, {0, 0, 1}, 0, 0);
    const uint16_t l2 = b.AddVertex({-50, 40, 0}, {0, 0, 1}, 0, 0);
    b.AddTriangle(l0, l2, l1, m0);
    const uint16_t r0 = b.AddVertex({0, 0, 0}, {0, 0, 1}, 1, 0), r1 = b.AddVertex({0, 0.01f, 0}, {0, 0, 1}, 1, 0);
    const uint16_t r2 = b.AddVertex({50, 0, 0}, {0, 0, 1}, 0, 0);
    b.AddTriangle(r1, r0, r2, m1);
    for (int i = 0; i < 10; ++i) {  // far away big ones so there are levels
        const float x = 1000.0f + 100.0f * float(i);
        b.AddTriangle(b.AddVertex({x, 0, 0}, {0, 0, 1}, 0, 0), b.AddVertex({x + 9, 0, 0}, {0, 0, 1}, 0, 0),
                      b.AddVertex({x, 9, 0}, {0, 0, 1}, 0, 0), m1);
    }
    RecordingAdapter adapter;
    auto mesh = Loaded(&adapter, b.Build(2, [](const MeshVertex& v, uint32_t, uint32_t f) {
        MeshVertex out = v;
        out.z = float(f);
        return out;
    }));
    ExpectSound(*mesh);
    ASSERT_GT(mesh->lodCount, 0);
    const MeshModel& child = *mesh->lodChildren[0];
    // The right-hand seam triangle went; the left one's seam vertex moved
    // with it, in every frame.
    ASSERT_EQ(child.batches[0].triangleCount, 1);
    EXPECT_EQ(child.batches[1].triangleCount, 10);
    for (int f = 0; f < 2; ++f) {
        const MeshVertex* p = child.Frame(f);
        EXPECT_FLOAT_EQ(p[0].y, 0.005f);
        EXPECT_EQ(p[0].x, 0.0f);
        EXPECT_EQ(p[0].z, float(f));
        EXPECT_EQ(p[1].x, -50.0f);
    }
}

// The measure pass as first written: re-sort everything after each collapse.
std::vector<float> NaiveThresholds(const MeshModel& mesh) {
    std::vector<float> out;
    const int32_t t = mesh.triangleCount;
    std::vector<int32_t> corners;
    int32_t tri = 0, base = 0;
    for (const MeshBatch& batch : mesh.batches) {
        for (int32_t k = 0; k < batch.triangleCount; ++k, ++tri)
            for (int c = 0; c < 3; ++c) corners.push_back(base + mesh.triangles[size_t(tri) * 3 + c]);
        base += batch.vertexCount;
    }
    auto length = [](const MeshVertex& a, const MeshVertex& b) {
        const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
        return GetVec3Length(&d);
    };
    for (int32_t level = 0; level < MESH_MAX_LODS; ++level) {
        const float r = t < 10 ? float(level) / float(t) : float(level + 1) * 0.1f;
        if (r >= 1.0f) break;
        const auto n = static_cast<int32_t>(FloatToInt(float(t) * r));
        std::vector<MeshVertex> p(mesh.Frame(0), mesh.Frame(0) + mesh.vertexCount);
        auto cost = [&](int32_t k) {
            const int32_t* i = &corners[size_t(k) * 3];
            return 200.0f * std::min({length(p[i[0]], p[i[1]]), length(p[i[1]], p[i[2]]), length(p[i[2]], p[i[0]])});
        };
        std::vector<CollapseCostEntry> list;
        for (int32_t k = 0; k < t; ++k) list.push_back({cost(k), k});
        // Not CompareCollapseCost: it never says equal, which std::sort cannot take.
        auto byCost = [](const CollapseCostEntry& a, const CollapseCostEntry& b) { return a.cost < b.cost; };
        std::sort(list.begin(), list.end(), byCost);
        for (int32_t e = 0; e < n; ++e) {
            const int32_t* i = &corners[size_t(list[e].triangle) * 3];
            const float e01 = length(p[i[0]], p[i[1]]), e12 = length(p[i[1]], p[i[2]]), e20 = length(p[i[2]], p[i[0]]);
            int32_t a = i[1], b = i[2];
            if (e01 < e12 && e01 < e20) a = i[0], b = i[1];
            else if (e20 <= e12) a = i[2], b = i[0];
            const MeshVertex mid{(p[a].x + p[b].x) * 0.5f, (p[a].y + p[b].y) * 0.5f, (p[a].z + p[b].z) * 0.5f, 0, 0, 0, 0, 0};
            for (int32_t v : {a, b}) p[v].x = mid.x, p[v].y = mid.y, p[v].z = mid.z;
            for (int32_t later = e + 1; later < t; ++later) {
                const int32_t* j = &corners[size_t(list[later].triangle) * 3];
                if (j[0] == a || j[1] == a || j[2] == a || j[0] == b || j[1] == b || j[2] == b)
                    list[later].cost = cost(list[later].triangle);
            }
            std::sort(list.begin() + e + 1, list.end(), byCost);
        }
        out.push_back(list[n].cost);
    }
    return out;
}

TEST(MeshLod, RandomMeshesStaySound) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-20.0f, 20.0f), small(-0.3f, 0.3f);
    std::uniform_int_distribution<int> count(1, 120), materials(1, 4);
    int32_t children = 0;
    for (int round = 0; round < 40; ++round) {
        tools::MeshBuilder b;
        const int mats = materials(rng);
        for (int k = 0; k < mats; ++k) b.AddMaterial("m", 0);
        std::vector<Vec3> points(40);
        for (Vec3& p : points) p = {coord(rng), coord(rng), coord(rng) * 0.1f};
        std::uniform_int_distribution<int> pick(0, 39), mat(0, mats - 1);
        const int n = count(rng);
        for (int t = 0; t < n; ++t) {
            const Vec3 base = points[pick(rng)];
            uint16_t c[3];
            // u numbers the vertex, so it can be found again in a child.
            for (uint16_t& i : c) {
                const float id = float(b.VertexCount());
                i = (rng() & 1) ? b.AddVertex(points[pick(rng)], {0, 0, 1}, id, 0)
                                : b.AddVertex({base.x + small(rng), base.y + small(rng), base.z}, {0, 0, 1}, id, 0);
            }
            b.AddTriangle(c[0], c[1], c[2], static_cast<uint16_t>(mat(rng)));
        }
        RecordingAdapter adapter;
        auto mesh = Loaded(&adapter, b.Build(2, [](const MeshVertex& v, uint32_t, uint32_t f) {
            MeshVertex out = v;
            out.x *= 1.0f + float(f);
            return out;
        }));
        ExpectSound(*mesh);
        children += mesh->lodCount;
        // Every kept threshold is one the plain re-sorting measure gives.
        const std::vector<float> naive = NaiveThresholds(*mesh);
        for (int32_t i = 0; i < mesh->lodCount; ++i)
            EXPECT_NE(std::find(naive.begin(), naive.end(), mesh->lodThresholds[i]), naive.end()) << round << " " << i;
        // Seams stay coincident: vertices together in every frame of the full
        // mesh are still together in every frame of each child.
        std::vector<int32_t> fullOf;  // u -> full vertex
        for (int32_t i = 0; i < mesh->vertexCount; ++i) {
            const auto id = static_cast<size_t>(mesh->Frame(0)[i].u);
            if (fullOf.size() <= id) fullOf.resize(id + 1, -1);
            fullOf[id] = i;
        }
        auto together = [](const MeshModel& m, int32_t a, int32_t b) {
            for (int32_t f = 0; f < m.frameCount; ++f) {
                const MeshVertex &p = m.Frame(f)[a], &q = m.Frame(f)[b];
                if (!(p.x == q.x && p.y == q.y && p.z == q.z)) return false;
            }
            return true;
        };
        for (int32_t c = 0; c < mesh->lodCount; ++c) {
            const MeshModel& child = *mesh->lodChildren[c];
            for (int32_t a = 0; a < child.vertexCount; ++a)
                for (int32_t b2 = a + 1; b2 < child.vertexCount; ++b2) {
                    const int32_t fa = fullOf[static_cast<size_t>(child.Frame(0)[a].u)];
                    const int32_t fb = fullOf[static_cast<size_t>(child.Frame(0)[b2].u)];
                    if (together(*mesh, fa, fb)) {
                        EXPECT_TRUE(together(child, a, b2)) << round;
                    }
                }
        }
    }
    EXPECT_GT(children, 40);  // the random meshes do have children
}

}  // namespace

namespace {

// The demo tyre stack measures a lower threshold at one level than at the
// level before; that level must not leave an unreachable child behind it.
TEST(MeshLod, FallingThresholdsLeaveNoUnreachableChild) {
    RecordingAdapter adapter;
    auto mesh = Loaded(&adapter, tools::DemoTyreStack());
    ExpectSound(*mesh);
    ASSERT_GE(mesh->lodCount, 2);
    for (int32_t i = 0; i < mesh->lodCount; ++i) EXPECT_LT(mesh->lodThresholds[i], mesh->lodThresholds[i + 1]);
}

}  // namespace

namespace {

// Coordinates whose squares or midpoints overflow make costs infinite or
// NaN; the build must still end with sound children or none.
TEST(MeshLod, FarAndNonFiniteCoordinatesStaySound) {
    for (float far : {1e19f, 3e38f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        tools::MeshBuilder b;
        const uint16_t m = b.AddMaterial("m", 0);
        for (int k = 0; k < 12; ++k) {
            const float x = float(k) * 10.0f;
            const uint16_t p = b.AddVertex({x, 0, 0}, {0, 0, 1}, 0, 0);
            const uint16_t q = b.AddVertex({x + 0.5f * float(k + 1), 0, 0}, {0, 0, 1}, 0, 0);
            const uint16_t r = b.AddVertex({x, k == 5 ? far : 1.0f, 0}, {0, 0, 1}, 0, 0);
            b.AddTriangle(p, q, r, m);
        }
        RecordingAdapter adapter;
        auto mesh = Loaded(&adapter, b.Build());
        ExpectSound(*mesh);
    }
}

}  // namespace
