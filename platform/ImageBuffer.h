// Pictures in memory: one block per image holding the header, an optional
// 256-entry palette and the pixels, all taken from the private image heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class DataStream;

// Pixel formats. Bytes per pixel = (code >> 8) & 15; bit 0x10 = has a palette.
constexpr uint32_t IMAGE_PAL8 = 0x110;
constexpr uint32_t IMAGE_GREY8 = 0x121;
constexpr uint32_t IMAGE_RGB16 = 0x202;  // the word as a 16-bit bitmap stores it (x1r5g5b5)
constexpr uint32_t IMAGE_RGB24 = 0x300;  // bytes red, green, blue
constexpr uint32_t IMAGE_RGB32 = 0x420;  // bytes blue, green, red, unused

constexpr uint32_t ImageBytesPerPixel(uint32_t format) { return (format >> 8) & 15; }
constexpr bool ImageHasPalette(uint32_t format) { return (format & 0x10) != 0; }

constexpr size_t IMAGE_PALETTE_ENTRIES = 256;
constexpr size_t IMAGE_PALETTE_BYTES = 1024;
constexpr size_t IMAGE_NAME_SIZE = 128;

struct ImageBuffer {
    ImageBuffer* next;   // next smaller mip level, owned; null when none
    uint16_t width;
    uint16_t height;
    uint32_t rowBytes;   // bytes per pixel x width, rows are not padded
    uint32_t format;
    // 256 entries, each blue | green << 8 | red << 16 (the byte order blue,
    // green, red, unused). Points into the image's own block or at a separate
    // heap block; the image owns it either way.
    uint32_t* palette;
    uint8_t* pixels;     // height x rowBytes, top row first
    uint32_t checksum;   // see ComputeImageChecksum; 0 for images built in memory
    char name[IMAGE_NAME_SIZE];
};

// ---- The image heap ---------------------------------------------------------
// Created at start-up before the window, destroyed at shutdown after every image.
// While it does not exist every allocation fails (the loaders return null).
int32_t CreateImageHeap();
int32_t DestroyImageHeap();
void* ImageHeapAlloc(size_t size);
void ImageHeapFree(void* block);
struct ImageHeapStats {
    size_t liveBlocks;
    size_t liveBytes;
};
ImageHeapStats GetImageHeapStats();
// Caps the heap's live bytes (0 = no cap), so exhaustion can be provoked.
void SetImageHeapLimit(size_t bytes);

// ---- Images -----------------------------------------------------------------
// Uses width, height, format and name of the template; rowBytes is computed, the
// rest of the header is zeroed. The pixels are not cleared. Null when the heap is
// exhausted, the format unknown or a side is 0.
ImageBuffer* CreateImage(const ImageBuffer& templ);
// Convenience: a template from its parts.
ImageBuffer* CreateImage(uint16_t width, uint16_t height, uint32_t format, const char* name = "");
// Null is ignored. Frees a separate palette and the whole next chain.
void DestroyImage(ImageBuffer* image);
// Copies at most 127 characters and terminates.
void SetImageName(ImageBuffer* image, const char* name);

// The identity word of an image (profiles store skin ids as these): a 32-bit sum
// with end-around carry, seeded with height x rowBytes (+1024 with a palette),
// over the palette entries and the pixel bytes as little-endian words.
uint32_t ComputeImageChecksum(const ImageBuffer& image);

// ---- Bitmaps ----------------------------------------------------------------
// A device-independent bitmap as the file decoder produces it: the file's own bit
// depth, RLE8 expanded, the rows in memory at `stride` bytes (a multiple of 4)
// and `topDown` telling their order, and only the colour-table entries the file
// really has (each blue | green << 8 | red << 16).
struct DibSection {
    uint32_t width = 0;
    uint32_t height = 0;       // always positive
    bool topDown = false;      // false: the first row in memory is the bottom row
    uint16_t bitCount = 0;     // 1, 4, 8, 16, 24 or 32
    uint32_t stride = 0;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> bits;  // height x stride
};
using BitmapHandle = std::unique_ptr<DibSection>;

// Status of the BMP decoder.
constexpr int32_t BMP_OK = 0;
constexpr int32_t BMP_E_TRUNCATED = static_cast<int32_t>(0x81210001);
constexpr int32_t BMP_E_SIGNATURE = static_cast<int32_t>(0x81210002);
constexpr int32_t BMP_E_HEADER = static_cast<int32_t>(0x81210003);
constexpr int32_t BMP_E_SIZE = static_cast<int32_t>(0x81210004);
constexpr int32_t BMP_E_BITCOUNT = static_cast<int32_t>(0x81210005);
constexpr int32_t BMP_E_COMPRESSION = static_cast<int32_t>(0x81210006);
constexpr int32_t BMP_E_OFFSET = static_cast<int32_t>(0x81210007);
constexpr int32_t BMP_E_RLE = static_cast<int32_t>(0x81210008);

// Decodes a whole BMP file (file header "BM" first).
int32_t DecodeBmpFile(const uint8_t* data, size_t size, BitmapHandle* out);

// Takes ownership of the bitmap (freed on every path).
ImageBuffer* CreateImageFromBitmapHandle(BitmapHandle bitmap);
// Reads a BMP file from disk and converts it like a bitmap handle.
ImageBuffer* LoadImageFile(const char* path);
// A bitmap in a data stream at its current position: 40-byte info header,
// 1024-byte palette when 8 bits or fewer, rows bottom first padded to 16 bits.
// bitsOffset: distance from the info header to the first row, 0 = right after.
ImageBuffer* ReadImageFromStream(DataStream* stream, uint32_t bitsOffset);
// The same from bytes in memory: info header, the palette after it, the rows
// bitsOffset bytes after the info header, bottom row first, padded to 32 bits.
// `size` counts the bytes available from infoHeader to the end of the member;
// nothing outside them is read.
ImageBuffer* CreateImageFromBmpBytes(const uint8_t* infoHeader, size_t size, uint32_t bitsOffset);
// The stream layout from bytes (what ReadImageFromStream reads), for callers
// holding the bytes already. `size` bounds the read; *consumed gets the bytes used.
ImageBuffer* CreateImageFromStreamBytes(const uint8_t* data, size_t size, uint32_t bitsOffset,
                                        size_t* consumed = nullptr);
// A bottom-up bitmap of the image (8, 16, 24 or 32 bits for PAL8, RGB16, RGB24,
// RGB32; grey and others fail with null).
BitmapHandle CreateDibSectionFromImage(const ImageBuffer* image);

// ---- Conversions and mip chains -------------------------------------------
// Grey becomes PAL8 with a grey palette first, whatever the target. Towards
// IMAGE_RGB24, PAL8, RGB16 and RGB32 images are replaced by a new RGB24 image
// (the old one is destroyed); callers always keep the result. Null only when the
// new image cannot be allocated (the old one is then destroyed too).
ImageBuffer* ConvertImage(ImageBuffer* image, uint32_t targetFormat);
// Gives a grey image a separate grey palette and makes it PAL8.
ImageBuffer* AttachGreyPalette(ImageBuffer* image);
// Half-size levels behind a square, even-sided image; levels counts the top one.
int32_t BuildMipChain(ImageBuffer* image, int32_t levels);
// Index of the palette entry nearest to the colour (squared distance).
uint8_t FindNearestPaletteIndex(const uint32_t* palette, uint8_t red, uint8_t green, uint8_t blue);
// True when every tested entry i has blue = i or 255 - i and green = red = blue.
bool IsGreyRamp(const uint32_t* palette, size_t count);
