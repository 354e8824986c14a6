// The renderer on the GL device (Mesa llvmpipe, offscreen SDL): a textured
// opaque quad, then a deferred half-transparent one over it.
#include <gtest/gtest.h>

#include "platform/ImageBuffer.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/support/DisplayScope.h"

namespace {

// The corners are in screen pixels and cover the whole 640 by 480 target. Both triangles share the
// diagonal from corner 0 to corner 2, so four vertices are enough.
void Quad(RenderDeviceAdapter& a, float z, uint32_t diffuse) {
    TLVertex v[4] = {{0, 0, z, 1, diffuse, 0xFF000000u, 0, 0},
                     {640, 0, z, 1, diffuse, 0xFF000000u, 1, 0},
                     {640, 480, z, 1, diffuse, 0xFF000000u, 1, 1},
                     {0, 480, z, 1, diffuse, 0xFF000000u, 0, 1}};
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    a.DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 4, v, 6, idx, 0);
}

TEST(RenderBackendGl, TexturedAndDeferredAlphaPixels) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    RenderDeviceAdapter& a = gRenderDeviceAdapter;
    ImageBuffer* red = CreateImage(2, 2, IMAGE_RGB24, "");
    for (int i = 0; i < 4; ++i) {
        red->pixels[i * 3] = 255;
        red->pixels[i * 3 + 1] = 0;
        red->pixels[i * 3 + 2] = 0;
    }
    int32_t number = 0;
    ASSERT_EQ(a.LoadTexture("red", red, &number, 1), 0);
    ASSERT_EQ(number, 1);

    ASSERT_EQ(BeginRender(), 0);
    // With culling off, the winding of the two triangles cannot make the quad disappear.
    SetRenderStateCached(RS_CULLMODE, CULL_NONE);
    a.SetTexture(1);
    Quad(a, 0.5f, 0xFFFFFFFFu);
    a.SetTexture(0);
    a.SetRenderState(RS_ALPHABLENDENABLE, 1);
    Quad(a, 0.4f, 0x8000FF00u);  // half green, deferred to the flush
    a.SetRenderState(RS_ALPHABLENDENABLE, 0);
    // The green quad is still waiting at this point, so the pixel may be read only after this call
    // has flushed it.
    EndRender();

    uint32_t pixel = 0;
    ASSERT_EQ(gRenderState.device->ReadColour(os::Rect{320, 240, 321, 241}, &pixel), 0);
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // Alpha 0x80 is 128 / 255, about 0.502. Green gives 255 x 0.502 = 128, and the red below keeps
    // 255 x 0.498 = 127. The tolerance allows for rounding in the device.
    EXPECT_NEAR(r, 127, 6);
    EXPECT_NEAR(g, 128, 6);
    EXPECT_LE(b, 4);
}

}  // namespace
