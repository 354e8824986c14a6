/*
 * Checks the menu framework's drawing and input without a display. The output hook MenuQuadsOut is
 * pointed at a recorder, and the tests read positions, colours and texture numbers from the quads
 * it collects. The input tests enter a small screen of their own in slot 7 and drive it in steps:
 * set the pointer and button, run MenuInput, then draw again. Drawing is part of each step because
 * it sets the hit rectangles that the next input is tested against. The framework's state is
 * global, so the fixtures reset it around each test.
 */
#include "game/Menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/FrontEndCalls.h"
#include "render/QuadBatcher.h"

namespace {

// A recorded quad. Read the texture rectangle from tex: q.texRect is only a pointer and may no
// longer be valid once the output call has returned.
struct Quad {
    int32_t texture;
    ScreenQuad q;
    float tex[4];
    int32_t call;  // which output call drew it
};

std::vector<Quad> g_quads;
// Counts output calls, so a test can see how the quads were batched.
int32_t g_calls = 0;

// Stands in for the real output function. The context is ignored, which lets the tests pass null
// for it.
void Record(RenderContext*, int32_t texture, const ScreenQuad* quads, int32_t count) {
    ++g_calls;
    for (int32_t i = 0; i < count; ++i) {
        // A quad without a texture rectangle is recorded as covering the whole texture, 0 to 1
        // both ways.
        Quad r{texture, quads[i], {0, 0, 1, 1}, g_calls};
        if (quads[i].texRect) std::memcpy(r.tex, quads[i].texRect, sizeof r.tex);
        g_quads.push_back(r);
    }
}

struct MenuTest : ::testing::Test {
    void SetUp() override {
        ResetMenuFramework();
        MenuQuadsOut = &Record;
        g_quads.clear();
        g_calls = 0;
        // Made-up texture numbers that keep the two kinds apart: fonts are 101 and up, button
        // sheets 201 and up. Glyphs() and the sprite counts rely on these ranges.
        for (int32_t f = 1; f <= FONT_COUNT; ++f) FontTextures[f] = 100 + f;
        for (int32_t s = 1; s <= BUTTON_SHEET_COUNT; ++s) ButtonSheetTextures[s] = 200 + s;
    }
    void TearDown() override {
        // Leaving comes first, while the screen's leave handler and items are still set. The loop
        // at the end then takes the tests' pointers out of the global table.
        LeaveScreen();
        MenuQuadsOut = &DrawMenuQuads;
        ResetMenuFramework();
        for (ScreenDef& s : Screens) s.items = nullptr, s.enter = nullptr, s.leave = nullptr;
    }
    // Glyph quads (textures of the fonts) only.
    static std::vector<Quad> Glyphs() {
        std::vector<Quad> out;
        for (const Quad& q : g_quads)
            if (q.texture > 100 && q.texture <= 100 + FONT_COUNT) out.push_back(q);
        return out;
    }
    // Turns a screen fraction back into a pixel. Adding 0.5 before the cut rounds to nearest, so a
    // value such as 110.9999 reads as 111; this holds for positions from 0 up.
    static int32_t Px(float fraction) { return static_cast<int32_t>(fraction * 640.0f + 0.5f); }
    static int32_t Py(float fraction) { return static_cast<int32_t>(fraction * 480.0f + 0.5f); }
};

// Font 1 draws cells 16 wide and 18 high but advances only 11, so neighbouring quads overlap: A
// covers 100 to 116 and B starts at 111.
TEST_F(MenuTest, TextPlacesGlyphsAndBreaksLines) {
    DrawFontText(nullptr, 100, 50, "AB", 1, 0, 44);
    ASSERT_EQ(2u, g_quads.size());
    EXPECT_EQ(101, g_quads[0].texture);
    EXPECT_EQ(100, Px(g_quads[0].q.x0));
    EXPECT_EQ(116, Px(g_quads[0].q.x1));
    EXPECT_EQ(68, Py(g_quads[0].q.y1));
    EXPECT_EQ(111, Px(g_quads[1].q.x0));
    // The sheet has 16 columns and starts at the blank: 65 - 32 = 33, which is two rows of 16 plus
    // 1. Cells are 16 by 18 texels, giving 16 and 36, and 0.33 moves the edge a little inside the
    // cell.
    EXPECT_FLOAT_EQ((16.0f + 0.33f) / 256.0f, g_quads[0].tex[0]);  // 'A': column 1, row 2
    EXPECT_FLOAT_EQ((36.0f + 0.33f) / 256.0f, g_quads[0].tex[1]);
    EXPECT_EQ(0xFFFFFFFFu, g_quads[0].q.colour);
    EXPECT_EQ(MENU_DEPTH_TEXT, g_quads[0].q.z);

    // The expected positions show the metrics: font 1 advances 11 and breaks by 18, font 4
    // advances 7 and breaks by 12. Both @ and carriage return break a line, and two breaks in a
    // row leave an empty line. The literals are split before B because a hex escape would
    // otherwise take B as another digit.
    const struct {
        const char* text;
        int32_t font, centred;
        std::vector<std::pair<int32_t, int32_t>> at;  // each glyph's x, y
    } cases[] = {
        {"AB", 1, 1, {{87, 0}, {98, 0}}},                 // x - 3 - 5n
        {"AB", 4, 1, {{93, 0}, {100, 0}}},                // x - 1 - 3n
        {"A@B", 1, 0, {{100, 0}, {100, 18}}},
        {"A\rB", 4, 0, {{100, 0}, {100, 12}}},
        {"A@@B", 1, 0, {{100, 0}, {100, 36}}},
        {"A\x01" "B", 1, 0, {{100, 0}, {122, 0}}},        // control codes advance only
        {"A\xb3\xb4" "B", 1, 0, {{100, 0}, {111, 0}, {133, 0}}},  // 179 has a glyph, 180 none
    };
    for (const auto& c : cases) {
        g_quads.clear();
        DrawFontText(nullptr, 100, 0, c.text, c.font, c.centred, 44);
        // Must be an ASSERT, since the loop below indexes g_quads by the expected count.
        ASSERT_EQ(c.at.size(), g_quads.size()) << c.text;
        for (size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_EQ(c.at[i].first, Px(g_quads[i].q.x0)) << c.text << " " << i;
            EXPECT_EQ(c.at[i].second, Py(g_quads[i].q.y0)) << c.text << " " << i;
        }
    }

    g_quads.clear();
    // The leading byte 0xE7 sets a colour and draws no glyph, so four bytes give three quads, here
    // in an opaque light red.
    DrawFontText(nullptr, 0, 0, "\xe7Red", 6, 0, 44);
    ASSERT_EQ(3u, g_quads.size());
    EXPECT_EQ(0xFFFF8080u, g_quads[0].q.colour);
    g_quads.clear();
    // Neither a null text nor a font number past the sixth may draw anything; one check covers
    // both calls.
    DrawFontText(nullptr, 0, 0, nullptr, 1, 0, 44);
    DrawFontText(nullptr, 0, 0, "A", 7, 0, 44);
    EXPECT_TRUE(g_quads.empty());
}

// The last argument limits the line length: at 44 a line holds up to 45 glyphs. A line is broken
// at a blank where there is one, and cut at the limit where there is none.
TEST_F(MenuTest, WordWrapAndLongWords) {
    // 50 characters: words of 9 and a blank; the break is at the last blank in the first 46.
    std::string text;
    for (int i = 0; i < 5; ++i) text += std::string(9, static_cast<char>('a' + i)) + " ";
    // Drops the final blank and adds an x, so the last word has ten letters. The blanks sit at 9,
    // 19, 29 and 39, and the one at 39 becomes the break.
    text.pop_back();
    ASSERT_EQ(49u, text.size());
    text += "x";
    DrawFontText(nullptr, 0, 0, text.c_str(), 1, 0, 44);
    int32_t firstLine = 0;
    // Adds 1 for each quad on the top row. Blanks count too, since they are drawn as quads.
    for (const Quad& q : g_quads) firstLine += Py(q.q.y0) == 0;
    EXPECT_EQ(39, firstLine);  // four words and their three blanks; the fourth blank is dropped
    EXPECT_EQ(49u, g_quads.size());
    // Quad 39 is the first glyph after the break and must start again at the left edge.
    EXPECT_EQ(0, Px(g_quads[39].q.x0));

    // One unbroken word of 80: cut at the limit (45 glyphs a line).
    g_quads.clear();
    const std::string word(80, 'w');
    DrawFontText(nullptr, 0, 0, word.c_str(), 4, 0, 44);
    ASSERT_EQ(80u, g_quads.size());
    EXPECT_EQ(12, Py(g_quads[45].q.y0));
    EXPECT_EQ(0, Px(g_quads[45].q.x0));

    // A limit above the 64 quads of a batch: flushed at 64, still one line.
    g_quads.clear();
    g_calls = 0;
    DrawFontText(nullptr, 0, 0, word.c_str(), 4, 0, 200);
    ASSERT_EQ(80u, g_quads.size());
    // 80 glyphs go out as 64 and then 16, which makes two calls.
    EXPECT_EQ(2, g_calls);
    EXPECT_EQ(0, Py(g_quads[79].q.y0));
    // The pen position carries on over the flush: 79 advances of 7 put the last glyph at 553.
    EXPECT_EQ(79 * 7, Px(g_quads[79].q.x0));
}

// Each type is drawn three times with one item: plain, with a range and value, and hidden.
TEST_F(MenuTest, EveryItemTypeDraws) {
    // The string after the null catches a list that reads past its end marker.
    static const char* kRows[] = {"one", "two", "three", nullptr, "past the end"};
    // type, sprites drawn (without knob or bar), pressable
    const struct {
        int32_t type, sprites;
        bool pressable;
    } types[] = {
        {1, 1, false},  {2, 1, false},  {3, 1, false}, {4, 1, false},  {5, 1, true},   {6, 1, true},
        {7, 1, false},  {8, 1, true},   {9, 1, true},  {10, 1, true},  {11, 1, true},  {12, 1, true},
        {13, 1, true},  {14, 1, false}, {15, 1, false}, {16, 1, false}, {17, 1, false}, {18, 2, false},
        {19, 1, false}, {20, 1, false}, {21, 4, false}, {22, 2, false}, {23, 2, false}, {24, 0, false},
        {25, 1, true},  {26, 2, false}, {27, 2, false}, {28, 1, true},  {29, 3, true},
    };
    int32_t callbacks = 0;
    // The draw callback is a lambda without captures, so it can reach the local count only through
    // a static pointer. The pointer is set again on each run of the test.
    static int32_t* counter;
    counter = &callbacks;
    for (const auto& t : types) {
        MenuItem item;
        item.type = t.type;
        item.x = 100;
        item.y = 60;
        const bool list = t.type == 13 || t.type == 16 || t.type == 21 || t.type == 29;
        // Both branches are cast to the same pointer type, which the conditional operator needs
        // here.
        item.text = list ? static_cast<const void*>(kRows) : static_cast<const void*>("Text");
        item.draw = [](RenderContext*, MenuItem*) { ++*counter; };
        g_quads.clear();
        DrawMenuItem(nullptr, &item);
        int32_t sprites = 0;
        // Counts quads from the button sheets, whose numbers lie above 200, and leaves out the
        // glyphs.
        for (const Quad& q : g_quads) sprites += q.texture > 200;
        EXPECT_EQ(t.sprites, sprites) << "type " << t.type;
        // An empty hit rectangle means the item can't be pressed. Sliders count as not pressable
        // here because they have no range yet, and so no knob.
        EXPECT_EQ(t.pressable, item.hit[2] > item.hit[0]) << "type " << t.type;
        // The three visible rows have 3 + 3 + 5 = 11 letters, the most a list may draw.
        if (list && t.type != 29) {
            // Rows past the list's end marker are never drawn.
            EXPECT_LE(Glyphs().size(), 11u) << "type " << t.type;
        }
        // With a value, sliders and lists with knobs get the knob as their hit rectangle.
        item.range = 4.0f;
        item.value = 2.0f;
        g_quads.clear();
        DrawMenuItem(nullptr, &item);
        const bool knob = t.type == 7 || t.type == 14 || t.type == 15 || t.type == 18 || t.type == 21;
        if (knob) {
            EXPECT_GT(item.hit[2], item.hit[0]) << "type " << t.type;
        }
        // Hiding must stop the callback as well as the quads, as the total below shows.
        item.flags = ITEM_HIDDEN;
        g_quads.clear();
        DrawMenuItem(nullptr, &item);
        EXPECT_TRUE(g_quads.empty());
    }
    // Two visible draws for each of the 29 types; the hidden third draw adds nothing.
    EXPECT_EQ(2 * 29, callbacks);
}

// The draw itself moves scrollTop, and only as far as needed to bring the selection into view. The
// item keeps scrollTop between draws, so the second half starts from the first half's 12.
TEST_F(MenuTest, ListsKeepTheSelectionVisibleAndEmptyListsHaveNoValue) {
    static const char* kRows[40];
    static char names[40][4];
    for (int i = 0; i < 39; ++i) {
        std::snprintf(names[i], sizeof names[i], "%d", i);
        kRows[i] = names[i];
    }
    kRows[39] = nullptr;
    MenuItem list;
    list.type = 21;
    list.text = kRows;
    // 39 rows are numbered 0 to 38, so the range is the last row's index.
    list.range = 38.0f;
    list.value = 30.0f;
    DrawMenuItem(nullptr, &list);
    EXPECT_EQ(12.0f, list.scrollTop);  // 30 - (19 - 1)
    list.value = 5.0f;
    DrawMenuItem(nullptr, &list);
    // Row 5 lies above the top row 12, so the list scrolls up until 5 is the top row.
    EXPECT_EQ(5.0f, list.scrollTop);

    // An empty list's range is "count - 0.1", below 0: no bar, no knob, no drag.
    static const char* kNone[] = {nullptr};
    MenuItem empty;
    empty.type = 16;
    empty.text = kNone;
    empty.range = -0.1f;
    // Ordered comparisons with NaN are false, so a plain range check on the value wouldn't catch
    // it.
    empty.value = std::numeric_limits<float>::quiet_NaN();
    g_quads.clear();
    DrawMenuItem(nullptr, &empty);
    int32_t bars = 0;
    // A selection bar is known by three marks together: button depth, the first sheet, and a
    // texture rectangle that starts in the right-hand fifth.
    for (const Quad& q : g_quads) bars += q.q.z == MENU_DEPTH_BUTTON && q.texture == 201 && q.tex[0] > 0.8f;
    EXPECT_EQ(0, bars);
}

// A screen of the tests' own, entered the way every screen is.
MenuItem g_items[8];
// Globals, because the enter and leave handlers are lambdas without captures.
int32_t g_enters = 0, g_leaves = 0;

// Adds a live screen to the base fixture: two buttons, a slider, a list and an entry line, placed
// apart so that one pointer position hits one item.
struct MenuScreenTest : MenuTest {
    void SetUp() override {
        MenuTest::SetUp();
        for (MenuItem& m : g_items) m = MenuItem{};
        g_items[0] = MenuItem{};
        g_items[0].type = 6;  // large button
        g_items[0].x = 100;
        g_items[0].y = 100;
        g_items[1].type = 5;  // small latching button
        g_items[1].x = 400;
        g_items[1].y = 100;
        g_items[1].flags = ITEM_LATCHING;
        g_items[2].type = 7;  // slider
        g_items[2].x = 100;
        g_items[2].y = 300;
        g_items[2].range = 10.0f;
        g_items[2].value = 5.0f;
        g_items[3].type = 21;  // wide list
        g_items[3].x = 330;
        g_items[3].y = 180;
        g_items[3].range = 30.0f;
        g_items[3].value = 20.0f;
        g_items[4].type = 28;  // entry line
        g_items[4].x = 100;
        g_items[4].y = 420;
        g_items[5].type = MENU_ITEM_END;
        // Cleared before GotoScreen, so the entry made here counts as the first.
        g_enters = g_leaves = 0;
        Screens[7].items = g_items;
        Screens[7].enter = [] { ++g_enters; };
        Screens[7].leave = [] { ++g_leaves; };
        GotoScreen(7);
        // Gives the items their hit rectangles; without it the first Step of a test would press
        // nothing.
        Draw();
    }
    static void Draw() {
        for (MenuItem* m = CurrentItems; m->type != MENU_ITEM_END; ++m) DrawMenuItem(nullptr, m);
    }
    // One step with the pointer at (x, y) and the left button as given.
    static void Step(int32_t x, int32_t y, bool down) {
        // Input is run against the rectangles of the previous draw, and the redraw afterwards lets
        // the next step see a moved knob or a scrolled list.
        MenuCursorX = x;
        MenuCursorY = y;
        MenuKeyFlags[MENU_KEY_MOUSE] = down;
        MenuInput(10);
        Draw();
    }
};

// Going to the screen that is already current is a full change: leave runs, then enter, and item
// states, the active item and the input mode are reset.
TEST_F(MenuScreenTest, ScreensAreEnteredAndLeft) {
    EXPECT_EQ(&Screens[7], CurrentScreen);
    EXPECT_EQ(1, g_enters);
    // Sets leftovers by hand to show that GotoScreen clears them.
    g_items[0].state = 3;
    ActiveItem = &g_items[0];
    MenuInputMode = 2;
    GotoScreen(7);
    EXPECT_EQ(1, g_leaves);
    EXPECT_EQ(2, g_enters);
    EXPECT_EQ(0, g_items[0].state);
    EXPECT_EQ(nullptr, ActiveItem);
    EXPECT_EQ(1, MenuInputMode);
    // A number outside the table is ignored. The leave count of 2 further down also shows that the
    // current screen wasn't left on the way.
    GotoScreen(99);
    EXPECT_EQ(&Screens[7], CurrentScreen);
    LeaveScreen();
    EXPECT_EQ(2, g_leaves);
    EXPECT_EQ(nullptr, CurrentScreen);
    EXPECT_EQ(nullptr, CurrentItems);
}

// A button activates on release and not on press, and only if the pointer is still over it.
TEST_F(MenuScreenTest, ButtonsPressReleaseAndLatch) {
    MenuItem& b = g_items[0];
    Step(150, 120, true);
    EXPECT_EQ(ITEM_HELD, b.state);
    EXPECT_EQ(&b, ActiveItem);
    Step(150, 120, false);
    EXPECT_EQ(ITEM_ACTIVATED, b.state);
    EXPECT_EQ(nullptr, ActiveItem);
    Step(150, 120, false);
    EXPECT_EQ(0, b.state);  // seen for one step only

    // Released outside: never activated; held again when the pointer comes back.
    Step(150, 120, true);
    // Sliding off clears the held state but doesn't end the press, so coming back holds the button
    // again.
    Step(500, 300, true);
    EXPECT_EQ(0, b.state);
    Step(150, 120, true);
    EXPECT_EQ(ITEM_HELD, b.state);
    Step(500, 300, true);
    Step(500, 300, false);
    EXPECT_EQ(0, b.state);

    // A latching button stays held and keeps the pointer until another item is pressed.
    MenuItem& latch = g_items[1];
    Step(420, 115, true);
    Step(420, 115, false);
    EXPECT_EQ(ITEM_HELD, latch.state);
    EXPECT_EQ(&latch, ActiveItem);
    // Pressing another item takes ActiveItem away from the latch, but the latch's state is left
    // alone.
    Step(150, 120, true);
    EXPECT_EQ(&b, ActiveItem);
    EXPECT_EQ(ITEM_HELD, latch.state);  // the screen clears a latching item itself
}

TEST_F(MenuScreenTest, DragsStopAtTheEndsAndListRowsAreCounted) {
    MenuItem& slider = g_items[2];
    // Four pixels in from the knob's corner, so the press lands on the knob and starts a drag.
    const int32_t knobX = Px(slider.hit[0]) + 4, knobY = Py(slider.hit[1]) + 4;
    Step(knobX, knobY, true);
    ASSERT_EQ(&slider, ActiveItem);
    // Far beyond the track: the value must stop at the range, 10. The 100 pixels of vertical
    // movement are undone.
    Step(knobX + 600, knobY + 100, true);
    EXPECT_EQ(10.0f, slider.value);
    EXPECT_EQ(knobY, MenuCursorY);  // pinned to the row the drag began on
    Step(0, knobY, true);
    EXPECT_EQ(0.0f, slider.value);
    Step(0, knobY, false);

    MenuItem& list = g_items[3];
    // With 19 visible rows from 9 on, the selected row 20 is already in view, so the draw leaves
    // this scroll position alone.
    list.scrollTop = 9.0f;
    Draw();
    // Rows are 12 pixels high, so 2 * 12 + 5 = 29 pixels down is inside the third.
    const float rowY = list.rows[1] * 480.0f + 2 * 12 + 5;  // inside the third visible row
    Step(Px(list.rows[0]) + 10, static_cast<int32_t>(rowY), true);
    // clickedRow counts visible rows from 1; the scroll position of 9 is not added in.
    EXPECT_EQ(3, list.clickedRow);
    EXPECT_EQ(2, list.clickedColumn);
    Step(0, 0, false);
    // A press outside the list sets clickedRow back to 0, which means no row.
    Step(600, 20, true);
    EXPECT_EQ(0, list.clickedRow);
}

TEST_F(MenuScreenTest, TypingInModesTwoAndFour) {
    MenuItem& entry = g_items[4];
    StartTextEntry(&entry, "Bo", 19, 2, 7);
    // The underscore is a caret kept in the buffer itself, behind the text.
    EXPECT_STREQ("Bo_", TextEntry.buffer);
    // Traced: b gives Bob, @ is stored as a star, 8 is backspace and removes the star, ! is added,
    // and 200 is refused. The @ is replaced because text drawing treats it as a line break.
    for (uint8_t c : {static_cast<uint8_t>('b'), static_cast<uint8_t>('@'), static_cast<uint8_t>(8),
                      static_cast<uint8_t>('!'), static_cast<uint8_t>(200)}) {
        LastTypedChar = c;
        MenuKeyFlags[MENU_KEY_ESC] = 1;
        MenuInput(10);
        EXPECT_EQ(0, MenuKeyFlags[MENU_KEY_ESC]);  // keys belong to the entry while typing
        EXPECT_EQ(0, LastTypedChar);
    }
    EXPECT_STREQ("Bob!_", TextEntry.buffer);
    LastTypedChar = '@';
    MenuInput(10);
    EXPECT_STREQ("Bob!*_", TextEntry.buffer);
    // Enter removes the caret, activates the item and returns to input mode 1.
    LastTypedChar = 13;
    MenuInput(10);
    EXPECT_STREQ("Bob!*", TextEntry.buffer);
    EXPECT_EQ(ITEM_ACTIVATED, entry.state);
    EXPECT_EQ(1, MenuInputMode);
    EXPECT_EQ(0, TextEntry.target);
    EXPECT_EQ(nullptr, ActiveItem);

    // A maximum past the buffer is held to what it holds.
    StartTextEntry(&entry, "", 1000, 4, 1);
    for (int i = 0; i < 300; ++i) {
        LastTypedChar = 'z';
        MenuInput(10);
    }
    EXPECT_EQ(TEXT_ENTRY_MAX_LENGTH, TextEntry.length);
    // The string is one longer than the counted length because the caret is in the buffer too.
    EXPECT_EQ(static_cast<size_t>(TEXT_ENTRY_MAX_LENGTH + 1), std::strlen(TextEntry.buffer));
    // In mode 4 neither Enter nor Esc, character 27, closes the entry.
    LastTypedChar = 13;
    MenuInput(10);
    EXPECT_EQ(4, MenuInputMode);  // a chat line stays open
    LastTypedChar = 27;
    MenuInput(10);
    EXPECT_EQ(4, MenuInputMode);
}

// Checks that the outcome depends only on the input steps: the same script from the same start
// must give the same numbers after each step.
TEST_F(MenuScreenTest, AScriptRunTwiceGivesTheSameStates) {
    auto run = [] {
        ResetMenuFramework();
        GotoScreen(7);
        Draw();
        // Each row is x, y and button: a click on the large button, one on the latch, a slider
        // drag from 160 to 260, then clicks on the list and the entry line.
        const int32_t script[][3] = {{150, 120, 1}, {150, 120, 0}, {420, 115, 1}, {420, 115, 0},
                                     {160, 330, 1}, {260, 330, 1}, {260, 330, 0}, {400, 240, 1},
                                     {400, 240, 0}, {150, 440, 1}, {150, 440, 0}};
        std::vector<int32_t> states;
        for (const auto& s : script) {
            Step(s[0], s[1], s[2] != 0);
            for (MenuItem* m = CurrentItems; m->type != MENU_ITEM_END; ++m) {
                states.push_back(m->state);
                // Stored in thousandths, so values fit in the same integer list as the states.
                states.push_back(static_cast<int32_t>(m->value * 1000.0f));
                states.push_back(m->clickedRow);
            }
            // The cursor is recorded as well, since a drag can move it back to its row.
            states.push_back(MenuCursorX);
            states.push_back(MenuCursorY);
        }
        return states;
    };
    const std::vector<int32_t> first = run();
    // Entering a screen resets states but not values, so the slider's 5, the list's 20 and the
    // scroll position are put back by hand.
    for (MenuItem& m : g_items) m.value = m.type == 7 ? 5.0f : m.type == 21 ? 20.0f : 0.0f, m.scrollTop = 0.0f;
    EXPECT_EQ(first, run());
}

}  // namespace

#include "tests/platform/SoundTestSupport.h"

namespace {

TEST_F(MenuScreenTest, SoundsOfButtonsAndTheRevPitchOfSliders) {
    soundtest::Rig rig;
    ASSERT_EQ(0, rig.started);
    MenuSounds.clickOn = rig.Make();
    MenuSounds.changeOption = rig.Make();
    MenuSounds.menuRev = rig.Make();
    // Asks whether a sound is playing, then stops it and updates again, so a later check can't
    // hear the earlier sound.
    auto heard = [&](SoundObject* s) {
        rig.system.Update();
        const bool h = rig.Heard(s);
        s->Stop();
        rig.system.Update();
        return h;
    };
    Step(150, 120, true);
    EXPECT_TRUE(heard(MenuSounds.clickOn));
    Step(500, 300, true);  // leaving the held button
    EXPECT_TRUE(heard(MenuSounds.changeOption));
    Step(150, 120, true);  // back on it
    EXPECT_TRUE(heard(MenuSounds.clickOn));
    // Released off the button, which ends the press before the slider is tried.
    Step(500, 300, false);

    // The rev pitch follows the slider: 11025 Hz at 0, 33075 at the range.
    MenuItem& slider = g_items[2];
    // Ends on 5, the value the check after the loop expects to find unchanged.
    for (float value : {0.0f, 10.0f, 5.0f}) {
        slider.value = value;
        // A new value moves the knob, so the hit rectangle is read only after this draw.
        Draw();
        const int32_t knobX = Px(slider.hit[0]) + 4, knobY = Py(slider.hit[1]) + 4;
        Step(knobX, knobY, true);
        Step(knobX, knobY, false);
        rig.system.Update();
        const auto* voice = rig.VoiceOf(MenuSounds.menuRev);
        ASSERT_NE(nullptr, voice);
        // At 0 this gives 22050 - 11025 = 11025, at 10 it gives 33075, and the middle value 5
        // leaves 22050.
        EXPECT_EQ(static_cast<uint32_t>(22050 + 11025 * (value - 5.0f) / 5.0f), voice->frequency) << value;
    }
    // A range at or below 0 (an empty list's) has no value to pitch by.
    slider.range = -0.1f;
    // The rectangle is still the one drawn with range 10, so the press lands on the knob although
    // the range is now negative.
    Step(Px(slider.hit[0]) + 4, Py(slider.hit[1]) + 4, true);
    Step(Px(slider.hit[0]) + 4, Py(slider.hit[1]) + 4, false);
    rig.system.Update();
    EXPECT_EQ(22050u, rig.VoiceOf(MenuSounds.menuRev)->frequency);
    EXPECT_EQ(5.0f, slider.value);
    // The rig ends with this test, so the global sound set must not keep pointing at its sounds.
    MenuSounds = MenuSoundSet{};
}

}  // namespace
