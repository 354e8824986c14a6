#include "tools/gendemo/DemoOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/ReplaySheet.h"
#include "tools/BmpWriter.h"
#include "tools/MeshShapes.h"

namespace tools {

namespace {

// A 5 x 7 face for codes 48-90 (digits, a few signs, capitals): five
// columns each, bit 0 the top row.
const uint8_t kFace[43][5] = {
    {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00}, {0x42, 0x61, 0x51, 0x49, 0x46},
    {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10}, {0x27, 0x45, 0x45, 0x45, 0x39},
    {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03}, {0x36, 0x49, 0x49, 0x49, 0x36},
    {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00}, {0x00, 0x56, 0x36, 0x00, 0x00},
    {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14}, {0x00, 0x41, 0x22, 0x14, 0x08},
    {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E}, {0x7E, 0x11, 0x11, 0x11, 0x7E},
    {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22}, {0x7F, 0x41, 0x41, 0x22, 0x1C},
    {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01}, {0x3E, 0x41, 0x49, 0x49, 0x7A},
    {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00}, {0x20, 0x40, 0x41, 0x3F, 0x01},
    {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40}, {0x7F, 0x02, 0x0C, 0x02, 0x7F},
    {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E}, {0x7F, 0x09, 0x09, 0x09, 0x06},
    {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46}, {0x46, 0x49, 0x49, 0x49, 0x31},
    {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F}, {0x1F, 0x20, 0x40, 0x20, 0x1F},
    {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63}, {0x07, 0x08, 0x70, 0x08, 0x07},
    {0x61, 0x51, 0x49, 0x45, 0x43},
};

struct Sheet {
    static constexpr int kSide = 256;
    std::vector<uint8_t> rgb = std::vector<uint8_t>(kSide * kSide * 3, 0);
    std::vector<uint8_t> alpha = std::vector<uint8_t>(kSide * kSide, 0);
    void Put(int x, int y, const uint8_t c[3], uint8_t a = 255) {
        if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
        const size_t i = static_cast<size_t>(y) * kSide + static_cast<size_t>(x);
        std::memcpy(&rgb[i * 3], c, 3);
        alpha[i] = a;
    }
    void Fill(int x0, int y0, int x1, int y1, const uint8_t c[3], uint8_t a = 255) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Put(x, y, c, a);
    }
    void Clear(int x0, int y0, int x1, int y1) {
        const uint8_t none[3] = {0, 0, 0};
        Fill(x0, y0, x1, y1, none, 0);
    }
};

const uint8_t kWhite[3] = {255, 255, 255};
const uint8_t kDark[3] = {16, 16, 16};

// One glyph of the face in a cell, scaled to fit, with a dark rim.
void Glyph(Sheet& s, char code, int x0, int y0, int w, int h) {
    if (code < 48 || code > 90) return;
    const uint8_t* cols = kFace[code - 48];
    const int scale = std::max(1, std::min((w - 2) / 6, (h - 2) / 8));
    const int ox = x0 + (w - 5 * scale) / 2, oy = y0 + (h - 7 * scale) / 2;
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 7; ++r) {
                if (!(cols[c] >> r & 1)) continue;
                const int px = ox + c * scale, py = oy + r * scale;
                if (pass == 0)
                    s.Fill(px - 1, py - 1, px + scale + 1, py + scale + 1, kDark);
                else
                    s.Fill(px, py, px + scale, py + scale, kWhite);
            }
}

// A word across a label cell, letters side by side.
void Word(Sheet& s, const char* word, int x0, int y0, int x1, int y1) {
    const int n = static_cast<int>(std::strlen(word));
    const int w = (x1 - x0) / n;
    for (int i = 0; i < n; ++i) Glyph(s, word[i], x0 + i * w, y0, w, y1 - y0);
}

void Add(DemoDataFile& data, const char* picture, const char* alpha, const Sheet& s) {
    std::vector<uint32_t> ramp;
    for (uint32_t i = 0; i < 256; ++i)
        ramp.push_back(BmpColour(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)));
    data.Add(picture, WriteBmp(BmpFromRgb24(Sheet::kSide, Sheet::kSide, s.rgb)), true);
    if (alpha) data.Add(alpha, WriteBmp(BmpFromIndexed(Sheet::kSide, Sheet::kSide, s.alpha, ramp)), true);
}

Sheet TextSheet() {
    Sheet s;
    for (int d = 0; d < 10; ++d) {
        const char c = static_cast<char>('0' + d);
        Glyph(s, c, 24 * d, 0, 24, 24);    // time digits
        Glyph(s, c, 24 * d, 24, 24, 24);   // digits A
        Glyph(s, c, 24 * d, 48, 24, 24);   // digits B
        if (d < 7) Glyph(s, c, 32 * d, 80, 32, 32);
        else Glyph(s, c, 32 * (d - 7), 120, 32, 32);
    }
    // Separators: a colon and a point in 16 x 16 cells.
    s.Fill(246, 3, 250, 7, kWhite);
    s.Fill(246, 9, 250, 13, kWhite);
    s.Fill(246, 26, 250, 30, kWhite);
    s.Fill(2, 216, 6, 220, kWhite);  // the multiplier's point
    // Big slash.
    for (int i = 0; i < 28; ++i) s.Fill(124 - i, 122 + i, 128 - i, 124 + i, kWhite);
    for (int i = 0; i < 6; ++i) Glyph(s, static_cast<char>('A' + i), 112 + 24 * i, 184, 24, 24);
    for (int i = 0; i < 10; ++i) Glyph(s, static_cast<char>('G' + i), 16 + 24 * i, 208, 24, 24);
    for (int i = 0; i < 10; ++i) Glyph(s, static_cast<char>('Q' + i), 16 + 24 * i, 232, 24, 24);
    Word(s, "ST", 48, 184, 72, 200);
    Word(s, "ND", 72, 184, 96, 200);
    Word(s, "RD", 208, 144, 232, 160);
    Word(s, "TH", 232, 144, 256, 160);
    // Labels in their cells.
    Word(s, "LAPS", 128, 120, 192, 144);
    Word(s, "BEST", 192, 120, 256, 144);
    Word(s, "TIME", 136, 144, 208, 166);
    Word(s, "PTS", 0, 160, 48, 184);
    Word(s, "MULTI", 48, 160, 144, 184);
    Word(s, "TOT", 0, 184, 48, 208);
    // The corner of the clock label and the suffixes stays empty, as does
    // the blank cell at the origin.
    s.Clear(136, 160, 144, 166);
    s.Clear(0, 0, 1, 1);
    return s;
}

Sheet IdSheet() {
    Sheet s;
    for (int y = 144; y < 158; ++y)
        for (int x = 0; x < 14; ++x) {
            const float dx = x + 0.5f - 7.0f, dy = y + 0.5f - 151.0f;
            if (dx * dx + dy * dy <= 49.0f) s.Put(x, y, kWhite);
        }
    return s;
}

Sheet GyroSheet() {
    Sheet s;
    const uint8_t green[3] = {255, 255, 255};  // tinted by the quads' colours
    s.Fill(0, 0, 140, 40, green, 200);
    s.Clear(4, 4, 136, 36);
    s.Fill(8, 8, 132, 32, green, 255);
    s.Fill(0, 48, 40, 188, green, 200);
    s.Clear(4, 52, 36, 184);
    s.Fill(8, 56, 32, 180, green, 255);
    s.Fill(48, 48, 68, 68, kWhite);
    for (int y = 48; y < 88; ++y)
        for (int x = 80; x < 120; ++x) {
            const float dx = x + 0.5f - 100.0f, dy = y + 0.5f - 68.0f;
            if (dx * dx + dy * dy <= 400.0f) s.Put(x, y, kWhite);
        }
    return s;
}

// A filled triangle through three points, for the replay buttons' arrows.
void Triangle(Sheet& s, float ax, float ay, float bx, float by, float cx, float cy, const uint8_t c[3]) {
    const int x0 = static_cast<int>(std::min({ax, bx, cx})), x1 = static_cast<int>(std::max({ax, bx, cx})) + 1;
    const int y0 = static_cast<int>(std::min({ay, by, cy})), y1 = static_cast<int>(std::max({ay, by, cy})) + 1;
    auto edge = [](float px, float py, float qx, float qy, float x, float y) {
        return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float e0 = edge(ax, ay, bx, by, fx, fy), e1 = edge(bx, by, cx, cy, fx, fy),
                        e2 = edge(cx, cy, ax, ay, fx, fy);
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) s.Put(x, y, c);
        }
}

// One button's picture in its cell: a rounded plate with a rim, the
// pictogram inside. The off sheet's plates are dark grey with grey
// pictograms, the on sheet's bright with dark ones; record lights red.
void ReplayButtonPicture(Sheet& s, int button, bool lit) {
    const ReplaySheetCell& c = ReplaySheetButtonCells[button];
    const uint8_t rim[3] = {150, 150, 150};
    const uint8_t plate[3] = {40, 40, 48};
    const uint8_t litPlate[3] = {255, 190, 40};
    const uint8_t offMark[3] = {170, 170, 170};
    const uint8_t onMark[3] = {30, 20, 0};
    const uint8_t red[3] = {230, 30, 30};
    s.Fill(c.left + 1, c.top, c.right - 1, c.bottom, rim, 230);
    s.Fill(c.left, c.top + 1, c.right, c.bottom - 1, rim, 230);
    s.Fill(c.left + 2, c.top + 2, c.right - 2, c.bottom - 2, lit ? litPlate : plate, 230);
    const uint8_t* m = lit ? onMark : offMark;
    const float l = c.left + 6.0f, r = c.right - 6.0f, t = c.top + 6.0f, b = c.bottom - 6.0f;
    const float mx = (l + r) * 0.5f, my = (t + b) * 0.5f;
    switch (button) {
    case 0:  // back: two arrows to the left
        Triangle(s, mx, t, mx, b, l, my, m);
        Triangle(s, r, t, r, b, mx, my, m);
        break;
    case 1: {  // record: a disc
        const float rad = std::min(r - l, b - t) * 0.5f;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) {
                const float dx = x + 0.5f - mx, dy = y + 0.5f - my;
                if (dx * dx + dy * dy <= rad * rad) s.Put(x, y, lit ? red : m);
            }
        break;
    }
    case 2:  // pause: two bars
        s.Fill(static_cast<int>(mx - 8), static_cast<int>(t), static_cast<int>(mx - 3), static_cast<int>(b), m);
        s.Fill(static_cast<int>(mx + 3), static_cast<int>(t), static_cast<int>(mx + 8), static_cast<int>(b), m);
        break;
    case 3:  // stop: a square
        s.Fill(static_cast<int>(mx - 8), static_cast<int>(my - 8), static_cast<int>(mx + 8), static_cast<int>(my + 8), m);
        break;
    case 4:  // play: one arrow to the right
        Triangle(s, l + 2, t, l + 2, b, r, my, m);
        break;
    case 5:  // slow motion: an arrow and a bar
        Triangle(s, l, t, l, b, r - 8, my, m);
        s.Fill(static_cast<int>(r - 5), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b), m);
        break;
    case 6:  // forward: two arrows to the right
        Triangle(s, l, t, l, b, mx, my, m);
        Triangle(s, mx, t, mx, b, r, my, m);
        break;
    case 7:
    case 8:
        Word(s, button == 7 ? "LOAD" : "SAVE", c.left + 3, c.top + 3, c.right - 3, c.bottom - 3);
        break;
    default:
        Glyph(s, static_cast<char>('1' + button - 9), c.left, c.top, c.right - c.left, c.bottom - c.top);
        break;
    }
}

// The replay sheets: the camera-view cells (a frame with the mode's number)
// and every button of the panel in its cell, lit on the "on" sheet; the
// position counter's frame on the off sheet.
Sheet ReplaySheet(bool lit) {
    Sheet s;
    const uint8_t frame[3] = {200, 200, 200};
    for (int i = 0; i < 4; ++i) {
        const ReplaySheetCell& c = ReplaySheetViewCells[i];
        s.Fill(c.left, c.top, c.right, c.bottom, frame, 160);
        s.Clear(c.left + 3, c.top + 3, c.right - 3, c.bottom - 3);
        Glyph(s, static_cast<char>('0' + ReplaySheetViewModes[i]), c.left, c.top, c.right - c.left, c.bottom - c.top);
    }
    for (int b = 0; b < REPLAY_SHEET_BUTTONS; ++b) ReplayButtonPicture(s, b, lit);
    if (!lit) {
        // Only a rim: the panel is drawn after the counter's digits, which
        // show through the open middle.
        const ReplaySheetCell& c = ReplaySheetCounterCell;
        s.Fill(c.left, c.top, c.right, c.bottom, frame, 230);
        s.Clear(c.left + 3, c.top + 3, c.right - 3, c.bottom - 3);
    }
    return s;
}

MeshSource ArrowMesh() {
    MeshBuilder b;
    const uint16_t m = b.AddMaterial("arrow", MESH_MATERIAL_NO_CULL);
    // Along +y, about 80 units: a shaft and a flat head both ways up.
    b.AddTube({0, -40, 0}, {0, 15, 0}, 6, 6, 8, m, m, {0, 0, 1, 0.5f}, {0, 0.5f, 1, 1});
    const uint16_t a = b.AddVertex({-18, 15, 0}, {0, 0, 1}, 0, 0.5f);
    const uint16_t c = b.AddVertex({18, 15, 0}, {0, 0, 1}, 1, 0.5f);
    const uint16_t t = b.AddVertex({0, 40, 0}, {0, 0, 1}, 0.5f, 1);
    b.AddTriangle(a, c, t, m);
    const uint16_t a2 = b.AddVertex({0, 15, -18}, {1, 0, 0}, 0, 0.5f);
    const uint16_t c2 = b.AddVertex({0, 15, 18}, {1, 0, 0}, 1, 0.5f);
    const uint16_t t2 = b.AddVertex({0, 40, 0}, {1, 0, 0}, 0.5f, 1);
    b.AddTriangle(a2, c2, t2, m);
    return b.Build();
}

std::vector<uint8_t> ArrowPicture() {
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &rgb[static_cast<size_t>(y * 64 + x) * 3];
            p[0] = 255;
            p[1] = static_cast<uint8_t>(120 + y * 2);
            p[2] = 0;
        }
    return rgb;
}

}  // namespace

void AddDemoOverlays(DemoDataFile& data) {
    Add(data, "TEXTURES\\OVERLAY\\TEXT.BMP", "TEXTURES\\OVERLAY\\TEXTA.BMP", TextSheet());
    Add(data, "TEXTURES\\OVERLAY\\ID.BMP", "TEXTURES\\OVERLAY\\IDA.BMP", IdSheet());
    Add(data, "gyro\\gyro.bmp", "gyro\\gyro-a.bmp", GyroSheet());
    Add(data, "TEXTURES\\OVERLAY\\replayoff.bmp", "TEXTURES\\OVERLAY\\replayoff_a.bmp", ReplaySheet(false));
    Add(data, "TEXTURES\\OVERLAY\\replayon.bmp", "TEXTURES\\OVERLAY\\replayon_a.bmp", ReplaySheet(true));
    data.Add("dirarow\\dirarow.JM5", WriteJm5(ArrowMesh()), true);
    data.Add("dirarow\\dirarow.bmp", WriteBmp(BmpFromRgb24(64, 64, ArrowPicture())), true);
}

}  // namespace tools
