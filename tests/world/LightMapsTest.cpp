/*
 * Checks the two light maps of a world: the first read by SampleLightMap, the second by
 * SampleTerrainLightMap, and the second's effect on the terrain's stored light. The first group of
 * tests feeds chunk bodies straight to LoadLightMaps. The second loads whole worlds and looks at
 * the light in the terrain patches. A missing or unscaled map reads as 255, full light. The
 * version word is global and outlives FreeLightMaps, so both fixtures reset it by hand.
 */
#include "world/LightMaps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/TerrainTestSupport.h"
#include "tools/ByteWriter.h"
#include "tools/SkyWriter.h"
#include "tools/WorldWriter.h"

namespace {

const WorldBoundsRecord kBox = {0.0f, 0.0f, -100.0f, 1000.0f, 500.0f, 500.0f};

// A map whose pixel (i, j) holds i + 10 j (so every pixel tells where it is).
std::vector<uint8_t> Indexed(uint32_t w, uint32_t h) {
    // The values are unique only up to a width of 10; beyond that, pixel (10, 0) would equal (0,
    // 1).
    std::vector<uint8_t> p(w * h);
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) p[j * w + i] = static_cast<uint8_t>(i + 10 * j);
    return p;
}

int32_t Load(const std::vector<uint8_t>& body, const WorldBoundsRecord& box = kBox) {
    MemoryStream s(body);
    return LoadLightMaps(&s, static_cast<uint32_t>(body.size()), &box);
}

tools::LightMapDesc Both(uint32_t w1, uint32_t h1, uint32_t w2, uint32_t h2) {
    tools::LightMapDesc d;
    d.firstWidth = w1, d.firstHeight = h1, d.first = Indexed(w1, h1);
    d.hasSecond = true;
    // The second map holds 77 throughout, a value the small first maps used here do not contain,
    // so a sample shows which map it came from.
    d.secondWidth = w2, d.secondHeight = h2, d.second = std::vector<uint8_t>(w2 * h2, 77);
    return d;
}

class LightMapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreeLightMaps();
        LightMaps.version = 0;
    }
    void TearDown() override { FreeLightMaps(); }
};

TEST_F(LightMapsTest, BothFormsAndFlags) {
    EXPECT_EQ(SampleLightMap(1, 1), 255);
    EXPECT_EQ(SampleTerrainLightMap(1, 1), 255);

    ASSERT_EQ(Load(tools::LightMapBody(Both(4, 2, 2, 2))), 0);
    EXPECT_EQ(GetLightMapVersion(), 1000u);
    EXPECT_EQ(SampleLightMap(0, 0), 0);
    // Pixels of the 4 x 2 map are 250 by 250 units in this box, so (999, 499) is column 3, row 1,
    // and (260, 260) is column 1, row 1.
    EXPECT_EQ(SampleLightMap(999, 499), 3 + 10);
    EXPECT_EQ(SampleLightMap(260, 260), 1 + 10);
    EXPECT_EQ(SampleTerrainLightMap(10, 10), 77);

    tools::LightMapDesc old = Both(4, 2, 2, 2);
    old.oldForm = true;
    const auto oldBody = tools::LightMapBody(old);
    ASSERT_EQ(Load(oldBody), 0);
    EXPECT_EQ(GetLightMapVersion(), 40u);   // the info header's size field is the first word
    EXPECT_EQ(SampleLightMap(999, 0), 3);
    // The old form carries one map only. The second map of the previous load must be gone, not
    // left in place.
    EXPECT_EQ(SampleTerrainLightMap(10, 10), 255);

    tools::LightMapDesc none;
    none.hasFirst = false;
    ASSERT_EQ(Load(tools::LightMapBody(none)), 0);
    EXPECT_FALSE(LightMaps.first.Present());
    EXPECT_FALSE(LightMaps.second.Present());
    EXPECT_EQ(SampleLightMap(5, 5), 255);

    // The version survives freeing and a world without the chunk.
    FreeLightMaps();
    EXPECT_EQ(GetLightMapVersion(), 1000u);
}

TEST_F(LightMapsTest, EdgesClampAndStrangeCoordinatesStayInside) {
    ASSERT_EQ(Load(tools::LightMapBody(Both(4, 2, 2, 2))), 0);
    // Out-of-range values stop at the nearest edge, even 1e30, which ground maps send to column 0
    // instead. NaN reads the first pixel. y = 250 lies exactly on the border and belongs to row 1.
    struct Case {
        float x, y;
        int expected;
    } cases[] = {
        {-50.0f, -50.0f, 0},        {5000.0f, -1.0f, 3},    {5000.0f, 5000.0f, 13},
        {1e30f, 1e30f, 13},         {-1e30f, 1e30f, 10},    {NAN, NAN, 0},
        {INFINITY, -INFINITY, 3},   {999.9f, 250.0f, 13},
    };
    for (const Case& c : cases) EXPECT_EQ(SampleLightMap(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST_F(LightMapsTest, OddWidthsAreReadByTheStoredStride) {
    // 5 x 3: every stored row is 6 bytes, the sixth a pad byte.
    tools::LightMapDesc d;
    d.firstWidth = 5, d.firstHeight = 3, d.first = Indexed(5, 3);
    // The box makes each pixel one unit wide and high, so the samples at + 0.5 below hit pixel
    // centres.
    ASSERT_EQ(Load(tools::LightMapBody(d), {0, 0, 0, 5, 3, 1}), 0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(SampleLightMap(i + 0.5f, j + 0.5f), i + 10 * j) << i << "," << j;
}

TEST_F(LightMapsTest, DamagedMapsFreeEverything) {
    auto bitsOf = [](uint16_t bits) {
        tools::ByteWriter w;
        w.U32(1000);
        w.U32(1);
        // 4 / 8 is 0 in integer arithmetic, so the 4-bit case falls back to one byte per pixel; 24
        // bits gives three.
        std::vector<uint8_t> rows(8 * 2 * (bits / 8 > 0 ? bits / 8 : 1), 9);
        w.Bytes(tools::WriteGroundMapBitmap(8, 2, bits, rows));
        w.U32(0);
        return w.Data();
    };
    auto shortRows = tools::LightMapBody(Both(4, 4, 2, 2));
    shortRows.resize(shortRows.size() - 3);
    auto badSecond = tools::LightMapBody(Both(4, 2, 2, 2));
    // The second bitmap ends the body, so stepping back by its size lands on its first byte, the
    // header size. 41 in place of 40 makes it invalid while the first map is still good.
    badSecond[badSecond.size() - tools::WriteGroundMapBitmap(2, 2, 8, std::vector<uint8_t>(4, 77)).size()] = 41;
    auto zeroWidth = tools::LightMapBody(Both(4, 2, 2, 2));
    zeroWidth[8 + 4] = 0;                                  // first map's width
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    } cases[] = {
        {"4-bit map", bitsOf(4)},
        {"24-bit map", bitsOf(24)},
        {"rows past the chunk", shortRows},
        {"bad second map", badSecond},
        {"zero width", zeroWidth},
        {"no flags", {0xE8, 0x03, 0, 0}},
    };
    for (const Case& c : cases) {
        // Good maps are loaded first, so the checks below also prove that a failure clears what
        // was there before.
        ASSERT_EQ(Load(tools::LightMapBody(Both(4, 2, 2, 2))), 0);
        EXPECT_EQ(Load(c.body), -1) << c.what;
        EXPECT_FALSE(LightMaps.first.Present()) << c.what;
        EXPECT_FALSE(LightMaps.second.Present()) << c.what;
        EXPECT_EQ(SampleLightMap(1, 1), 255) << c.what;
    }
}

TEST_F(LightMapsTest, BoxesWithoutExtentLeaveMapsUnscaled) {
    const WorldBoundsRecord boxes[] = {
        {0, 0, 0, 0, 10, 1}, {0, 0, 0, NAN, 10, 1}, {0, 0, 0, INFINITY, 10, 1}, {-3e38f, 0, 0, 3e38f, 10, 1}};
    // None of these widths can serve as a divisor: zero, NaN, infinite, and 6e38, which overflows
    // a float to infinity. The maps still load, but sampling gives 255 until a scale is set.
    for (const WorldBoundsRecord& b : boxes) {
        ASSERT_EQ(Load(tools::LightMapBody(Both(4, 2, 2, 2)), b), 0);
        EXPECT_TRUE(LightMaps.first.Present());
        EXPECT_EQ(SampleLightMap(0, 0), 255);
        EXPECT_EQ(SampleTerrainLightMap(0, 0), 255);
    }
    // The maps kept their pixels, so scaling them later with a usable box is enough, with no
    // second load.
    ScaleLightMapsToWorld(&kBox);
    EXPECT_EQ(SampleLightMap(999, 0), 3);
}

// ---- The terrain pass ----------------------------------------------------------------

class TerrainLightTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        LightMaps.version = 0;
    }
    void TearDown() override {
        UnloadWorld();
        RendererTest::TearDown();
    }
};

std::vector<uint8_t> LitWorld(const tools::LightMapDesc* lmap) {
    // With 4 x 4 patches over 400 units, a patch is 100 wide and its samples 25 apart. Passing
    // null for the light map leaves the LMAP chunk out.
    const tools::WorldBox box = {0, 0, -10, 400, 400, 100};
    const tools::TerrainDesc t = tools::MakeTerrainDesc(box, 4, 4, 4, 4, [](float, float) { return 0.0f; });
    std::vector<tools::WorldChunk> chunks = {{"XZED", tools::WorldBoundsBody(box)}, {"SLND", tools::TerrainBody(t)}};
    if (lmap) chunks.push_back({"LMAP", tools::LightMapBody(*lmap)});
    return tools::WriteWorldFile(chunks);
}

TEST_F(TerrainLightTest, TerrainIsLitOnlyFromVersion1000) {
    tools::LightMapDesc d;
    d.firstWidth = d.firstHeight = 2, d.first = {1, 2, 3, 4};
    d.hasSecond = true;
    d.secondWidth = d.secondHeight = 2, d.second = {10, 20, 30, 40};
    ASSERT_EQ(world_test::LoadBytes(LitWorld(&d), &gRenderDeviceAdapter), 0);
    // Patch (0, 0), sample (1, 1) lies at world (25, 25): the map's first pixel.
    const TerrainPatch& first = Terrain.patches[0];
    // The light array has one row and one column before the first sample, so sample (1, 1) is
    // found at row 2, column 2. The 10 comes from the second map; the first would give 1.
    EXPECT_EQ(first.light[2 * Terrain.samplesX + 2], 10);
    const TerrainPatch& last = Terrain.patches[15];
    // Patch 15 starts at (300, 300), so this sample lies at (325, 325). The map's pixels are 200
    // units wide, which gives its last pixel, 40.
    EXPECT_EQ(last.light[2 * Terrain.samplesX + 2], 40);
    UnloadWorld();

    d.oldForm = true;
    ASSERT_EQ(world_test::LoadBytes(LitWorld(&d), &gRenderDeviceAdapter), 0);
    // The old form has no second map and its version word reads 40, below 1000, so the terrain
    // keeps full light.
    EXPECT_EQ(Terrain.patches[0].light[2 * Terrain.samplesX + 2], 255);
    UnloadWorld();
    // A world without the chunk keeps the old version word, and its terrain full light.
    ASSERT_EQ(world_test::LoadBytes(LitWorld(nullptr), &gRenderDeviceAdapter), 0);
    EXPECT_EQ(GetLightMapVersion(), 40u);
    EXPECT_EQ(SampleLightMap(10, 10), 255);
    EXPECT_EQ(Terrain.patches[5].light[Terrain.samplesX + 1], 255);
}

}  // namespace
