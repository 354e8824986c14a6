// The generated loading picture, bar and countdown on the GL device, drawn as
// the race session draws them: the valley's loading picture with the bar at
// 60% (English, and with the French strip), then the countdown's "3" and
// "GO" over it. Written as loading-screen.png, loading-screen-french.png,
// countdown-3.png and countdown-go.png for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/RaceSession.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "render/SurfaceImage.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/PngFile.h"

namespace {

// The tests run in the build folder, beside the program and its data.
std::string Here() { return std::filesystem::current_path().string() + "/"; }

std::vector<uint32_t> Capture(const char* file) {
    std::vector<uint32_t> pixels(640 * 480);
    EXPECT_EQ(0, gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data()));
    testsupport::WritePng(file, pixels, 640, 480);
    return pixels;
}

uint32_t Rgb(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF; }
bool Orange(uint32_t c) { return (c >> 16) > 200 && ((c >> 8) & 0xFF) > 90 && (c & 0xFF) < 80; }
bool Yellow(uint32_t c) { return (c >> 16) > 200 && ((c >> 8) & 0xFF) > 170 && (c & 0xFF) < 100; }
bool Green(uint32_t c) { return (c >> 16) < 120 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 120; }

TEST(DemoContentGl, LoadingPictureWithTheBarAndTheCountdown) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    RenderDeviceAdapter& a = gRenderDeviceAdapter;
    InitQuadBatch(&a, 64);
    SetQuadBatchScreenSize(640, 480);
    ASSERT_EQ(1, MakeLoadCache((Here() + "Trelk2000.dat").c_str()));

    ImageBuffer* picture = LoadCachedBitmap(("FrontEnd\\Loading\\" + std::string(RaceThumbnailName(1001))).c_str());
    ImageBuffer* bar = LoadCachedBitmap("FrontEnd\\Loading bar.bmp");
    ASSERT_TRUE(picture && bar);
    RaceSession.adapter = &a;
    RaceSession.loadingPicture = a.CreateSurfaceImage(picture);
    RaceSession.loadingBar = a.CreateSurfaceImage(bar);
    ASSERT_TRUE(RaceSession.loadingPicture && RaceSession.loadingBar);

    LoadingBarProgress(0.6f);
    std::vector<uint32_t> english = Capture("loading-screen.png");
    // The bar grows from x 72 over 60% of its 496 pixels, in the dark slot.
    EXPECT_TRUE(Orange(Rgb(english, 80, 443))) << std::hex << Rgb(english, 80, 443);
    EXPECT_TRUE(Orange(Rgb(english, 72 + 280, 443))) << std::hex << Rgb(english, 352, 443);
    EXPECT_FALSE(Orange(Rgb(english, 72 + 320, 443))) << std::hex << Rgb(english, 392, 443);

    // French: its strip copied in at y 333, so the words below the name change.
    ImageBuffer* strip = LoadCachedBitmap(("FrontEnd\\LoadFrench\\" + std::string(RaceThumbnailName(1001))).c_str());
    ASSERT_NE(strip, nullptr);
    SurfaceImage* s = a.CreateSurfaceImage(strip);
    ASSERT_NE(s, nullptr);
    const SurfaceRect source = {0, 0, s->width, s->height};
    const SurfaceRect dest = {0, 333, s->width, 333 + s->height};
    a.BlitSurfaceImage(s, &source, RaceSession.loadingPicture, &dest);
    a.ReleaseSurfaceImage(s);
    LoadingBarProgress(0.6f);
    std::vector<uint32_t> french = Capture("loading-screen-french.png");
    int changed = 0, above = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const bool differs = Rgb(english, x, y) != Rgb(french, x, y);
            (y >= 333 && y < 433 ? changed : above) += differs;
        }
    EXPECT_GT(changed, 2000);
    EXPECT_EQ(above, 0);

    // The countdown sheet with its alpha, drawn as the race overlay draws it.
    ImageBuffer* numbers = LoadCachedBitmap("numbers\\321go.bmp");
    ImageBuffer* alpha = LoadCachedBitmap("numbers\\321go-a.bmp");
    ASSERT_TRUE(numbers && alpha);
    int32_t texture = 0;
    a.LoadTexture("Wibra321Stuff", numbers, &texture, 0);
    ASSERT_NE(texture, 0);
    a.SetTextureAlpha(texture, alpha, 1);
    auto countdown = [&](int phase, const char* file) {
        EXPECT_EQ(0, BeginRender());
        a.BlitSurfaceImageScaled(RaceSession.loadingPicture, nullptr, nullptr);
        a.SetRenderState(RS_ZWRITEENABLE, 0);
        a.SetRenderState(RS_ZENABLE, 0);
        a.SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
        a.SetRenderState(RS_ALPHABLENDENABLE, 1);
        a.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        a.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        const CountdownQuadRect& q = CountdownQuads[phase - 4];
        a.SetTexture(texture);
        const ScreenQuad quad = {q.screen[0], q.screen[1], q.screen[2], q.screen[3], 0.00001f, 0xFFFFFFFFu, q.texture};
        DrawQuad(&quad);
        a.FlushAlphaTriangles();
        EndRender();
        return Capture(file);
    };
    auto count = [](const std::vector<uint32_t>& p, bool (*colour)(uint32_t), int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += colour(Rgb(p, x, y));
        return n;
    };
    const std::vector<uint32_t> three = countdown(4, "countdown-3.png");
    EXPECT_GT(count(three, Yellow, 240, 180, 400, 300), 1500);
    const std::vector<uint32_t> go = countdown(7, "countdown-go.png");
    EXPECT_GT(count(go, Green, 200, 120, 440, 340), 4000);
    // Around the quads the picture shows through.
    EXPECT_EQ(Rgb(go, 100, 30), Rgb(english, 100, 30));

    a.ReleaseTexture(texture);
    a.ReleaseSurfaceImage(RaceSession.loadingPicture);
    a.ReleaseSurfaceImage(RaceSession.loadingBar);
    RaceSession.loadingPicture = RaceSession.loadingBar = nullptr;
    RaceSession.adapter = nullptr;
    FreeLoadCache();
    FreeQuadBatch();
}

}  // namespace
