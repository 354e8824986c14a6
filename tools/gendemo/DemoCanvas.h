// A red-green-blue picture to paint the demo's screens on: fills, bands,
// discs and text in the menus' face, with an alpha plane beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/BmpWriter.h"

namespace tools {

struct DemoRgb {
    uint8_t r, g, b;
};

struct DemoCanvas {
    uint32_t width, height;
    std::vector<uint8_t> rgb;    // top row first
    std::vector<uint8_t> alpha;  // 0 everywhere until painted

    DemoCanvas(uint32_t w, uint32_t h, DemoRgb fill = {0, 0, 0});

    void Put(int x, int y, DemoRgb c, uint8_t a = 255);
    DemoRgb At(int x, int y) const;
    void Rect(int x0, int y0, int x1, int y1, DemoRgb c, uint8_t a = 255);  // x1, y1 excluded
    // Top to bottom from one colour to the other.
    void Gradient(int y0, int y1, DemoRgb top, DemoRgb bottom);
    void Disc(int cx, int cy, int radius, DemoRgb c, uint8_t a = 255);
    // Text at (x, y) top left, with a rim of the given colour around it when given.
    void Text(int x, int y, const std::string& text, int scale, DemoRgb ink, const DemoRgb* rim = nullptr);
    // Text centred on x.
    void CentredText(int cx, int y, const std::string& text, int scale, DemoRgb ink, const DemoRgb* rim = nullptr);

    BmpPicture Picture() const;
    BmpPicture AlphaPicture() const;  // 8-bit grey ramp
};

}  // namespace tools
