// Pixel checks of the GL device on 64 x 64 scenes (Mesa llvmpipe, offscreen SDL).
#include "os/gl/GlRenderDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using os::Rect;
using os::TLVertex;

// Scenes are square, and 32 is the middle on both axes, which many of the checks below use as the
// seam between two areas.
constexpr int kSize = 64;

struct Rgb {
    int r, g, b;
};

// Takes the low 24 bits as red, green and blue. The top byte is dropped, so comparisons built on
// this say nothing about alpha.
Rgb Split(uint32_t c) { return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>(c & 0xFF)}; }

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
    // Each channel is held to the tolerance by itself, so a large error in one cannot be averaged
    // away by the others.
    const Rgb a = Split(actual), e = Split(expected);
    if (std::abs(a.r - e.r) <= tolerance && std::abs(a.g - e.g) <= tolerance && std::abs(a.b - e.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "got %06X, expected %06X (+-%d)", actual & 0xFFFFFF, expected & 0xFFFFFF,
                  tolerance);
    return ::testing::AssertionFailure() << buf;
}

// The defaults switch extra effects off: a top specular byte of 0xFF is a fog factor of 255, which
// means no fog, and an rhw of 1 means no perspective.
TLVertex V(float x, float y, float z, uint32_t diffuse, float u = 0, float v = 0, uint32_t specular = 0xFF000000u,
           float rhw = 1.0f) {
    return TLVertex{x, y, z, rhw, diffuse, specular, u, v};
}

// Brings up a complete device for each test, with a scene begun, a black target and depth at its
// farthest. The helpers draw flat quads, read pixels back and make textures of one colour.
class GlDeviceTest : public ::testing::Test {
protected:
    // The calls go from driver to viewport, each step resting on the ones before, and TearDown
    // releases them in reverse. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        // The final 0 keeps a video driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        dev = os::CreateGlRenderDevice({false});
        ASSERT_EQ(dev->OpenDriver(nullptr), 0);
        ASSERT_EQ(dev->SetCooperativeLevel(nullptr, false), 0) << "no GL 3.3 context with the offscreen driver";
        ASSERT_EQ(dev->CreatePrimarySurface(false), 0);
        ASSERT_EQ(dev->CreateBackBuffer(kSize, kSize), 0);
        ASSERT_EQ(dev->CreateDepthBuffer({true, 16}), 0);
        ASSERT_EQ(dev->CreateDevice3D(os::kHardwareDeviceGuid), 0);
        ASSERT_EQ(dev->CreateViewport(), 0);
        ASSERT_EQ(dev->BeginScene(), 0);
        // Depth 1.0 is the farthest value, so the first thing drawn nearer passes the LESS test
        // set below.
        dev->Clear(kWhole, os::kClearTarget | os::kClearZBuffer, 0x000000, 1.0f);
        // The states a frame of the game starts with.
        dev->SetRenderState(os::RS_ZFUNC, os::CMP_LESS);
        // With culling off, the tests need not care about winding until they turn it on.
        dev->SetRenderState(os::RS_CULLMODE, os::CULL_NONE);
    }
    void TearDown() override {
        // The device pointer may still be null if SetUp stopped early.
        if (!dev) return;
        dev->ReleaseViewport();
        dev->ReleaseDevice3D();
        dev->ReleaseDepthBuffer();
        dev->ReleaseBackBuffer();
        dev->ReleasePrimarySurface();
        dev->ReleaseDriver();
    }

    // Draws a rectangle at one depth as two triangles sharing the diagonal from corner 0 to corner
    // 2. Texture coordinates run from 0 to 1 across it, whatever its size. A second quad at the
    // same depth fails the LESS test, which is why the tests clear depth between draws.
    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t diffuse, uint32_t specular = 0xFF000000u) {
        // Clockwise on screen (y down).
        const TLVertex v[4] = {V(x0, y0, z, diffuse, 0, 0, specular), V(x1, y0, z, diffuse, 1, 0, specular),
                               V(x1, y1, z, diffuse, 1, 1, specular), V(x0, y1, z, diffuse, 0, 1, specular)};
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        // An ASSERT in a helper leaves the helper alone; the test that called it carries on.
        ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLELIST, v, 4, idx, 6, 0), 0);
    }

    // Returns rows from the top down without padding, so pixel (x, y) is at y * kSize + x.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> px(kSize * kSize);
        EXPECT_EQ(dev->ReadColour(kWhole, px.data()), 0);
        return px;
    }
    uint32_t Pixel(int x, int y) {
        uint32_t c = 0;
        // Rectangles exclude their right and bottom edges, so this one holds a single pixel.
        EXPECT_EQ(dev->ReadColour(Rect{x, y, x + 1, y + 1}, &c), 0);
        return c;
    }
    // Fills level 0 alone, even when more levels are asked for. The caller destroys the texture.
    os::TextureId SolidTexture(os::TextureFormat format, uint16_t texel, uint32_t w = 4, uint32_t h = 4,
                               uint32_t levels = 1) {
        const os::TextureId t = dev->CreateTexture({w, h, format, levels});
        EXPECT_NE(t, 0u);
        std::vector<uint16_t> texels(w * h, texel);
        // The pitch is in bytes, and a texel takes two.
        EXPECT_EQ(dev->UploadTexture(t, 0, texels.data(), w * 2), 0);
        return t;
    }

    const Rect kWhole{0, 0, kSize, kSize};
    std::unique_ptr<os::RenderDevice> dev;
};

TEST_F(GlDeviceTest, ClearFillsTheRectangleInsideTheViewport) {
    ASSERT_EQ(dev->Clear(Rect{8, 8, 24, 24}, os::kClearTarget, 0xFF2040, 1.0f), 0);
    // The rectangle runs from 8 up to but not including 24: pixel 23 is coloured and 24 is not.
    EXPECT_TRUE(Near(Pixel(8, 8), 0xFF2040, 0));
    EXPECT_TRUE(Near(Pixel(23, 23), 0xFF2040, 0));
    EXPECT_TRUE(Near(Pixel(24, 24), 0x000000, 0));
    EXPECT_TRUE(Near(Pixel(7, 8), 0x000000, 0));
    // A viewport clips clears too.
    ASSERT_EQ(dev->SetViewport(Rect{32, 0, 64, 64}), 0);
    // The whole target is asked for, but the colour starts at x = 32, where the viewport does.
    ASSERT_EQ(dev->Clear(kWhole, os::kClearTarget, 0x00FF00, 1.0f), 0);
    EXPECT_TRUE(Near(Pixel(31, 40), 0x000000, 0));
    EXPECT_TRUE(Near(Pixel(32, 40), 0x00FF00, 0));
}

TEST_F(GlDeviceTest, PixelCentresOnIntegersAndTopLeftFill) {
    // A quad from (0,0) to (32,32) covers exactly pixels 0..31 on both axes.
    Quad(0, 0, 32, 32, 0.5f, 0xFFFFFFFF);
    const auto px = Read();
    int covered = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool in = (px[static_cast<size_t>(y * kSize + x)] & 0xFFFFFF) != 0;
            covered += in ? 1 : 0;
            // Stops at the first wrong pixel, since a shifted quad would otherwise report a
            // failure for each pixel along its edges.
            if (in != (x < 32 && y < 32)) {
                ADD_FAILURE() << "pixel " << x << "," << y << (in ? " drawn" : " not drawn");
                return;
            }
        }
    }
    EXPECT_EQ(covered, 32 * 32);
    // Two quads meeting at x = 40 leave no gap and draw no pixel twice.
    dev->Clear(kWhole, os::kClearTarget, 0, 1.0f);
    // Adding colours exposes both faults: a gap stays 0x000000, and a pixel drawn twice becomes
    // 0x808080 instead of 0x404040.
    dev->SetRenderState(os::RS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(os::RS_SRCBLEND, os::BLEND_ONE);
    dev->SetRenderState(os::RS_DESTBLEND, os::BLEND_ONE);
    // With the depth test on, a second draw at the same depth would be rejected and an overlap
    // would stay hidden.
    dev->SetRenderState(os::RS_ZENABLE, 0);
    Quad(0.0f, 10.5f, 40.0f, 20.25f, 0.5f, 0xFF404040);
    Quad(40.0f, 10.5f, 64.0f, 20.25f, 0.5f, 0xFF404040);
    Quad(0.0f, 20.25f, 64.0f, 30.0f, 0.5f, 0xFF404040);
    // With pixel centres on whole numbers, the edges at 10.5, 20.25 and 30 give rows 11 to 20 to
    // the upper pair and rows 21 to 29 to the lower quad. Columns 39 and 40 lie on either side of
    // the vertical seam.
    for (int y = 11; y < 30; ++y) {
        EXPECT_TRUE(Near(Pixel(39, y), 0x404040, 1)) << "row " << y;
        EXPECT_TRUE(Near(Pixel(40, y), 0x404040, 1)) << "row " << y;
    }
}

// One row of the texture and diffuse table. The texel is 16 bits in the given format, the diffuse
// colour carries alpha in its top byte, and the expected colour is compared without alpha.
struct ModulateCase {
    const char* name;
    os::TextureFormat format;
    uint16_t texel;
    uint32_t diffuse;
    bool blend;
    uint32_t expected;
};

TEST_F(GlDeviceTest, ModulateTable) {
    // Narrow channels are widened to 8 bits. In 565, 0x8410 holds 16 of 31, 32 of 63 and 16 of 31,
    // which gives 0x84, 0x82, 0x84. In 4444, 0x80F0 has alpha 8 of 15 and full green, so over
    // black it gives 0x88 in green. In 1555 the top bit is the alpha, so 0x7FFF is a transparent
    // white.
    const ModulateCase cases[] = {
        // No texture alpha: colour = texture x diffuse, alpha = diffuse alpha.
        {"565 white x red", os::TextureFormat::RGB565, 0xFFFF, 0xFFFF0000, false, 0xFF0000},
        {"565 grey x white", os::TextureFormat::RGB565, 0x8410, 0xFFFFFFFF, false, 0x848284},
        {"565 blue, diffuse alpha 0 blends away", os::TextureFormat::RGB565, 0x001F, 0x00FFFFFF, true, 0x000000},
        // Texture alpha replaces diffuse alpha.
        {"4444 opaque keeps colour despite diffuse alpha 0", os::TextureFormat::ARGB4444, 0xFF00, 0x00FFFFFF, true,
         0xFF0000},
        {"4444 half alpha over black", os::TextureFormat::ARGB4444, 0x80F0, 0xFFFFFFFF, true, 0x008800},
        {"1555 transparent texel", os::TextureFormat::ARGB1555, 0x7FFF, 0xFFFFFFFF, true, 0x000000},
        {"1555 opaque texel x green", os::TextureFormat::ARGB1555, 0xFFFF, 0xFF00FF00, true, 0x00FF00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Depth is cleared as well, because each case draws at 0.5 and LESS would refuse the
        // second one.
        dev->Clear(kWhole, os::kClearTarget | os::kClearZBuffer, 0x000000, 1.0f);
        const os::TextureId t = SolidTexture(c.format, c.texel);
        ASSERT_EQ(dev->SetTexture(0, t), 0);
        dev->SetRenderState(os::RS_ALPHABLENDENABLE, c.blend ? 1 : 0);
        // Over a black target these factors turn alpha into brightness, which makes the alpha that
        // was used visible in the colour.
        dev->SetRenderState(os::RS_SRCBLEND, os::BLEND_SRCALPHA);
        dev->SetRenderState(os::RS_DESTBLEND, os::BLEND_INVSRCALPHA);
        Quad(0, 0, 64, 64, 0.5f, c.diffuse);
        EXPECT_TRUE(Near(Pixel(20, 30), c.expected, 3));
        // Stage 0 is emptied before the texture is destroyed. The untextured check after the loop
        // relies on this too.
        dev->SetTexture(0, 0);
        dev->DestroyTexture(t);
    }
    // Without a texture: diffuse.
    dev->Clear(kWhole, os::kClearZBuffer, 0, 1.0f);
    dev->SetRenderState(os::RS_ALPHABLENDENABLE, 0);
    Quad(0, 0, 64, 64, 0.5f, 0xFF336699);
    EXPECT_TRUE(Near(Pixel(5, 5), 0x336699, 1));
}

TEST_F(GlDeviceTest, StageTextureSurvivesOtherTexturesAndSurfaces) {
    const os::TextureId red = SolidTexture(os::TextureFormat::RGB565, 0xF800);
    ASSERT_EQ(dev->SetTexture(0, red), 0);
    // Making and filling other textures and surfaces must not change stage 0.
    const os::TextureId green = SolidTexture(os::TextureFormat::RGB565, 0x07E0);
    const os::SurfaceId s = dev->CreateSurface(4, 4);
    // Target 0 is the back buffer, and a null source means the whole surface. The quad below
    // covers everything the blit drew.
    ASSERT_EQ(dev->BlitSurface(s, nullptr, 0, &kWhole), 0);
    Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(30, 30), 0xFF0000, 3));
    dev->DestroySurface(s);
    dev->DestroyTexture(green);
    dev->DestroyTexture(red);
}

TEST_F(GlDeviceTest, VertexFogMixesTowardsTheFogColour) {
    dev->SetRenderState(os::RS_FOGCOLOR, 0x0000FF);
    // The factor is the share of the quad's own colour that is kept: 255 leaves red, 0 gives the
    // blue fog colour, and 128 gives 0x80 red with 0x7F blue. With fog off a factor of 0 changes
    // nothing.
    struct Case {
        uint32_t fogEnable;
        uint32_t factor;
        uint32_t expected;
    } cases[] = {
        {1, 255, 0xFF0000}, {1, 0, 0x0000FF}, {1, 128, 0x80007F}, {0, 0, 0xFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fog " << c.fogEnable << " factor " << c.factor);
        dev->Clear(kWhole, os::kClearTarget | os::kClearZBuffer, 0, 1.0f);
        dev->SetRenderState(os::RS_FOGENABLE, c.fogEnable);
        // The fog factor travels in the top byte of the specular colour.
        Quad(0, 0, 64, 64, 0.5f, 0xFFFF0000, c.factor << 24);
        EXPECT_TRUE(Near(Pixel(32, 32), c.expected, 2));
    }
}

TEST_F(GlDeviceTest, AlphaTestGreaterEqualAndAlways) {
    // The first two rows sit on either side of the limit: alpha 0x80 passes against 0x80 and 0x7F
    // does not. The last row shows that the function and reference are ignored while the test is
    // off.
    struct Case {
        uint32_t enable, func, ref, alpha;
        bool drawn;
    } cases[] = {
        {1, os::CMP_GREATEREQUAL, 0x80, 0x80, true},
        {1, os::CMP_GREATEREQUAL, 0x80, 0x7F, false},
        {1, os::CMP_GREATEREQUAL, 7, 0x00, false},
        {1, os::CMP_ALWAYS, 0x80, 0x00, true},
        {0, os::CMP_GREATEREQUAL, 0x80, 0x00, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha);
        dev->Clear(kWhole, os::kClearTarget | os::kClearZBuffer, 0, 1.0f);
        dev->SetRenderState(os::RS_ALPHATESTENABLE, c.enable);
        dev->SetRenderState(os::RS_ALPHAFUNC, c.func);
        dev->SetRenderState(os::RS_ALPHAREF, c.ref);
        // No texture is set, so the tested alpha is the diffuse one. Blending is off, so a pixel
        // that passes is plain white even at alpha 0.
        Quad(0, 0, 64, 64, 0.5f, (c.alpha << 24) | 0x00FFFFFF);
        EXPECT_TRUE(Near(Pixel(32, 32), c.drawn ? 0xFFFFFF : 0x000000, 0));
        // A discarded pixel writes no depth either.
        float z = 0;
        ASSERT_EQ(dev->ReadDepth(Rect{32, 32, 33, 33}, &z), 0);
        // A discarded pixel leaves the cleared depth of 1.0.
        EXPECT_NEAR(z, c.drawn ? 0.5f : 1.0f, 1e-3);
    }
}

TEST_F(GlDeviceTest, BlendsOneZeroAndSourceAlpha) {
    // The blue background shows how much of the target survives each pair of factors.
    dev->Clear(kWhole, os::kClearTarget, 0x0000FF, 1.0f);
    dev->SetRenderState(os::RS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(os::RS_SRCBLEND, os::BLEND_ONE);
    dev->SetRenderState(os::RS_DESTBLEND, os::BLEND_ZERO);
    Quad(0, 0, 32, 64, 0.5f, 0x40FF0000);
    dev->SetRenderState(os::RS_SRCBLEND, os::BLEND_SRCALPHA);
    dev->SetRenderState(os::RS_DESTBLEND, os::BLEND_INVSRCALPHA);
    Quad(32, 0, 64, 64, 0.5f, 0x40FF0000);
    EXPECT_TRUE(Near(Pixel(10, 10), 0xFF0000, 0));
    // Alpha 0x40 is 64 of 255, so red contributes 64 (0x40) and the blue behind it keeps 191
    // (0xBF).
    EXPECT_TRUE(Near(Pixel(50, 10), 0x4000BF, 2));
    // Blending off ignores the factors.
    dev->Clear(kWhole, os::kClearZBuffer, 0, 1.0f);
    dev->SetRenderState(os::RS_ALPHABLENDENABLE, 0);
    Quad(32, 0, 64, 32, 0.5f, 0x40FF0000);
    EXPECT_TRUE(Near(Pixel(50, 10), 0xFF0000, 0));
    // The display has no alpha: after drawing and blitting, destination alpha is still 1.
    const os::SurfaceId s = dev->CreateSurface(1, 1);
    os::SurfaceLock lock;
    ASSERT_EQ(dev->LockSurface(s, lock), 0);
    // A pixel with a zero top byte: if the blit copied it as alpha, the corner would end up with
    // destination alpha 0.
    lock.pixels[0] = 0x00000000;
    ASSERT_EQ(dev->UnlockSurface(s), 0);
    const Rect corner{0, 32, 32, 64};
    ASSERT_EQ(dev->BlitSurface(s, nullptr, 0, &corner), 0);
    dev->SetRenderState(os::RS_ZENABLE, 0);
    dev->SetRenderState(os::RS_ALPHABLENDENABLE, 1);
    // The result is white times the destination alpha, so a white pixel proves that the alpha
    // there is 1.
    dev->SetRenderState(os::RS_SRCBLEND, os::BLEND_DESTALPHA);
    dev->SetRenderState(os::RS_DESTBLEND, os::BLEND_ZERO);
    Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(50, 10), 0xFFFFFF, 0));
    // This pixel lies in the blitted corner, while the one before lies where quads were drawn.
    EXPECT_TRUE(Near(Pixel(10, 50), 0xFFFFFF, 0));
    dev->DestroySurface(s);
}

TEST_F(GlDeviceTest, DepthFunctionsAndWriteEnable) {
    // Each case draws red at firstZ and then green at secondZ under the function and write flag
    // being tested. The colour tells which quad won, and depthAfter tells what was stored.
    struct Case {
        uint32_t func, write;
        float firstZ, secondZ;
        uint32_t expected;
        float depthAfter;
    } cases[] = {
        {os::CMP_LESS, 1, 0.3f, 0.6f, 0xFF0000, 0.3f},       // farther one hidden
        {os::CMP_LESS, 1, 0.6f, 0.3f, 0x00FF00, 0.3f},       // nearer one wins
        {os::CMP_LESS, 1, 0.5f, 0.5f, 0xFF0000, 0.5f},       // equal fails LESS
        {os::CMP_LESSEQUAL, 1, 0.5f, 0.5f, 0x00FF00, 0.5f},  // equal passes LESSEQUAL
        {os::CMP_ALWAYS, 1, 0.3f, 0.6f, 0x00FF00, 0.6f},
        {os::CMP_ALWAYS, 0, 0.3f, 0.6f, 0x00FF00, 0.3f},     // no depth write
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "func " << c.func << " write " << c.write << " z " << c.firstZ << "/"
                                        << c.secondZ);
        dev->Clear(kWhole, os::kClearTarget | os::kClearZBuffer, 0, 1.0f);
        // The function and write flag are set back here because the case before may have changed
        // them. The red quad must land and store its depth before the tested states apply.
        dev->SetRenderState(os::RS_ZFUNC, os::CMP_LESS);
        dev->SetRenderState(os::RS_ZWRITEENABLE, 1);
        Quad(0, 0, 64, 64, c.firstZ, 0xFFFF0000);
        dev->SetRenderState(os::RS_ZFUNC, c.func);
        dev->SetRenderState(os::RS_ZWRITEENABLE, c.write);
        Quad(0, 0, 64, 64, c.secondZ, 0xFF00FF00);
        EXPECT_TRUE(Near(Pixel(32, 32), c.expected, 0));
        float z = 0;
        ASSERT_EQ(dev->ReadDepth(Rect{32, 32, 33, 33}, &z), 0);
        // The depth buffer has 16 bits, so the tolerance is about two of its steps.
        EXPECT_NEAR(z, c.depthAfter, 1.0 / 32768);
    }
    // Depth test off: drawn whatever the buffer holds, and nothing written.
    dev->Clear(kWhole, os::kClearTarget | os::kClearZBuffer, 0, 0.1f);
    // The last case left the function at ALWAYS, and writes are turned on below. It is therefore
    // the disabled depth test alone that keeps 0.9 out of the buffer.
    dev->SetRenderState(os::RS_ZENABLE, 0);
    dev->SetRenderState(os::RS_ZWRITEENABLE, 1);
    Quad(0, 0, 64, 64, 0.9f, 0xFF0000FF);
    EXPECT_TRUE(Near(Pixel(1, 1), 0x0000FF, 0));
    float z = 0;
    ASSERT_EQ(dev->ReadDepth(Rect{1, 1, 2, 2}, &z), 0);
    // The 0.1 also shows that Clear fills depth while RS_ZWRITEENABLE is 0, as the last case left
    // it.
    EXPECT_NEAR(z, 0.1f, 1e-3);
}

TEST_F(GlDeviceTest, CullingCounterClockwiseOnScreen) {
    // Clockwise on screen (y down) and counter-clockwise triangles.
    const TLVertex cw[3] = {V(4, 4, 0.5f, 0xFFFF0000), V(28, 4, 0.5f, 0xFFFF0000), V(4, 28, 0.5f, 0xFFFF0000)};
    // Goes down first and then up to the right, the reverse of the triangle above. It stands
    // beside that one, so neither covers the other.
    const TLVertex ccw[3] = {V(36, 4, 0.5f, 0xFF00FF00), V(36, 28, 0.5f, 0xFF00FF00), V(60, 4, 0.5f, 0xFF00FF00)};
    const uint16_t idx[3] = {0, 1, 2};
    struct Case {
        uint32_t mode;
        // The mode names the winding that is dropped: CULL_CCW keeps the clockwise triangle and
        // CULL_CW keeps the other.
        bool cwDrawn, ccwDrawn;
    } cases[] = {{os::CULL_NONE, true, true}, {os::CULL_CCW, true, false}, {os::CULL_CW, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cull " << c.mode);
        dev->Clear(kWhole, os::kClearTarget | os::kClearZBuffer, 0, 1.0f);
        dev->SetRenderState(os::RS_CULLMODE, c.mode);
        ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLELIST, cw, 3, idx, 3, 0), 0);
        ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLELIST, ccw, 3, idx, 3, 0), 0);
        EXPECT_TRUE(Near(Pixel(8, 8), c.cwDrawn ? 0xFF0000 : 0, 0));
        EXPECT_TRUE(Near(Pixel(40, 8), c.ccwDrawn ? 0x00FF00 : 0, 0));
    }
}

// Projects a view-space point as the game's transforms do: screen x, y, depth
// and rhw = 1 / w, with w the distance in front of the eye.
TLVertex Project(float x, float y, float w, uint32_t colour) {
    const float nearW = 1.0f, farW = 100.0f;
    const float f = 32.0f;  // focal length in pixels
    // Depth runs from 0 at w = 1 to 1 at w = 100. At w = 4 it is 300 / 396, about 0.76.
    const float z = (w - nearW) * farW / ((farW - nearW) * w);
    // View y points up and screen y points down, hence the minus. A point behind the eye has a
    // negative w and so a negative rhw.
    return TLVertex{32.0f + x * f / w, 32.0f - y * f / w, z, 1.0f / w, colour, 0xFF000000u, 0, 0};
}

TEST_F(GlDeviceTest, TriangleCrossingTheNearPlaneIsClippedNotSmeared) {
    // A floor triangle: two corners in front of the eye on the left, one behind
    // it (negative w). The behind-the-eye corner divides to the wrong side of the
    // screen; clipping in homogeneous space keeps the picture where it belongs.
    const TLVertex v[3] = {Project(-3.0f, -1.0f, 4.0f, 0xFFFFFFFF), Project(-1.0f, -1.0f, 4.0f, 0xFFFFFFFF),
                           Project(-2.0f, -1.0f, -2.0f, 0xFFFFFFFF)};
    // Makes sure the case is the intended one. This corner lands at x = 32 + 32 = 64 and y = 32 -
    // 16 = 16, in the upper right, while the other two are at (8, 40) and (24, 40). Filling
    // between the three screen positions would therefore cross the whole picture.
    ASSERT_LT(v[2].rhw, 0.0f);
    const uint16_t idx[3] = {0, 1, 2};
    ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLELIST, v, 3, idx, 3, 0), 0);
    const auto px = Read();
    int left = 0, right = 0, above = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // A white triangle on a cleared black target, so a non-black pixel is a covered one.
            if ((px[static_cast<size_t>(y * kSize + x)] & 0xFFFFFF) == 0) continue;
            if (x < 32) ++left;
            else ++right;
            if (y < 32) ++above;
        }
    }
    EXPECT_GT(left, 50);       // the visible part of the floor, lower left
    EXPECT_EQ(right, 0);       // nothing smeared across to the right
    EXPECT_EQ(above, 0);       // nor above the horizon
}

TEST_F(GlDeviceTest, UnusableVerticesAndIndicesDropTheirTriangleOnly) {
    const float nan = std::nanf("");
    // Vertex 3 has an rhw of 0, vertex 4 has a NaN for x and vertex 6 has an infinite rhw.
    // Vertices 0 to 2 and 5 are usable.
    const TLVertex v[7] = {V(0, 0, 0.5f, 0xFFFFFFFF),  V(32, 0, 0.5f, 0xFFFFFFFF), V(0, 32, 0.5f, 0xFFFFFFFF),
                           V(40, 40, 0.5f, 0xFFFFFFFF, 0, 0, 0xFF000000u, 0.0f),
                           V(nan, 40, 0.5f, 0xFFFFFFFF), V(64, 40, 0.5f, 0xFFFFFFFF),
                           V(64, 64, 0.5f, 0xFFFFFFFF, 0, 0, 0xFF000000u, INFINITY)};
    // Taken in threes: 0 1 2 is good, 3 5 6 and 4 5 6 use bad vertices, 5 6 99 points past the
    // seven vertices, and 0 1 is not a full triangle.
    const uint16_t idx[] = {0, 1, 2, 3, 5, 6, 4, 5, 6, 5, 6, 99, 0, 1};  // one good triangle, a short tail
    // The call still reports success: unusable triangles are left out, not treated as an error.
    ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLELIST, v, 7, idx, sizeof idx / sizeof idx[0], 0), 0);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFFFFFF, 0));
    const auto px = Read();
    // The good triangle ends at 32, so colour beyond it on both axes could only come from a
    // dropped one.
    for (int y = 33; y < kSize; ++y) {
        for (int x = 33; x < kSize; ++x) {
            ASSERT_EQ(px[static_cast<size_t>(y * kSize + x)] & 0xFFFFFF, 0u) << x << "," << y;
        }
    }
}

TEST_F(GlDeviceTest, StripsAndFansDraw) {
    const TLVertex v[4] = {V(0, 0, 0.5f, 0xFFFF0000), V(32, 0, 0.5f, 0xFFFF0000), V(0, 32, 0.5f, 0xFFFF0000),
                           V(32, 32, 0.5f, 0xFFFF0000)};
    const uint16_t strip[4] = {0, 1, 2, 3};
    // With culling on, the strip checks winding as well as coverage. Its triangles are 0 1 2 and 1
    // 2 3, and the second runs the other way unless the device turns it round.
    dev->SetRenderState(os::RS_CULLMODE, os::CULL_CCW);
    ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLESTRIP, v, 4, strip, 4, 0), 0);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFF0000, 0));
    EXPECT_TRUE(Near(Pixel(28, 28), 0xFF0000, 0));  // the second, turned-back triangle survives culling
    // A fan shares its first vertex: triangle 0 1 2 covers the upper right half of this square and
    // 0 2 3 the lower left. One pixel is read from each.
    const TLVertex f[4] = {V(32, 32, 0.5f, 0xFF00FF00), V(64, 32, 0.5f, 0xFF00FF00), V(64, 64, 0.5f, 0xFF00FF00),
                           V(32, 64, 0.5f, 0xFF00FF00)};
    const uint16_t fan[4] = {0, 1, 2, 3};
    ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLEFAN, f, 4, fan, 4, 0), 0);
    EXPECT_TRUE(Near(Pixel(36, 60), 0x00FF00, 0));
    EXPECT_TRUE(Near(Pixel(60, 36), 0x00FF00, 0));
}

TEST_F(GlDeviceTest, MipLevelsAndFilters) {
    // 8 x 8 red level 0, 4 x 4 green level 1, 2 x 2 blue level 2.
    const os::TextureId t = dev->CreateTexture({8, 8, os::TextureFormat::RGB565, 3});
    ASSERT_NE(t, 0u);
    const uint16_t colours[3] = {0xF800, 0x07E0, 0x001F};
    // Each level halves the size: 8, 4 and 2 texels.
    for (uint32_t l = 0; l < 3; ++l) {
        os::TextureLock lock;
        ASSERT_EQ(dev->LockTexture(t, l, lock), 0);
        EXPECT_EQ(lock.width, 8u >> l);
        for (uint32_t y = 0; y < lock.height; ++y) {
            // The pitch is in bytes and may exceed the row width, so a row starts at y * pitch / 2
            // in 16-bit texels.
            for (uint32_t x = 0; x < lock.width; ++x) lock.texels[y * lock.pitch / 2 + x] = colours[l];
        }
        ASSERT_EQ(dev->UnlockTexture(t, l), 0);
    }
    ASSERT_EQ(dev->SetTexture(0, t), 0);
    // The level follows from texels per pixel: 8 texels over 4 pixels is 2, so level 1, and over 2
    // pixels it is 4, so level 2. Each level has its own colour, which shows which one was
    // sampled.
    struct Case {
        uint32_t minFilter;
        float size;  // on-screen size of the 8 x 8 texture
        uint32_t expected;
    } cases[] = {
        {os::FILTER_NEAREST, 4, 0xFF0000},         // no mips: level 0
        {os::FILTER_MIPNEAREST, 4, 0x00FF00},      // half size: level 1
        {os::FILTER_MIPNEAREST, 2, 0x0000FF},      // quarter size: level 2
        {os::FILTER_MIPLINEAR, 2, 0x0000FF},
        {os::FILTER_MIPNEAREST, 8, 0xFF0000},      // full size: level 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.minFilter << " size " << c.size);
        dev->Clear(kWhole, os::kClearTarget | os::kClearZBuffer, 0, 1.0f);
        dev->SetRenderState(os::RS_TEXTUREMIN, c.minFilter);
        dev->SetRenderState(os::RS_TEXTUREMAG, os::FILTER_NEAREST);
        Quad(16, 16, 16 + c.size, 16 + c.size, 0.5f, 0xFFFFFFFF);
        // Pixel 17 lies inside even the smallest quad, which covers 16 and 17.
        EXPECT_TRUE(Near(Pixel(17, 17), c.expected, 8));
    }
    // Linear magnification blends neighbouring texels; nearest does not.
    const os::TextureId two = dev->CreateTexture({2, 1, os::TextureFormat::RGB565, 1});
    // One black and one white texel stretched over 64 pixels, with their centres near x = 16 and x
    // = 48.
    const uint16_t texels[2] = {0x0000, 0xFFFF};
    ASSERT_EQ(dev->UploadTexture(two, 0, texels, 4), 0);
    ASSERT_EQ(dev->SetTexture(0, two), 0);
    dev->SetRenderState(os::RS_TEXTUREMIN, os::FILTER_LINEAR);
    dev->SetRenderState(os::RS_TEXTUREMAG, os::FILTER_LINEAR);
    dev->SetRenderState(os::RS_TEXTUREADDRESS, os::TADDRESS_CLAMP);
    Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    // The middle is as far from one texel centre as from the other, so it comes out about half
    // white.
    EXPECT_TRUE(Near(Pixel(32, 10), 0x808080, 12));
    EXPECT_TRUE(Near(Pixel(0, 10), 0x000000, 4));  // clamped at the edge
    // Wrapping blends the left edge with the right texel.
    dev->SetRenderState(os::RS_TEXTUREADDRESS, os::TADDRESS_WRAP);
    dev->Clear(kWhole, os::kClearZBuffer, 0, 1.0f);
    Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    // The left edge is half a texel from the black centre and, when wrapped, half a texel from the
    // white one as well, so it is about half white instead of black.
    EXPECT_TRUE(Near(Pixel(0, 10), 0x7B7B7B, 12));
    dev->SetRenderState(os::RS_TEXTUREMAG, os::FILTER_NEAREST);
    dev->Clear(kWhole, os::kClearZBuffer, 0, 1.0f);
    Quad(0, 0, 64, 64, 0.5f, 0xFFFFFFFF);
    // Nearest filtering has one hard edge at x = 32, so both pixels have pure colours.
    EXPECT_TRUE(Near(Pixel(20, 10), 0x000000, 0));
    EXPECT_TRUE(Near(Pixel(44, 10), 0xFFFFFF, 0));
}

TEST_F(GlDeviceTest, PerspectiveCorrectAndAffineTextureCoordinates) {
    // Left half black, right half white; a quad whose right edge is four times
    // nearer: perspective moves the seam left of the screen middle, affine keeps it.
    const os::TextureId t = dev->CreateTexture({2, 1, os::TextureFormat::RGB565, 1});
    const uint16_t texels[2] = {0x0000, 0xFFFF};
    ASSERT_EQ(dev->UploadTexture(t, 0, texels, 4), 0);
    ASSERT_EQ(dev->SetTexture(0, t), 0);
    // An rhw of 0.25 on the left and 1.0 on the right puts the left edge four times farther away.
    // Screen positions and depth stay flat.
    const TLVertex v[4] = {TLVertex{0, 0, 0.5f, 0.25f, 0xFFFFFFFF, 0xFF000000u, 0, 0},
                           TLVertex{64, 0, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF000000u, 1, 0},
                           TLVertex{64, 64, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF000000u, 1, 1},
                           TLVertex{0, 64, 0.5f, 0.25f, 0xFFFFFFFF, 0xFF000000u, 0, 1}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    dev->SetRenderState(os::RS_TEXTUREPERSPECTIVE, 1);
    ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLELIST, v, 4, idx, 6, 0), 0);
    // u = 0.5 where the interpolated rhw-weighted u reaches half: x = 64 * 0.2.
    EXPECT_TRUE(Near(Pixel(10, 32), 0x000000, 0));
    // At a fraction s across the quad, u is s / (0.25 + 0.75 * s), which reaches 0.5 at s = 0.2.
    // That is x = 12.8, so 10 is still black and 16 is already white.
    EXPECT_TRUE(Near(Pixel(16, 32), 0xFFFFFF, 0));
    dev->SetRenderState(os::RS_TEXTUREPERSPECTIVE, 0);
    // The same quad is drawn again at the same depth, which LESS would refuse without this clear.
    dev->Clear(kWhole, os::kClearZBuffer, 0, 1.0f);
    ASSERT_EQ(dev->DrawIndexed(os::PT_TRIANGLELIST, v, 4, idx, 6, 0), 0);
    // Without perspective the seam is at x = 32, between the two pixels read here.
    EXPECT_TRUE(Near(Pixel(28, 32), 0x000000, 0));
    EXPECT_TRUE(Near(Pixel(36, 32), 0xFFFFFF, 0));
}

TEST_F(GlDeviceTest, SurfaceBlitsStretchAndBypassDepth) {
    const os::SurfaceId s = dev->CreateSurface(2, 2);
    ASSERT_NE(s, 0u);
    os::SurfaceLock lock;
    ASSERT_EQ(dev->LockSurface(s, lock), 0);
    lock.pixels[0] = 0xFF0000;  // top left red
    lock.pixels[1] = 0x00FF00;  // top right green
    // The second row starts one pitch further on, and the pitch is in bytes with four to a pixel.
    lock.pixels[lock.pitch / 4] = 0x0000FF;
    lock.pixels[lock.pitch / 4 + 1] = 0xFFFFFF;
    ASSERT_EQ(dev->UnlockSurface(s), 0);
    dev->Clear(kWhole, os::kClearZBuffer, 0, 0.0f);  // a depth buffer that hides everything
    // With null rectangles the whole surface fills the whole target, so each of the four pixels
    // becomes a 32 x 32 block. The pixels at 31 and 32 show that the edge between blocks is hard.
    ASSERT_EQ(dev->BlitSurface(s, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(Near(Pixel(0, 0), 0xFF0000, 0));
    EXPECT_TRUE(Near(Pixel(63, 0), 0x00FF00, 0));
    EXPECT_TRUE(Near(Pixel(0, 63), 0x0000FF, 0));
    EXPECT_TRUE(Near(Pixel(31, 31), 0xFF0000, 0));
    EXPECT_TRUE(Near(Pixel(32, 32), 0xFFFFFF, 0));
    // Part of the surface onto part of the target.
    const Rect src{1, 0, 2, 1}, dst{8, 40, 16, 48};
    ASSERT_EQ(dev->BlitSurface(s, &src, 0, &dst), 0);
    EXPECT_TRUE(Near(Pixel(8, 40), 0x00FF00, 0));
    EXPECT_TRUE(Near(Pixel(15, 47), 0x00FF00, 0));
    // Just outside the destination, the blue block of the first blit must still be there.
    EXPECT_TRUE(Near(Pixel(16, 48), 0x0000FF, 0));
    // A source rectangle outside the surface is refused.
    const Rect bad{0, 0, 3, 1};
    // The rectangle is three pixels wide and the surface only two.
    EXPECT_NE(dev->BlitSurface(s, &bad, 0, nullptr), 0);
    dev->DestroySurface(s);
}

TEST_F(GlDeviceTest, PresentKeepsTheFrameForCapture) {
    dev->Clear(kWhole, os::kClearTarget, 0x123456, 1.0f);
    // The scene is ended before the frame is presented.
    ASSERT_EQ(dev->EndScene(), 0);
    ASSERT_EQ(dev->Present(kWhole, false), 0);
    EXPECT_EQ(dev->FramesPresented(), 1u);
    // The next frame draws over the back buffer; the capture still shows the last one shown.
    dev->Clear(kWhole, os::kClearTarget, 0x00FF00, 1.0f);
    std::vector<uint32_t> frame;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(dev->CaptureFrame(frame, w, h), 0);
    // The capture reports its own size, and the index used below depends on it being 64 wide.
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 64u);
    EXPECT_TRUE(Near(frame[10 * 64 + 10], 0x123456, 0));
    const os::SurfaceId s = dev->CreateSurface(16, 16);
    // The surface is smaller than the frame, but the frame has one colour, so the pixel read is
    // the same wherever it came from.
    ASSERT_EQ(dev->CaptureFrontToSurface(s), 0);
    os::SurfaceLock lock;
    ASSERT_EQ(dev->LockSurface(s, lock), 0);
    // Row 5 starts at 5 * pitch / 4, counted in 32-bit pixels.
    EXPECT_TRUE(Near(lock.pixels[5 * lock.pitch / 4 + 5], 0x123456, 0));
    dev->UnlockSurface(s);
    dev->DestroySurface(s);
}

TEST_F(GlDeviceTest, InjectedLossFailsUntilRestored) {
    const os::TextureId t = SolidTexture(os::TextureFormat::RGB565, 0xFFFF);
    const os::SurfaceId s = dev->CreateSurface(4, 4);
    // While the switch is on, every object asked here reports itself lost, and the calls that use
    // or restore them fail with the same code.
    dev->SetLostSwitch(true);
    EXPECT_TRUE(dev->IsPrimaryLost());
    EXPECT_TRUE(dev->IsDepthBufferLost());
    EXPECT_TRUE(dev->IsTextureLost(t));
    EXPECT_TRUE(dev->IsSurfaceLost(s));
    EXPECT_EQ(dev->BeginScene(), os::kRenderSurfaceLost);
    EXPECT_EQ(dev->Present(kWhole, false), os::kRenderSurfaceLost);
    EXPECT_EQ(dev->SetTexture(0, t), os::kRenderSurfaceLost);
    EXPECT_EQ(dev->RestorePrimary(), os::kRenderSurfaceLost);
    os::SurfaceLock lock;
    EXPECT_EQ(dev->LockSurface(s, lock), os::kRenderSurfaceLost);
    dev->SetLostSwitch(false);
    EXPECT_TRUE(dev->IsPrimaryLost());  // lost until restored
    // The primary, the depth buffer and the surface each need their own restore call before
    // drawing goes on.
    EXPECT_EQ(dev->RestorePrimary(), 0);
    EXPECT_EQ(dev->RestoreDepthBuffer(), 0);
    EXPECT_EQ(dev->RestoreSurface(s), 0);
    EXPECT_EQ(dev->BeginScene(), 0);
    EXPECT_EQ(dev->Present(kWhole, false), 0);
    EXPECT_TRUE(dev->IsTextureLost(t));  // textures are made again by their owners
    dev->DestroyTexture(t);
    dev->DestroySurface(s);
}

TEST_F(GlDeviceTest, TextureArgumentChecks) {
    // An id of 0 means the texture was refused. The four cases are a zero width, no levels, one
    // level too many and a format value outside the known ones.
    EXPECT_EQ(dev->CreateTexture({0, 4, os::TextureFormat::RGB565, 1}), 0u);
    EXPECT_EQ(dev->CreateTexture({4, 4, os::TextureFormat::RGB565, 0}), 0u);
    EXPECT_EQ(dev->CreateTexture({4, 4, os::TextureFormat::RGB565, 4}), 0u);  // 4x4 has 3 levels
    EXPECT_EQ(dev->CreateTexture({4, 4, static_cast<os::TextureFormat>(7), 1}), 0u);
    // Sides that are not powers of two are halved and rounded down: 100, 50, 25, 12, 6, 3, 1 is
    // seven levels. The height reaches 1 a level earlier and stays there.
    const os::TextureId t = dev->CreateTexture({100, 60, os::TextureFormat::ARGB4444, 7});
    ASSERT_NE(t, 0u);
    os::TextureLock lock;
    // Levels count from 0, so the last of the seven is 6.
    EXPECT_NE(dev->LockTexture(t, 7, lock), 0);
    ASSERT_EQ(dev->LockTexture(t, 6, lock), 0);
    EXPECT_EQ(lock.width, 1u);
    EXPECT_EQ(lock.height, 1u);
    EXPECT_NE(dev->LockTexture(t, 6, lock), 0);  // already locked
    EXPECT_EQ(dev->UnlockTexture(t, 6), 0);
    // The level is no longer locked, so a second unlock is refused.
    EXPECT_NE(dev->UnlockTexture(t, 6), 0);
    const uint16_t texel = 0;
    // A row of 100 texels needs 200 bytes, and the pitch given here is 2.
    EXPECT_NE(dev->UploadTexture(t, 0, &texel, 2), 0);  // pitch shorter than a row
    // An id that was never handed out is refused, and so is a valid texture on stage 1.
    EXPECT_NE(dev->SetTexture(0, 9999), 0);
    EXPECT_NE(dev->SetTexture(1, t), 0);
    dev->DestroyTexture(t);
}

}  // namespace

namespace {

// The driver's memory comes from the vendors' extensions, asked through a
// hidden context before the display starts; a driver that does not say
// (Mesa's llvmpipe) counts the fixed amount.
TEST(GlDeviceDrivers, ThePrimaryDriverReportsVideoMemoryOrTheUnreportedAmount) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<os::RenderDevice> device = os::CreateGlRenderDevice({false});
    std::vector<os::DriverInfo> drivers;
    ASSERT_TRUE(device->EnumerateDrivers(drivers));
    // Stops here if the list is empty, because the first entry is read next.
    ASSERT_FALSE(drivers.empty());
    const os::DriverCaps& caps = drivers[0].hardwareCaps;
    // The total must be at least 1 MiB, whether the driver reported it or the fixed amount was
    // used.
    EXPECT_GE(caps.totalVideoMemory, 1ull << 20);
    EXPECT_LE(caps.freeVideoMemory, caps.totalVideoMemory);
    // Enumerating again tells the same, without a second probe.
    std::vector<os::DriverInfo> again;
    ASSERT_TRUE(device->EnumerateDrivers(again));
    EXPECT_EQ(again[0].hardwareCaps.totalVideoMemory, caps.totalVideoMemory);
    // The exact amount is checked only when this variable is set, whatever its value, because a
    // hardware driver may report a figure of its own.
    if (std::getenv("LIBGL_ALWAYS_SOFTWARE")) {
        EXPECT_EQ(caps.totalVideoMemory, os::kUnreportedVideoMemory) << "llvmpipe has no memory extension";
    }
}

}  // namespace
