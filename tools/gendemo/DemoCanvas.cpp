/*
 * Paints into a colour plane and an alpha plane of the same size and hands each out as a picture.
 * All drawing ends in Put, which writes both planes for one pixel and drops points outside, so
 * shapes may hang over an edge. Later calls cover earlier ones; nothing is blended.
 */
#include "tools/gendemo/DemoCanvas.h"

#include <algorithm>

#include "tools/gendemo/DemoMenuArt.h"

namespace tools {

DemoCanvas::DemoCanvas(uint32_t w, uint32_t h, DemoRgb fill)
    : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3), alpha(static_cast<size_t>(w) * h, 0) {
    // Passes alpha 0, since Rect's default of 255 would mark the whole background as painted.
    Rect(0, 0, static_cast<int>(w), static_cast<int>(h), fill, 0);
}

void DemoCanvas::Put(int x, int y, DemoRgb c, uint8_t a) {
    if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) return;
    const size_t i = static_cast<size_t>(y) * width + static_cast<size_t>(x);
    rgb[i * 3] = c.r;
    rgb[i * 3 + 1] = c.g;
    rgb[i * 3 + 2] = c.b;
    alpha[i] = a;
}

DemoRgb DemoCanvas::At(int x, int y) const {
    // Black outside the picture, which a caller can't tell from a black pixel.
    if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) return {0, 0, 0};
    const size_t i = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

void DemoCanvas::Rect(int x0, int y0, int x1, int y1, DemoRgb c, uint8_t a) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, static_cast<int>(width)), y1 = std::min(y1, static_cast<int>(height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Put(x, y, c, a);
}

void DemoCanvas::Gradient(int y0, int y1, DemoRgb top, DemoRgb bottom) {
    for (int y = y0; y < y1; ++y) {
        // t runs from 0 to 256, so the first and last rows get the exact colours; a single row
        // takes the top one and avoids a division by 0. Of five rows the second has t = 64, and
        // 200 to 100 gives 175.
        const int t = y1 - 1 > y0 ? (y - y0) * 256 / (y1 - 1 - y0) : 0;
        auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * (256 - t) + b * t) / 256); };
        Rect(0, y, static_cast<int>(width), y + 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
    }
}

void DemoCanvas::Disc(int cx, int cy, int radius, DemoRgb c, uint8_t a) {
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
            if (x * x + y * y <= radius * radius) Put(cx + x, cy + y, c, a);
}

void DemoCanvas::Text(int x, int y, const std::string& text, int scale, DemoRgb ink, const DemoRgb* rim) {
    if (rim) {
        // The rim is finished before the ink goes on, or the square round one point would cover
        // its neighbour's ink. At scale 6, r is 2 and the square 5 x 5.
        const int r = std::max(1, scale / 3);
        DrawDemoText(x, y, text, scale, [&](int px, int py) { Rect(px - r, py - r, px + r + 1, py + r + 1, *rim); });
    }
    DrawDemoText(x, y, text, scale, [&](int px, int py) { Put(px, py, ink); });
}

void DemoCanvas::CentredText(int cx, int y, const std::string& text, int scale, DemoRgb ink, const DemoRgb* rim) {
    Text(cx - DemoTextWidth(text, scale) / 2, y, text, scale, ink, rim);
}

BmpPicture DemoCanvas::Picture() const { return BmpFromRgb24(width, height, rgb); }

BmpPicture DemoCanvas::AlphaPicture() const {
    std::vector<uint32_t> ramp;
    for (uint32_t i = 0; i < 256; ++i)
        ramp.push_back(BmpColour(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)));
    return BmpFromIndexed(width, height, alpha, ramp);
}

}  // namespace tools
