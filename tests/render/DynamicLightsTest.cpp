/*
 * Lights small batches of vertices through the global light pool and compares the packed diffuse
 * colours with values worked out by hand. The fixture builds the maths tables, creates a new pool
 * for each test and frees it afterwards, so lights do not carry over. Most tests add lights with
 * AddLight and then call the fixture's Light, which runs LightVertices with a matrix that places
 * the object. The rest cover the orientation matrix, the reuse of light slots and the adapter's
 * pointer to the lighting function.
 */
#include "render/DynamicLights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "render/MeshModel.h"
#include "render/RenderDeviceAdapter.h"

namespace {

// Colours run from 0 to 255 and are multiplied by the intensity: 255 at 0.4 gives 102, or 0x66, in
// each channel.
LightDesc Ambient(float r, float g, float b, float intensity) {
    return {0, 0, 0, 0, 0, 1, r, g, b, intensity, LIGHT_AMBIENT, 100, 100, "Ambient Light", nullptr};
}

// A white light with full strength up to the inner range, fading to nothing at the outer one.
// Equal ranges leave no fade, only a hard edge.
LightDesc Point(Vec3 at, float intensity, float inner, float outer, Vec3 d = {0, 0, -1}) {
    return {at.x, at.y, at.z, d.x, d.y, d.z, 255, 255, 255, intensity, LIGHT_POINT, inner, outer, "Point", nullptr};
}

MeshVertex Vertex(Vec3 p, Vec3 n) { return {p.x, p.y, p.z, n.x, n.y, n.z, 0, 0}; }

class DynamicLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        SetLightObjectCalls(nullptr);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a pool.
        ASSERT_EQ(CreateLightPool(LIGHT_POOL_VERTICES, LIGHT_POOL_LIGHTS), 0);
        SetIdentityMatrix4(&identity);
    }
    void TearDown() override { FreeLightPool(); }
    // The diffuse colours of lit vertices.
    std::vector<uint32_t> Light(const std::vector<MeshVertex>& in, int32_t alpha = 255, const Matrix4* m = nullptr) {
        // One output vertex for each input vertex, in the same order. Only the diffuse colour is
        // passed on, packed as alpha, red, green and blue from the top byte down.
        std::vector<os::TLVertex> out(in.size());
        LightVertices(m ? m : &identity, 100.0f, in.data(), out.data(), static_cast<int32_t>(in.size()), alpha);
        std::vector<uint32_t> colours;
        for (const os::TLVertex& v : out) colours.push_back(v.diffuse);
        return colours;
    }
    Matrix4 identity;
};

// Covers both an empty pool and a pool whose only light has intensity 0. The vertices are still
// written in each case, with the alpha in the top byte: 0x80 gives 0x80000000.
TEST_F(DynamicLightsTest, WithoutLitLightsEveryVertexIsBlackWithTheAlpha) {
    const std::vector<MeshVertex> v = {Vertex({0, 0, 0}, {0, 0, 1}), Vertex({1, 0, 0}, {0, 0, 1})};
    EXPECT_EQ(Light(v, 0x80), (std::vector<uint32_t>{0x80000000u, 0x80000000u}));
    const LightDesc dark = Ambient(255, 255, 255, 0.0f);
    ASSERT_EQ(AddLight(&dark, nullptr), 0);
    EXPECT_EQ(Light(v), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u}));
}

TEST_F(DynamicLightsTest, AmbientPointAndClampedSums) {
    const LightDesc a = Ambient(255, 255, 255, 0.4f);
    // Kept so that the ambient light can be turned off later, which leaves the point light to be
    // measured alone.
    DynamicLight* ambient = nullptr;
    ASSERT_EQ(AddLight(&a, &ambient), 0);
    const std::vector<MeshVertex> up = {Vertex({0, 0, 0}, {0, 0, 1})};
    EXPECT_EQ(Light(up)[0], 0xFF666666u);  // 102, 102, 102
    // A point light straight above, equal ranges: full strength by N . l inside.
    const LightDesc p = Point({0, 0, 50}, 1.0f, 200, 200);
    ASSERT_EQ(AddLight(&p, nullptr), 0);
    EXPECT_EQ(Light(up)[0], 0xFFFFFFFFu);  // 102 + 255 clamps
    // A normal facing away gets only the ambient light, however close.
    EXPECT_EQ(Light({Vertex({0, 0, 49}, {0, 0, -1})})[0], 0xFF666666u);
    SetLightIntensity(ambient, 0.0f);
    EXPECT_EQ(Light({Vertex({0, 0, 0}, {0.6f, 0, 0.8f})})[0], 0xFFCCCCCCu);  // 0.8 x 255 = 204
}

TEST_F(DynamicLightsTest, EqualRangesLightInsideAndNothingOutside) {
    const LightDesc p = Point({0, 0, 0}, 1.0f, 50, 50);
    ASSERT_EQ(AddLight(&p, nullptr), 0);
    // One direction per light (from the object's origin), so both vertices get N . l.
    const std::vector<MeshVertex> v = {Vertex({0, 0, -49}, {0, 0, 1}), Vertex({0, 0, -51}, {0, 0, 1})};
    // The light sits at the origin: l is zero, nothing is lit but the test runs.
    EXPECT_EQ(Light(v), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u}));
    // Moving the object gives the light a direction: seen from the object's origin it is straight
    // up, so N . l is 1 for both vertices. Only the range tells them apart, 11 being inside 50 and
    // 61 outside.
    Matrix4 m = identity;
    m.m[14] = -60.0f;  // the object 60 below the light: vertex 0 at distance 11, vertex 1 at 61
    const std::vector<MeshVertex> w = {Vertex({0, 0, 49}, {0, 0, 1}), Vertex({0, 0, -1}, {0, 0, 1})};
    EXPECT_EQ(Light(w, 255, &m), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF000000u}));
}

TEST_F(DynamicLightsTest, FalloffNeverRisesWithDistanceAndHasNoStep) {
    const LightDesc p = Point({0, 0, 0}, 1.0f, 20, 100);
    ASSERT_EQ(AddLight(&p, nullptr), 0);
    Matrix4 m = identity;
    // With the object 200 below the light, a vertex at height 200 - d lies exactly d away from it,
    // while the direction stays the same for every d. Any change in level therefore comes from the
    // falloff alone.
    m.m[14] = -200.0f;  // light direction in the object: straight up
    // One above the highest level, so the first comparison cannot fail.
    int previous = 256;
    for (int d = 0; d <= 110; ++d) {
        const int level = static_cast<int>(Light({Vertex({0, 0, 200.0f - static_cast<float>(d)}, {0, 0, 1})}, 255, &m)[0] & 0xFF);
        EXPECT_LE(level, previous) << d;
        if (d > 0) {
            // An even fade from 255 to 0 over the 80 units between the ranges loses about 3.2 per
            // unit. A limit of 6 leaves room for rounding but catches a jump.
            EXPECT_LE(previous - level, 6) << d;  // continuous: no jump at the inner range
        }
        previous = level;
    }
    EXPECT_EQ(previous, 0);
}

TEST_F(DynamicLightsTest, OrientationRowsAreOrthonormalForEveryDirection) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // The fixed entries are the hard ones: straight up and down, where a cross product with the
    // vertical axis vanishes, no direction at all, one that is not of unit length, and one very
    // close to vertical. The fixed seed makes the random ones the same in each run.
    std::vector<Vec3> dirs = {{0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {0, 0, -5}, {1e-6f, 0, 1}, {1, 0, 0}};
    for (int i = 0; i < 200; ++i) dirs.push_back({u(rng), u(rng), u(rng)});
    for (const Vec3& d : dirs) {
        Matrix4 m;
        LightOrientation(d.x, d.y, d.z, &m);
        const Vec3 r[3] = {{m.m[0], m.m[1], m.m[2]}, {m.m[4], m.m[5], m.m[6]}, {m.m[8], m.m[9], m.m[10]}};
        for (int a = 0; a < 3; ++a) {
            ASSERT_TRUE(std::isfinite(r[a].x) && std::isfinite(r[a].y) && std::isfinite(r[a].z));
            for (int b = 0; b < 3; ++b) {
                const float dot = r[a].x * r[b].x + r[a].y * r[b].y + r[a].z * r[b].z;
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-3f) << d.x << "," << d.y << "," << d.z;
            }
        }
        // The forward row is the direction (straight up for none), up = right x forward.
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len > 0.0f) {
            // For a unit row this product equals the length only if both point the same way: (0,
            // 0, -5) needs the row (0, 0, -1), which gives 5.
            EXPECT_NEAR(r[1].x * d.x + r[1].y * d.y + r[1].z * d.z, len, 1e-3f * len);
        } else {
            EXPECT_EQ(r[1].z, 1.0f);
        }
        // Orthonormal rows could still form a mirrored set. Comparing one component of the cross
        // product fixes the handedness wherever that component is not near 0.
        EXPECT_NEAR(r[0].y * r[1].z - r[0].z * r[1].y, r[2].x, 1e-3f);
    }
}

TEST_F(DynamicLightsTest, LongBatchesEqualPassesOfTheWorkArraysSize) {
    const LightDesc a = Ambient(40, 60, 80, 0.5f), p = Point({5, 7, 30}, 0.8f, 10, 60);
    ASSERT_EQ(AddLight(&a, nullptr), 0);
    ASSERT_EQ(AddLight(&p, nullptr), 0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-20.0f, 20.0f);
    std::vector<MeshVertex> v;
    // Far more vertices than one pass holds, so the call has to split the batch. A vertex skipped
    // or lit twice at a seam would differ from the ten separate calls below.
    for (int i = 0; i < 10000; ++i) {
        Vec3 n{u(rng), u(rng), u(rng)};
        NormalizeVec3(&n);
        v.push_back(Vertex({u(rng), u(rng), u(rng)}, n));
    }
    const std::vector<uint32_t> whole = Light(v);
    std::vector<uint32_t> parts;
    for (int k = 0; k < 10; ++k) {
        const std::vector<MeshVertex> slice(v.begin() + k * 1000, v.begin() + (k + 1) * 1000);
        const std::vector<uint32_t> lit = Light(slice);
        parts.insert(parts.end(), lit.begin(), lit.end());
    }
    EXPECT_EQ(whole, parts);
}

TEST_F(DynamicLightsTest, TheSeventeenthFailsAndARemovedSlotIsReused) {
    std::vector<DynamicLight*> lights;
    for (int i = 0; i < LIGHT_POOL_LIGHTS; ++i) {
        const LightDesc a = Ambient(1, 1, 1, 1);
        DynamicLight* l = nullptr;
        ASSERT_EQ(AddLight(&a, &l), 0);
        lights.push_back(l);
    }
    const LightDesc extra = Ambient(1, 1, 1, 1);
    // Starts as a non-null value, so the null found afterwards proves that a failed AddLight
    // clears the caller's pointer.
    DynamicLight* none = reinterpret_cast<DynamicLight*>(1);
    EXPECT_EQ(AddLight(&extra, &none), LIGHT_E_OUTOFMEMORY);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(GetLightCount(), 16);
    EXPECT_EQ(RemoveLight(lights[3]), 0);
    EXPECT_EQ(RemoveLight(lights[3]), 0);  // absent now: nothing happens
    EXPECT_EQ(GetLightCount(), 15);
    // The freed slot lies in the middle of the pool. Getting the same address back shows that
    // slots are reused, while the active list has its own order.
    DynamicLight* again = nullptr;
    ASSERT_EQ(AddLight(&extra, &again), 0);
    EXPECT_EQ(again, lights[3]);
    // The active list keeps the order of adding: the reused slot is last.
    EXPECT_EQ(LightPool.active.back(), again);
}

TEST_F(DynamicLightsTest, ThePoolIsTheAdaptersLightingWhileItExists) {
    EXPECT_EQ(AdapterLightVertices, &LightVertices);
    // TearDown frees the pool again after this, so freeing twice has to be harmless.
    FreeLightPool();
    EXPECT_EQ(AdapterLightVertices, nullptr);
    EXPECT_EQ(GetLightCount(), 0);
}

}  // namespace
