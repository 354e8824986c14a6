/*
 * Turns a picture held top row first into either a whole BMP file or the headerless form used in
 * data streams. Both share the info header and row writers but differ in row padding, 4 bytes
 * against 2, and in palette size. WriteBmp encodes the pixels into a separate buffer first,
 * because the headers in front of them need their final size.
 */
#include "tools/BmpWriter.h"

#include "tools/ByteWriter.h"

namespace tools {

namespace {

uint32_t TightRowBytes(const BmpPicture& p) { return (p.width * BmpStoredPixelBits(p.bitCount) + 7) / 8; }

void WriteInfoHeader(ByteWriter& w, const BmpPicture& p, int32_t height, uint32_t compression, uint32_t imageSize,
                     uint32_t coloursUsed) {
    w.U32(40);
    w.I32(static_cast<int32_t>(p.width));
    w.I32(height);
    w.U16(1);
    w.U16(p.bitCount);
    w.U32(compression);
    w.U32(imageSize);
    w.U32(2835);  // 72 dpi
    w.U32(2835);
    w.U32(coloursUsed);
    w.U32(0);
}

// Pixel data that ends early is filled with zeros, so the row keeps its full length. The outer
// modulo avoids needless padding: 6 bytes padded to 4 get 2 more, 8 bytes get none.
void WriteRow(ByteWriter& w, const BmpPicture& p, uint32_t row, uint32_t padTo) {
    const uint32_t tight = TightRowBytes(p);
    const size_t start = static_cast<size_t>(row) * tight;
    for (uint32_t i = 0; i < tight; i++) w.U8(start + i < p.pixels.size() ? p.pixels[start + i] : 0);
    w.Pad((padTo - tight % padTo) % padTo);
}

// Runs of equal bytes as (count, value); stretches of differing bytes in
// absolute mode so readers meet both forms.
void EncodeRle8Row(ByteWriter& w, const uint8_t* row, uint32_t width) {
    // Example: 5 5 5 1 2 3 7 7 becomes 3 5, then 0 3 1 2 3 0, then 2 7, then the end-of-line pair
    // 0 0. A literal stretch stops where the next pair of equal bytes begins.
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        while (x + run < width && run < 255 && row[x + run] == row[x]) run++;
        if (run >= 2) {
            w.U8(static_cast<uint8_t>(run));
            w.U8(row[x]);
            x += run;
            continue;
        }
        uint32_t lit = 1;
        while (x + lit < width && lit < 255 && !(x + lit + 1 < width && row[x + lit] == row[x + lit + 1])) lit++;
        // After a zero byte, the values 0, 1 and 2 are escape codes, so absolute mode can't hold
        // fewer than three bytes; shorter stretches go out as runs of one.
        if (lit < 3) {
            for (uint32_t i = 0; i < lit; i++) {
                w.U8(1);
                w.U8(row[x + i]);
            }
        } else {
            w.U8(0);
            w.U8(static_cast<uint8_t>(lit));
            for (uint32_t i = 0; i < lit; i++) w.U8(row[x + i]);
            // Absolute stretches must fill whole 16-bit words.
            if (lit & 1) w.U8(0);
        }
        x += lit;
    }
    w.U8(0);
    w.U8(0);
}

}  // namespace

std::vector<uint8_t> WriteBmp(const BmpPicture& p, const BmpOptions& options) {
    // Run-length coding applies to 8-bit pictures only and overrides topDown: rows then go bottom
    // first and the height stays positive.
    const bool rle = options.rle8 && p.bitCount == 8;
    const uint32_t tableCount = p.bitCount <= 8 ? static_cast<uint32_t>(p.colours.size()) : 0;

    ByteWriter pixels;
    if (rle) {
        const uint32_t tight = TightRowBytes(p);
        std::vector<uint8_t> row(tight);
        for (uint32_t r = 0; r < p.height; r++) {
            const uint32_t source = p.height - 1 - r;
            for (uint32_t i = 0; i < tight; i++) {
                const size_t at = static_cast<size_t>(source) * tight + i;
                row[i] = at < p.pixels.size() ? p.pixels[at] : 0;
            }
            EncodeRle8Row(pixels, row.data(), p.width);
        }
        pixels.U8(0);
        pixels.U8(1);
    } else {
        for (uint32_t r = 0; r < p.height; r++) WriteRow(pixels, p, options.topDown ? r : p.height - 1 - r, 4);
    }

    ByteWriter w;
    // With 256 colours the pixels start at 54 + 1024 = 1078.
    const uint32_t bitsOffset = 14 + 40 + tableCount * 4;
    w.U8('B');
    w.U8('M');
    w.U32(bitsOffset + static_cast<uint32_t>(pixels.Size()));
    w.U32(0);
    w.U32(bitsOffset);
    const int32_t height = options.topDown && !rle ? -static_cast<int32_t>(p.height) : static_cast<int32_t>(p.height);
    WriteInfoHeader(w, p, height, rle ? 1 : 0, static_cast<uint32_t>(pixels.Size()),
                    options.writeColoursUsed ? tableCount : 0);
    for (uint32_t i = 0; i < tableCount; i++) w.U32(p.colours[i] & 0x00FFFFFF);
    w.Bytes(pixels.Data());
    return w.Data();
}

bool WriteBmpFile(const std::string& path, const BmpPicture& picture, const BmpOptions& options) {
    return WriteFileBytes(path, WriteBmp(picture, options));
}

std::vector<uint8_t> WriteStreamBitmap(const BmpPicture& p) {
    ByteWriter w;
    // Rounds the row up to whole 16-bit words: 3 pixels of 24 bits are 72 bits, giving 10 bytes,
    // which matches WriteRow's 9 plus 1 of padding.
    const uint32_t stride = ((BmpStoredPixelBits(p.bitCount) * p.width + 15) >> 4) * 2;
    WriteInfoHeader(w, p, static_cast<int32_t>(p.height), 0, stride * p.height, 0);
    if (p.bitCount <= 8)
        for (uint32_t i = 0; i < 256; i++) w.U32(i < p.colours.size() ? p.colours[i] & 0x00FFFFFF : 0);
    for (uint32_t r = 0; r < p.height; r++) WriteRow(w, p, p.height - 1 - r, 2);
    return w.Data();
}

BmpPicture BmpFromRgb24(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
    BmpPicture p;
    p.width = width;
    p.height = height;
    p.bitCount = 24;
    p.pixels.resize(static_cast<size_t>(width) * height * 3);
    // Swaps red and blue. If rgb is too short, the remaining pixels stay black.
    for (size_t i = 0; i + 2 < p.pixels.size() && i + 2 < rgb.size(); i += 3) {
        p.pixels[i] = rgb[i + 2];
        p.pixels[i + 1] = rgb[i + 1];
        p.pixels[i + 2] = rgb[i];
    }
    return p;
}

BmpPicture BmpFromIndexed(uint32_t width, uint32_t height, const std::vector<uint8_t>& indices,
                          const std::vector<uint32_t>& colours) {
    BmpPicture p;
    p.width = width;
    p.height = height;
    p.bitCount = 8;
    p.pixels = indices;
    p.pixels.resize(static_cast<size_t>(width) * height);
    p.colours = colours;
    return p;
}

}  // namespace tools
