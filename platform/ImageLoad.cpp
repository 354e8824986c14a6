// Image loaders: decoded bitmaps, BMP files on disk, bitmaps in data streams and
// in memory, and the way back to a bottom-up bitmap.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "os/Paths.h"
#include "os/Services.h"
#include "base/ByteOrder.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"

namespace {

constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr uint32_t MAX_SIDE = 65535;
constexpr uint16_t MIN_BITS = 5;
constexpr uint16_t MAX_BITS = 32;
// The biggest file LoadImageFile reads whole.
constexpr long MAX_FILE_BYTES = 256L << 20;

// What the stream and memory loaders take from the 40-byte info header.
struct InfoHeader {
    uint32_t width;
    uint32_t height;  // absolute value
    uint16_t bitCount;
};

bool ParseInfoHeader(const uint8_t* p, InfoHeader* out) {
    const int32_t width = static_cast<int32_t>(ReadU32LE(p + 4));
    const int32_t height = static_cast<int32_t>(ReadU32LE(p + 8));
    const uint16_t bits = ReadU16LE(p + 14);
    if (width <= 0 || static_cast<uint32_t>(width) > MAX_SIDE) return false;
    if (height == 0 || height < -static_cast<int32_t>(MAX_SIDE) || height > static_cast<int32_t>(MAX_SIDE))
        return false;
    // Below 5 bits there is no image format; past 32 no pixel fits a word.
    if (bits < MIN_BITS || bits > MAX_BITS) return false;
    out->width = static_cast<uint32_t>(width);
    out->height = static_cast<uint32_t>(height < 0 ? -height : height);
    out->bitCount = bits;
    return true;
}

uint32_t FormatForBits(uint16_t bits, bool greyRamp) {
    if (bits <= 8) return greyRamp ? IMAGE_GREY8 : IMAGE_PAL8;
    if (bits <= 16) return IMAGE_RGB16;
    if (bits <= 24) return IMAGE_RGB24;
    return IMAGE_RGB32;
}

void ReadPalette(const uint8_t* p, uint32_t* palette) {
    for (size_t i = 0; i < IMAGE_PALETTE_ENTRIES; i++) palette[i] = ReadU32LE(p + i * 4) & 0x00FFFFFF;
}

// Where the machine has wider vector units, the loop below gets a copy built
// for them, picked when the program starts (not under ThreadSanitizer: the
// choice runs before its runtime is up and would call into it).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTOR_CLONES
#endif

// Blue-green-red to red-green-blue (the same swap both ways); the rows never overlap.
WIDE_VECTOR_CLONES void SwapRedBlue(const uint8_t* __restrict src, uint8_t* __restrict dst, uint32_t pixels) {
    for (uint32_t x = 0; x < pixels; x++, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

// Copies one stored row into an image row, turning blue-green-red into red-green-blue.
void CopyRow(const uint8_t* src, uint8_t* dst, const ImageBuffer& image) {
    if (image.format == IMAGE_RGB24) {
        SwapRedBlue(src, dst, image.width);
    } else {
        std::memcpy(dst, src, image.rowBytes);
    }
}

// Builds an image from bottom-up rows at `stride` bytes, all of which the
// caller has checked to lie inside its bytes. Grey is decided on the first
// `paletteCount` entries.
ImageBuffer* ImageFromBottomUpRows(const InfoHeader& info, const uint32_t* palette, size_t paletteCount,
                                   const uint8_t* rows, uint64_t stride) {
    const bool grey = info.bitCount <= 8 && IsGreyRamp(palette, paletteCount);
    ImageBuffer* image = CreateImage(static_cast<uint16_t>(info.width), static_cast<uint16_t>(info.height),
                                     FormatForBits(info.bitCount, grey), "");
    if (!image) return nullptr;
    for (uint32_t y = 0; y < image->height; y++)
        CopyRow(rows + (image->height - 1 - y) * stride, image->pixels + static_cast<size_t>(y) * image->rowBytes,
                *image);
    if (image->palette) std::memcpy(image->palette, palette, IMAGE_PALETTE_BYTES);
    image->checksum = ComputeImageChecksum(*image);
    return image;
}

// Odd depths are stored in whole bytes per pixel (a 15-bit pixel is a 5-5-5
// word), so a stored row is never shorter than the image row taken from it.
uint64_t PaddedRowBytes(const InfoHeader& info, uint32_t padBits) {
    const uint64_t pixelBits = (info.bitCount + 7u) / 8u * 8u;
    return ((pixelBits * info.width + padBits - 1) / padBits) * (padBits / 8);
}

}  // namespace

ImageBuffer* CreateImageFromStreamBytes(const uint8_t* data, size_t size, uint32_t bitsOffset, size_t* consumed) {
    if (!data || size < INFO_HEADER_SIZE) return nullptr;
    InfoHeader info{};
    if (!ParseInfoHeader(data, &info)) return nullptr;
    uint64_t used = INFO_HEADER_SIZE;
    uint32_t palette[IMAGE_PALETTE_ENTRIES] = {};
    if (info.bitCount <= 8) {
        if (size - used < IMAGE_PALETTE_BYTES) return nullptr;
        ReadPalette(data + used, palette);
        used += IMAGE_PALETTE_BYTES;
    }
    if (bitsOffset != 0) {
        // The rows may not start inside the header or palette.
        if (bitsOffset < used || bitsOffset > size) return nullptr;
        used = bitsOffset;
    }
    const uint64_t stride = PaddedRowBytes(info, 16);
    const uint64_t rowsBytes = stride * info.height;
    if (rowsBytes > size - used) return nullptr;
    ImageBuffer* image = ImageFromBottomUpRows(info, palette, IMAGE_PALETTE_ENTRIES, data + used, stride);
    if (image && consumed) *consumed = static_cast<size_t>(used + rowsBytes);
    return image;
}

ImageBuffer* CreateImageFromBmpBytes(const uint8_t* infoHeader, size_t size, uint32_t bitsOffset) {
    if (!infoHeader || size < INFO_HEADER_SIZE) return nullptr;
    InfoHeader info{};
    if (!ParseInfoHeader(infoHeader, &info)) return nullptr;
    // The colour table sits right after the header the file has and holds the
    // entries the header counts; it has to end before the rows begin.
    const uint32_t headerSize = ReadU32LE(infoHeader);
    if (headerSize < INFO_HEADER_SIZE || headerSize > size) return nullptr;
    uint32_t palette[IMAGE_PALETTE_ENTRIES] = {};
    size_t paletteCount = IMAGE_PALETTE_ENTRIES;
    uint64_t tableEnd = headerSize;
    if (info.bitCount <= 8) {
        const uint32_t used = ReadU32LE(infoHeader + 32);
        if (used != 0 && used < IMAGE_PALETTE_ENTRIES) paletteCount = used;
        tableEnd += paletteCount * 4;
        if (tableEnd > size) return nullptr;
        for (size_t i = 0; i < paletteCount; i++) palette[i] = ReadU32LE(infoHeader + headerSize + i * 4) & 0x00FFFFFF;
    }
    if (bitsOffset < tableEnd || bitsOffset > size) return nullptr;
    const uint64_t stride = PaddedRowBytes(info, 32);
    if (stride * info.height > size - bitsOffset) return nullptr;
    return ImageFromBottomUpRows(info, palette, paletteCount, infoHeader + bitsOffset, stride);
}

ImageBuffer* CreateImageFromBitmapHandle(BitmapHandle bitmap) {
    if (!bitmap) return nullptr;
    const DibSection& dib = *bitmap;
    if (dib.bitCount != 8 && dib.bitCount != 16 && dib.bitCount != 24 && dib.bitCount != 32) return nullptr;
    if (dib.width == 0 || dib.width > MAX_SIDE || dib.height == 0 || dib.height > MAX_SIDE) return nullptr;
    const uint64_t rowBytes = static_cast<uint64_t>(dib.width) * (dib.bitCount / 8);
    if (dib.stride < rowBytes || dib.bits.size() < static_cast<uint64_t>(dib.stride) * dib.height) return nullptr;

    uint32_t format = IMAGE_RGB16;
    uint32_t table[IMAGE_PALETTE_ENTRIES] = {};
    if (dib.bitCount == 8) {
        const size_t count = dib.colours.size() < IMAGE_PALETTE_ENTRIES ? dib.colours.size() : IMAGE_PALETTE_ENTRIES;
        if (count == 0) return nullptr;
        for (size_t i = 0; i < count; i++) table[i] = dib.colours[i] & 0x00FFFFFF;
        format = IsGreyRamp(table, count) ? IMAGE_GREY8 : IMAGE_PAL8;
    } else if (dib.bitCount == 24) {
        format = IMAGE_RGB24;
    } else if (dib.bitCount == 32) {
        format = IMAGE_RGB32;
    }

    ImageBuffer* image = CreateImage(static_cast<uint16_t>(dib.width), static_cast<uint16_t>(dib.height), format, "");
    if (!image) return nullptr;
    for (uint32_t y = 0; y < image->height; y++) {
        const uint32_t memoryRow = dib.topDown ? y : image->height - 1 - y;
        const uint8_t* src = dib.bits.data() + static_cast<size_t>(memoryRow) * dib.stride;
        uint8_t* dst = image->pixels + static_cast<size_t>(y) * image->rowBytes;
        if (format == IMAGE_GREY8) {
            // The blue byte of the named entry, so a descending ramp becomes true grey.
            for (uint32_t x = 0; x < image->width; x++) dst[x] = static_cast<uint8_t>(table[src[x]] & 0xFF);
        } else {
            CopyRow(src, dst, *image);
        }
    }
    if (image->palette) std::memcpy(image->palette, table, IMAGE_PALETTE_BYTES);
    image->checksum = ComputeImageChecksum(*image);
    return image;
}

ImageBuffer* LoadImageFile(const char* path) {
    if (!path) return nullptr;
    // Game paths use backslashes and any letter case; the resolver maps them.
    const os::PathResolver* paths = os::GetServices().paths;
    FILE* file = paths ? paths->OpenFile(path, "rb") : std::fopen(path, "rb");
    if (!file) return nullptr;
    std::vector<uint8_t> bytes;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    if (length > 0 && length <= MAX_FILE_BYTES && std::fseek(file, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(length));
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
    std::fclose(file);
    if (bytes.empty()) return nullptr;
    BitmapHandle bitmap;
    if (DecodeBmpFile(bytes.data(), bytes.size(), &bitmap) != BMP_OK) return nullptr;
    return CreateImageFromBitmapHandle(std::move(bitmap));
}

ImageBuffer* ReadImageFromStream(DataStream* stream, uint32_t bitsOffset) {
    if (!stream) return nullptr;
    uint8_t head[INFO_HEADER_SIZE + IMAGE_PALETTE_BYTES];
    if (stream->Read(head, INFO_HEADER_SIZE) != kStreamOk) return nullptr;
    InfoHeader info{};
    if (!ParseInfoHeader(head, &info)) return nullptr;
    uint32_t headBytes = INFO_HEADER_SIZE;
    if (info.bitCount <= 8) {
        if (stream->Read(head + INFO_HEADER_SIZE, IMAGE_PALETTE_BYTES) != kStreamOk) return nullptr;
        headBytes += IMAGE_PALETTE_BYTES;
    }
    if (bitsOffset != 0) {
        if (bitsOffset < headBytes) return nullptr;
        const uint32_t gap = bitsOffset - headBytes;
        if (gap > 0 && stream->Seek(static_cast<int32_t>(gap), SEEK_CUR) != kStreamOk) return nullptr;
    }
    const uint64_t stride = PaddedRowBytes(info, 16);
    const uint64_t rowsBytes = stride * info.height;
    // Never allocate more than the stream can still hold; a skip that went
    // past the end leaves nothing.
    const int32_t streamSize = stream->Size();
    const int32_t position = stream->Tell();
    if (streamSize >= 0 && position >= 0 &&
        (position > streamSize || rowsBytes > static_cast<uint64_t>(streamSize - position)))
        return nullptr;
    if (rowsBytes > 0x7FFFFFFF) return nullptr;
    const size_t total = headBytes + static_cast<size_t>(rowsBytes);
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[total]);
    if (!bytes) return nullptr;
    std::memcpy(bytes.get(), head, headBytes);
    if (stream->Read(bytes.get() + headBytes, static_cast<uint32_t>(rowsBytes)) != kStreamOk) return nullptr;
    return CreateImageFromStreamBytes(bytes.get(), total, 0, nullptr);
}

BitmapHandle CreateDibSectionFromImage(const ImageBuffer* image) {
    if (!image || !image->pixels) return nullptr;
    uint16_t bits = 0;
    switch (image->format) {
        case IMAGE_PAL8: bits = 8; break;
        case IMAGE_RGB16: bits = 16; break;
        case IMAGE_RGB24: bits = 24; break;
        case IMAGE_RGB32: bits = 32; break;
        default: return nullptr;
    }
    auto dib = std::make_unique<DibSection>();
    dib->width = image->width;
    dib->height = image->height;
    dib->topDown = false;
    dib->bitCount = bits;
    dib->stride = (image->rowBytes + 3) & ~3u;
    dib->bits.assign(static_cast<size_t>(dib->stride) * image->height, 0);
    for (uint32_t y = 0; y < image->height; y++) {
        const uint8_t* src = image->pixels + static_cast<size_t>(y) * image->rowBytes;
        uint8_t* dst = dib->bits.data() + static_cast<size_t>(image->height - 1 - y) * dib->stride;
        CopyRow(src, dst, *image);  // red-green-blue back to blue-green-red is the same swap
    }
    if (image->format == IMAGE_PAL8 && image->palette)
        dib->colours.assign(image->palette, image->palette + IMAGE_PALETTE_ENTRIES);
    return dib;
}
