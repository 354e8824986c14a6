/*
 * Checks images held in device surfaces: creating and releasing them, blitting them to the screen
 * or to each other, and capturing the screen into one. A surface image keeps its source picture,
 * so a blit can first rebuild or refill a surface that a mode change or a loss has made useless.
 * The tests read the pixels in the device's own memory and mask off the top byte, because only
 * colour is compared.
 */
#include "tests/render/RenderBackendFixture.h"

#include "render/SurfaceImage.h"

namespace {

class SurfaceImageTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The base class must set up the device before it is started, and surfaces can be created
        // only after that.
        ASSERT_EQ(Start(), 0);
    }
};

TEST_F(SurfaceImageTest, ImageIsCopiedIntoItsSurface) {
    SurfaceImage* si = CreateSurfaceImage(Solid(8, 4, 0x10, 0x20, 0x30));
    ASSERT_NE(si, nullptr);
    ASSERT_NE(si->surface, 0u);
    const auto& s = device_.surfaces.at(si->surface);
    EXPECT_EQ(s.width, 8u);
    EXPECT_EQ(s.pixels[0] & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(ReleaseSurfaceImage(si), 0);
    // Releasing the image also has to release its device surface, or surfaces would pile up.
    EXPECT_TRUE(device_.surfaces.empty());
}

TEST_F(SurfaceImageTest, NoneAndBlank) {
    EXPECT_EQ(CreateSurfaceImage(nullptr), nullptr);
    EXPECT_EQ(ReleaseSurfaceImage(nullptr), -1);
    SurfaceImage* blank = CreateBlankSurfaceImage(32, 16);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->image, nullptr);
    EXPECT_EQ(ReleaseSurfaceImage(blank), 0);
}

TEST_F(SurfaceImageTest, ScaledBlitUsesScreenFractions) {
    ASSERT_EQ(SetDisplayMode(800, 600, 16), 0);
    SurfaceImage* si = CreateSurfaceImage(Solid(8, 8, 255, 0, 0));
    device_.ClearLog();
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_EQ(BlitSurfaceImageScaled(si, nullptr, whole), 0);
    EXPECT_EQ(device_.colour[0] & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(device_.colour[800 * 600 - 1] & 0xFFFFFFu, 0xFF0000u);
    // The fractions are left, top, right and bottom. On 800 by 600 the blit starts at 0.5 x 800 =
    // 400 and 0.5 x 600 = 300, so pixel 0 stays black.
    const float quarter[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    device_.Clear(os::Rect{0, 0, 800, 600}, os::kClearTarget, 0xFF000000u, 1.0f);
    EXPECT_EQ(BlitSurfaceImageScaled(si, nullptr, quarter), 0);
    EXPECT_EQ(device_.colour[0] & 0xFFFFFFu, 0u);
    EXPECT_EQ(device_.colour[300 * 800 + 400] & 0xFFFFFFu, 0xFF0000u);
    ReleaseSurfaceImage(si);
}

TEST_F(SurfaceImageTest, ModeChangeRebuildsBeforeTheNextBlit) {
    SurfaceImage* si = CreateSurfaceImage(Solid(8, 8, 0, 255, 0));
    const uint32_t old = si->surface;
    ASSERT_EQ(SetDisplayMode(800, 600, 16), 0);
    EXPECT_EQ(BlitSurfaceImageScaled(si, nullptr, nullptr), 0);
    // The old surface went with the old display. The blit notices the changed generation and makes
    // a new one from the picture.
    EXPECT_NE(si->surface, old);
    EXPECT_EQ(si->generation, gRenderState.displayGeneration);
    EXPECT_EQ(device_.surfaces.at(si->surface).pixels[0] & 0xFFFFFFu, 0x00FF00u);
    ReleaseSurfaceImage(si);
}

TEST_F(SurfaceImageTest, LostSurfaceIsRefilled) {
    SurfaceImage* si = CreateSurfaceImage(Solid(4, 4, 0, 0, 255));
    device_.surfaces.at(si->surface).lost = true;
    // Wiping the 4 x 4 pixels as well shows that the blit refills them from the picture and does
    // not merely restore the surface.
    device_.surfaces.at(si->surface).pixels.assign(16, 0);
    SurfaceImage* dst = CreateBlankSurfaceImage(4, 4);
    EXPECT_EQ(BlitSurfaceImage(si, nullptr, dst, nullptr), 0);
    EXPECT_EQ(device_.surfaces.at(dst->surface).pixels[5] & 0xFFFFFFu, 0x0000FFu);
    ReleaseSurfaceImage(si);
    ReleaseSurfaceImage(dst);
}

TEST_F(SurfaceImageTest, CaptureTakesTheGamesLastFrame) {
    ASSERT_EQ(BeginFrame(), 0);
    device_.Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget, 0xFF445566u, 1.0f);
    EndFrame();
    // Blackens the back buffer after the frame has ended, so the capture passes only if it takes
    // the finished frame.
    device_.Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget, 0xFF000000u, 1.0f);
    SurfaceImage* si = CreateBlankSurfaceImage(64, 48);
    EXPECT_EQ(CaptureScreenToSurfaceImage(si), 0);
    EXPECT_EQ(device_.surfaces.at(si->surface).pixels[0] & 0xFFFFFFu, 0x445566u);
    EXPECT_EQ(CaptureScreenToSurfaceImage(nullptr), -1);
    ReleaseSurfaceImage(si);
}

}  // namespace
