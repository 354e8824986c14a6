/*
 * Draws two small pictures in memory and adds them to the data as bitmaps: a noisy chequered
 * ground tile and a badge with a flag and lettering. Both are painted on a canvas of 24-bit pixels
 * that is turned into a picture at the end. Later fills cover earlier ones, so the order of
 * drawing matters.
 */
#include "tools/gendemo/DemoScene.h"

#include <algorithm>
#include <array>
#include <string>

namespace tools {

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Starts all black. Rows are stored one after another, three bytes a pixel.
class Canvas {
public:
    Canvas(uint32_t width, uint32_t height) : width_(width), height_(height), rgb_(size_t{width} * height * 3) {}
    void Set(uint32_t x, uint32_t y, Rgb c) {
        // Pixels outside are dropped, so shapes may run over the edge.
        if (x >= width_ || y >= height_) return;
        const size_t i = (size_t{y} * width_ + x) * 3;
        rgb_[i] = c.r;
        rgb_[i + 1] = c.g;
        rgb_[i + 2] = c.b;
    }
    // x1 and y1 are left out, so neighbouring boxes meet without overlapping.
    void Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Rgb c) {
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x) Set(x, y, c);
    }
    BmpPicture Picture() const { return BmpFromRgb24(width_, height_, rgb_); }

private:
    uint32_t width_, height_;
    std::vector<uint8_t> rgb_;
};

// A small fixed hash, so the picture is the same on every run.
int32_t Noise(uint32_t x, uint32_t y) {
    // Unsigned arithmetic wraps by definition, and the remainder of 25 less 12 gives -12 to 12.
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int32_t>((h ^ (h >> 16)) % 25u) - 12;
}

// Limits instead of wrapping: 250 + 12 gives 255, not 6.
uint8_t Shift(uint8_t v, int32_t d) { return static_cast<uint8_t>(std::clamp(v + d, 0, 255)); }

// 5 x 7 letters, one row a string, '#' set.
using Glyph = std::array<const char*, 7>;
// The glyphs are static, so the pointer stays valid after the return. Other characters give null.
const Glyph* GlyphOf(char c) {
    static const Glyph T = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
    static const Glyph R = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
    static const Glyph E = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
    static const Glyph L = {"#....", "#....", "#....", "#....", "#....", "#....", "#####"};
    static const Glyph K = {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"};
    static const Glyph Two = {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"};
    static const Glyph Zero = {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."};
    switch (c) {
        case 'T': return &T;
        case 'R': return &R;
        case 'E': return &E;
        case 'L': return &L;
        case 'K': return &K;
        case '2': return &Two;
        case '0': return &Zero;
        default: return nullptr;
    }
}

void DrawText(Canvas& canvas, uint32_t x, uint32_t y, const std::string& text, uint32_t scale, Rgb colour) {
    for (char c : text) {
        if (const Glyph* g = GlyphOf(c)) {
            for (uint32_t row = 0; row < 7; ++row)
                for (uint32_t col = 0; col < 5; ++col)
                    if ((*g)[row][col] == '#')
                        canvas.Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale,
                                    colour);
        }
        // Five columns and one of space. A character without a glyph still advances and so leaves
        // a blank.
        x += 6 * scale;
    }
}

}  // namespace

BmpPicture DemoGroundPicture() {
    constexpr uint32_t size = 64, square = 8;
    constexpr Rgb dark{96, 142, 64}, light{128, 164, 82}, edge{70, 108, 48};
    Canvas canvas(size, size);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            Rgb c = ((x / square + y / square) & 1) ? light : dark;
            // Only the top row and left column are darkened, so repeated tiles show a single line
            // between them, not a double one.
            if (x == 0 || y == 0) c = edge;
            const int32_t n = Noise(x, y);
            // One noise value shifts all three channels, blue by half, so the brightness varies
            // more than the hue.
            canvas.Set(x, y, {Shift(c.r, n), Shift(c.g, n), Shift(c.b, n / 2)});
        }
    }
    return canvas.Picture();
}

BmpPicture DemoBadgePicture() {
    constexpr uint32_t width = 128, height = 64;
    constexpr Rgb background{20, 30, 70}, frame{240, 150, 30}, white{250, 250, 250}, black{10, 10, 10};
    Canvas canvas(width, height);
    // The second fill leaves a border three pixels wide.
    canvas.Fill(0, 0, width, height, frame);
    canvas.Fill(3, 3, width - 3, height - 3, background);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            canvas.Fill(10 + x * 8, 16 + y * 8, 18 + x * 8, 24 + y * 8, ((x + y) & 1) ? black : white);
    // At scale 2 the five letters span x 52 to 110 and the digits below 58 to 104, so both lines
    // centre on 81.
    DrawText(canvas, 52, 12, "TRELK", 2, white);
    DrawText(canvas, 58, 36, "2000", 2, frame);
    return canvas.Picture();
}

void AddDemoScenePictures(DemoDataFile& data) {
    data.Add("SCENE\\GROUND.BMP", WriteBmp(DemoGroundPicture()), true);
    data.Add("SCENE\\BADGE.BMP", WriteBmp(DemoBadgePicture()), false);
}

}  // namespace tools
