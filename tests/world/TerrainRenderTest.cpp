/*
 * Checks the terrain renderer by its output: a generated height field is loaded as a world,
 * RenderTerrain draws it for a camera, and the recording adapter keeps each patch's vertices,
 * indices and flags for inspection. CheckFrame works out the patches, their levels and their
 * shared sides from those vertices alone. The renderer is steered by global level and scale
 * settings, which the fixture saves and restores around each of its tests. A world has to be
 * loaded before anything is drawn, and the recorded draws have to be cleared where one test
 * inspects several frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "tests/world/TerrainTestSupport.h"
#include "world/Terrain.h"

namespace {

using world_test::LoadBytes;
using world_test::MakeView;
using world_test::RecordingTerrainAdapter;

// Bends in both x and y, so two patches that disagree along a shared side show up as different z
// values.
float Bumps(float x, float y) { return 40.0f + 30.0f * std::sin(x * 0.004f) * std::cos(y * 0.005f) + 0.01f * x; }

class TerrainRenderTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        saved_ = {TerrainLevelCap, TerrainRoughnessScale, TerrainDistanceScale};
    }
    void TearDown() override {
        UnloadWorld();
        TerrainLevelCap = std::get<0>(saved_);
        TerrainRoughnessScale = std::get<1>(saved_);
        TerrainDistanceScale = std::get<2>(saved_);
        RendererTest::TearDown();
    }
    void Load(const tools::WorldBox& box, uint32_t px, uint32_t py, uint32_t cells = 8,
              const std::vector<uint16_t>* tiles = nullptr) {
        auto d = tools::MakeTerrainDesc(box, px, py, cells, cells, Bumps);
        if (tiles) d.tiles = *tiles;
        ASSERT_EQ(LoadBytes(tools::WriteWorldFile({{"SLND", tools::TerrainBody(d)}}), &adapter_), 0);
        ASSERT_TRUE(TerrainLoaded());
    }
    // A view whose planes hold every point and whose ground rectangle is given.
    RenderContext Everything(float minX, float maxX, float minY, float maxY, Vec3 camera) {
        RenderContext c{};
        c.adapter = &adapter_;
        // With a zero normal, normal * point + 1 is 1 for every point, so no plane can reject or
        // clip a patch.
        for (auto& p : c.planes) p = {{0, 0, 0}, 1.0f};
        c.groundMinX = minX, c.groundMaxX = maxX, c.groundMinY = minY, c.groundMaxY = maxY;
        c.position = camera;
        return c;
    }
    RecordingTerrainAdapter adapter_;
    std::tuple<uint32_t, float, float> saved_;
};

struct Extent {
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
};

Extent ExtentOf(const RecordingTerrainAdapter::Draw& d) {
    Extent e;
    for (const TLVertex& v : d.vertices) {
        e.minX = std::min(e.minX, v.x), e.maxX = std::max(e.maxX, v.x);
        e.minY = std::min(e.minY, v.y), e.maxY = std::max(e.maxY, v.y);
    }
    return e;
}

// Everything that makes a frame's draws sound: indices inside their
// vertices, each patch covered once by triangles of one winding, and the
// vertices on a shared side the same in both patches.
void CheckFrame(const std::vector<RecordingTerrainAdapter::Draw>& draws, const char* what) {
    EXPECT_LE(TerrainStats.verticesUsed, TERRAIN_FRAME_VERTICES) << what;
    EXPECT_LE(TerrainStats.indicesUsed, TERRAIN_FRAME_INDICES) << what;
    // Finds a neighbour by its lowest corner, compared exactly. Neighbouring patches must arrive
    // at identical floats for it, or their shared side would go unchecked.
    std::map<std::pair<float, float>, size_t> byCorner;
    for (size_t k = 0; k < draws.size(); ++k) {
        const auto& d = draws[k];
        ASSERT_EQ(d.indices.size() % 3, 0u) << what;
        for (uint16_t i : d.indices) ASSERT_LT(i, d.vertices.size()) << what;
        const Extent e = ExtentOf(d);
        double area = 0.0;
        for (size_t t = 0; t < d.indices.size(); t += 3) {
            const TLVertex &a = d.vertices[d.indices[t]], &b = d.vertices[d.indices[t + 1]],
                           &c = d.vertices[d.indices[t + 2]];
            // Triangles must turn clockwise in the x, y plane, which makes cross negative and lets
            // area grow. For (0, 0), (0, 200), (200, 0) it is 0 * 0 - 200 * 200 = -40000, adding
            // 20000, half of a 200 by 200 patch. A hole leaves the sum short of the patch's
            // rectangle, and an overlap takes it over.
            const double cross = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
            EXPECT_LE(cross, 1e-3) << what << ": a triangle turned over";
            area -= cross * 0.5;
        }
        const double expected = (double(e.maxX) - e.minX) * (double(e.maxY) - e.minY);
        EXPECT_NEAR(area, expected, expected * 1e-4) << what << ": the patch is not covered exactly once";
        byCorner[{e.minX, e.minY}] = k;
    }
    // Collects the points on the line y = at when alongX is set, otherwise on x = at. A set drops
    // repeated vertices and their order, so two patches may list the same side differently.
    auto side = [](const RecordingTerrainAdapter::Draw& d, bool alongX, float at) {
        std::set<std::tuple<float, float, float>> s;
        for (const TLVertex& v : d.vertices) {
            if ((alongX ? v.y : v.x) == at) s.insert({v.x, v.y, v.z});
        }
        return s;
    };
    // A patch's level from its draw: every ring vertex lies on the patch's
    // border, every interior one inside it, and there are level x level of those.
    auto levelOf = [](const RecordingTerrainAdapter::Draw& d) {
        const Extent e = ExtentOf(d);
        size_t ring = 0;
        for (const TLVertex& v : d.vertices) {
            if (v.x == e.minX || v.x == e.maxX || v.y == e.minY || v.y == e.maxY) ++ring;
        }
        const size_t inner = d.vertices.size() - ring;
        // 64 interior vertices give level 8, and a patch with none gives level 0. A side at level
        // 8 has 8 points between its 2 corners, hence the + 2 in the size checks below.
        const size_t level = static_cast<size_t>(std::lround(std::sqrt(static_cast<double>(inner))));
        EXPECT_EQ(level * level, inner);
        return level;
    };
    int shared = 0;
    // Looking up just the right and upper neighbours compares each pair once.
    for (const auto& d : draws) {
        const Extent e = ExtentOf(d);
        auto right = byCorner.find({e.maxX, e.minY});
        if (right != byCorner.end()) {
            const auto& b = draws[right->second];
            const auto edge = side(d, false, e.maxX);
            EXPECT_EQ(edge, side(b, false, e.maxX)) << what;
            // The shared side carries the finer of the two levels.
            EXPECT_EQ(edge.size(), std::max(levelOf(d), levelOf(b)) + 2) << what;
            ++shared;
        }
        auto up = byCorner.find({e.minX, e.maxY});
        if (up != byCorner.end()) {
            const auto& b = draws[up->second];
            const auto edge = side(d, true, e.maxY);
            EXPECT_EQ(edge, side(b, true, e.maxY)) << what;
            EXPECT_EQ(edge.size(), std::max(levelOf(d), levelOf(b)) + 2) << what;
            ++shared;
        }
    }
    // Keeps the side checks from passing merely because no neighbour was found.
    if (draws.size() > 4) {
        EXPECT_GT(shared, 0) << what;
    }
}

TEST(TerrainLevels, LevelTable) {
    struct Case {
        float value;
        uint32_t level;
    };
    // A value rounds down to 2, 4, 8, 16 or 32, and anything under 2 gives 0, so level 1 does not
    // occur. Huge, infinite and NaN values must all end at 32.
    const Case cases[] = {{0.0f, 0},   {1.9f, 0},   {2.0f, 2},   {3.99f, 2},  {4.0f, 4},   {7.9f, 4}, {8.0f, 8},
                          {15.9f, 8},  {16.0f, 16}, {17.5f, 16}, {31.9f, 16}, {32.0f, 32}, {33.4f, 32}, {1e9f, 32},
                          {INFINITY, 32}, {NAN, 32}};
    for (const Case& c : cases) EXPECT_EQ(TerrainLevelForValue(c.value), c.level) << c.value;
    const uint32_t cap = TerrainLevelCap;
    TerrainLevelCap = 64;
    EXPECT_EQ(TerrainLevelForValue(33.0f), 47u);  // n + 15 rounded down to 16s, within the index grids
    TerrainLevelCap = cap;
}

TEST_F(TerrainRenderTest, RandomViewsDrawASoundSurface) {
    struct World {
        const char* what;
        tools::WorldBox box;
        uint32_t patches;
    };
    // Both have patches 200 wide, 4200 / 21 and 6000 / 30. Their widths lie on either side of the
    // 4500 at which a world begins to wrap.
    const World worlds[] = {{"not wrapping", {-2000, -2000, 0, 2200, 2200, 200}, 21},
                            {"wrapping", {0, 0, 0, 6000, 6000, 200}, 30}};
    std::mt19937 rng(2024);
    for (const World& w : worlds) {
        Load(w.box, w.patches, w.patches);
        EXPECT_EQ(Terrain.wraps, w.box.maxX - w.box.minX >= 4500.0f ? 1 : 0);
        std::uniform_real_distribution<float> px(w.box.minX - 1000, w.box.maxX + 1000);
        std::uniform_real_distribution<float> py(w.box.minY - 1000, w.box.maxY + 1000);
        std::uniform_real_distribution<float> turn(-3.14159f, 3.14159f), tilt(-0.9f, 0.3f), lift(2.0f, 400.0f);
        int drawn = 0;
        for (int i = 0; i < 60; ++i) {
            const float x = px(rng), y = py(rng);
            RenderContext c;
            MakeView(&c, {x, y, GetTerrainHeight(x, y) + lift(rng)}, turn(rng), tilt(rng));
            c.adapter = &adapter_;
            adapter_.draws.clear();
            ASSERT_EQ(RenderTerrain(&c), 0);
            EXPECT_EQ(TerrainStats.patchesDrawn, static_cast<int32_t>(adapter_.draws.size()));
            CheckFrame(adapter_.draws, w.what);
            drawn += TerrainStats.patchesDrawn;
        }
        // A random view may draw nothing, so the total over 60 views shows that CheckFrame had
        // something to check.
        EXPECT_GT(drawn, 100) << w.what;
        UnloadWorld();
    }
}

TEST_F(TerrainRenderTest, BuffersAreNeverExceeded) {
    Load({0, 0, 0, 6000, 6000, 200}, 40, 40, 4);
    TerrainDistanceScale = 0.001f;  // every patch at the highest level
    RenderContext c = Everything(0, 6000, 0, 6000, {3000, 3000, 100});
    ASSERT_EQ(RenderTerrain(&c), 0);
    // The 40 * 40 patches at that level need more than the frame's buffers hold, so some must be
    // skipped instead of written past the end. The gaps they leave pass CheckFrame, which compares
    // sides only where both neighbours were drawn.
    EXPECT_GT(TerrainStats.patchesSkipped, 0);
    EXPECT_GT(TerrainStats.patchesDrawn, 0);
    CheckFrame(adapter_.draws, "full");
}

TEST_F(TerrainRenderTest, WholeWorldWithoutWrapLeavesTheLastColumnAndRow) {
    Load({-1000, -1000, 0, 1000, 1000, 200}, 10, 10);
    RenderContext c = Everything(-10000, 15000, -10000, 15000, {0, 0, 5000});
    ASSERT_EQ(RenderTerrain(&c), 0);
    // Ten patches of 200 a side run from -1000 to 1000; without the last column and row 9 * 9 = 81
    // remain, ending at 800.
    EXPECT_EQ(adapter_.draws.size(), 81u);
    for (const auto& d : adapter_.draws) {
        const Extent e = ExtentOf(d);
        EXPECT_LE(e.maxX, 800.0f + 1e-3f);
        EXPECT_LE(e.maxY, 800.0f + 1e-3f);
        EXPECT_NE(d.flags & DRAW_NO_CLIP, 0u) << "inside every plane: drawn unclipped";
    }
    CheckFrame(adapter_.draws, "whole");
}

TEST_F(TerrainRenderTest, WrappingWorldsRepeatPastTheirEdges) {
    Load({0, 0, 0, 6000, 6000, 200}, 30, 30);
    const float pw = 200.0f;
    struct Case {
        float rectMinX;
        bool drawsLeftOfZero;
    };
    // A rectangle starting at -300 draws the patch at -200, but one starting at -100 does not:
    // -1.5 and -0.5 patches are expected to cut towards zero, to -1 and 0.
    for (const Case c : {Case{-1.5f * pw, true}, Case{-0.5f * pw, false}}) {
        adapter_.draws.clear();
        RenderContext ctx = Everything(c.rectMinX, 1000, 100, 1000, {500, 500, 100});
        ASSERT_EQ(RenderTerrain(&ctx), 0);
        bool left = false;
        for (const auto& d : adapter_.draws) left = left || ExtentOf(d).minX == -pw;
        EXPECT_EQ(left, c.drawsLeftOfZero) << c.rectMinX;
        CheckFrame(adapter_.draws, "wrap");
    }
}

TEST_F(TerrainRenderTest, TileZeroIsNeverDrawnButItsNeighboursAre) {
    std::vector<uint16_t> tiles(16, 1);
    // Index 5 is 1 * 4 + 1, row times patches per row plus column. At 200 a patch its lowest
    // corner is (200, 200).
    tiles[5] = 0;  // patch (1, 1)
    Load({0, 0, 0, 800, 800, 200}, 4, 4, 8, &tiles);
    RenderContext c = Everything(0, 800, 0, 800, {400, 400, 300});
    ASSERT_EQ(RenderTerrain(&c), 0);
    EXPECT_EQ(adapter_.draws.size(), 8u);  // 3 x 3 drawable, one of them tile 0
    for (const auto& d : adapter_.draws) {
        const Extent e = ExtentOf(d);
        EXPECT_FALSE(e.minX == 200.0f && e.minY == 200.0f);
    }
    CheckFrame(adapter_.draws, "tile 0");
}

TEST_F(TerrainRenderTest, HighCornersAreTestedOnlyForRoughPatches) {
    struct Case {
        float low, high, ceiling;
        bool clipped;
    };
    // A ceiling plane between the patches' lowest and highest samples.
    for (const Case c : {Case{5.0f, 5.5f, 5.2f, false}, Case{5.0f, 7.0f, 6.0f, true}}) {
        auto d = tools::MakeTerrainDesc({0, 0, 0, 800, 800, 100}, 4, 4, 4, 4, nullptr);
        // Heights alternate along each row, so every patch holds both values and its range is high
        // - low.
        for (uint32_t i = 0; i < d.heights.size(); ++i) d.heights[i] = ((i + i / d.width) % 2) ? c.high : c.low;
        ASSERT_EQ(LoadBytes(tools::WriteWorldFile({{"SLND", tools::TerrainBody(d)}}), &adapter_), 0);
        RenderContext ctx = Everything(0, 800, 0, 800, {400, 400, 300});
        // Keeps points with z up to the ceiling. With a range of 0.5 the samples at 5.5 rise above
        // 5.2 and the patch still counts as unclipped; with a range of 2 the high corners are
        // tested, so 7 against 6 turns clipping on.
        ctx.planes[FRUSTUM_TOP] = {{0, 0, -1}, c.ceiling};
        adapter_.draws.clear();
        ASSERT_EQ(RenderTerrain(&ctx), 0);
        ASSERT_EQ(adapter_.draws.size(), 9u) << c.high;
        for (const auto& draw : adapter_.draws) EXPECT_EQ((draw.flags & DRAW_NO_CLIP) == 0, c.clipped) << c.high;
        UnloadWorld();
    }
}

TEST_F(TerrainRenderTest, ViewsOutsideOrBrokenDrawNothing) {
    Load({-1000, -1000, 0, 1000, 1000, 200}, 10, 10);
    RenderContext c;
    MakeView(&c, {0, 0, 100}, 0.0f, 1.5f);  // looking at the sky
    c.adapter = &adapter_;
    // Holds only points with z of 1000 or more, far above this terrain, so each patch is outside
    // whatever MakeView set up.
    c.planes[FRUSTUM_BOTTOM] = {{0, 0, 1}, -1000.0f};
    ASSERT_EQ(RenderTerrain(&c), 0);
    EXPECT_TRUE(adapter_.draws.empty());
    // NaN compares false with everything and has no patch number, so this rectangle must end as an
    // empty frame and not as an error.
    RenderContext broken = Everything(NAN, NAN, 0, 10, {0, 0, 0});
    EXPECT_EQ(RenderTerrain(&broken), 0);
    EXPECT_TRUE(adapter_.draws.empty());
    UnloadWorld();
    // The view itself is valid here, but no terrain is loaded any more; that too returns 0.
    RenderContext any = Everything(-1000, 1000, -1000, 1000, {0, 0, 0});
    EXPECT_EQ(RenderTerrain(&any), 0);
    EXPECT_TRUE(adapter_.draws.empty());
}

}  // namespace
