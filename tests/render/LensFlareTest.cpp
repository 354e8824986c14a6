#include "render/LensFlare.h"

#include <gtest/gtest.h>

#include "render/QuadBatcher.h"
#include "render/RenderContext.h"
#include "tests/render/RenderBackendFixture.h"

namespace {

// A screen matrix that maps world (x, y, z) to column x, depth y / 1000, row z (w = 1).
Matrix4 ScreenMatrix() {
    Matrix4 m = {};
    m.m[0] = 1.0f, m.m[5] = 0.001f, m.m[10] = 1.0f, m.m[15] = 1.0f;
    return m;
}

class LensFlareTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        screen = ScreenMatrix();
        context.screenMatrix = &screen;
        context.viewportWidth = 640;
        context.viewportHeight = 480;
        context.adapter = &gRenderDeviceAdapter;
        LensFlare = LensFlareState{};
    }
    void TearDown() override {
        FreeQuadBatch();
        LensFlare = LensFlareState{};
    }
    void StartDevice() {
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        SetQuadBatchScreenSize(640, 480);
    }
    int Draws() {
        int n = 0;
        for (const auto& c : device_.calls) n += c.name == "DrawIndexed";
        return n;
    }
    Matrix4 screen;
    RenderContext context{};
};

TEST_F(LensFlareTest, ProjectionCountsTheBordersAsOnScreen) {
    struct Case {
        Vec3 sun;
        int32_t on, x, y;
    };
    const Case cases[] = {
        {{320, 500, 240}, 1, 320, 240}, {{0, 500, 0}, 1, 0, 0},       {{640, 500, 480}, 1, 640, 480},
        {{641, 500, 240}, 0, 0, 0},     {{320, -1, 240}, 0, 0, 0},    {{320, 1000, 240}, 1, 320, 240},
        {{320, 1001, 240}, 0, 0, 0},    {{-0.5f, 500, 10}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetLensFlareSun(c.sun, 0xFFFFFFFFu);
        int32_t x = -1, y = -1;
        float depth = -1.0f;
        EXPECT_EQ(ProjectSunPosition(&context, &x, &y, &depth), c.on) << c.sun.x << "," << c.sun.y << "," << c.sun.z;
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST_F(LensFlareTest, FadeFullInTheMiddleAndNothingOnTheBorder) {
    ScreenQuad q[LENS_FLARE_QUADS];
    ASSERT_EQ(BuildLensFlareQuads(320, 240, 640, 480, 0xFF112233u, q), LENS_FLARE_QUADS);
    EXPECT_NEAR(q[0].x1 - q[0].x0, 2.0f * 40.0f / 640.0f, 1e-6f);  // full size
    EXPECT_EQ(q[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(q[1].colour, 0xFF112233u);
    EXPECT_FLOAT_EQ(q[4].z, 0.01f);
    // The sun at the border: every quad collapses to its point.
    ASSERT_EQ(BuildLensFlareQuads(0, 100, 640, 480, 0xFFFFFFFFu, q), LENS_FLARE_QUADS);
    for (const ScreenQuad& s : q) EXPECT_FLOAT_EQ(s.x1 - s.x0, 0.0f);
    // Half way into the edge quarter: half size, in floats (not cut to 0 by integers).
    ASSERT_EQ(BuildLensFlareQuads(80, 240, 640, 480, 0xFFFFFFFFu, q), LENS_FLARE_QUADS);
    EXPECT_NEAR(q[0].x1 - q[0].x0, 40.0f / 640.0f, 1e-6f);
    // A view too small to have quarters: no flare.
    EXPECT_EQ(BuildLensFlareQuads(1, 1, 3, 480, 0xFFFFFFFFu, q), 0);
}

TEST_F(LensFlareTest, TheDepthAtTheSunDecides) {
    StartDevice();
    SetLensFlareSun({320, 500, 240}, 0xFFFFFFFFu);
    // Cleared depth: the sun shows.
    std::fill(device_.depth.begin(), device_.depth.end(), 1.0f);
    device_.calls.clear();
    DrawLensFlare(&context);
    EXPECT_EQ(LensFlare.lastDepth, 65535);
    EXPECT_EQ(Draws(), 1);
    // Something nearer at that pixel: nothing is drawn.
    device_.depth[240 * 640 + 320] = 0.25f;
    device_.calls.clear();
    DrawLensFlare(&context);
    EXPECT_EQ(LensFlare.lastDepth, 16384);
    EXPECT_EQ(Draws(), 0);
    // A sun on the bottom right corner reads the last pixel, not past it.
    SetLensFlareSun({640, 500, 480}, 0xFFFFFFFFu);
    device_.depth.back() = 0.75f;
    device_.calls.clear();
    DrawLensFlare(&context);
    EXPECT_EQ(LensFlare.lastDepth, 49151);
    EXPECT_EQ(Draws(), 1);
}

TEST_F(LensFlareTest, AFailedReadKeepsTheLastValueAndDrawsNothing) {
    SetLensFlareSun({320, 500, 240}, 0xFFFFFFFFu);
    LensFlare.lastDepth = 1234;
    EXPECT_EQ(TestSunVisibility(320, 240), -1);  // no device
    EXPECT_EQ(DrawLensFlare(&context), 0);
    EXPECT_EQ(LensFlare.lastDepth, 1234);
}

TEST_F(LensFlareTest, TheTextureComesAndGoesWithItsAlpha) {
    StartDevice();
    ASSERT_EQ(LoadLensFlare(&gRenderDeviceAdapter), 0);
    EXPECT_EQ(LensFlare.texture, 0);  // no picture in this data: drawn untextured
    EXPECT_EQ(ReleaseLensFlare(), 0);
}

}  // namespace
