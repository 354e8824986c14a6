// Bitmap-font text, button sprites and the drawing of every item type.
#include <cstring>

#include "game/FrontEndCalls.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "render/QuadBatcher.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

// Turns menu items, strings and the cursor into textured quads on the virtual 640 x 480 screen and
// hands them to MenuQuadsOut as screen fractions. DrawMenuItem picks sprites, knobs, lists and
// text by item type, and these end in DrawButton for sprites and DrawFontText for glyphs. Drawing
// also produces input data: it writes the hit rectangle, the list area and the scroll position
// into the item, and MenuInput tests the pointer against them. An item therefore has to be drawn
// before it can be clicked, and a change of layout here moves the clickable area too.
const ButtonSprite ButtonSprites[BUTTON_SPRITE_COUNT] = {
    {1, 1.5f, 1.5f, 226.5f, 53.5f},     {1, 1.5f, 57.5f, 252.5f, 114.5f},   {1, 1.5f, 118.5f, 242.5f, 170.5f},
    {1, 1.5f, 173.5f, 173.5f, 211.5f},  {1, 1.5f, 214.5f, 99.5f, 253.5f},   {1, 107.5f, 214.5f, 205.5f, 253.5f},
    {2, 1.5f, 2.5f, 173.5f, 41.5f},     {2, 1.5f, 45.5f, 173.5f, 84.5f},    {2, 177.5f, 2.5f, 198.5f, 19.5f},
    {2, 176.5f, 48.5f, 209.5f, 82.5f},  {2, 212.5f, 48.5f, 245.5f, 82.5f},  {2, 1.5f, 87.5f, 34.5f, 121.5f},
    {2, 37.5f, 87.5f, 70.5f, 121.5f},   {2, 74.5f, 87.5f, 107.5f, 121.5f},  {2, 110.5f, 87.5f, 143.5f, 121.5f},
    {2, 147.5f, 87.5f, 180.5f, 121.5f}, {2, 183.5f, 87.5f, 216.5f, 121.5f}, {2, 1.5f, 124.5f, 211.5f, 199.5f},
    {3, 1.5f, 1.5f, 213.5f, 134.5f},    {3, 1.5f, 137.5f, 183.5f, 224.5f},  {3, 1.5f, 192.5f, 143.5f, 245.5f},
    {3, 216.5f, 1.5f, 228.5f, 103.5f},  {4, 1.5f, 1.5f, 151.5f, 188.5f},    {5, 1.5f, 2.5f, 242.5f, 238.5f},
    {6, 1.5f, 1.5f, 194.5f, 177.5f},    {7, 1.5f, 1.5f, 194.5f, 177.5f},    {8, 1.5f, 1.5f, 212.5f, 177.5f},
    {9, 1.5f, 1.5f, 146.5f, 136.5f},    {9, 1.5f, 139.5f, 173.5f, 191.5f},  {9, 1.5f, 194.5f, 173.5f, 246.5f},
    {10, 1.5f, 1.5f, 146.5f, 136.5f},   {11, 1.5f, 1.5f, 146.5f, 136.5f},   {12, 1.5f, 1.5f, 146.5f, 136.5f},
    {13, 0.5f, 0.5f, 255.5f, 246.5f},   {9, 1.5f, 139.5f, 173.5f, 191.5f},  {9, 1.5f, 194.5f, 173.5f, 246.5f},
    {1, 224.5f, 186.5f, 248.5f, 203.5f}, {11, 1.5f, 139.5f, 252.5f, 238.5f}, {15, 0.5f, 144.5f, 42.5f, 182.5f},
    {15, 48.5f, 144.5f, 91.5f, 182.5f}, {15, 96.5f, 144.5f, 139.5f, 182.5f}, {14, 1.5f, 1.5f, 173.5f, 78.5f},
    {14, 1.5f, 81.5f, 173.5f, 158.5f},  {16, 1.5f, 1.5f, 179.5f, 84.5f},    {16, 1.5f, 87.5f, 179.5f, 170.5f},
    {2, 1.5f, 173.5f, 211.5f, 199.5f},  {3, 1.5f, 1.5f, 213.5f, 40.5f},     {3, 1.5f, 40.5f, 213.5f, 114.5f},
    {3, 1.5f, 114.5f, 213.5f, 134.5f},
};

void DrawMenuQuads(RenderContext* context, int32_t texture, const ScreenQuad* quads, int32_t count) {
    if (!context || !context->adapter || count <= 0) return;
    context->adapter->SetTableTexture(&MenuTextureTable, texture);
    if (count == 1)
        DrawQuad(quads);
    else
        DrawQuads(quads, count);
}

// Text, buttons and the cursor all go out through this pointer, not by a direct call, so a
// replacement sees every quad. Callers don't test it, so it must never be null. The quads and
// their texture rectangles live on the caller's stack, so a receiver that keeps them must copy
// both.
MenuQuadOutput MenuQuadsOut = &DrawMenuQuads;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kHeldColour = 0xFFFFDD59;
constexpr uint32_t kMarkedTextColour = 0xFFFF8080;
// 231 lies above GLYPH_LAST (179), so the marker can't clash with a character that has a glyph.
constexpr uint8_t kMarkedTextByte = 0xE7;
// The wrap test is count > limit, so a line can hold one glyph more than this, 45.
constexpr int32_t kLabelLineLimit = 44;

// The integers are screen pixels, apart from sheet, the side of the square texture in texels; the
// floats are texels. advance is smaller than width, so neighbouring glyph quads overlap.
struct FontClass {
    int32_t width, height, advance, lineHeight, sheet;
    float cellW, cellH, glyphW, glyphH;
};

// Sixteen cells fill a row: 16 x 16 = 256 texels here, 16 x 8 = 128 for the small class. Codes 32
// to 179 need ten rows, 180 and 100 texels high. Each glyph is 0.75 texel smaller than its cell,
// which keeps the neighbours out of the quad.
constexpr FontClass kLarge = {16, 18, 11, 18, 256, 16.0f, 18.0f, 15.25f, 17.25f};
constexpr FontClass kSmall = {8, 10, 7, 12, 128, 8.0f, 10.0f, 7.25f, 9.25f};

// Fonts 1 to 3 share the large metrics and 4 to 6 the small ones; within a class only the texture
// differs.
const FontClass& ClassOf(int32_t font) { return font >= 4 ? kSmall : kLarge; }

float Fx(float x) { return x / 640.0f; }
float Fy(float y) { return y / 480.0f; }

int32_t Trunc(float v) { return FloatToInt32(v); }

// A negative or NaN range also fails this test, so dividing by range is only done when it is above
// zero.
bool HasValue(const MenuItem& item) { return item.range > 0.0f; }

// value / range, 0 without a usable value.
float Fraction(const MenuItem& item) {
    // Only NaN differs from itself; it counts as 0 so that no knob position is computed from it.
    // The result is not clamped: MenuInput limits the value, but only for the active item.
    if (!HasValue(item) || item.value != item.value) return 0.0f;
    return item.value / item.range;
}

const char* ItemText(const MenuItem& item) { return static_cast<const char*>(item.text); }

// The list's i-th string, or none past its end.
const char* ListString(const MenuItem& item, int32_t i) {
    // Valid only for the list types; for the others text points straight at characters.
    const char* const* list = static_cast<const char* const*>(item.text);
    if (!list || i < 0) return nullptr;
    // Walks entry by entry so that nothing after the ending null is read. With three strings, i =
    // 3 returns the null itself and i = 5 stops at it.
    for (int32_t k = 0; k < i; ++k)
        if (!list[k]) return nullptr;
    return list[i];
}

void Sprite(RenderContext* c, int32_t x, int32_t y, int32_t sprite, float* rect = nullptr, uint32_t colour = kWhite,
            int32_t w = 0, int32_t h = 0) {
    // A width or height of 0 keeps the sprite's own size.
    DrawButton(c, x, y, sprite, rect, colour, w, h);
}

void Text(RenderContext* c, int32_t x, int32_t y, const char* text, int32_t font, int32_t centred = 0,
          int32_t limit = kLabelLineLimit) {
    DrawFontText(c, x, y, text, font, centred, limit);
}

void Label(RenderContext* c, const MenuItem& item, int32_t x, int32_t y, int32_t font) {
    if (item.labelTextId != 0) Text(c, x, y, GetText(item.labelTextId), font, 1);
}

void Knob(RenderContext* c, MenuItem& item, int32_t x, int32_t y) {
    // The knob's rectangle becomes the item's hit area, so only the knob can be grabbed, not its
    // track. Without a value there is no knob and hit stays all zero, which no pointer position is
    // inside.
    if (HasValue(item)) Sprite(c, x, y, 8, item.hit);
}

// Pixel layout of a list: visible rows of pitch pixels from the origin, and width x height as the
// area that takes clicks. The selection bar has its own left and right edges because it may cover
// just part of a row.
struct ListLayout {
    int32_t originX, originY, visible, pitch, columnWidth, width, height;
    int32_t barLeft, barRight, barHeight;
    int32_t textX = 0;  // where the strings start; 0: at the bar's left edge
};

// Scrolls the list, draws the selection bar, stores the click mapping for MenuInput and, if asked,
// draws the visible strings.
void DrawList(RenderContext* c, MenuItem& item, const ListLayout& l, bool strings) {
    int32_t top = Trunc(item.scrollTop);
    if (HasValue(item)) {
        const int32_t selected = Trunc(item.value);
        // Scrolls only as far as needed to show the selection. With 11 rows visible, top 0 and
        // selection 14, top becomes 14 - 10 = 4 and the bar lands on row 10, the last one.
        if (selected < top) top = selected;
        if (selected > top + l.visible - 1) top = selected - (l.visible - 1);
        // Kept in the item so that the next draw starts from this position and the list stays
        // still while the selection is in view.
        item.scrollTop = static_cast<float>(top);
        const int32_t r = selected - top;
        const int32_t barY = l.originY + l.pitch * r;
        Sprite(c, l.barLeft, barY, 36, nullptr, kWhite, l.barRight - l.barLeft, l.barHeight);
    }
    item.rows[0] = Fx(static_cast<float>(l.originX));
    item.rows[1] = Fy(static_cast<float>(l.originY));
    item.rows[2] = Fx(static_cast<float>(l.originX + l.width));
    item.rows[3] = Fy(static_cast<float>(l.originY + l.height));
    // These turn a distance in screen fractions into columns and rows. With a pitch of 14, a click
    // 28 pixels down gives 28 / 480 x 480 / 14 = 2, to which MenuInput adds 1.
    item.columnsPerUnit = 640.0f / static_cast<float>(l.columnWidth);
    item.rowsPerUnit = 480.0f / static_cast<float>(l.pitch);
    if (!strings) return;
    for (int32_t r = 0; r < l.visible; ++r) {
        const char* s = ListString(item, top + r);
        if (!s) break;
        Text(c, l.textX ? l.textX : l.barLeft, l.originY + l.pitch * r, s, 4);
    }
}

void PushButton(RenderContext* c, MenuItem& item, int32_t normal, int32_t held, bool offset, bool yellow) {
    // The normal sprite is drawn even while held, and it alone sets the hit area. The held sprite
    // on top may sit 2 pixels lower and to the right without moving the area under the pointer.
    Sprite(c, item.x, item.y, normal, item.hit);
    if (item.state & ITEM_HELD)
        Sprite(c, item.x + (offset ? 2 : 0), item.y + (offset ? 2 : 0), held, nullptr, yellow ? kHeldColour : kWhite);
}

}  // namespace

bool GetGlyphRect(int32_t font, int32_t code, float out[4]) {
    if (font < 1 || font > FONT_COUNT || code < GLYPH_FIRST || code > GLYPH_LAST) return false;
    const FontClass& f = ClassOf(font);
    // The sheet starts at code 32 with 16 glyphs a row. 'A' is 65 - 32 = 33, so column 1, row 2;
    // in the large class its left edge is (16 + 0.33) / 256.
    const int32_t column = (code - GLYPH_FIRST) % 16;
    const int32_t row = (code - GLYPH_FIRST) / 16;
    const float sheet = static_cast<float>(f.sheet);
    out[0] = (f.cellW * static_cast<float>(column) + 0.33f) / sheet;
    out[1] = (f.cellH * static_cast<float>(row) + 0.33f) / sheet;
    out[2] = out[0] + f.glyphW / sheet;
    out[3] = out[1] + f.glyphH / sheet;
    return true;
}

// Draws text line by line, breaking at character 13, at '@' and where a line outgrows lineLimit.
// Each line's glyphs are gathered in a batch and sent in one call, or in several when there are
// more than 64.
void DrawFontText(RenderContext* context, int32_t x, int32_t y, const char* text, int32_t font, int32_t centred,
                  int32_t lineLimit) {
    if (!text || font < 1 || font > FONT_COUNT) return;
    uint32_t colour = kWhite;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    // A leading marker byte recolours the whole string and is skipped, so it takes no room and
    // doesn't count in the centring.
    if (*s == kMarkedTextByte) {
        colour = kMarkedTextColour;
        ++s;
    }
    // A negative limit would break a line before its first glyph and restart at the same character
    // for ever. With 0 each line still takes one glyph.
    if (lineLimit < 0) lineLimit = 0;
    const FontClass& f = ClassOf(font);
    const int32_t texture = FontTextures[font];
    ScreenQuad quads[TEXT_QUADS_PER_LINE];
    // The quads point into this array, so it has to stay unchanged until the batch is sent.
    float rects[TEXT_QUADS_PER_LINE][4];
    int32_t lineY = y;
    size_t i = 0;
    const size_t length = std::strlen(reinterpret_cast<const char*>(s));
    for (;;) {
        // One line from i.
        int32_t n = 0;
        while (i + static_cast<size_t>(n) < length && s[i + n] != 13 && s[i + n] != '@') ++n;
        // Moves left by half an advance per character, in whole pixels. In the large font four
        // characters centred on x = 100 start at 100 + 5 - 8 - 4 x 5 = 77.
        int32_t lineX = centred ? x + f.advance / 2 - f.width / 2 - n * (f.advance / 2) : x;
        int32_t count = 0;       // glyphs on the line
        int32_t batch = 0;       // quads waiting to be drawn
        int32_t blankCount = -1;  // glyphs placed before the line's last blank
        size_t blankAt = 0;
        size_t next = length;    // where the next line starts
        bool more = false;
        size_t k = i;
        for (; k < length; ++k) {
            const uint8_t ch = s[k];
            if (ch == 13 || ch == '@') {
                next = k + 1;
                more = true;
                break;
            }
            // Tested before the character is placed. A blank here is swallowed by the break;
            // otherwise the line is cut back to its last blank, and the word after it starts the
            // next line.
            if (count > lineLimit) {
                if (ch == ' ') {
                    next = k + 1;
                } else if (blankCount >= 0) {
                    // Drop the glyphs from the blank on; but those already
                    // flushed in a full batch stay drawn.
                    const int32_t drop = count - blankCount;
                    // With 45 glyphs placed and the last blank after 40, drop is 5: the blank and
                    // the four letters behind it. They are read again from blankAt + 1.
                    batch = drop > batch ? 0 : batch - drop;
                    next = blankAt + 1;
                } else {
                    // One word longer than the line: break it at the limit.
                    next = k;
                }
                more = true;
                break;
            }
            if (ch == ' ') {
                // Taken before the blank is added, since a blank has a glyph code too and is
                // counted and drawn like a letter.
                blankCount = count;
                blankAt = k;
            }
            float r[4];
            if (ch >= GLYPH_FIRST && GetGlyphRect(font, ch, r)) {
                if (batch == TEXT_QUADS_PER_LINE) {
                    MenuQuadsOut(context, texture, quads, batch);
                    batch = 0;
                }
                std::memcpy(rects[batch], r, sizeof r);
                quads[batch] = {Fx(static_cast<float>(lineX)), Fy(static_cast<float>(lineY)),
                                Fx(static_cast<float>(lineX + f.width)), Fy(static_cast<float>(lineY + f.height)),
                                MENU_DEPTH_TEXT, colour, rects[batch]};
                ++batch;
                ++count;
            }
            // A code without a glyph still moves the pen but is not counted towards the limit.
            lineX += f.advance;
        }
        if (batch > 0) MenuQuadsOut(context, texture, quads, batch);
        // A break at the very end of the text causes one more pass, which finds nothing to draw
        // and ends here.
        if (!more) break;
        i = next;
        lineY += f.lineHeight;
    }
}

void DrawButton(RenderContext* context, int32_t x, int32_t y, int32_t sprite, float* outRect, uint32_t colour,
                int32_t width, int32_t height) {
    // Sprite numbers start at 0 while sheet numbers start at 1, so slot 0 of ButtonSheetTextures
    // isn't used by the table.
    if (sprite < 0 || sprite >= BUTTON_SPRITE_COUNT) return;
    const ButtonSprite& b = ButtonSprites[sprite];
    // A given size stretches the sprite, as the texture rectangle stays the same. Sprite 4 on its
    // own is 98 x 39 pixels.
    const float w = width > 0 ? static_cast<float>(width) : b.right - b.left;
    const float h = height > 0 ? static_cast<float>(height) : b.bottom - b.top;
    const float tex[4] = {b.left / 256.0f, b.top / 256.0f, b.right / 256.0f, b.bottom / 256.0f};
    const ScreenQuad q = {Fx(static_cast<float>(x)),          Fy(static_cast<float>(y)),
                          Fx(static_cast<float>(x) + w + 0.05f), Fy(static_cast<float>(y) + h + 0.05f),
                          MENU_DEPTH_BUTTON,                   colour,
                          tex};
    // Reported in screen fractions, the same units MenuInput uses for the pointer.
    if (outRect) {
        outRect[0] = q.x0;
        outRect[1] = q.y0;
        outRect[2] = q.x1;
        outRect[3] = q.y1;
    }
    MenuQuadsOut(context, ButtonSheetTextures[b.sheet], &q, 1);
}

void DrawMenuCursor(RenderContext* context, int32_t cursorTexture) {
    // The same two modes in which MenuInput lets the pointer act on items.
    if (MenuInputMode != 1 && MenuInputMode != 4) return;
    const float x = static_cast<float>(MenuCursorX), y = static_cast<float>(MenuCursorY);
    // Half a texel in from each edge of the 64 x 64 picture.
    static const float kTex[4] = {0.0078125f, 0.0078125f, 0.9921875f, 0.9921875f};
    // The picture is drawn 52 x 52 pixels, with the pointing position 5 pixels in from its left
    // and 2 down from its top.
    const ScreenQuad q = {Fx(x - 5.0f), Fy(y - 2.0f), Fx(x + 47.0f), Fy(y + 50.0f), MENU_DEPTH_CURSOR, kWhite, kTex};
    MenuQuadsOut(context, cursorTexture, &q, 1);
}

void DrawMenuItem(RenderContext* c, MenuItem* item) {
    if (!item || (item->flags & ITEM_HIDDEN)) return;
    MenuItem& m = *item;
    const int32_t x = m.x, y = m.y;
    const bool held = (m.state & ITEM_HELD) != 0;
    const int32_t fieldFont = (m.flags & ITEM_SMALL_FONT) ? 4 : 3;
    // Cleared on each draw, so a type that sets no rectangle below can't be clicked, and an old
    // one doesn't linger after the item's type or value changes.
    std::memset(m.hit, 0, sizeof m.hit);
    const float f = Fraction(m);
    switch (m.type) {
        case 1: Sprite(c, x, y, 0); Label(c, m, x + 118, y + 22, 3); break;
        case 2: Sprite(c, x, y, 1); Label(c, m, x + 122, y + 17, 3); break;
        case 3:
            Sprite(c, x, y, 2);
            Text(c, x + 209, y + 10, ItemText(m), 6);
            Label(c, m, x + 89, y + 10, 1);
            break;
        case 4:
            Sprite(c, x, y, 3);
            // Text and label share one place, so the text appears only when there is no label.
            if (m.labelTextId == 0) Text(c, x + 83, y + 8, ItemText(m), 1, 1);
            Label(c, m, x + 83, y + 8, 1);
            break;
        case 5:
            PushButton(c, m, 4, 5, true, true);
            // The label moves 2 pixels along with the held sprite.
            Label(c, m, x + (held ? 49 : 47), y + (held ? 9 : 7), 1);
            break;
        case 6:
            PushButton(c, m, 6, 7, true, true);
            Label(c, m, x + (held ? 83 : 81), y + (held ? 8 : 6), 1);
            break;
        case 7:
            Sprite(c, x, y, 2);
            // The knob travels 150 pixels, so half the range puts it at x + 83. MenuInput divides
            // drags by the same 150; change both together or the knob won't keep up with the
            // pointer.
            Knob(c, m, x + 8 + Trunc(150.0f * f), y + 36);
            Text(c, x + 194, y + 19, ItemText(m), 6);
            Label(c, m, x + 87, y + 11, 1);
            break;
        case 8: PushButton(c, m, 13, 14, false, true); break;
        case 9: PushButton(c, m, 11, 12, false, true); break;
        case 10: PushButton(c, m, 15, 16, false, true); break;
        case 11: PushButton(c, m, 9, 10, false, true); break;
        case 12:
            Sprite(c, x, y, 17, m.hit);
            Text(c, x + 16, y + 46, ItemText(m), fieldFont);
            Label(c, m, x + 101, y + 16, 1);
            break;
        case 13:
            Sprite(c, x, y, 18, m.hit);
            for (int32_t i = 0; i < 6; ++i) {
                const char* s = ListString(m, i);
                if (!s) break;
                Text(c, x + 19, y + 47 + 12 * i, s, 4);
            }
            Label(c, m, x + 100, y + 15, 1);
            break;
        case 14:
            Sprite(c, x, y, 19);
            Knob(c, m, x + 8 + Trunc(150.0f * f), y + 68);
            Text(c, x + 87, y + 43, ItemText(m), 6, 1);
            Label(c, m, x + 88, y + 11, 1);
            break;
        case 15:
            Sprite(c, x, y, 21);
            // Vertical travel of 95 pixels, matched by the length for type 15 in MenuInput.
            Knob(c, m, x - 5, y - 8 + Trunc(95.0f * f));
            break;
        case 16:
            Sprite(c, x, y, 22);
            DrawList(c, m, {x + 15, y + 15, 11, 14, 7, 119, 156, x + 8, x + 136, 11}, true);
            break;
        case 17:
            Sprite(c, x, y, 23);
            Text(c, x + 12, y + 52, ItemText(m), 4, 0, 30);
            Label(c, m, x + 104, y + 16, 3);
            break;
        case 18:
            Sprite(c, x, y, 24);
            Sprite(c, x, y + 176, 25);
            // Passing false gives this type the bar and the click mapping but no strings.
            DrawList(c, m, {x + 20, y + 70, 13, 20, 11, 154, 260, x + 20, x + 158, 19}, false);
            // The 180 here and the 160 of type 21 are also repeated in MenuInput.
            Knob(c, m, x + 175, y + 112 + Trunc(180.0f * f));
            Label(c, m, x + 88, y + 12, 3);
            break;
        case 19: Sprite(c, x, y, 26); break;
        case 20: Sprite(c, x, y, 33); break;
        case 21: {
            Sprite(c, x, y, 27);
            Sprite(c, x + 145, y, 30);
            Sprite(c, x, y + 135, 31);
            Sprite(c, x + 145, y + 135, 32);
            // With barLeft set, the bar covers only the span from barLeft to barRight, measured
            // from the list's origin. The strings keep their own start at x + 19 either way.
            const bool bar = m.barLeft != 0;
            DrawList(c, m,
                     {x + 19, y + 23, 19, 12, 7, 217, 228, x + 19 + (bar ? m.barLeft : 0), bar ? x + 19 + m.barRight : x + 249,
                      11, x + 19},
                     true);
            Knob(c, m, x + 275, y + 49 + Trunc(160.0f * f));
            break;
        }
        case 22:
            Sprite(c, x, y, 28);
            Sprite(c, x + 172, y, 29);
            // A string in the item takes precedence over its label.
            if (ItemText(m))
                Text(c, x + 172, y + 18, ItemText(m), 3, 1);
            else
                Label(c, m, x + 172, y + 18, 3);
            break;
        case 23:
            Sprite(c, x, y, 34);
            Sprite(c, x + 172, y, 35);
            Text(c, x + 19, y + 12, ItemText(m), 4);
            break;
        // Draws nothing itself; such an item shows only what its draw callback puts out.
        case 24: break;
        case 25: PushButton(c, m, 38, 40, false, false); break;
        case 26:
            Sprite(c, x, y, 41);
            Sprite(c, x + 172, y, 42);
            Text(c, x + 19, y + 12, ItemText(m), 4);
            break;
        case 27:
            Sprite(c, x, y, 43);
            Sprite(c, x + 178, y, 44);
            Text(c, x + 14, y + 15, ItemText(m), 3);
            break;
        case 28:
            Sprite(c, x, y, 45, m.hit, kWhite, 300, 0);
            Text(c, x + 16, y + 7, ItemText(m), fieldFont);
            break;
        case 29:
            Sprite(c, x, y, 46, m.hit, kWhite, 300, 0);
            Sprite(c, x, y + 39, 47, m.hit, kWhite, 300, 200);
            Sprite(c, x, y + 239, 48, m.hit, kWhite, 300, 0);
            for (int32_t i = 0; i < 17; ++i) {
                const char* s = ListString(m, i);
                if (!s) break;
                Text(c, x + 19, y + 45 + 12 * i, s, 4);
            }
            Label(c, m, x + 150, y + 15, 1);
            break;
        default: break;
    }
    // Runs last and for unknown types too, so a callback draws after the standard parts and finds
    // hit already filled in.
    if (m.draw) m.draw(c, item);
}
