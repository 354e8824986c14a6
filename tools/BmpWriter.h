// Writes BMP files and the bitmap layout data streams carry, for fixtures and
// the demo data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct BmpPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitCount = 24;          // 1, 4, 8, 16, 24 or 32; other depths as other programs write them
    // Top row first, each row (width x BmpStoredPixelBits + 7) / 8 bytes, pixels
    // as the BMP format stores them (24 bits: blue, green, red; 15 and 16 bits:
    // little-endian x1r5g5b5 words; below 8 bits: the high bits are the leftmost
    // pixel).
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> colours;   // colour table, each blue | green << 8 | red << 16
};

struct BmpOptions {
    bool topDown = false;            // negative height, rows top first
    bool rle8 = false;               // 8-bit pictures only
    bool writeColoursUsed = true;    // false: leave the count 0 (the full table is implied)
};

// A whole BMP file: file header, 40-byte info header, colour table, rows.
std::vector<uint8_t> WriteBmp(const BmpPicture& picture, const BmpOptions& options = {});
bool WriteBmpFile(const std::string& path, const BmpPicture& picture, const BmpOptions& options = {});

// The layout inside data streams: info header, a 1024-byte palette when 8 bits or
// fewer, rows bottom first padded to 16 bits.
std::vector<uint8_t> WriteStreamBitmap(const BmpPicture& picture);

// Pictures from red-green-blue bytes, top row first.
BmpPicture BmpFromRgb24(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);
// An 8-bit picture with a palette.
BmpPicture BmpFromIndexed(uint32_t width, uint32_t height, const std::vector<uint8_t>& indices,
                          const std::vector<uint32_t>& colours);

// Bits a pixel takes in the rows: depths from 5 up fill whole bytes (a 15-bit
// pixel is a 16-bit word).
constexpr uint32_t BmpStoredPixelBits(uint16_t bitCount) {
    return bitCount < 5 ? bitCount : (bitCount + 7u) / 8u * 8u;
}

// Packs a colour-table entry.
constexpr uint32_t BmpColour(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint32_t>(blue) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(red) << 16;
}

}  // namespace tools
