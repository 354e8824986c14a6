// A test menu screen on the GL device: every item type, the six fonts and the
// cursor, from the demo menu art, driven by scripted pointer, keys and typed
// text. The frame is written as menu-screen.png beside the tests for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "game/FrontEndCalls.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "os/InputScripted.h"
#include "os/PathsTempFolder.h"
#include "os/Services.h"
#include "platform/Input.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/SurfaceImage.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/PngFile.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"

namespace {

using testsupport::WritePng;

// A null pointer ends each list; rows are counted by walking to it, so it must stay last.
const char* kRows[] = {"Motocross", "Supercross", "Freestyle", "Valley run", "Dune hop", "Quarry", nullptr};
const char* kChat[] = {"Ace: ready?", "Rookie: go!", nullptr};

// Every type once, laid out over the 640 x 480 screen.
MenuItem g_items[31];

// The slot is reset first, so a field not passed here holds its default and not an earlier
// layout's value. Text is a plain string for most types, but types 13, 16, 21 and 29 take a
// null-ended array of strings.
void Lay(int i, int32_t type, int32_t x, int32_t y, const void* text = nullptr, float range = 0.0f, float value = 0.0f,
         int32_t label = 0) {
    g_items[i] = MenuItem{};
    g_items[i].type = type;
    g_items[i].x = x;
    g_items[i].y = y;
    g_items[i].text = text;
    g_items[i].range = range;
    g_items[i].value = value;
    g_items[i].labelTextId = label;
}

// The order matters, because the test picks items by index: the large button lands in slot 7, the
// slider in 8 and the entry line in 27. A new line put in before one of these moves them, and the
// test's indexes must follow.
void BuildScreen() {
    int i = 0;
    Lay(i++, 20, 0, 0);                       // frame
    Lay(i++, 22, 140, 4, "TEST MENU");        // title banner
    Lay(i++, 1, 4, 60, nullptr, 0, 0, 20);    // heading with a label
    Lay(i++, 2, 4, 110);
    Lay(i++, 3, 4, 170, "On", 0, 0, 11);
    Lay(i++, 4, 4, 225, "Plain");
    Lay(i++, 5, 250, 60, nullptr, 0, 0, 43);  // small button
    Lay(i++, 6, 250, 105, nullptr, 0, 0, 14); // large button
    Lay(i++, 7, 4, 270, "50", 100.0f, 50.0f, 13);
    Lay(i++, 8, 360, 60);
    Lay(i++, 9, 396, 60);
    Lay(i++, 10, 432, 60);
    Lay(i++, 11, 468, 60);
    Lay(i++, 12, 4, 330, "Rookie", 0, 0, 20);
    Lay(i++, 13, 430, 100, kRows, 0, 0, 44);
    Lay(i++, 14, 220, 160, "Laps 5", 5.0f, 2.0f, 44);
    Lay(i++, 15, 420, 230, nullptr, 10.0f, 3.0f);
    Lay(i++, 16, 450, 230, kRows, 5.0f, 2.0f);
    Lay(i++, 17, 220, 250, "A panel of small text that wraps at thirty glyphs a line.", 0, 0, 20);
    Lay(i++, 18, 600, 250, nullptr, 5.0f, 1.0f);
    Lay(i++, 19, 560, 0);
    Lay(i++, 21, 330, 260, kRows, 5.0f, 4.0f);
    Lay(i++, 23, 4, 410, "Banner text");
    Lay(i++, 24, 0, 0);
    Lay(i++, 25, 560, 180);
    Lay(i++, 26, 4, 440, "Description box");
    Lay(i++, 27, 380, 400, "Info box");
    Lay(i++, 28, 220, 440, "Bo");
    Lay(i++, 29, 600, 100, kChat, 0, 0, 200);
    // A default item closes the list after the 29 types; the loops over CurrentItems stop at its
    // type.
    g_items[i] = MenuItem{};
}

// Draws one whole frame: background, items, font samples, cursor. It returns void so that
// ASSERT_EQ can be used, but a failed assert leaves only this function and the calling test goes
// on.
void Frame(RenderDeviceAdapter& a) {
    RenderContext context = {};
    context.adapter = &a;
    ASSERT_EQ(0, BeginRender());
    SetRenderStateCached(RS_CULLMODE, CULL_NONE);
    if (CurrentBackground) a.BlitSurfaceImageScaled(CurrentBackground, nullptr, nullptr);
    // With depth writes and the depth test off, an item can't be rejected for lying behind
    // another.
    a.SetRenderState(RS_ZWRITEENABLE, 0);
    a.SetRenderState(RS_ZENABLE, 0);
    a.SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
    a.SetRenderState(RS_ALPHABLENDENABLE, 1);
    a.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    a.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    for (MenuItem* m = CurrentItems; m->type != MENU_ITEM_END; ++m) DrawMenuItem(&context, m);
    for (int32_t f = 1; f <= FONT_COUNT; ++f)
        DrawFontText(&context, 250, 150 + 0 * f, nullptr, f, 0, 44);
    // Indexed by font number. Fonts count from 1, so slot 0 is only a filler and is not read by
    // the loop below.
    const char* samples[] = {"", "Font 1 \x80\x81\x84 Abc", "Font 2 grey", "Font 3 outline",
                             "Font 4 small outline \x8b\x9c", "Font 5 small grey", "Font 6 small white"};
    // The rows are 18 pixels apart, from y = 318 for font 1 to y = 408 for font 6.
    for (int32_t f = 1; f <= FONT_COUNT; ++f)
        DrawFontText(&context, 460, 300 + 18 * f, samples[f], f, 0, 44);
    DrawMenuCursor(&context, CursorTexture);
    // Blended triangles still waiting must go out before the frame is ended, or they would miss
    // it.
    a.FlushAlphaTriangles();
    EndRender();
}

// Goes through the real path from start to end: art is written to a data file, loaded back through
// the load cache, drawn, and then driven by scripted input that passes through PollInput before it
// reaches MenuInput.
TEST(MenuGl, ATestScreenWithEveryItemTypeSixFontsAndTheCursor) {
    testsupport::GlDisplay display;
    // The skip returns before anything is set up, so there is nothing to free.
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    InitQuadBatch(&gRenderDeviceAdapter, 256);
    SetQuadBatchScreenSize(640, 480);
    // Declared ahead of the load cache so that the folder outlives it; FreeLoadCache runs before
    // the folder goes out of scope.
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddLanguageTexts(data);
    tools::AddDemoMenuArt(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
    LoadLanguageText(0);
    LoadMenuResources(&gRenderDeviceAdapter, nullptr);
    // Font and button sheet arrays are 1-based, so both loops start at 1.
    for (int32_t f = 1; f <= FONT_COUNT; ++f) EXPECT_NE(0, FontTextures[f]) << f;
    for (int32_t s = 1; s <= BUTTON_SHEET_COUNT; ++s) EXPECT_NE(0, ButtonSheetTextures[s]) << s;
    EXPECT_NE(0, CursorTexture);
    ASSERT_NE(nullptr, BackgroundImages[2]);

    os::ScriptedInputSource input;
    // The services hold a bare pointer to this local, which is why it is set back to null before
    // the test returns.
    os::GetServices().input = &input;
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    BindMenuKeys();
    ResetMenuFramework();
    BuildScreen();
    // Slot 7 is borrowed for the test, and its items must be in place before GotoScreen makes them
    // current.
    Screens[7].items = g_items;
    GotoScreen(7);
    EXPECT_EQ(BackgroundImages[2], CurrentBackground);
    // Drawing is what fills the hit rectangles. Without this first frame the press below would
    // have nothing to land on.
    Frame(gRenderDeviceAdapter);

    // Press the large button, drag the slider's knob, type into the entry line.
    auto step = [&](int32_t dx, int32_t dy, bool down) {
        // The mouse source takes relative moves, so callers pass target minus cursor. Polling has
        // to come before MenuInput, and the redraw comes last so that the next step meets fresh
        // hit rectangles.
        input.MoveMouse(dx, dy);
        input.SetMouseButton(0, down);
        PollInput();
        MenuInput(10);
        Frame(gRenderDeviceAdapter);
    };
    MenuItem& button = g_items[7];
    // The button's corner is at 250, 105, so this aims at 310, 125, well inside it.
    step(250 + 60 - MenuCursorX, 105 + 20 - MenuCursorY, true);
    EXPECT_EQ(ITEM_HELD, button.state);
    step(0, 0, false);
    EXPECT_EQ(ITEM_ACTIVATED, button.state);
    MenuItem& slider = g_items[8];
    // Hit rectangles are fractions of the screen, hence the factors 640 and 480. Five pixels in
    // from the corner is on the knob.
    const int32_t knobX = static_cast<int32_t>(slider.hit[0] * 640.0f) + 5;
    const int32_t knobY = static_cast<int32_t>(slider.hit[1] * 480.0f) + 5;
    step(knobX - MenuCursorX, knobY - MenuCursorY, true);
    step(40, 0, true);
    step(0, 0, false);
    // The knob travels 150 pixels over a range of 100, so 40 pixels add 26.67 and the value goes
    // from 50 to 76.67.
    EXPECT_NEAR(50.0f + 40.0f * 100.0f / 150.0f, slider.value, 0.01f);
    MenuItem& entry = g_items[27];
    StartTextEntry(&entry, "Bo", 16, 2, 1);
    // The item shows the live entry buffer, so each redraw picks up what has been typed so far.
    entry.text = TextEntry.buffer;
    // LastTypedChar holds a single character, so each one needs its own step.
    for (char c : std::string("b!")) {
        LastTypedChar = static_cast<uint8_t>(c);
        step(0, 0, false);
    }
    input.PressKey(1);  // Esc is the entry's while typing, never the screen's
    // Character 13 is Enter, which closes the entry in mode 2 and takes the trailing underscore
    // off the buffer.
    LastTypedChar = 13;
    step(0, 0, false);
    EXPECT_EQ(0, MenuKeyFlags[MENU_KEY_ESC]);
    EXPECT_STREQ("Bob!", TextEntry.buffer);
    EXPECT_EQ(ITEM_ACTIVATED, entry.state);
    input.ReleaseKey(1);
    // Parks the pointer at 300, 200 for the pixel check below.
    step(300 - MenuCursorX, 200 - MenuCursorY, false);

    std::vector<uint32_t> pixels(640 * 480);
    ASSERT_EQ(0, gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data()));
    WritePng("menu-screen.png", pixels, 640, 480);
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    // A coarse check that art was drawn: a flat fill or a missing sheet would give few distinct
    // colours.
    EXPECT_GT(colours.size(), 50u);
    // The cursor's white arrow sits just below and right of the pointer.
    EXPECT_EQ(0xFFFFFFu, pixels[(200 + 8) * 640 + 300 - 5 + 6] & 0xFFFFFF);

    UnbindMenuKeys();
    ReleaseInput();
    SetInputActive(0);
    os::GetServices().input = nullptr;
    // The screen is left before its items are taken away, so LeaveScreen still finds them.
    LeaveScreen();
    Screens[7].items = nullptr;
    FreeMenuResources(&gRenderDeviceAdapter);
    FreeLanguageText();
    FreeLoadCache();
    FreeQuadBatch();
}

}  // namespace
