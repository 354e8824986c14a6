// The replay panel's drawing on the recording device: the counter's frame
// and the unlit buttons in one list from the off sheet, the lit ones in one
// from the on sheet, at their rectangles with their sheet cells; and the demo
// data's two sheets, painted into the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "base/ConfigRecord.h"
#include "base/ReplaySheet.h"
#include "frame/FrameLoop.h"
#include "game/RaceHud.h"
#include "game/ReplayBuffer.h"
#include "game/ReplayPanel.h"
#include "os/Clock.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "os/Services.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/support/DisplayScope.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoOverlays.h"

namespace {

// A pixel's bytes, whatever the image's format (0 is black, or transparent
// in an alpha image).
uint32_t GetImagePixel(const ImageBuffer* image, int32_t x, int32_t y) {
    const uint32_t bpp = ImageBytesPerPixel(image->format);
    // Rows are rowBytes apart, which need not equal width times bytes per pixel, so the stride has
    // to be used here.
    const uint8_t* p = image->pixels + static_cast<size_t>(y) * image->rowBytes + static_cast<size_t>(x) * bpp;
    uint32_t v = 0;
    // The lowest address becomes the lowest byte: bytes 0x34, 0x12 give 0x1234. One to four bytes
    // per pixel fit in the result.
    for (uint32_t i = 0; i < bpp; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    // For a palette image the value so far is only an index. Replacing it by its colour lets
    // images with different palettes be compared by what they show.
    if (ImageHasPalette(image->format) && image->palette) v = image->palette[v & 0xFF];
    return v;
}

// Member order matters: display takes the address of device, so device is declared first and
// outlives it. savedConfig copies the global Config when the fixture is constructed, before SetUp
// overwrites it.
struct ReplayPanelDraw : ::testing::Test {
    os::SystemClock clock;
    os::RecordingRenderDevice device;
    testsupport::DisplayScope display{&device};
    os::TempFolder tmp;
    ConfigRecord savedConfig = Config;

    void SetUp() override {
        ASSERT_TRUE(display.HeapCreated());
        // The global services get pointers into this fixture object, so TearDown has to clear them
        // before the object goes away.
        os::GetServices().clock = &clock;
        os::GetServices().window = &display.window;
        ASSERT_TRUE(display.window.Create({}));
        ASSERT_EQ(display.Start(), 0);
        ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        SetQuadBatchScreenSize(640, 480);
        tools::DemoDataFile data;
        tools::AddDemoOverlays(data);
        // The data file is written first, then opened as the load cache, and only then are the
        // overlays set up, so that the two replay sheets come from the demo art.
        ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
        ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
        ASSERT_EQ(InitRaceOverlays(&gRenderDeviceAdapter), 0);
        // Each handle must be nonzero before Draw passes it on; stopping here names the sheet that
        // failed to load.
        ASSERT_NE(RaceOverlays.replayOffTexture, 0);
        ASSERT_NE(RaceOverlays.replayOnTexture, 0);
        ASSERT_EQ(AllocReplayBuffer(REPLAY_MIN_BUFFER + 1000), 0);
        ReplayBuffer.panelOn = 1;
        ReplaySlowMotion = 0;
        Paused = 0;
        // The expected button sets depend on the configuration, so every test begins from the
        // defaults, and a case changes only eventMode.
        Config = DefaultConfigRecord();
    }
    void TearDown() override {
        FreeReplayBuffer();
        // Clears panelOn, the slot and the lights a case may have left, so that the next test
        // starts from a fresh record.
        ReplayBuffer = ReplayBufferRecord{};
        FreeRaceOverlays();
        FreeLoadCache();
        FreeQuadBatch();
        Config = savedConfig;
        Paused = 0;
        os::GetServices().window = nullptr;
        os::GetServices().clock = nullptr;
    }
    // Empties the log first, so device.draws holds only the lists of this one call. The returned
    // list count is checked against that log by the test.
    int32_t Draw() {
        device.ClearLog();
        return DrawReplayPanel(&gRenderDeviceAdapter, RaceOverlays.replayOffTexture, RaceOverlays.replayOnTexture);
    }
};

// A drawn quad's screen rectangle, in 640 x 480 pixels.
ReplayButtonRect ScreenRect(const os::RecordingRenderDevice::Draw& d, int quad) {
    // The starting bounds lie far outside any screen position, so the first vertex replaces all
    // four.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int v = 0; v < 4; ++v) {
        // Each quad owns four consecutive vertices: quad 2 reads 8 to 11. Taking minimum and
        // maximum makes the order of the corners irrelevant. The caller checks the vertex count
        // beforehand, as nothing here does.
        const os::TLVertex& t = d.vertices[static_cast<size_t>(quad * 4 + v)];
        x0 = std::min(x0, t.x), y0 = std::min(y0, t.y), x1 = std::max(x1, t.x), y1 = std::max(y1, t.y);
    }
    return {static_cast<int32_t>(std::lround(x0)), static_cast<int32_t>(std::lround(y0)),
            static_cast<int32_t>(std::lround(x1)), static_cast<int32_t>(std::lround(y1))};
}
// Finds a quad's cell in the sheet as ScreenRect finds its place on screen, but from the texture
// coordinates. They run from 0 to 1 over a 256-pixel sheet, so u = 0.25 becomes column 64;
// rounding removes the float error.
ReplaySheetCell SheetRect(const os::RecordingRenderDevice::Draw& d, int quad) {
    float u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
    for (int v = 0; v < 4; ++v) {
        const os::TLVertex& t = d.vertices[static_cast<size_t>(quad * 4 + v)];
        u0 = std::min(u0, t.u), v0 = std::min(v0, t.v), u1 = std::max(u1, t.u), v1 = std::max(v1, t.v);
    }
    return {static_cast<int32_t>(std::lround(u0 * 256)), static_cast<int32_t>(std::lround(v0 * 256)),
            static_cast<int32_t>(std::lround(u1 * 256)), static_cast<int32_t>(std::lround(v1 * 256))};
}
// These operators sit in the unnamed namespace while the compared types do not, so EXPECT_EQ would
// not find them by argument lookup. The tests therefore write EXPECT_TRUE(a == b).
bool operator==(const ReplayButtonRect& a, const ReplayButtonRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool operator==(const ReplaySheetCell& a, const ReplaySheetCell& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(ReplayPanelDraw, UnlitFromTheOffSheetLitFromTheOnSheetOneListEach) {
    const int32_t slot1 = static_cast<int32_t>(ReplayButton::Slot1);
    const int32_t play = static_cast<int32_t>(ReplayButton::Play);
    // The counts follow from the mode: fifteen buttons in a free ride, ten when five are hidden,
    // and eleven when a lit load button comes back.
    const struct {
        int32_t eventMode;
        // A plain function pointer is enough because the lambdas capture nothing and change only
        // globals.
        void (*set)();
        int32_t shown, lit;   // buttons
        // One bit per button number. The number of set bits must equal lit, since both are used to
        // predict the quads.
        uint32_t litBits;
    } cases[] = {
        // Idle in a free ride: all fifteen, slot 1 lit.
        {0, [] {}, 15, 1, 1u << slot1},
        // Playing slowly in slot 3 with the stop light on.
        {0, [] { ReplayBuffer.playing = 1; ReplaySlowMotion = 1; ReplayBuffer.slot = 3; ReplayBuffer.stopLight = 20; },
         15, 4,
         1u << play | 1u << static_cast<int>(ReplayButton::Slow) | 1u << static_cast<int>(ReplayButton::Stop) |
             1u << (slot1 + 2)},
        // A championship race: back, play, slow, forward and load are hidden.
        {1, [] { ReplayBuffer.recording = 1; }, 10, 2, 1u << static_cast<int>(ReplayButton::Record) | 1u << slot1},
        // A lit load button shows in every mode; the pause follows the frame loop.
        {2, [] { ReplayBuffer.loadLight = 50; Paused = 1; }, 11, 3,
         1u << static_cast<int>(ReplayButton::Load) | 1u << static_cast<int>(ReplayButton::Pause) | 1u << slot1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        // Kept whole so that one assignment undoes the case. ReplaySlowMotion and Paused lie
        // outside this record and are reset separately for each case.
        const ReplayBufferRecord keep = ReplayBuffer;
        ReplayBuffer.playing = ReplayBuffer.recording = ReplayBuffer.stopLight = ReplayBuffer.loadLight = 0;
        ReplayBuffer.slot = 1;
        ReplaySlowMotion = Paused = 0;
        Config.eventMode = c.eventMode;
        // Runs after the common defaults, so a case states only what differs from idle in slot 1.
        c.set();
        const int32_t lists = Draw();
        EXPECT_EQ(std::popcount(ReplayPanelFrame.shownButtons), c.shown);
        EXPECT_EQ(ReplayPanelFrame.litButtons, c.litBits);
        // The extra quad is the counter's frame. In the slow playing case 1 + 15 - 4 = 12 quads
        // come from the off sheet and 4 from the on sheet.
        EXPECT_EQ(ReplayPanelFrame.offQuads, 1 + c.shown - c.lit);
        EXPECT_EQ(ReplayPanelFrame.onQuads, c.lit);
        // Each sheet used takes one list, and with nothing lit the second would be left out. This
        // is an ASSERT because the lists are indexed below.
        ASSERT_EQ(lists, c.lit > 0 ? 2 : 1);
        ASSERT_EQ(device.draws.size(), static_cast<size_t>(lists));
        const auto& off = device.draws[0];
        ASSERT_EQ(off.vertices.size(), static_cast<size_t>(4 * (1 + c.shown - c.lit)));
        // The counter's frame first, then the unlit buttons in panel order.
        EXPECT_TRUE(ScreenRect(off, 0) == ReplayCounterFrame);
        EXPECT_TRUE(SheetRect(off, 0) == ReplaySheetCounterCell);
        // Quad 0 is the frame. From here q advances only for a button that was drawn, so it falls
        // behind the button number as soon as one is skipped.
        int q = 1;
        for (int32_t b = 0; b < REPLAY_BUTTON_COUNT; ++b) {
            if (!(ReplayPanelFrame.shownButtons >> b & 1) || (c.litBits >> b & 1)) continue;
            EXPECT_TRUE(ScreenRect(off, q) == ReplayButtonRects[b]) << b;
            EXPECT_TRUE(SheetRect(off, q) == ReplaySheetButtonCells[b]) << b;
            ++q;
        }
        if (lists == 2) {
            const auto& on = device.draws[1];
            EXPECT_NE(on.texture, off.texture) << "the lit buttons come from the other sheet";
            ASSERT_EQ(on.vertices.size(), static_cast<size_t>(4 * c.lit));
            q = 0;
            for (int32_t b = 0; b < REPLAY_BUTTON_COUNT; ++b) {
                if (!(c.litBits >> b & 1)) continue;
                EXPECT_TRUE(ScreenRect(on, q) == ReplayButtonRects[b]) << b;
                EXPECT_TRUE(SheetRect(on, q) == ReplaySheetButtonCells[b]) << b;
                ++q;
            }
        }
        // A failed ASSERT leaves the test before this line; TearDown then resets the record
        // instead.
        ReplayBuffer = keep;
    }
}

// The demo sheets carry a picture in every cell the table names, dark on one
// sheet and lit on the other, and leave the blank origin empty.
TEST(ReplaySheets, TheDemoArtFillsEveryCellOfTheTable) {
    // There is no fixture and no display here, so the test creates the image heap itself before
    // loading bitmaps.
    ASSERT_EQ(CreateImageHeap(), 0);
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddDemoOverlays(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
    ImageBuffer* off = LoadCachedBitmap("TEXTURES\\OVERLAY\\replayoff.bmp");
    ImageBuffer* offAlpha = LoadCachedBitmap("TEXTURES\\OVERLAY\\replayoff_a.bmp");
    ImageBuffer* on = LoadCachedBitmap("TEXTURES\\OVERLAY\\replayon.bmp");
    ImageBuffer* onAlpha = LoadCachedBitmap("TEXTURES\\OVERLAY\\replayon_a.bmp");
    ASSERT_TRUE(off && offAlpha && on && onAlpha);
    // The cell table is in sheet pixels, and SheetRect above scales by the same 256.
    ASSERT_EQ(off->width, 256u);
    ASSERT_EQ(off->height, 256u);
    // Counts the nonzero pixels of a cell. Right and bottom are exclusive, so a cell of 32 by 16
    // covers 512 pixels.
    auto opaque = [](ImageBuffer* a, const ReplaySheetCell& c) {
        int n = 0;
        for (int32_t y = c.top; y < c.bottom; ++y)
            for (int32_t x = c.left; x < c.right; ++x) n += GetImagePixel(a, x, y) != 0;
        return n;
    };
    auto differing = [](ImageBuffer* a, ImageBuffer* b, const ReplaySheetCell& c) {
        int n = 0;
        for (int32_t y = c.top; y < c.bottom; ++y)
            for (int32_t x = c.left; x < c.right; ++x) n += GetImagePixel(a, x, y) != GetImagePixel(b, x, y);
        return n;
    };
    // For a cell of 32 by 32, area 1024, more than 512 pixels must be opaque on each sheet and
    // more than 256 must differ in colour between them.
    for (int32_t b = 0; b < REPLAY_SHEET_BUTTONS; ++b) {
        const ReplaySheetCell& c = ReplaySheetButtonCells[b];
        const int area = (c.right - c.left) * (c.bottom - c.top);
        EXPECT_GT(opaque(offAlpha, c), area / 2) << b;
        EXPECT_GT(opaque(onAlpha, c), area / 2) << b;
        EXPECT_GT(differing(off, on, c), area / 4) << b << ": lit and unlit look alike";
    }
    // The frame is an outline and covers little of its cell, so the half-area limit for buttons
    // would not suit it.
    EXPECT_GT(opaque(offAlpha, ReplaySheetCounterCell), 0);
    for (const ReplaySheetCell& c : ReplaySheetViewCells) EXPECT_GT(opaque(offAlpha, c), 0);
    // The counter's frame is open in the middle, where the digits show.
    const ReplaySheetCell& f = ReplaySheetCounterCell;
    // Four pixels are taken off each side: a cell 40 wide is tested over its inner 32, and not one
    // pixel there may be set.
    EXPECT_EQ(opaque(offAlpha, {f.left + 4, f.top + 4, f.right - 4, f.bottom - 4}), 0);
    EXPECT_EQ(GetImagePixel(offAlpha, 0, 0), 0u);
    for (ImageBuffer* image : {off, offAlpha, on, onAlpha}) DestroyImage(image);
    FreeLoadCache();
}

}  // namespace
