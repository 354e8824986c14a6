/*
 * Builds small terrains in memory, writes them out as world files and loads them through the world
 * loader, then checks what ended up in the global Terrain. The same description that makes the
 * file also gives the expected values, so heights, normals, patches, links and textures are
 * compared with their source rather than with stored results. Loading has to come first in nearly
 * every test, because the height and normal queries and the vertex builders work on that shared
 * state. Tests that load more than once unload in between. Damaged input is covered too: a refused
 * load must leave no terrain and no textures behind.
 */
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tests/world/TerrainTestSupport.h"
#include "tools/ByteWriter.h"

namespace {

using world_test::LoadBytes;

// The renderer is started first because Load hands the global device adapter to the loader.
class TerrainTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        // WorldBounds is global and outlives a test, so bounds loaded by an earlier test would
        // still stand here if they were not cleared.
        WorldBounds = {};
    }
    void TearDown() override {
        // The world goes before the renderer, so that its textures are released while the renderer
        // still exists.
        UnloadWorld();
        RendererTest::TearDown();
    }
    // Returns the loader's code, 0 for success. A box without width leaves the XZED chunk out, so
    // the terrain has to manage with the bounds in its own header. When there is such a chunk it
    // is written before SLND, so the world's bounds are known by the time the terrain is read.
    int32_t Load(const tools::TerrainDesc& d, tools::WorldBox box = {}) {
        std::vector<tools::WorldChunk> chunks;
        if (box.maxX > box.minX) chunks.push_back({"XZED", tools::WorldBoundsBody(box)});
        chunks.push_back({"SLND", tools::TerrainBody(d)});
        return LoadBytes(tools::WriteWorldFile(chunks), &gRenderDeviceAdapter);
    }
};

// Not zero on purpose: the height queries return 0 where there is no ground, so a 5 proves that a
// sample was really read.
float Flat(float, float) { return 5.0f; }
// The slope is the same everywhere, which gives one expected normal for the whole map.
float Plane(float x, float y) { return 0.25f * x + 0.5f * y; }
// Stays within 20..60, so it never produces the 0 that stands for "no ground".
float Bumps(float x, float y) { return 40.0f + 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f); }

tools::WorldBox Box(float minX, float minY, float maxX, float maxY) { return {minX, minY, -50, maxX, maxY, 300}; }

// A map wraps only when both of its sides reach 4500 units.
TEST_F(TerrainTest, WrapRule) {
    struct Case {
        float w, h;
        int wraps;
    };
    // The first case sits exactly on the limit: -100 + 4500 = 4400, and 4400 - (-100) is 4500
    // again without rounding. The next two fall short on one side only, and a long other side of
    // 9000 does not make up for it.
    const Case cases[] = {{4500, 4500, 1}, {4499.9f, 9000, 0}, {9000, 4499.9f, 0}, {6000, 8000, 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(Load(tools::MakeTerrainDesc(Box(-100, -100, -100 + c.w, -100 + c.h), 4, 4, 2, 2, Flat)), 0);
        EXPECT_EQ(Terrain.wraps, c.wraps) << c.w << " x " << c.h;
        UnloadWorld();
    }
}

// With header version 0 the terrain takes the world's bounds, with version 1 its own. Both boxes
// are 800 units wide, so only their position tells which one was used.
TEST_F(TerrainTest, HeaderVersionsChooseTheBounds) {
    auto d = tools::MakeTerrainDesc(Box(0, 0, 800, 800), 4, 4, 2, 2, Flat);
    d.version = 0;
    ASSERT_EQ(Load(d, Box(-400, -400, 400, 400)), 0);
    EXPECT_EQ(Terrain.bounds.minX, -400.0f);
    UnloadWorld();
    d.version = 1;
    ASSERT_EQ(Load(d, Box(-400, -400, 400, 400)), 0);
    EXPECT_EQ(Terrain.bounds.minX, 0.0f);
    EXPECT_EQ(Terrain.bounds.maxY, 800.0f);
}

// Eight patches of eight cells across 2048 units make 64 cells of 32 units. These coordinates are
// exact in a float, so the table lookup must return the stored sample bit for bit, while the exact
// version may round a little.
TEST_F(TerrainTest, SamplePointsReturnTheirSamples) {
    auto d = tools::MakeTerrainDesc(Box(-1024, -1024, 1024, 1024), 8, 8, 8, 8, nullptr);
    // A fixed seed gives the same heights on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> h(-30.0f, 80.0f);
    for (float& v : d.heights) v = h(rng);
    ASSERT_EQ(Load(d), 0);
    // Guards the 32 written out in the coordinates below.
    ASSERT_EQ(d.cellSizeX, 32.0f);
    // Steps of 3 and 5 share no factor with the 8 cells of a patch, so the probes reach each
    // position within a patch, its edges included, without testing every sample.
    for (uint32_t gy = 0; gy < d.height; gy += 3) {
        for (uint32_t gx = 0; gx < d.width; gx += 5) {
            const float x = -1024.0f + static_cast<float>(gx) * 32.0f, y = -1024.0f + static_cast<float>(gy) * 32.0f;
            EXPECT_EQ(GetTerrainHeight(x, y), d.heights[gy * d.width + gx]) << gx << "," << gy;
            EXPECT_NEAR(GetTerrainHeightExact(x, y), d.heights[gy * d.width + gx], 1e-4f);
        }
    }
}

// Compares the table lookup with the exact surface at random points. They stay within 999 of the
// centre of a map that reaches 1000, so no wrapping is involved.
TEST_F(TerrainTest, TableHeightsFollowTheExactSurface) {
    auto d = tools::MakeTerrainDesc(Box(-1000, -1000, 1000, 1000), 10, 10, 4, 4, nullptr);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> h(0.0f, 1.0f);
    for (float& v : d.heights) v = h(rng);
    ASSERT_EQ(Load(d), 0);
    std::uniform_real_distribution<float> p(-999.0f, 999.0f);
    // Heights lie in 0..1, so the surface's slope in one cell's fraction is
    // below 2: the table's 1/512 steps move it by less than 2/512 per axis.
    float worst = 0.0f;
    for (int i = 0; i < 5000; ++i) {
        const float x = p(rng), y = p(rng);
        worst = std::max(worst, std::fabs(GetTerrainHeight(x, y) - GetTerrainHeightExact(x, y)));
    }
    // Two axes at 2/512 each give 4/512, about 0.0078.
    EXPECT_LE(worst, 4.0f / 512.0f);
    // A difference of exactly zero would mean that both functions took the same path and the
    // comparison proved nothing.
    EXPECT_GT(worst, 0.0f);
}

// The map is 6000 units wide and wraps. Shifts by one period are counted for x and y together:
// 12100 needs two and still finds the height at 100, while 18100 needs three and reads 0.
TEST_F(TerrainTest, PointsWrapWithABudgetOfThreeShifts) {
    ASSERT_EQ(Load(tools::MakeTerrainDesc(Box(0, 0, 6000, 6000), 6, 6, 10, 10, Bumps)), 0);
    const float y = 1234.0f;
    const float at100 = GetTerrainHeight(100.0f, y);
    // If this height were 0, a refused point could not be told from a wrapped one.
    ASSERT_NE(at100, 0.0f);
    EXPECT_EQ(GetTerrainHeight(6100.0f, y), at100);
    EXPECT_EQ(GetTerrainHeight(12100.0f, y), at100);
    EXPECT_EQ(GetTerrainHeight(18100.0f, y), 0.0f);
    EXPECT_EQ(GetTerrainHeight(6000.0f, y), GetTerrainHeight(0.0f, y));
    // Wrapping works upwards as well: -5900 + 6000 = 100.
    EXPECT_EQ(GetTerrainHeight(-5900.0f, y), at100);
    // One shift in x and two in y spend the budget.
    EXPECT_EQ(GetTerrainHeight(6100.0f, 12000.0f + y), 0.0f);
    EXPECT_EQ(GetTerrainHeightExact(18100.0f, y), 0.0f);
}

TEST_F(TerrainTest, NoTerrainAndBadCoordinatesReadZero) {
    // These two run before any load, so they cover the state without a terrain.
    EXPECT_EQ(GetTerrainHeight(10, 10), 0.0f);
    EXPECT_EQ(GetTerrainHeightExact(10, 10), 0.0f);
    ASSERT_EQ(Load(tools::MakeTerrainDesc(Box(0, 0, 1000, 1000), 4, 4, 4, 4, Flat)), 0);
    // Shows that the map answers at a good point, so the zeros below come from the coordinates
    // alone.
    EXPECT_EQ(GetTerrainHeight(500, 500), 5.0f);
    // Comparisons with NaN are false, so a plain "is it outside" check would let it through to the
    // sample index. An infinity stays infinite however often a period is taken off.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_EQ(GetTerrainHeight(bad, 500), 0.0f);
        EXPECT_EQ(GetTerrainHeight(500, bad), 0.0f);
        EXPECT_EQ(GetTerrainHeightExact(bad, bad), 0.0f);
    }
}

// The normal query takes the ground height as an argument, so each call fetches the height at the
// same point first.
TEST_F(TerrainTest, NormalsOfFlatAndSlopedGround) {
    ASSERT_EQ(Load(tools::MakeTerrainDesc(Box(0, 0, 1000, 1000), 4, 4, 4, 4, Flat)), 0);
    Vec3 n;
    GetTerrainNormal(300, 400, GetTerrainHeight(300, 400), &n);
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    EXPECT_FLOAT_EQ(n.y, 0.0f);
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    UnloadWorld();

    ASSERT_EQ(Load(tools::MakeTerrainDesc(Box(0, 0, 2000, 2000), 8, 8, 4, 4, Plane)), 0);
    // A plane z = ax + by has the normal (-a, -b, 1) divided by its length. Here the length is the
    // root of 1.3125, about 1.146, which gives roughly (-0.218, -0.436, 0.873).
    const float len = std::sqrt(0.25f * 0.25f + 0.5f * 0.5f + 1.0f);
    // The points keep away from the far edges. The grid's last cells join on to its first samples,
    // so the plane drops there like a cliff and its slope no longer holds.
    for (float x : {500.0f, 777.7f, 1300.0f}) {
        for (float y : {400.0f, 901.3f, 1500.0f}) {
            // One table step is 62.5 / 512, about 0.122 units. Over both slopes that is 0.122 *
            // (0.25 + 0.5), about 0.092, which just fits the tolerance of 0.1.
            const float h = GetTerrainHeight(x, y);
            // The table steps the fractions by 1/512 of a 62.5-unit cell.
            EXPECT_NEAR(h, Plane(x, y), 0.1f);
            GetTerrainNormal(x, y, h, &n);
            EXPECT_NEAR(n.x, -0.25f / len, 1e-3f);
            EXPECT_NEAR(n.y, -0.5f / len, 1e-3f);
            EXPECT_NEAR(n.z, 1.0f / len, 1e-3f);
        }
    }
}

// Tile ids count from 1, and 0 means no texture. The description starts with one texture, so the
// two added here make three, and id 9 lies past the end and becomes 0.
TEST_F(TerrainTest, TilesPickTheirTexturesAndUnknownTilesDrawNothing) {
    auto d = tools::MakeTerrainDesc(Box(0, 0, 400, 400), 2, 2, 2, 2, Flat);
    d.textures.push_back({"two", tools::BmpFromRgb24(8, 8, std::vector<uint8_t>(192, 20))});
    d.textures.push_back({"three", tools::BmpFromRgb24(8, 8, std::vector<uint8_t>(192, 30))});
    d.tiles = {0, 3, 9, 1};
    ASSERT_EQ(Load(d), 0);
    EXPECT_EQ(Terrain.textureCount, 3u);
    EXPECT_EQ(Terrain.patches[0].tileId, 0u);
    EXPECT_EQ(Terrain.patches[1].tileId, 3u);
    EXPECT_EQ(Terrain.patches[2].tileId, 0u);  // beyond the texture list
    EXPECT_EQ(Terrain.patches[3].tileId, 1u);
    // Two steps lead to the record: the terrain's list, counted from 0, holds a number counted
    // from 1, which picks the slot in the shared table.
    const TextureRecord* third = GetTextureHandleRecord(TerrainTextures.slots[Terrain.textures[2].number - 1]);
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->name, "three");
}

// Each detail level below 2 halves the tile by skipping pixels, but its last row and column still
// come from the source's last ones, so that neighbouring tiles meet without a seam.
TEST_F(TerrainTest, TextureDetailHalvesTilesAndKeepsTheirBorders) {
    std::vector<uint8_t> rgb(256 * 256 * 3);
    // Gives nearby pixels different bytes, so a sample from the wrong row or column shows up.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
    auto d = tools::MakeTerrainDesc(Box(0, 0, 400, 400), 2, 2, 2, 2, Flat);
    d.textures = {{"tile", tools::BmpFromRgb24(256, 256, rgb)}};
    struct Case {
        int32_t detail;
        uint16_t size;
    };
    for (const Case c : {Case{2, 256}, Case{1, 128}, Case{0, 64}}) {
        // Has to be set before the load, which is when the tiles are reduced.
        Config.terrainDetail = c.detail;
        ASSERT_EQ(Load(d), 0);
        const TextureRecord* r = GetTextureHandleRecord(TerrainTextures.slots[Terrain.textures[0].number - 1]);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->image->width, c.size);
        // Distance in source pixels between two kept ones: 1, 2 or 4. At size 64, pixel 62 comes
        // from 248, but the border pixel 63 comes from 255 and not from 252.
        const uint32_t step = 256u / c.size;
        auto stored = [&](uint32_t x, uint32_t y) { return &rgb[(static_cast<size_t>(y) * 256 + x) * 3]; };
        auto got = [&](const ImageBuffer* im, uint32_t x, uint32_t y) {
            // Rows are found through rowBytes, which need not equal width * 3.
            return im->pixels + static_cast<size_t>(y) * im->rowBytes + x * 3;
        };
        const uint32_t last = c.size - 1u;
        // The rows are sampled after the columns, so the corners come from the rows.
        for (uint32_t k = 0; k < c.size; ++k) {
            // The two rules disagree at the corners. At size 64 the bottom row takes its last
            // pixel from column 252, where the column rule would ask for 255, so the column checks
            // leave the corners out.
            if (k > 0 && k < last) {
                EXPECT_EQ(std::memcmp(got(r->image, 0, k), stored(0, k * step), 3), 0) << k;
                EXPECT_EQ(std::memcmp(got(r->image, last, k), stored(255, k * step), 3), 0) << k;
            }
            EXPECT_EQ(std::memcmp(got(r->image, k, 0), stored(k * step, 0), 3), 0);
            EXPECT_EQ(std::memcmp(got(r->image, k, last), stored(k * step, 255), 3), 0);
        }
        // Every level of the chain keeps the borders of the one above.
        for (const ImageBuffer* level = r->image; level->next; level = level->next) {
            const ImageBuffer* half = level->next;
            EXPECT_EQ(std::memcmp(got(half, half->width - 1u, 1), got(level, level->width - 1u, 2), 3), 0);
            EXPECT_EQ(std::memcmp(got(half, 1, half->height - 1u), got(level, 2, level->height - 1u), 3), 0);
        }
        UnloadWorld();
    }
}

// A patch's index is row * 5 + column, and up means the next higher row. The links close into a
// ring even though 1000 x 600 is too small for the map itself to wrap.
TEST_F(TerrainTest, NeighbourLinksWrapAroundTheGrid) {
    ASSERT_EQ(Load(tools::MakeTerrainDesc(Box(0, 0, 1000, 600), 5, 3, 2, 2, Flat)), 0);
    ASSERT_FALSE(Terrain.wraps);
    const TerrainPatch* p = Terrain.patches;
    EXPECT_EQ(p[0].left, &p[4]);
    EXPECT_EQ(p[0].down, &p[10]);
    EXPECT_EQ(p[4].right, &p[0]);
    EXPECT_EQ(p[14].up, &p[4]);
    EXPECT_EQ(p[7].left, &p[6]);
    EXPECT_EQ(p[7].up, &p[12]);
    // Patch 7 is row 1, column 2, and patches are 200 units wide, so it starts at x = 400 and ends
    // at y = 400. The box holds the three minima first and then the three maxima.
    EXPECT_FLOAT_EQ(p[7].box[0], 400.0f);
    EXPECT_FLOAT_EQ(p[7].box[4], 400.0f);
    // Samples start at full brightness until light is computed for them.
    EXPECT_EQ(p[7].light[0], 255);
}

// The offset is what must be added to bring a point back into the map, one period of 6000 at most
// in these cases. A point exactly on an edge counts as inside and gets 0.
TEST_F(TerrainTest, WrapOffset) {
    ASSERT_EQ(Load(tools::MakeTerrainDesc(Box(-3000, -2000, 3000, 4000), 6, 6, 2, 2, Flat)), 0);
    struct Case {
        float x, y, dx, dy;
    };
    const Case cases[] = {{3000, 0, 0, 0},       {3000.5f, 0, -6000, 0}, {-3000.5f, 0, 6000, 0},
                          {0, 4001, 0, -6000},   {0, -2001, 0, 6000},    {-3000, -2000, 0, 0}};
    for (const Case& c : cases) {
        // Starting from 1 reveals an output that was left unwritten.
        float dx = 1, dy = 1;
        GetTerrainWrapOffset(c.x, c.y, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.x;
        EXPECT_EQ(dy, c.dy) << c.y;
    }
}

// Each case spoils one thing in a description that is otherwise good. The load must fail and leave
// neither terrain nor textures.
TEST_F(TerrainTest, UnusableHeadersAreRefused) {
    const auto good = tools::MakeTerrainDesc(Box(0, 0, 800, 800), 4, 4, 4, 4, Flat);
    struct Case {
        const char* what;
        void (*change)(tools::TerrainDesc&);
    };
    // With five patches of four cells the grid would need 20 columns but has 16; the tile list
    // grows to 20 as well, so that the grid alone is at odds. A grid of 65536 x 65536 has 2^32
    // samples, a count that becomes 0 in 32 bits.
    const Case cases[] = {
        {"no cells", [](tools::TerrainDesc& d) { d.cellsX = 0; }},
        {"no patches", [](tools::TerrainDesc& d) { d.patchesY = 0; }},
        {"zero cell size", [](tools::TerrainDesc& d) { d.cellSizeX = 0.0f; }},
        {"cell size not a number", [](tools::TerrainDesc& d) { d.cellSizeY = NAN; }},
        {"grid smaller than the patches", [](tools::TerrainDesc& d) { d.patchesX = 5; d.tiles.resize(20, 1); }},
        {"grid of 64k x 64k", [](tools::TerrainDesc& d) { d.width = d.height = 65536; }},
        {"height not a number", [](tools::TerrainDesc& d) { d.heights[5] = NAN; }},
        {"bounds of no size", [](tools::TerrainDesc& d) { d.bounds.maxX = d.bounds.minX; }},
        {"too many textures", [](tools::TerrainDesc& d) {
             // Every picture is sound, 2 x 2 pixels in 12 bytes, so only their number can be the
             // reason for refusal.
             d.textures.assign(512, {"t", tools::BmpFromRgb24(2, 2, std::vector<uint8_t>(12, 1))});
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so the damage does not add up from case to case.
        auto d = good;
        c.change(d);
        EXPECT_NE(Load(d), 0) << c.what;
        EXPECT_FALSE(TerrainLoaded()) << c.what;
        EXPECT_EQ(GetTerrainHeight(100, 100), 0.0f) << c.what;
        EXPECT_EQ(TerrainTextures.count, 0) << c.what;
        UnloadWorld();
    }
}

TEST_F(TerrainTest, CutOrDamagedBodiesFailCleanly) {
    auto d = tools::MakeTerrainDesc(Box(0, 0, 800, 800), 4, 4, 4, 4, Bumps);
    d.textures.push_back({"two", tools::BmpFromRgb24(8, 8, std::vector<uint8_t>(192, 20))});
    const auto body = tools::TerrainBody(d);
    // Cuts the body at every thirteenth length, from nothing up to just short of the whole. As 13
    // is odd, the cuts also land inside four-byte values. Only the state afterwards is checked
    // here, not the code returned.
    for (size_t cut = 0; cut < body.size(); cut += 13) {
        std::vector<uint8_t> part(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
        LoadBytes(tools::WriteWorldFile({{"SLND", part}}), &gRenderDeviceAdapter);
        EXPECT_FALSE(TerrainLoaded()) << cut;
        EXPECT_EQ(TerrainTextures.count, 0) << cut;
        UnloadWorld();
    }
    // A texture whose tag is not "TXTR".
    auto bad = body;
    // The body ends with two texture blocks of 4 + 128 + 40 + 192 = 364 bytes each, so the first
    // block's tag lies 728 bytes before the end.
    const size_t tagAt = body.size() - 2 * (4 + 128 + 40 + 8 * 8 * 3) + 0;
    bad[tagAt] = 'X';
    EXPECT_EQ(LoadBytes(tools::WriteWorldFile({{"SLND", bad}}), &gRenderDeviceAdapter), TERRAIN_E_TEXTURE);
    EXPECT_FALSE(TerrainLoaded());
}

// The first patch spans 0..200, so its own ground lies on the side that gets 100.
uint8_t Dim(float x, float, void*) { return x < 400.0f ? 100 : 200; }

TEST_F(TerrainTest, LightBytesColourTheEdgeVertices) {
    ASSERT_EQ(Load(tools::MakeTerrainDesc(Box(0, 0, 800, 800), 4, 4, 4, 4, Flat)), 0);
    LightTerrainSamples(Dim, nullptr);
    TerrainPatch& p = Terrain.patches[0];
    // The builders are called directly here, so the test places the patch in the world itself.
    p.cornerWorld.x = 0;
    p.cornerWorld.y = 0;
    TLVertex v[8];
    // Three vertices split the 200-unit edge into four parts and stand at 50, 100 and 150. That
    // puts the second at 100 here and the third at 150 in the row below.
    ASSERT_EQ(BuildTerrainColumnVertices(&p, 3, v), 3);
    EXPECT_EQ(v[0].diffuse, GreyRamp[100]);
    EXPECT_FLOAT_EQ(v[1].y, 100.0f);
    EXPECT_FLOAT_EQ(v[1].z, 5.0f);
    ASSERT_EQ(BuildTerrainRowVertices(&p, 3, v), 3);
    EXPECT_EQ(v[2].diffuse, GreyRamp[100]);
    EXPECT_FLOAT_EQ(v[2].x, 150.0f);
    // A count of 2 means two by two inner vertices, and 0 gives none.
    ASSERT_EQ(BuildTerrainGridVertices(&p, 2, v), 4);
    EXPECT_EQ(BuildTerrainGridVertices(&p, 0, v), 0);
    // The ramp repeats the light byte in red, green and blue under a full alpha.
    EXPECT_EQ(GreyRamp[7], 0xFF070707u);
}

// Every patch holds its cells and a border of one sample before and two after,
// wrapped around the grid, and its box spans the lowest and highest of them as
// a scan in row order finds them (so of two zeros, the first one met).
TEST_F(TerrainTest, PatchSamplesAndBoxesFollowTheGridExactly) {
    struct Case {
        const char* what;
        tools::WorldBox box;
        uint32_t patchesX, patchesY, cells;
    };
    // The cases differ in whether the map wraps and in patch size. With one cell per patch the
    // border outweighs the patch: 1 + 3 samples a side, 16 in all.
    const Case cases[] = {
        {"wrapping", Box(-3000, -3000, 3000, 3000), 6, 5, 8},
        {"not wrapping", Box(0, 0, 900, 700), 3, 4, 5},
        {"one cell per patch", Box(0, 0, 400, 400), 4, 4, 1},
    };
    std::mt19937 rng(17);
    for (const Case& c : cases) {
        auto d = tools::MakeTerrainDesc(c.box, c.patchesX, c.patchesY, c.cells, c.cells, Bumps);
        for (float& h : d.heights) {
            const uint32_t r = rng() % 8;
            // An eighth each of zeros, negative zeros and negated heights; the rest are raised by
            // up to 12.375. The many zeros make ties between the two signs common.
            h = r == 0 ? 0.0f : r == 1 ? -0.0f : r == 2 ? -h : h + static_cast<float>(rng() % 100) * 0.125f;
        }
        ASSERT_EQ(Load(d), 0) << c.what;
        const TerrainHeaderRecord& h = Terrain.header;
        // Compared as bytes, because == takes 0 and -0 as equal.
        ASSERT_EQ(0, std::memcmp(Terrain.heights, d.heights.data(), d.heights.size() * sizeof(float))) << c.what;
        const int32_t w = static_cast<int32_t>(h.width), ht = static_cast<int32_t>(h.height);
        // One shift is enough, as the border reaches no further than index -1 or n + 1.
        auto wrap = [](int32_t i, int32_t n) { return i < 0 ? i + n : (i >= n ? i - n : i); };
        for (uint32_t py = 0; py < h.patchesY; ++py) {
            for (uint32_t px = 0; px < h.patchesX; ++px) {
                const TerrainPatch& p = Terrain.patches[py * h.patchesX + px];
                float lo = INFINITY, hi = -INFINITY;
                // Runs straight through the patch's samples, row after row, with cellsX + 3 of
                // them in each row.
                int k = 0;
                for (int32_t j = -1; j <= static_cast<int32_t>(h.cellsY) + 1; ++j) {
                    const int32_t gy = wrap(static_cast<int32_t>(py * h.cellsY) + j, ht);
                    for (int32_t i = -1; i <= static_cast<int32_t>(h.cellsX) + 1; ++i, ++k) {
                        const int32_t gx = wrap(static_cast<int32_t>(px * h.cellsX) + i, w);
                        const float v = d.heights[static_cast<size_t>(gy) * static_cast<size_t>(w) + static_cast<size_t>(gx)];
                        ASSERT_EQ(0, std::memcmp(&p.samples[k], &v, 4)) << c.what << " patch " << px << "," << py;
                        // Strict comparisons keep the zero met first, since -0 < 0 is false. With
                        // <= the last one would win and the bytes could differ.
                        if (v < lo) lo = v;
                        if (v > hi) hi = v;
                    }
                }
                EXPECT_EQ(0, std::memcmp(&p.box[2], &lo, 4)) << c.what << " patch " << px << "," << py;
                EXPECT_EQ(0, std::memcmp(&p.box[5], &hi, 4)) << c.what << " patch " << px << "," << py;
            }
        }
        UnloadWorld();
    }
    // All zeros but for a negative zero first: the box keeps the negative one.
    auto d = tools::MakeTerrainDesc(Box(0, 0, 400, 400), 2, 2, 4, 4, nullptr);
    for (float& v : d.heights) v = 0.0f;
    d.heights.back() = -0.0f;   // the first patch's first sample (its border wraps to the grid's end)
    ASSERT_EQ(Load(d), 0);
    EXPECT_TRUE(std::signbit(Terrain.patches[0].box[2]) && std::signbit(Terrain.patches[0].box[5]));
    // The second patch holds the negative zero too, in its border row, but meets a positive zero
    // from column 3 before it.
    EXPECT_FALSE(std::signbit(Terrain.patches[1].box[2]));
}

}  // namespace
