#include "tools/gendemo/DemoMenuArt.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/BmpWriter.h"
#include "tools/WavWriter.h"

namespace tools {

namespace {

// A 5 x 7 face for codes 32-126: five columns each, bit 0 the top row.
const uint8_t kFace[95][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x55, 0x22, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x08, 0x2A, 0x1C, 0x2A, 0x08}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x0C, 0x52, 0x52, 0x52, 0x3E},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08},
};

enum Accent { kNone, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kCedilla, kFlip, kLowQuotes };

struct Composed {
    uint8_t glyph;
    char base;
    Accent accent;
};

// The font's codes 128-163 and the letters they stand for.
const Composed kComposed[] = {
    {128, '!', kFlip},       {129, 'A', kAcute},     {130, 'a', kAcute},      {131, 'a', kDiaeresis},
    {132, 'e', kAcute},      {133, 'e', kGrave},     {134, 'e', kCircumflex}, {135, 'o', kAcute},
    {136, 'o', kDiaeresis},  {137, 'u', kAcute},     {138, 'u', kDiaeresis},  {139, 'n', kTilde},
    {140, '?', kFlip},       {141, 'B', kNone},      {142, 'N', kTilde},      {144, 'I', kAcute},
    {145, 'E', kAcute},      {146, 'O', kAcute},     {147, 'U', kAcute},      {148, 'A', kDiaeresis},
    {149, 'E', kDiaeresis},  {150, 'O', kDiaeresis}, {151, 'I', kCircumflex}, {152, 'a', kGrave},
    {153, 'a', kCircumflex}, {154, 'i', kAcute},     {155, 'i', kCircumflex}, {156, 'c', kCedilla},
    {157, 'u', kCircumflex}, {158, ',', kLowQuotes}, {159, 'o', kCircumflex}, {160, 'o', kGrave},
    {161, 'u', kGrave},      {162, 'E', kGrave},     {163, 'U', kDiaeresis},
};

// A 7 x 11 grid per glyph: two rows above the face for accents, two below.
using Grid = bool[11][7];

void FaceInto(Grid& g, char c, int dx, int dy, bool flip) {
    if (c < 32 || c > 126) return;
    const uint8_t* cols = kFace[c - 32];
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 7; ++y)
            if (cols[x] & (1 << y)) g[2 + dy + (flip ? 6 - y : y)][1 + dx + x] = true;
}

void AccentInto(Grid& g, Accent a, bool capital) {
    (void)capital;
    const int top = 1;
    switch (a) {
        case kAcute: g[top][4] = g[top + 1][3] = true; break;
        case kGrave: g[top][2] = g[top + 1][3] = true; break;
        case kCircumflex: g[top][3] = g[top + 1][2] = g[top + 1][4] = true; break;
        case kTilde: g[top][2] = g[top][3] = g[top + 1][4] = g[top][5] = g[top + 1][1] = true; break;
        case kDiaeresis: g[top + 1][2] = g[top + 1][4] = true; break;
        case kCedilla: g[9][3] = g[10][2] = true; break;
        default: break;
    }
}

bool GlyphGrid(int code, Grid& g) {
    std::memset(g, 0, sizeof(Grid));
    if (code >= 32 && code <= 126) {
        FaceInto(g, static_cast<char>(code), 0, 0, false);
        return true;
    }
    for (const Composed& c : kComposed) {
        if (c.glyph != code) continue;
        if (c.accent == kLowQuotes) {
            FaceInto(g, ',', -1, 0, false);
            FaceInto(g, ',', 1, 0, false);
        } else {
            const bool capital = c.base >= 'A' && c.base <= 'Z';
            // Capitals move down a row so their accent fits above.
            FaceInto(g, c.base, 0, capital && c.accent != kNone ? 1 : 0, c.accent == kFlip);
            AccentInto(g, c.accent, capital);
        }
        return true;
    }
    return false;
}

struct Sheet {
    uint32_t side;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;
    explicit Sheet(uint32_t s) : side(s), rgb(s * s * 3, 0), alpha(s * s, 0) {}
    void Put(int x, int y, const uint8_t c[3], uint8_t a) {
        if (x < 0 || y < 0 || x >= static_cast<int>(side) || y >= static_cast<int>(side)) return;
        const size_t i = static_cast<size_t>(y) * side + static_cast<size_t>(x);
        std::memcpy(&rgb[i * 3], c, 3);
        alpha[i] = a;
    }
};

std::vector<uint32_t> GreyRamp() {
    std::vector<uint32_t> ramp;
    for (uint32_t i = 0; i < 256; ++i)
        ramp.push_back(BmpColour(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)));
    return ramp;
}

void AddSheet(DemoDataFile& data, const char* picture, const char* alpha, const Sheet& s) {
    data.Add(picture, WriteBmp(BmpFromRgb24(s.side, s.side, s.rgb)), true);
    data.Add(alpha, WriteBmp(BmpFromIndexed(s.side, s.side, s.alpha, GreyRamp())), true);
}

// cell: 16 x 18 (scale 2) or 8 x 10 (scale 1); outline draws a dark rim.
Sheet FontSheet(bool large, const uint8_t ink[3], bool outline) {
    const uint32_t side = large ? 256 : 128;
    const int cw = large ? 16 : 8, ch = large ? 18 : 10, scale = large ? 2 : 1;
    const int ox = large ? 1 : 0, oy = large ? -2 : -1;
    Sheet s(side);
    static const uint8_t kRim[3] = {10, 10, 10};
    for (int code = 32; code <= 179; ++code) {
        Grid g;
        if (!GlyphGrid(code, g)) continue;
        const int cx = ((code - 32) % 16) * cw, cy = ((code - 32) / 16) * ch;
        auto lit = [&](int px, int py) {
            const int gx = (px - ox) / scale, gy = (py - oy) / scale;
            if (px - ox < 0 || py - oy < 0 || gx >= 7 || gy >= 11) return false;
            return g[gy][gx];
        };
        for (int py = 0; py < ch; ++py)
            for (int px = 0; px < cw; ++px) {
                if (lit(px, py)) {
                    s.Put(cx + px, cy + py, ink, 255);
                } else if (outline && (lit(px - 1, py) || lit(px + 1, py) || lit(px, py - 1) || lit(px, py + 1))) {
                    s.Put(cx + px, cy + py, kRim, 255);
                }
            }
    }
    return s;
}

void FillSprite(Sheet& s, int sprite, float l, float t, float r, float b) {
    const int x0 = static_cast<int>(l), y0 = static_cast<int>(t);
    const int x1 = static_cast<int>(std::ceil(r)), y1 = static_cast<int>(std::ceil(b));
    const uint8_t hue = static_cast<uint8_t>(40 + (sprite * 37) % 160);
    const uint8_t fill[3] = {static_cast<uint8_t>(30 + hue / 4), static_cast<uint8_t>(60 + hue / 3), hue};
    const uint8_t edge[3] = {230, 230, 240};
    const uint8_t mark[3] = {250, 200, 40};
    const int w = x1 - x0, h = y1 - y0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const bool border = x < x0 + 2 || x >= x1 - 2 || y < y0 + 2 || y >= y1 - 2;
            // Arrows point the way they move things.
            const int u = x - x0, v = y - y0;
            bool arrow = false;
            if (sprite >= 9 && sprite <= 16) {
                const int cx = w / 2, cy = h / 2, d = 10;
                const int ax = u - cx, ay = v - cy;
                if (sprite == 9 || sprite == 10) arrow = ay >= -d / 2 && ay <= d / 2 && std::abs(ax) <= (d / 2 - ay);
                if (sprite == 15 || sprite == 16) arrow = ay >= -d / 2 && ay <= d / 2 && std::abs(ax) <= (d / 2 + ay);
                if (sprite == 11 || sprite == 12) arrow = ax >= -d / 2 && ax <= d / 2 && std::abs(ay) <= (d / 2 - ax);
                if (sprite == 13 || sprite == 14) arrow = ax >= -d / 2 && ax <= d / 2 && std::abs(ay) <= (d / 2 + ax);
            }
            s.Put(x, y, border ? edge : arrow ? mark : fill, sprite == 36 ? 120 : border ? 255 : 210);
        }
}

struct SpriteRect {
    int sheet;
    float l, t, r, b;
};

// The same rectangles the menus cut their sprites from.
const SpriteRect kSprites[49] = {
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

std::vector<uint8_t> Background(int n) {
    std::vector<uint8_t> rgb(640 * 480 * 3);
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) {
            uint8_t* p = &rgb[(y * 640 + x) * 3];
            const bool stripe = ((x + y * (n + 1)) / 40) % 2 == 0;
            const uint32_t shade = 40 + y * 100 / 480 + (stripe ? 20 : 0);
            p[0] = static_cast<uint8_t>(n == 1 ? shade + 60 : shade / 2);
            p[1] = static_cast<uint8_t>(n == 2 ? shade + 40 : shade / 2 + 10);
            p[2] = static_cast<uint8_t>(n == 3 ? shade + 80 : shade);
        }
    return rgb;
}

std::vector<uint8_t> Chirp(float from, float to, float seconds, float volume) {
    const uint32_t rate = 22050;
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<uint8_t> out;
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / frames;
        phase += 2.0 * 3.14159265358979 * (from + (to - from) * t) / rate;
        const double fade = 1.0 - t;
        const int16_t v = static_cast<int16_t>(std::sin(phase) * fade * volume * 32767.0);
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

}  // namespace

void AddDemoMenuArt(DemoDataFile& data) {
    static const uint8_t kWhiteInk[3] = {250, 250, 250};
    static const uint8_t kGreyInk[3] = {170, 170, 175};
    const struct {
        const char* picture;
        const char* alpha;  // null: shares the one before
        bool large, outline;
        const uint8_t* ink;
    } fonts[] = {
        {"FrontEnd\\Fonts\\font16x18.bmp", "FrontEnd\\Fonts\\font16x18_a.bmp", true, false, kWhiteInk},
        {"FrontEnd\\Fonts\\font16x18grey.bmp", nullptr, true, false, kGreyInk},
        {"FrontEnd\\Fonts\\big font outline.bmp", "FrontEnd\\Fonts\\big font outline_a.bmp", true, true, kWhiteInk},
        {"FrontEnd\\Fonts\\little font outline.bmp", "FrontEnd\\Fonts\\little font outline_a.bmp", false, true, kWhiteInk},
        {"FrontEnd\\Fonts\\Fonts8gray.bmp", "FrontEnd\\Fonts\\Fonts8A.BMP", false, false, kGreyInk},
        {"FrontEnd\\Fonts\\Fonts8.BMP", nullptr, false, false, kWhiteInk},
        // The racers' name labels.
        {"TEXTURES\\OVERLAY\\Fonts8.BMP", "TEXTURES\\OVERLAY\\Fonts8A.BMP", false, true, kWhiteInk},
    };
    for (const auto& f : fonts) {
        const Sheet s = FontSheet(f.large, f.ink, f.outline);
        data.Add(f.picture, WriteBmp(BmpFromRgb24(s.side, s.side, s.rgb)), true);
        if (f.alpha) data.Add(f.alpha, WriteBmp(BmpFromIndexed(s.side, s.side, s.alpha, GreyRamp())), true);
    }

    for (int sheet = 1; sheet <= 16; ++sheet) {
        Sheet s(256);
        for (int i = 0; i < 49; ++i)
            if (kSprites[i].sheet == sheet) FillSprite(s, i, kSprites[i].l, kSprites[i].t, kSprites[i].r, kSprites[i].b);
        char picture[64], alpha[64];
        std::snprintf(picture, sizeof picture, "FrontEnd\\Buttons\\256buttons%02d.bmp", sheet);
        std::snprintf(alpha, sizeof alpha, "FrontEnd\\Buttons\\256buttons%02d-a.bmp", sheet);
        AddSheet(data, picture, alpha, s);
    }

    // An arrow pointing up and left, white with a dark rim.
    Sheet cursor(64);
    static const uint8_t kFill[3] = {255, 255, 255}, kRim[3] = {20, 20, 20};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x <= y * 2 / 3 && x < 40; ++x) {
            const bool rim = x == 0 || x == y * 2 / 3 || y == 39;
            cursor.Put(x + 4, y + 2, rim ? kRim : kFill, 255);
        }
    AddSheet(data, "FrontEnd\\mcursor.bmp", "FrontEnd\\mcursorA.bmp", cursor);

    for (int n = 1; n <= 3; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "FrontEnd\\back%02d.bmp", n);
        data.Add(name, WriteBmp(BmpFromRgb24(640, 480, Background(n))), true);
    }

    WavLayout layout;  // 22050 Hz, 16-bit mono
    const struct {
        const char* name;
        float from, to, seconds;
    } sounds[] = {
        {"FrontEnd\\SOUND\\click on.wav", 1400.0f, 900.0f, 0.05f},
        {"FrontEnd\\SOUND\\click off.wav", 900.0f, 600.0f, 0.05f},
        {"FrontEnd\\SOUND\\change option.wav", 600.0f, 1200.0f, 0.08f},
        {"FrontEnd\\SOUND\\menu rev.wav", 90.0f, 260.0f, 0.6f},
        {"FrontEnd\\SOUND\\type.wav", 2500.0f, 2000.0f, 0.02f},
        {"FrontEnd\\SOUND\\done.wav", 500.0f, 1500.0f, 0.25f},
        {"FrontEnd\\SOUND\\back.wav", 1200.0f, 400.0f, 0.15f},
    };
    for (const auto& s : sounds) data.Add(s.name, BuildWav(layout, Chirp(s.from, s.to, s.seconds, 0.5f)), true);
}

namespace {

// The fonts' codes of the Windows-1252 letters the texts use.
int FaceCode(unsigned char c) {
    static const struct {
        unsigned char letter, code;
    } kLetters[] = {{0xA1, 128}, {0xC1, 129}, {0xE1, 130}, {0xE4, 131}, {0xE9, 132}, {0xE8, 133}, {0xEA, 134},
                    {0xF3, 135}, {0xF6, 136}, {0xFA, 137}, {0xFC, 138}, {0xF1, 139}, {0xBF, 140}, {0xDF, 141},
                    {0xD1, 142}, {0xCD, 144}, {0xC9, 145}, {0xD3, 146}, {0xDA, 147}, {0xC4, 148}, {0xCB, 149},
                    {0xD6, 150}, {0xCE, 151}, {0xE0, 152}, {0xE2, 153}, {0xED, 154}, {0xEE, 155}, {0xE7, 156},
                    {0xFB, 157}, {0xF4, 159}, {0xF2, 160}, {0xF9, 161}, {0xC8, 162}, {0xDC, 163}};
    if (c < 128) return c;
    for (const auto& l : kLetters)
        if (l.letter == c) return l.code;
    return 0;
}

}  // namespace

void DrawDemoText(int x, int y, const std::string& text, int scale, const std::function<void(int, int)>& put) {
    for (size_t k = 0; k < text.size(); ++k) {
        Grid g;
        if (!GlyphGrid(FaceCode(static_cast<unsigned char>(text[k])), g)) continue;
        const int left = x + static_cast<int>(k) * 6 * scale;
        for (int gy = 0; gy < 11; ++gy)
            for (int gx = 0; gx < 7; ++gx) {
                if (!g[gy][gx]) continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) put(left + (gx - 1) * scale + sx, y + (gy - 2) * scale + sy);
            }
    }
}

int DemoTextWidth(const std::string& text, int scale) {
    return text.empty() ? 0 : (static_cast<int>(text.size()) * 6 - 1) * scale;
}

}  // namespace tools
