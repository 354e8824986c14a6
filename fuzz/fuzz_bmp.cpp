// A BMP file of the fuzzer's bytes: the file decoder, the conversion of its
// bitmap into an image, the loose-file loader, and the in-memory bitmap
// reader over the same bytes from past the file header.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/ByteOrder.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ImageBuffer.h"

using namespace fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CreateImageHeap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    // Exactly the file's bytes, so a read past the end is caught.
    std::unique_ptr<uint8_t[]> file(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(file.get(), data, size);

    // A compressed picture may claim up to the decoder's 256 MB cap from a few
    // bytes, and the rows are cleared before they are decoded: valid, but far
    // too slow for fuzzing. Pictures past 4 M pixels are left out.
    if (size >= 26) {
        const int64_t w = static_cast<int32_t>(ReadU32LE(file.get() + 18));
        const int64_t h = static_cast<int32_t>(ReadU32LE(file.get() + 22));
        if ((w < 0 ? -w : w) * (h < 0 ? -h : h) > (int64_t{4} << 20)) return 0;
    }
    BitmapHandle bitmap;
    if (DecodeBmpFile(file.get(), size, &bitmap) == BMP_OK && bitmap) {
        const uint64_t need = static_cast<uint64_t>(bitmap->stride) * bitmap->height;
        if (bitmap->bits.size() < need) __builtin_trap();  // rows promised but not held
        // Pictures past 1 M pixels are valid but take up to seconds per input under the
        // sanitizers; the decoder's size checks have run on them already.
        if (static_cast<uint64_t>(bitmap->width) * bitmap->height > (1u << 20)) return 0;
        ImageBuffer* image = CreateImageFromBitmapHandle(std::move(bitmap));
        // The conversions are not readers; on huge (valid) pictures they only cost time.
        if (image && static_cast<uint64_t>(image->width) * image->height <= (1u << 20)) {
            BitmapHandle back = CreateDibSectionFromImage(image);
            image = ConvertImage(image, IMAGE_RGB24);
        }
        DestroyImage(image);
    }
    // The same bytes as a loose file on disk.
    if (size < (1u << 16)) {
        const std::string& path = ScratchPath("bmp");
        if (WriteScratchFile(path, file.get(), size)) DestroyImage(LoadImageFile(path.c_str()));
    }
    // The info header after the 14-byte file header, rows at the file's offset.
    if (size >= 14 + 40) {
        const uint32_t bitsAt = ReadU32LE(file.get() + 10);
        const uint32_t bitsOffset = bitsAt >= 14 ? bitsAt - 14 : 0;
        DestroyImage(CreateImageFromBmpBytes(file.get() + 14, size - 14, bitsOffset));
    }
    return 0;
}
