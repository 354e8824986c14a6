// The device interface's shared pieces and the recording device that headless
// tests of the display and renderer stand on.
#include "os/RecordingRenderDevice.h"
#include "os/RenderDevice.h"
#include "os/RenderDevicePixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace {

// The set compares all sixteen bytes and drops duplicates, so two equal ids would leave fewer than
// four entries. A default Guid is all zeros, which is also what the default driver carries.
TEST(RenderDeviceTest, FixedIdsAreDistinctAndStable) {
    const std::set<std::array<uint8_t, 16>> ids = {os::kNullDeviceGuid.bytes, os::kRgbDeviceGuid.bytes,
                                                   os::kReferenceDeviceGuid.bytes, os::kHardwareDeviceGuid.bytes};
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_FALSE(os::kHardwareDeviceGuid.IsZero());
    EXPECT_TRUE(os::Guid{}.IsZero());
    EXPECT_EQ(os::kHardwareDeviceGuid.bytes[0], 0x54);
    EXPECT_EQ(os::kHardwareDeviceGuid.bytes[15], 0x04);
}

TEST(RenderDeviceTest, DefaultDriverOffersTheGameItsModesAndCapabilities) {
    const auto& drivers = os::DefaultDisplayDrivers();
    ASSERT_EQ(drivers.size(), 1u);
    const os::DriverInfo& d = drivers[0];
    EXPECT_TRUE(d.guid.IsZero());
    EXPECT_TRUE(d.hardwareCaps.has3D);
    EXPECT_TRUE(d.hardwareCaps.canRenderWindowed);
    ASSERT_EQ(d.devices.size(), 1u);
    const os::DeviceDesc& hw = d.devices[0].hardware;
    EXPECT_NE(hw.flags & os::kDeviceDescHardware, 0u);
    // Equality means that an extra render depth fails too, while the depth buffer check below only
    // asks that 16 bits be among the choices.
    EXPECT_EQ(hw.renderDepths, os::kDepth16 | os::kDepth32);
    EXPECT_NE(hw.zBufferDepths & os::kDepth16, 0u);
    EXPECT_TRUE(hw.vertexFog);
    // The capability word holds one bit for each compare function, at the position given by the
    // function's value.
    EXPECT_NE(hw.alphaCompareCaps & (1u << os::CMP_GREATEREQUAL), 0u);
    EXPECT_EQ(hw.filterCaps, os::kAllFilterCaps);
    EXPECT_FALSE(hw.powerOfTwoTextures);
    EXPECT_FALSE(hw.squareTextures);
    EXPECT_FALSE(hw.hiddenSurfaceRemoval);
    for (const auto& m : d.modes) {
        // Cross-multiplying keeps the ratio test in integers. A 640 x 480 mode gives 1920 on both
        // sides of the first test, and 1280 x 1024 gives 5120 on both sides of the second.
        const bool fourThree = m.width * 3 == m.height * 4;
        const bool fiveFour = m.width * 4 == m.height * 5;
        EXPECT_TRUE(fourThree || fiveFour) << m.width << "x" << m.height;
        EXPECT_TRUE(m.bitsPerPixel == 16 || m.bitsPerPixel == 32);
    }
}

TEST(RenderDeviceTest, TextureFormatMasks) {
    const auto& f = os::TextureFormats();
    ASSERT_EQ(f.size(), 3u);
    for (const auto& t : f) {
        EXPECT_EQ(t.bitsPerTexel, 16u);
        // Every one of the 16 bits must belong to some channel. This holds for RGB565 as well,
        // where alpha is 0 and the colours fill the word.
        EXPECT_EQ(t.redMask | t.greenMask | t.blueMask | t.alphaMask, 0xFFFFu);
        EXPECT_EQ(t.redMask & t.greenMask, 0u);
        // Addresses are compared, not contents: the lookup must return the entry of this very
        // table, so a copy would fail.
        EXPECT_EQ(&os::GetTextureFormatInfo(t.format), &t);
    }
    EXPECT_EQ(os::GetTextureFormatInfo(os::TextureFormat::ARGB1555).alphaMask, 0x8000u);
    EXPECT_EQ(os::GetTextureFormatInfo(os::TextureFormat::ARGB4444).alphaMask, 0xF000u);
    EXPECT_EQ(os::GetTextureFormatInfo(os::TextureFormat::RGB565).alphaMask, 0u);
}

TEST(RenderDevicePixelsTest, StretchAndClip) {
    const uint32_t src[4] = {1, 2, 3, 4};  // 2 x 2
    std::vector<uint32_t> dst(16, 0);       // 4 x 4
    // Each source pixel grows to a 2 x 2 block, so the source row 1, 2 becomes 1, 1, 2, 2 and
    // appears twice.
    os::StretchPixels(src, 2, 2, 2, os::Rect{0, 0, 2, 2}, dst.data(), 4, 4, 4, os::Rect{0, 0, 4, 4});
    EXPECT_EQ(dst, (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    // A destination hanging off the buffer is clipped, never written outside.
    std::fill(dst.begin(), dst.end(), 0);
    // The source rectangle holds just the pixel 4. It is spread over x and y from 3 to 8, of which
    // only (3, 3) lies in the 4 x 4 buffer, at index 3 * 4 + 3 = 15. The other fifteen entries
    // must stay zero.
    os::StretchPixels(src, 2, 2, 2, os::Rect{1, 1, 2, 2}, dst.data(), 4, 4, 4, os::Rect{3, 3, 9, 9});
    EXPECT_EQ(dst[15], 4u);
    EXPECT_EQ(std::count(dst.begin(), dst.end(), 0u), 15);
    // Empty rectangles copy nothing.
    os::StretchPixels(src, 2, 2, 2, os::Rect{1, 1, 1, 2}, dst.data(), 4, 4, 4, os::Rect{0, 0, 4, 4});
    // The source rectangle runs from x 1 to x 1 and so has no width. No source pixel is zero, so a
    // copy to this corner would show.
    EXPECT_EQ(dst[0], 0u);
    // Right and bottom edges are exclusive, so a rectangle as large as the buffer fits. The last
    // case lies within the bounds but has no width, and an empty rectangle does not count as
    // inside.
    EXPECT_TRUE(os::RectInside(os::Rect{0, 0, 4, 4}, 4, 4));
    EXPECT_FALSE(os::RectInside(os::Rect{0, 0, 5, 4}, 4, 4));
    EXPECT_FALSE(os::RectInside(os::Rect{-1, 0, 2, 2}, 4, 4));
    EXPECT_FALSE(os::RectInside(os::Rect{2, 2, 2, 3}, 4, 4));
}

// Brings up a fresh device for each test, with an 8 x 8 back buffer that bounds the coordinates
// used below. A fatal failure in SetUp keeps the test body from running on a half-built device.
class RecordingDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(dev.OpenDriver(nullptr), 0);
        ASSERT_EQ(dev.SetCooperativeLevel(nullptr, false), 0);
        ASSERT_EQ(dev.CreatePrimarySurface(false), 0);
        ASSERT_EQ(dev.CreateBackBuffer(8, 8), 0);
        ASSERT_EQ(dev.CreateDepthBuffer({true, 16}), 0);
        ASSERT_EQ(dev.CreateDevice3D(os::kHardwareDeviceGuid), 0);
        ASSERT_EQ(dev.CreateViewport(), 0);
        // Drops the calls made during setup, so that Count sees only what the test itself does.
        dev.ClearLog();
    }
    os::RecordingRenderDevice dev;
};

TEST_F(RecordingDeviceTest, RecordsDrawsWithTheirStatesAndTexture) {
    const os::TextureId t = dev.CreateTexture({4, 4, os::TextureFormat::ARGB4444, 3});
    ASSERT_NE(t, 0u);
    ASSERT_EQ(dev.SetTexture(0, t), 0);
    dev.SetRenderState(os::RS_ALPHABLENDENABLE, 1);
    const os::TLVertex v[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    ASSERT_EQ(dev.DrawIndexed(os::PT_TRIANGLELIST, v, 3, idx, 3, os::kDrawNoClip), 0);
    ASSERT_EQ(dev.draws.size(), 1u);
    EXPECT_EQ(dev.draws[0].texture, t);
    // Each recorded draw carries its own render states: the one set above and, for those never
    // touched, the device's defaults.
    EXPECT_EQ(dev.draws[0].states[os::RS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(dev.draws[0].states[os::RS_CULLMODE], os::CULL_CCW);  // defaults
    EXPECT_EQ(dev.draws[0].flags, os::kDrawNoClip);
    EXPECT_EQ(dev.draws[0].indices, (std::vector<uint16_t>{0, 1, 2}));
    // The defaults do not show up as logged calls; only the explicit one counts.
    EXPECT_EQ(dev.Count("SetRenderState"), 1);
}

TEST_F(RecordingDeviceTest, FailuresCanBeInjectedOnceOrAlways) {
    // Failures are keyed by method name and give the code to return. An entry keeps failing its
    // method until failOnce is set; then the next failure uses it up, and the call after that
    // succeeds.
    dev.failures = {{"BlitSurface", os::kRenderFail}};
    const os::SurfaceId s = dev.CreateSurface(2, 2);
    EXPECT_EQ(dev.BlitSurface(s, nullptr, 0, nullptr), os::kRenderFail);
    EXPECT_EQ(dev.BlitSurface(s, nullptr, 0, nullptr), os::kRenderFail);
    dev.failOnce = true;
    EXPECT_EQ(dev.BlitSurface(s, nullptr, 0, nullptr), os::kRenderFail);
    EXPECT_EQ(dev.BlitSurface(s, nullptr, 0, nullptr), 0);
}

TEST_F(RecordingDeviceTest, ClearsBlitsAndReadBack) {
    ASSERT_EQ(dev.Clear(os::Rect{0, 0, 8, 8}, os::kClearTarget | os::kClearZBuffer, 0x102030, 0.25f), 0);
    const os::SurfaceId s = dev.CreateSurface(1, 1);
    os::SurfaceLock lock;
    ASSERT_EQ(dev.LockSurface(s, lock), 0);
    lock.pixels[0] = 0xABCDEF;
    ASSERT_EQ(dev.UnlockSurface(s), 0);
    // The single pixel is stretched over x and y 2 to 3.
    const os::Rect dst{2, 2, 4, 4};
    ASSERT_EQ(dev.BlitSurface(s, nullptr, 0, &dst), 0);
    uint32_t px[4];
    // Reads one row, y = 2, from x = 1 to 4, which fills px exactly. The ends show the clear
    // colour and the middle two the blit. Neither colour was given an alpha, yet both read back
    // with 0xFF on top.
    ASSERT_EQ(dev.ReadColour(os::Rect{1, 2, 5, 3}, px), 0);
    EXPECT_EQ(px[0], 0xFF102030u);
    EXPECT_EQ(px[1], 0xFFABCDEFu);
    EXPECT_EQ(px[2], 0xFFABCDEFu);
    EXPECT_EQ(px[3], 0xFF102030u);
    float z = 0;
    ASSERT_EQ(dev.ReadDepth(os::Rect{7, 7, 8, 8}, &z), 0);
    // An exact comparison works because 0.25 has an exact binary form.
    EXPECT_EQ(z, 0.25f);
    // A rectangle reaching past the 8 pixel width is refused, not clipped as in StretchPixels.
    EXPECT_NE(dev.ReadColour(os::Rect{0, 0, 9, 1}, px), 0);
    // Present keeps the frame for capture.
    ASSERT_EQ(dev.Present(os::Rect{0, 0, 8, 8}, true), 0);
    std::vector<uint32_t> frame;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(dev.CaptureFrame(frame, w, h), 0);
    // Row 2, column 2 of a frame 8 pixels wide, inside the blitted square.
    EXPECT_EQ(frame[2 * 8 + 2], 0xFFABCDEFu);
}

TEST_F(RecordingDeviceTest, LostSwitchAndRestores) {
    const os::TextureId t = dev.CreateTexture({2, 2, os::TextureFormat::RGB565, 1});
    const os::SurfaceId s = dev.CreateSurface(2, 2);
    // While the switch is on even a restore fails. Turning it off only makes restoring possible.
    dev.SetLostSwitch(true);
    EXPECT_EQ(dev.BeginScene(), os::kRenderSurfaceLost);
    EXPECT_EQ(dev.SetTexture(0, t), os::kRenderSurfaceLost);
    EXPECT_EQ(dev.RestoreSurface(s), os::kRenderSurfaceLost);
    EXPECT_TRUE(dev.IsDepthBufferLost());
    dev.SetLostSwitch(false);
    EXPECT_EQ(dev.BeginScene(), os::kRenderSurfaceLost);  // still lost until restored
    // Scenes work again once the primary is restored, but surfaces and textures keep their own
    // lost state: s needs its own restore, and t, which gets none, stays lost.
    EXPECT_EQ(dev.RestorePrimary(), 0);
    EXPECT_EQ(dev.BeginScene(), 0);
    EXPECT_EQ(dev.RestoreSurface(s), 0);
    EXPECT_FALSE(dev.IsSurfaceLost(s));
    EXPECT_TRUE(dev.IsTextureLost(t));
}

}  // namespace
