/*
 * Checks the water module from both ends: the cutting of outlines into triangles on its own, and
 * then whole chunks loaded from memory, asked for heights, animated and drawn. The triangle tests
 * need no renderer and call the functions directly. The others share a fixture that loads into the
 * global Water state and passes a counting adapter in place of a real device. Loading fills the
 * areas and textures that the height query, the animation and the drawing then use, and freeing
 * must leave them all harmless to call.
 */
#include "world/Water.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/RenderContext.h"
#include "tests/render/RenderBackendFixture.h"
#include "tools/BmpWriter.h"
#include "tools/TextureChunk.h"
#include "tools/WorldContentSeeds.h"
#include "tools/WaterWriter.h"
#include "world/World.h"

namespace {

// Gives the chunk writer its layout: x, y, z for each point, all at one height.
std::vector<float> Flat(const std::vector<std::pair<float, float>>& xy, float z) {
    std::vector<float> out;
    for (auto [x, y] : xy) out.insert(out.end(), {x, y, z});
    return out;
}

std::vector<Vec3> Points(const std::vector<std::pair<float, float>>& xy) {
    std::vector<Vec3> out;
    for (auto [x, y] : xy) out.push_back({x, y, 0});
    return out;
}

// Twice the signed area, positive when a, b, c turn left. Working in double keeps the small
// differences between float coordinates.
double Area2(const Vec3& a, const Vec3& b, const Vec3& c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Every triangle lies inside the outline (its centroid), is not flipped, and
// the triangles' areas add up to the outline's.
void ExpectCutsInto(const std::vector<Vec3>& pts) {
    std::vector<uint16_t> tris;
    SubdivideWaterPolygon(pts.data(), static_cast<int32_t>(pts.size()), &tris);
    // An outline of n points always cuts into n - 2 triangles, three indices each.
    ASSERT_EQ(tris.size(), (pts.size() - 2) * 3);
    // Sums up twice the outline's area, the same measure that Area2 gives, so the two can be
    // compared without halving. A 10 x 10 square gives 200. A clockwise outline comes out
    // negative, hence the fabs below.
    double outline = 0.0;
    for (size_t k = 0; k < pts.size(); ++k) {
        const Vec3& a = pts[k];
        const Vec3& b = pts[(k + 1) % pts.size()];
        outline += double(a.x) * b.y - double(b.x) * a.y;
    }
    double sum = 0.0;
    for (size_t t = 0; t < tris.size(); t += 3) {
        // Stored as (a, c, b): (a, b, c) turns left.
        const Vec3 &a = pts[tris[t]], &c = pts[tris[t + 1]], &b = pts[tris[t + 2]];
        // Zero is allowed, as points on one line can leave a flat triangle.
        const double area = Area2(a, b, c);
        EXPECT_GE(area, 0.0) << "triangle " << t / 3;
        sum += area;
        // A triangle's centroid lies within it, so finding it outside the outline means that the
        // triangle spans a notch.
        const float cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3;
        EXPECT_EQ(PointInPolygon(pts.data(), static_cast<int32_t>(pts.size()), cx, cy), 1) << "triangle " << t / 3;
    }
    // With no triangle flipped, a matching sum rules out gaps and overlaps that the centroid test
    // would miss.
    EXPECT_NEAR(sum, std::fabs(outline), 1e-3 * std::fabs(outline));
}

TEST(WaterTriangulation, CutsConvexConcaveAndClockwiseOutlines) {
    const std::vector<std::pair<float, float>> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    ExpectCutsInto(Points(square));
    ExpectCutsInto(Points({{0, 10}, {10, 10}, {10, 0}, {0, 0}}));   // clockwise
    ExpectCutsInto(Points({{0, 0}, {10, 0}, {12, 6}, {5, 12}, {-2, 6}}));
    // A comb: its ears are found only with the inside test.
    const std::vector<std::pair<float, float>> comb = {{0, 0}, {30, 0}, {30, 10}, {25, 10}, {25, 3}, {20, 3}, {20, 10},
                                                       {15, 10}, {15, 3}, {10, 3}, {10, 10}, {0, 10}};
    ExpectCutsInto(Points(comb));
    // Reverses the winding, so that a concave outline is also cut clockwise.
    std::vector<std::pair<float, float>> reversed(comb.rbegin(), comb.rend());
    ExpectCutsInto(Points(reversed));
    // A vertex right inside the triangle joined to a: an arrow head.
    ExpectCutsInto(Points({{0, 0}, {10, 5}, {0, 10}, {3, 5}}));
}

TEST(WaterTriangulation, PointInPolygonByWinding) {
    // An L shape: (8, 8) is inside its bounding box but in the missing corner, so a box test alone
    // would get it wrong.
    const std::vector<Vec3> l = Points({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
    struct Case {
        float x, y;
        int32_t in;
    };
    for (const Case& c : {Case{2, 2, 1}, Case{8, 2, 1}, Case{2, 8, 1}, Case{8, 8, 0}, Case{-1, 2, 0}, Case{11, 2, 0},
                          Case{5, -1, 0}}) {
        EXPECT_EQ(PointInPolygon(l.data(), 6, c.x, c.y), c.in) << c.x << "," << c.y;
    }
}

class WaterTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        BuildMathTables();
        // The water state is global, so anything left by an earlier test is dropped before the
        // first load.
        FreeWater(nullptr);
        WaterTextures.count = 0;
    }
    void TearDown() override {
        // Freed before the renderer shuts down, and while the adapter still exists.
        FreeWater(&adapter_);
        RendererTest::TearDown();
    }
    int32_t Load(const tools::WaterChunkDesc& d) {
        const std::vector<uint8_t> body = tools::WaterBody(d);
        MemoryStream stream(body);
        return LoadWater(&stream, static_cast<uint32_t>(body.size()), &adapter_);
    }
    // A 10 x 10 pond at height 1 with the given number of textures. The first texture counts from
    // 1.
    tools::WaterChunkDesc Pond(int32_t textures, int32_t first = 1) {
        tools::WaterChunkDesc d;
        for (int32_t t = 0; t < textures; ++t) d.textureChunks.push_back(tools::WriteTextureChunk("ripple", tools::BmpFromRgb24(8, 8, std::vector<uint8_t>(8 * 8 * 3, 90))));
        d.polygons.push_back({Flat({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1.0f), 0.1f, 0.1f, first, {}});
        return d;
    }
    // Counts the draws and takes the vertices as they come, so no device is needed.
    class Recorder : public RenderDeviceAdapter {
    public:
        int32_t draws = 0, triangles = 0, texture = 0;
        int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t n, const uint16_t*, uint32_t) override {
            ++draws;
            // The count passed in is of indices, three to a triangle.
            triangles += n / 3;
            return 0;
        }
        int32_t TransformVertices(const Matrix4*, TLVertex*, int32_t, const void*, uint32_t) override { return 0; }
        int32_t SetTableTexture(TextureTable*, int32_t number) override {
            texture = number;
            return 0;
        }
    };
    Recorder adapter_;
};

TEST_F(WaterTest, ReadsPolygonsAndBuildsTheirAreas) {
    tools::WaterChunkDesc d = Pond(2);
    d.polygons.push_back({Flat({{20, 0}, {30, 0}, {30, 8}, {25, 3}, {20, 8}}, 4.0f), 0.5f, 0.25f, 2, {}});
    ASSERT_EQ(Load(d), 0);
    ASSERT_EQ(Water.areas.size(), 2u);
    const WaterArea& b = Water.areas[1];
    // Five points make three triangles, so nine indices.
    EXPECT_EQ(b.triangles.size(), 9u);
    EXPECT_EQ(b.minX, 20.0f);
    EXPECT_EQ(b.maxY, 8.0f);
    EXPECT_EQ(b.texture, 2);
    // Texture coordinates start at the area's own corner: (30 - 20) * 0.5 = 5, and for v 8 * 0.25
    // = 2.
    EXPECT_FLOAT_EQ(b.vertices[1].u, 5.0f);
    EXPECT_FLOAT_EQ(b.vertices[2].v, 2.0f);
    EXPECT_EQ(b.vertices[0].nz, 1.0f);
    float h = -1;
    EXPECT_EQ(GetWaterHeight(25, 1, &h), 1);
    EXPECT_EQ(h, 4.0f);
    h = -1;
    // The notch's tip is at (25, 3), so this point is within the bounds but outside the outline. A
    // miss must leave the caller's height as it was.
    EXPECT_EQ(GetWaterHeight(25, 6, &h), 0);   // in the notch
    EXPECT_EQ(h, -1.0f);
    EXPECT_EQ(GetWaterHeight(10, 10, &h), 1);  // on the bounds: tested, and inside
}

// Both ponds cover (7, 7), so the search may not stop at the first hit. At (2, 2) only the first
// one answers.
TEST_F(WaterTest, LastOverlappingPolygonGivesTheHeight) {
    tools::WaterChunkDesc d = Pond(1);
    d.polygons.push_back({Flat({{5, 5}, {15, 5}, {15, 15}, {5, 15}}, 2.0f), 0.1f, 0.1f, 1, {}});
    ASSERT_EQ(Load(d), 0);
    float h = 0;
    ASSERT_EQ(GetWaterHeight(7, 7, &h), 1);
    EXPECT_EQ(h, 2.0f);
    ASSERT_EQ(GetWaterHeight(2, 2, &h), 1);
    EXPECT_EQ(h, 1.0f);
}

// A refused chunk must leave no areas and no textures, even when its textures were fine and only
// the polygon was wrong.
TEST_F(WaterTest, RefusesWhatDoesNotFit) {
    struct Case {
        const char* what;
        tools::WaterChunkDesc desc;
    };
    std::vector<Case> cases;
    tools::WaterChunkDesc d = Pond(2);
    d.polygons[0].firstTexture = 3;
    cases.push_back({"texture past T", d});
    d = Pond(2);
    d.polygons[0].firstTexture = 0;
    cases.push_back({"texture 0", d});
    d = Pond(1);
    // Six floats are two whole points, so the data agrees with the count and only the number of
    // vertices is wrong.
    d.polygons[0].points.resize(6);
    d.polygons[0].countOverride = 2;
    cases.push_back({"two vertices", d});
    d = Pond(1);
    // Claims far more points than the chunk has bytes for, while a negative count would turn huge
    // if it were read as unsigned.
    d.polygons[0].countOverride = 400;
    cases.push_back({"count past the chunk", d});
    d = Pond(1);
    d.polygons[0].countOverride = -3;
    cases.push_back({"negative count", d});
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.desc), WATER_E_DAMAGED) << c.what;
        EXPECT_TRUE(Water.areas.empty()) << c.what;
        EXPECT_TRUE(Water.textures.empty()) << c.what;
        float h = 0;
        EXPECT_EQ(GetWaterHeight(5, 5, &h), 0) << c.what;
    }
    // An outline longer than the cap is refused, not cut for minutes.
    tools::WaterChunkDesc big = Pond(1);
    big.polygons[0].points.clear();
    // A circle with one point more than the cap. It is a proper outline, so its length is the only
    // reason to refuse it.
    for (int i = 0; i < WATER_MAX_VERTICES + 1; ++i) {
        const float a = 6.2831853f * i / (WATER_MAX_VERTICES + 1);
        big.polygons[0].points.insert(big.polygons[0].points.end(), {std::cos(a), std::sin(a), 0.0f});
    }
    EXPECT_EQ(Load(big), WATER_E_DAMAGED);
}

// Starts at texture 3 of 4, to see the number wrap from 4 to 1 and not to 0.
TEST_F(WaterTest, TexturesTurnOverEvery200Ms) {
    ASSERT_EQ(Load(Pond(4, 3)), 0);
    WaterArea& a = Water.areas[0];
    const int32_t expected[] = {3, 4, 1, 2, 3};
    for (int32_t e : expected) {
        EXPECT_EQ(a.texture, e);
        AnimateWater(200);
    }
    // 450 ms: two textures on and 50 ms on the clock, wrapping past T.
    a.texture = 4;
    a.clock = 0;
    // 450 ms hold two full turns, 4 to 1 to 2, with 50 ms left over.
    AnimateWater(450);
    EXPECT_EQ(a.texture, 2);
    EXPECT_EQ(a.clock, 50);
    // The 50 ms left over plus 150 make exactly 200, which already counts as a full turn.
    AnimateWater(150);
    EXPECT_EQ(a.texture, 3);
    EXPECT_EQ(a.clock, 0);
}

TEST_F(WaterTest, DrawsTheAreasTheViewReaches) {
    ASSERT_EQ(Load(Pond(2)), 0);
    RenderContext c{};
    c.adapter = &adapter_;
    // The view starts at x = 10, just where the pond ends, so touching is enough to be drawn. Half
    // a unit further on, the pond is skipped and the count stays at 1.
    c.groundMinX = 10, c.groundMaxX = 50, c.groundMinY = -5, c.groundMaxY = 5;   // touches the edge
    RenderWater(&c, &adapter_);
    EXPECT_EQ(adapter_.draws, 1);
    EXPECT_EQ(adapter_.triangles, 2);
    // The area's texture 1 is the first entry in the list, which holds the number in the shared
    // table.
    EXPECT_EQ(adapter_.texture, Water.textures[0]);
    c.groundMinX = 10.5f;
    RenderWater(&c, &adapter_);
    EXPECT_EQ(adapter_.draws, 1);
}

TEST_F(WaterTest, FreeEmptiesTheModule) {
    ASSERT_EQ(Load(Pond(2)), 0);
    FreeWater(&adapter_);
    EXPECT_TRUE(Water.areas.empty());
    float h = 0;
    EXPECT_EQ(GetWaterHeight(5, 5, &h), 0);
    // With no areas left, the animation must simply do nothing.
    AnimateWater(1000);
}

}  // namespace

namespace {

TEST_F(WaterTest, SeedBodyRoundTrips) {
    const std::vector<uint8_t> body = tools::SeedWaterBody();
    MemoryStream stream(body);
    ASSERT_EQ(LoadWater(&stream, static_cast<uint32_t>(body.size()), &adapter_), 0);
    // The loader must use up the body to its last byte, as a leftover would mean that reader and
    // writer disagree about the layout.
    EXPECT_EQ(stream.Tell(), static_cast<int32_t>(body.size()));
    ASSERT_EQ(Water.areas.size(), 3u);
    // Six triangles come from an outline of eight points.
    EXPECT_EQ(Water.areas[0].triangles.size(), 6u * 3u);
    EXPECT_EQ(Water.areas[0].texture, 2);
    float h = 0;
    ASSERT_EQ(GetWaterHeight(45, 6, &h), 1);
    EXPECT_EQ(h, 3.0f) << "the last polygon holding the point";
}

}  // namespace
