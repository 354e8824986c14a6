/*
 * Tests the sky in two groups: its geometry and drawing without a real device, and its loading
 * from chunks with one. The first group feeds views to the mesh builders directly or lets
 * RenderSky draw into a recording adapter. The second builds chunk bodies with the tools' writers,
 * damages some of them, and checks the global Sky, SkySettings and SkyTextures afterwards. Those
 * globals outlive a test, so both fixtures reset them before and after.
 */
#include "world/Sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/world/TerrainTestSupport.h"
#include "tools/BmpWriter.h"
#include "tools/SkyWriter.h"
#include "tools/TextureChunk.h"

namespace {

constexpr float kPi = 3.14159265f;

// Records the sky's draws and state changes.
class SkyAdapter : public RenderDeviceAdapter {
public:
    // One draw call together with the texture and alpha state in force when it was made. The
    // arrays are copied, so they don't depend on the caller's buffers.
    struct Draw {
        int32_t texture;
        std::vector<TLVertex> vertices;
        std::vector<uint16_t> indices;
        int32_t unsortedAlpha;
    };
    std::vector<Draw> draws;
    std::vector<std::pair<int32_t, int32_t>> states;
    // The current state, copied into each recorded draw. This ties a draw to its state without
    // replaying the list of changes.
    int32_t texture = 0, unsortedAlpha = 0;
    int32_t SetTableTexture(TextureTable*, int32_t n) override {
        texture = n;
        return 0;
    }
    int32_t SetRenderState(int32_t s, int32_t v) override {
        states.emplace_back(s, v);
        if (s == RENDERSTATE_UNSORTEDALPHA) unsortedAlpha = v;
        return 0;
    }
    int32_t DrawIndexedTriangles(int32_t, int32_t vc, const TLVertex* v, int32_t ic, const uint16_t* i,
                                 uint32_t) override {
        draws.push_back({texture, std::vector<TLVertex>(v, v + vc), std::vector<uint16_t>(i, i + ic), unsortedAlpha});
        return 0;
    }
};

// A camera 10 units up with the given horizontal field of view. The vertical one follows from the
// 4:3 screen: half its tangent is 0.75 of the horizontal, so 90 degrees across gives about 74
// degrees down.
RenderContext View(float yaw, float pitch, float fovDegrees = 90.0f) {
    RenderContext c;
    const float fov = fovDegrees * kPi / 180.0f;
    world_test::MakeView(&c, {0, 0, 10}, yaw, pitch, 2000.0f, fov);
    c.fovHorizontal = fov;
    c.fovVertical = 2.0f * std::atan(std::tan(fov * 0.5f) * 0.75f);
    return c;
}

class SkyTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    void Reset() {
        FreeSky(nullptr);
        // Needed as well as FreeSky, which leaves the first three settings as they were.
        SkySettings = SkySettingsRecord{};
    }
    // A sky of two (pretend) textures: only the list is filled.
    void TwoTextures() {
        // The layer settings are indices into this list, and the entries are the table's texture
        // numbers. Index 1 therefore selects texture 2.
        Sky.textureCount = 2;
        Sky.numbers[0] = 1;
        Sky.numbers[1] = 2;
    }
};

TEST_F(SkyTest, BandsOfElevation) {
    // Below a right angle t is 1 - 2 * angle / pi, and from there on it is 2 * angle / pi. So t
    // falls from 1 towards 0, is 1 again at pi / 2 and grows to 1.5 at 3 * pi / 4. Negative angles
    // give band -1.
    struct Case {
        float angle;
        int32_t band;
        float t;
    } cases[] = {
        {-0.1f, -1, 1.0f + 0.2f / kPi}, {0.0f, 0, 1.0f},          {kPi / 4, 1, 0.5f},      {1.2f, 2, 1.0f - 2.4f / kPi},
        {kPi / 2, 3, 1.0f},             {5 * kPi / 8, 4, 1.25f},  {3 * kPi / 4, 5, 1.5f},  {3.0f, 5, 6.0f / kPi},
    };
    for (const Case& c : cases) {
        float t = 0;
        EXPECT_EQ(GetSkyBand(c.angle, &t), c.band) << c.angle;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.angle;
    }
}

TEST_F(SkyTest, ScrollPhase) {
    SkySettings.scrollSpeed = 100, SkySettings.backgroundWidth = 640;
    AnimateSky(1000);
    // One second at speed 100, scaled by 512 / 640, moves the phase by 80.
    EXPECT_FLOAT_EQ(Sky.phase, 80.0f);
    Sky.phase = 500.0f;
    AnimateSky(250);   // + 20
    // 500 + 20 = 520 passes the texture width of 512 and wraps to 8. Wrapping keeps the sign, so
    // -600 below becomes -88 and not 424.
    EXPECT_NEAR(Sky.phase, 8.0f, 1e-4f);
    Sky.phase = -580.0f;
    AnimateSky(-250);  // -600
    EXPECT_NEAR(Sky.phase, -88.0f, 1e-4f);

    // A zero width, a speed that overflows, or a huge one: the phase stays finite.
    struct Case {
        float width, speed;
    } cases[] = {{0.0f, 100.0f}, {640.0f, NAN}, {640.0f, 1e38f}, {1e-30f, 100.0f}, {-640.0f, 3e37f}};
    for (const Case& c : cases) {
        // Restarted for each case, so a bad phase from one can't spoil the next.
        Sky.phase = 12.0f;
        SkySettings.backgroundWidth = c.width, SkySettings.scrollSpeed = c.speed;
        AnimateSky(16);
        EXPECT_TRUE(std::isfinite(Sky.phase)) << c.width << " " << c.speed;
        EXPECT_LE(std::fabs(Sky.phase), 512.0f);
    }
    // A huge finite phase step still lands within a texture width.
    SkySettings.backgroundWidth = 640, SkySettings.scrollSpeed = 1e30f;
    AnimateSky(16);
    EXPECT_LE(std::fabs(Sky.phase), 512.0f);
}

TEST_F(SkyTest, HorizonAndBackgroundRows) {
    RenderContext level = View(0.0f, 0.0f);
    // The horizon of a level view is the middle of the 480 lines, and the default offset of 100
    // moves the picture's first row down to 340.
    EXPECT_FLOAT_EQ(GetSkyHorizonY(&level) + SkySettings.horizonOffset, 240.0f + 100.0f);

    // Looking far down: the horizon is above the screen, one quad of the bottom row.
    RenderContext down = View(0.0f, -1.2f);
    SkyBackgroundMesh mesh;
    BuildSkyBackground(&down, 0, 640, &mesh);
    ASSERT_EQ(mesh.vertexCount, 4);
    ASSERT_EQ(mesh.indexCount, 6);
    // With every corner on the same texture row, the whole screen shows the colours of the
    // picture's lower edge.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.vertices[i].v, SKY_V_BOTTOM);

    // Level: the first row on the horizon line, rows going up to the top.
    BuildSkyBackground(&level, 0, 640, &mesh);
    EXPECT_FLOAT_EQ(mesh.vertices[0].y, 340.0f);
    EXPECT_EQ(mesh.vertices[0].v, SKY_V_BOTTOM);
    // Each row has two vertices, so index 2 begins the second row.
    EXPECT_FLOAT_EQ(mesh.vertices[2].v, 0.5f);
    // The last two vertices belong to the strip below the horizon, so the third from the end is in
    // the topmost row.
    EXPECT_LE(mesh.vertices[mesh.vertexCount - 3].y, 0.0f);   // last row at or above the top
}

TEST_F(SkyTest, RandomViewsGiveOrderedFiniteMeshes) {
    // A fixed seed, so that a failing view comes up again on the next run. The pitch stays just
    // short of straight up or down, which has a test of its own.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pitch(-1.5707f, 1.5707f), yaw(-7.0f, 7.0f), fov(10.0f, 170.0f);
    std::uniform_real_distribution<float> offset(-400.0f, 400.0f), repeats(-8.0f, 8.0f);
    for (int n = 0; n < 2000; ++n) {
        RenderContext c = View(yaw(rng), pitch(rng), fov(rng));
        SkySettings.horizonOffset = offset(rng);
        SkyBackgroundMesh bg;
        BuildSkyBackground(&c, -3000, 3000, &bg);
        ASSERT_LE(bg.vertexCount, SKY_MAX_BACKGROUND_VERTICES);
        ASSERT_LE(bg.indexCount, SKY_MAX_BACKGROUND_INDICES);
        // An index at or above the vertex count would make the draw read past the filled part of
        // the array.
        for (int i = 0; i < bg.indexCount; ++i) ASSERT_LT(bg.indices[i], bg.vertexCount);
        for (int i = 0; i < bg.vertexCount; ++i) {
            ASSERT_TRUE(std::isfinite(bg.vertices[i].y) && std::isfinite(bg.vertices[i].v)) << n;
        }
        if (bg.vertexCount > 4) {
            // Rows from the bottom up without a gap: each at or above the last,
            // the strip below reaching the screen bottom.
            const int rows = (bg.vertexCount - 2) / 2;
            // Screen y grows downwards, so a higher row has a smaller or equal y.
            for (int r = 1; r < rows; ++r) ASSERT_LE(bg.vertices[2 * r].y, bg.vertices[2 * r - 2].y) << n;
            ASSERT_FLOAT_EQ(bg.vertices[bg.vertexCount - 1].y, 480.0f);
            ASSERT_LE(bg.vertices[0].y, 480.0f);
        }

        SkySettings.bandRepeats = repeats(rng);
        // A full turn covers bandRepeats pictures of 512 units, so this is the band position at
        // the left screen edge. Negative repeats or headings give negative positions, which the
        // builders must handle too.
        const float p0 = SkySettings.bandRepeats * 512.0f * GetSkyHeading(&c) / (2 * kPi);
        SkyBandMesh band;
        BuildHorizonBandPositions(&c, p0, p0 + 640.0f, 300.0f, &band);
        BuildHorizonBandTexCoords(p0, &band);
        ASSERT_GE(band.pageCount, 2);
        ASSERT_LE(band.pageCount, SKY_MAX_BAND_PAGES);
        EXPECT_FLOAT_EQ(band.vertices[0].x, 0.0f);
        EXPECT_GE(band.vertices[(band.pageCount - 1) * 4 + 2].x, 640.0f - 0.01f);
        // Each page has four vertices, the first on its left edge and the third on its right. The
        // right edge of one page has to meet the left edge of the next, or a gap would show.
        for (int k = 1; k < band.pageCount; ++k) ASSERT_FLOAT_EQ(band.vertices[k * 4].x, band.vertices[k * 4 - 2].x);
        ASSERT_GE(band.vertices[0].u, 0.0f);
        ASSERT_LE(band.vertices[0].u, 1.0f);
    }
}

TEST_F(SkyTest, BandPagesAndTheirHalves) {
    RenderContext c = View(0.0f, 0.0f);
    SkyBandMesh band;
    // p0 = 300: the first page holds 212 units (u from 44 / 256), in the lower
    // half (300 mod 512 >= 256); the next at 512 in the upper half.
    BuildHorizonBandPositions(&c, 300.0f, 940.0f, 340.0f, &band);
    BuildHorizonBandTexCoords(300.0f, &band);
    // The span from 300 to 940 is cut at 512 and 768, which gives three pages.
    ASSERT_EQ(band.pageCount, 3);
    EXPECT_FLOAT_EQ(band.vertices[2].x, 212.0f);
    EXPECT_FLOAT_EQ(band.vertices[0].u, 44.0f / 256.0f);
    // Half a texel of 256 is added to the start of the half: 0.5 + 0.5 / 256 here, and 0.5 / 256
    // for the upper half.
    EXPECT_FLOAT_EQ(band.vertices[0].v, 0.501953125f);
    EXPECT_FLOAT_EQ(band.vertices[4].v, 0.001953125f);
    EXPECT_FLOAT_EQ(band.vertices[1].y, 340.0f);
    // The last argument is the band's lower edge, and the band stands 128 units above it.
    EXPECT_FLOAT_EQ(band.vertices[0].y, 340.0f - 128.0f);
    EXPECT_FLOAT_EQ(band.vertices[0].z, SKY_BAND_Z);
    EXPECT_FLOAT_EQ(band.vertices[0].rhw, 1.0f / 2000.0f);

    // A negative position takes the floor remainder: -10 starts 246 into a page.
    BuildHorizonBandPositions(&c, -10.0f, 630.0f, 340.0f, &band);
    BuildHorizonBandTexCoords(-10.0f, &band);
    EXPECT_FLOAT_EQ(band.vertices[0].u, 246.0f / 256.0f);
    // Only 10 units remain of the page that started at -256, so the next one begins at x = 10.
    EXPECT_FLOAT_EQ(band.vertices[2].x, 10.0f);

    // A band far wider than the screen is cut at the arrays' size.
    BuildHorizonBandPositions(&c, 0.0f, 1e9f, 340.0f, &band);
    EXPECT_EQ(band.pageCount, SKY_MAX_BAND_PAGES);
}

TEST_F(SkyTest, DrawsLayersByTheirSettings) {
    SkyAdapter a;
    RenderContext c = View(0.3f, 0.1f);
    RenderSky(&c, &a);
    EXPECT_TRUE(a.draws.empty()) << "no textures, no sky";

    TwoTextures();
    SkySettings.bandTexture = 1, SkySettings.backgroundTexture = 0;
    RenderSky(&c, &a);
    ASSERT_EQ(a.draws.size(), 2u);
    // The background is drawn first, with list entry 0 (texture 1), and the band goes over it with
    // entry 1 (texture 2).
    EXPECT_EQ(a.draws[0].texture, 1);
    EXPECT_EQ(a.draws[0].unsortedAlpha, 0);
    EXPECT_FLOAT_EQ(a.draws[0].vertices[0].z, SKY_BACKGROUND_Z);
    EXPECT_EQ(a.draws[0].vertices[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(a.draws[0].vertices[0].specular, 0xFF000000u);
    EXPECT_EQ(a.draws[1].texture, 2);
    EXPECT_EQ(a.draws[1].unsortedAlpha, 1);
    // The complete list of changes since the adapter was made, so it also shows that the empty sky
    // before changed no state. Each layer puts back what it set: depth writes and culling for one,
    // blending for the other. State left behind would affect whatever is drawn next.
    const std::vector<std::pair<int32_t, int32_t>> restored = {
        {RS_ZWRITEENABLE, 0}, {RS_CULLMODE, CULL_NONE}, {RS_CULLMODE, CULL_CCW}, {RS_ZWRITEENABLE, 1}, {RENDERSTATE_UNSORTEDALPHA, 1}, {RS_SRCBLEND, BLEND_SRCALPHA}, {RS_DESTBLEND, BLEND_INVSRCALPHA},
        {RENDERSTATE_UNSORTEDALPHA, 0}, {RS_SRCBLEND, BLEND_ONE},      {RS_DESTBLEND, BLEND_ZERO}};
    EXPECT_EQ(a.states, restored);

    // With the background off, the count shows the band alone. Index 2 is the first one past a
    // list of two. A width that is zero, negative or not a number drops the band, while a huge one
    // must still draw with finite values.
    struct Case {
        const char* what;
        int32_t band, background;
        float bandWidth;
        size_t draws;
    } cases[] = {
        {"band off", -1, 0, 640, 1},      {"background off", 1, -1, 640, 1}, {"index past the list", 2, 7, 640, 0},
        {"no band width", 1, -1, 0, 0},   {"negative band width", 1, -1, -5, 0},
        {"huge band width", 1, -1, 1e12f, 1}, {"not a number", 1, -1, NAN, 0},
    };
    for (const Case& k : cases) {
        a.draws.clear();
        SkySettings.bandTexture = k.band, SkySettings.backgroundTexture = k.background;
        SkySettings.bandWidth = k.bandWidth;
        RenderSky(&c, &a);
        EXPECT_EQ(a.draws.size(), k.draws) << k.what;
        for (const auto& d : a.draws) {
            for (const TLVertex& v : d.vertices) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.u)) << k.what;
        }
    }

    // Straight up: the heading is undefined, the picture still finite.
    a.draws.clear();
    SkySettings.bandTexture = 1, SkySettings.backgroundTexture = 0, SkySettings.bandWidth = 640;
    RenderContext up = View(0.0f, 1.5707964f);
    // Set exactly, because the sine and cosine of a rounded right angle may leave small x and y
    // parts, and with them a usable heading.
    up.viewDirection = {0, 0, 1, 0};
    RenderSky(&up, &a);
    for (const auto& d : a.draws)
        for (const TLVertex& v : d.vertices) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u));
}

// ---- Loading ------------------------------------------------------------------------

class SkyLoadTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        FreeSky(nullptr);
        SkySettings = SkySettingsRecord{};
        SkyTextures.count = 0;
    }
    void TearDown() override {
        // Runs before the base class shuts the renderer down, since the textures are released
        // through its adapter.
        FreeSky(&gRenderDeviceAdapter);
        SkySettings = SkySettingsRecord{};
        RendererTest::TearDown();
    }
    // Passes the body's real size as the chunk length, so a shortened body is also announced as
    // shorter.
    int32_t Load(const std::vector<uint8_t>& body) {
        MemoryStream s(body);
        return LoadSky(&s, static_cast<uint32_t>(body.size()), &gRenderDeviceAdapter, &SkyTextures, &WorldBounds);
    }
};

// A small chunk with an 8 x 8 picture in one grey. Each call gives the same bytes, so a sky with
// two of them holds equal pictures in separate entries.
std::vector<uint8_t> Texture() {
    std::vector<uint8_t> rgb(8 * 8 * 3, 90);
    return tools::WriteTextureChunk("sky", tools::BmpFromRgb24(8, 8, rgb));
}

TEST_F(SkyLoadTest, VersionsSettingsAndFree) {
    tools::SkyDesc d;
    d.settings012[0] = 1, d.settings012[1] = 0, d.settings012[2] = 5;
    // Settings 3 to 9 in file order. Among them 2 is the band's repeats, 500 its width, 320 the
    // background's width and -30 the horizon offset.
    const float s[7] = {2, 3, 500, 32, 320, -30, 60};
    std::copy(s, s + 7, d.settings);
    d.textureChunks = {Texture(), Texture()};
    ASSERT_EQ(Load(tools::SkyBody(d)), 0);
    EXPECT_EQ(Sky.textureCount, 2);
    EXPECT_EQ(Sky.numbers[0], 1);
    EXPECT_EQ(Sky.numbers[1], 2);
    EXPECT_EQ(SkySettings.bandTexture, 1);
    EXPECT_EQ(SkySettings.unused2, 5);
    EXPECT_FLOAT_EQ(SkySettings.horizonOffset, -30.0f);
    EXPECT_FLOAT_EQ(SkySettings.backgroundWidth, 320.0f);

    // The old form reads settings 0-2 and keeps 3-9.
    tools::SkyDesc old;
    old.oldForm = true;
    old.settings012[0] = 0, old.settings012[1] = -1;
    old.textureChunks = {Texture()};
    // Loading over an existing sky replaces it, so the texture count drops from 2 to 1 instead of
    // rising to 3.
    ASSERT_EQ(Load(tools::SkyBody(old)), 0);
    EXPECT_EQ(Sky.textureCount, 1);
    EXPECT_EQ(SkyTextures.count, 1);   // the first chunk's textures were released
    EXPECT_EQ(SkySettings.bandTexture, 0);
    EXPECT_EQ(SkySettings.backgroundTexture, -1);
    EXPECT_FLOAT_EQ(SkySettings.horizonOffset, -30.0f);
    EXPECT_FLOAT_EQ(SkySettings.bandRepeats, 2.0f);

    // Given a value so that the reset to 0 by FreeSky can be seen.
    Sky.phase = 40.0f;
    FreeSky(&gRenderDeviceAdapter);
    EXPECT_EQ(Sky.textureCount, 0);
    EXPECT_EQ(SkyTextures.count, 0);
    EXPECT_EQ(Sky.phase, 0.0f);
    EXPECT_FLOAT_EQ(SkySettings.horizonOffset, 100.0f);
    EXPECT_FLOAT_EQ(SkySettings.backgroundWidth, 640.0f);
    EXPECT_EQ(SkySettings.bandTexture, 0);   // settings 0-2 keep what was read
}

TEST_F(SkyLoadTest, DamagedChunks) {
    tools::SkyDesc nan;
    // Values that are not finite don't fail the load. Each is replaced by its default: 640 for the
    // two widths and 100 for the offset.
    nan.settings[2] = NAN, nan.settings[4] = INFINITY, nan.settings[5] = -INFINITY;
    ASSERT_EQ(Load(tools::SkyBody(nan)), 0);
    EXPECT_FLOAT_EQ(SkySettings.bandWidth, 640.0f);
    EXPECT_FLOAT_EQ(SkySettings.backgroundWidth, 640.0f);
    EXPECT_FLOAT_EQ(SkySettings.horizonOffset, 100.0f);

    tools::SkyDesc many;
    auto body = tools::SkyBody(many);
    // With no textures the body ends in the four-byte texture count, and this is its lowest byte.
    body[body.size() - 4] = 128;   // 128 textures for a table of 127
    EXPECT_NE(Load(body), 0);
    EXPECT_EQ(Sky.textureCount, 0);

    body[body.size() - 4] = 3;     // three textures, none in the chunk
    EXPECT_NE(Load(body), 0);
    EXPECT_EQ(Sky.textureCount, 0);

    tools::SkyDesc cut;
    cut.textureChunks = {Texture(), Texture()};
    auto cutBody = tools::SkyBody(cut);
    // The missing 100 bytes fall in the second texture, so the first is already made when the load
    // fails. It stays in the list, where FreeSky in TearDown can release it.
    cutBody.resize(cutBody.size() - 100);
    EXPECT_LT(Load(cutBody), 0);
    EXPECT_EQ(Sky.textureCount, 1);   // the textures made so far stay listed
}

}  // namespace
