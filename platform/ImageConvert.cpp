// Format conversions: grey to palette, and everything the renderer wants as
// 24-bit red-green-blue.
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/ImageBuffer.h"

namespace {

uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }

// Writes the RGB24 pixels of `out` from `in` (same size).
void FillRgb24(const ImageBuffer& in, ImageBuffer& out) {
    const size_t count = static_cast<size_t>(in.width) * in.height;
    const uint8_t* src = in.pixels;
    uint8_t* dst = out.pixels;
    switch (in.format) {
        case IMAGE_PAL8:
            for (size_t i = 0; i < count; i++, dst += 3) {
                const uint32_t e = in.palette[src[i]];
                dst[0] = static_cast<uint8_t>(e >> 16);
                dst[1] = static_cast<uint8_t>(e >> 8);
                dst[2] = static_cast<uint8_t>(e);
            }
            break;
        case IMAGE_RGB16:  // x1r5g5b5, as a 16-bit bitmap stores it
            for (size_t i = 0; i < count; i++, src += 2, dst += 3) {
                const uint32_t w = ReadU16LE(src);
                dst[0] = Expand5((w >> 10) & 31);
                dst[1] = Expand5((w >> 5) & 31);
                dst[2] = Expand5(w & 31);
            }
            break;
        case IMAGE_RGB32:  // blue, green, red, unused
            for (size_t i = 0; i < count; i++, src += 4, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
            break;
        default:
            break;
    }
}

}  // namespace

ImageBuffer* AttachGreyPalette(ImageBuffer* image) {
    if (!image || image->format != IMAGE_GREY8) return image;
    uint32_t* palette = static_cast<uint32_t*>(ImageHeapAlloc(IMAGE_PALETTE_BYTES));
    if (!palette) return image;
    for (uint32_t i = 0; i < IMAGE_PALETTE_ENTRIES; i++) palette[i] = i | i << 8 | i << 16;
    image->palette = palette;
    image->format = IMAGE_PAL8;
    return image;
}

ImageBuffer* ConvertImage(ImageBuffer* image, uint32_t targetFormat) {
    if (!image) return nullptr;
    if (image->format == IMAGE_GREY8) AttachGreyPalette(image);
    if (targetFormat != IMAGE_RGB24) return image;
    const bool palette = image->format == IMAGE_PAL8 && image->palette;
    if (!palette && image->format != IMAGE_RGB16 && image->format != IMAGE_RGB32) return image;
    ImageBuffer* converted = CreateImage(image->width, image->height, IMAGE_RGB24, image->name);
    if (converted) FillRgb24(*image, *converted);
    // The replaced image goes either way; the caller keeps what comes back.
    DestroyImage(image);
    return converted;
}
