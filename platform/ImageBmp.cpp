// BMP file decoder. Produces what a device-independent bitmap loaded from the
// file would hold: the file's bit depth, RLE8 expanded, the row order of the
// file, and only the colour-table entries the file carries.
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/ImageBuffer.h"

namespace {

constexpr uint32_t FILE_HEADER_SIZE = 14;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t MAX_SIDE = 65535;
// Largest pixel block a bitmap may expand to; keeps a small RLE file from
// asking for gigabytes.
constexpr uint64_t MAX_BITS_BYTES = 256ull << 20;

bool ValidBitCount(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Expands RLE8 data into bottom-up rows. Runs that leave the picture are cut at
// its edge; data ending without an end marker ends the picture.
int32_t ExpandRle8(const uint8_t* src, size_t size, DibSection& dib) {
    size_t i = 0;
    uint32_t x = 0, y = 0;
    auto put = [&](uint8_t v) {
        if (x < dib.width && y < dib.height) dib.bits[static_cast<size_t>(y) * dib.stride + x] = v;
        x++;
    };
    while (i < size) {
        if (size - i < 2) return BMP_E_RLE;
        const uint8_t count = src[i], value = src[i + 1];
        i += 2;
        if (count > 0) {
            for (uint32_t n = 0; n < count; n++) put(value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            y++;
        } else if (value == 1) {  // end of bitmap
            return BMP_OK;
        } else if (value == 2) {  // delta
            if (size - i < 2) return BMP_E_RLE;
            x += src[i];
            y += src[i + 1];
            i += 2;
        } else {  // absolute run, padded to 16 bits
            const size_t padded = (static_cast<size_t>(value) + 1) & ~static_cast<size_t>(1);
            if (size - i < value) return BMP_E_RLE;
            for (uint32_t n = 0; n < value; n++) put(src[i + n]);
            i += padded < size - i ? padded : size - i;
        }
        if (y >= dib.height) return BMP_OK;
    }
    return BMP_OK;
}

}  // namespace

int32_t DecodeBmpFile(const uint8_t* data, size_t size, BitmapHandle* out) {
    if (!out) return BMP_E_HEADER;
    out->reset();
    if (!data || size < FILE_HEADER_SIZE + 40) return BMP_E_TRUNCATED;
    if (data[0] != 'B' || data[1] != 'M') return BMP_E_SIGNATURE;
    const uint32_t bitsOffset = ReadU32LE(data + 10);
    const uint8_t* info = data + FILE_HEADER_SIZE;
    const uint32_t infoSize = ReadU32LE(info);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        return BMP_E_HEADER;
    if (infoSize > size - FILE_HEADER_SIZE) return BMP_E_TRUNCATED;

    const int32_t width = static_cast<int32_t>(ReadU32LE(info + 4));
    const int32_t height = static_cast<int32_t>(ReadU32LE(info + 8));
    const uint16_t planes = ReadU16LE(info + 12);
    const uint16_t bitCount = ReadU16LE(info + 14);
    const uint32_t compression = ReadU32LE(info + 16);
    const uint32_t sizeImage = ReadU32LE(info + 20);
    const uint32_t coloursUsed = ReadU32LE(info + 32);

    if (planes != 1) return BMP_E_HEADER;
    if (width <= 0 || static_cast<uint32_t>(width) > MAX_SIDE) return BMP_E_SIZE;
    if (height == 0 || height < -static_cast<int32_t>(MAX_SIDE) || height > static_cast<int32_t>(MAX_SIDE))
        return BMP_E_SIZE;
    if (!ValidBitCount(bitCount)) return BMP_E_BITCOUNT;
    const bool topDown = height < 0;
    if (compression == BI_RLE8) {
        if (bitCount != 8 || topDown) return BMP_E_COMPRESSION;
    } else if (compression == BI_BITFIELDS) {
        if (bitCount != 16 && bitCount != 32) return BMP_E_COMPRESSION;
    } else if (compression != BI_RGB) {
        return BMP_E_COMPRESSION;
    }

    auto dib = std::make_unique<DibSection>();
    dib->width = static_cast<uint32_t>(width);
    dib->height = static_cast<uint32_t>(topDown ? -height : height);
    dib->topDown = topDown;
    dib->bitCount = bitCount;
    const uint64_t stride = ((static_cast<uint64_t>(dib->width) * bitCount + 31) / 32) * 4;
    const uint64_t bitsBytes = stride * dib->height;
    if (bitsBytes > MAX_BITS_BYTES) return BMP_E_SIZE;
    dib->stride = static_cast<uint32_t>(stride);

    // The colour table follows the info header (and the three masks of a
    // 40-byte header with bit fields) and must end before the pixels.
    uint64_t tablePos = FILE_HEADER_SIZE + static_cast<uint64_t>(infoSize);
    if (compression == BI_BITFIELDS && infoSize == 40) tablePos += 12;
    uint64_t colourCount = 0;
    if (bitCount <= 8) {
        const uint64_t most = 1ull << bitCount;
        colourCount = coloursUsed == 0 ? most : (coloursUsed < most ? coloursUsed : most);
    }
    const uint64_t tableEnd = tablePos + colourCount * 4;
    if (tableEnd > size) return BMP_E_TRUNCATED;
    if (bitsOffset < tableEnd || bitsOffset > size) return BMP_E_OFFSET;
    dib->colours.resize(colourCount);
    for (uint64_t i = 0; i < colourCount; i++) dib->colours[i] = ReadU32LE(data + tablePos + i * 4) & 0x00FFFFFF;

    const uint8_t* pixels = data + bitsOffset;
    const size_t available = size - bitsOffset;
    if (compression == BI_RLE8) {
        dib->bits.assign(bitsBytes, 0);
        const size_t packed = sizeImage != 0 && sizeImage < available ? sizeImage : available;
        const int32_t rc = ExpandRle8(pixels, packed, *dib);
        if (rc != BMP_OK) return rc;
    } else {
        if (bitsBytes > available) return BMP_E_TRUNCATED;
        dib->bits.assign(pixels, pixels + bitsBytes);
    }
    *out = std::move(dib);
    return BMP_OK;
}
