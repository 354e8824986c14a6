// The bitmap layout data streams carry (info header, palette, rows), from
// bytes in memory and from a data stream over the same bytes. The first four
// input bytes are the rows' offset (0: right after the header).
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/ByteOrder.h"
#include "fuzz/FuzzSupport.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"

using namespace fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CreateImageHeap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (4u << 20)) return 0;
    uint32_t bitsOffset = ReadU32LE(data);
    // Mostly 0, the layout textures use; otherwise an offset near the data.
    if (bitsOffset & 0x80000000u) bitsOffset = 0;
    else bitsOffset %= static_cast<uint32_t>(size) + 2048;
    const size_t bodySize = size - 4;
    std::unique_ptr<uint8_t[]> body(new uint8_t[bodySize ? bodySize : 1]);
    if (bodySize) std::memcpy(body.get(), data + 4, bodySize);

    size_t consumed = 0;
    ImageBuffer* image = CreateImageFromStreamBytes(body.get(), bodySize, bitsOffset, &consumed);
    if (image) {
        if (consumed > bodySize) __builtin_trap();  // used more than it was given
        const uint64_t need = static_cast<uint64_t>(image->rowBytes) * image->height;
        volatile uint8_t sum = 0;
        for (uint64_t i = 0; i < need; ++i) sum = static_cast<uint8_t>(sum + image->pixels[i]);
        (void)sum;
        BuildMipChain(image, 4);
        DestroyImage(image);
    }

    const std::string& path = ScratchPath("bitmap");
    if (!WriteScratchFile(path, body.get(), bodySize)) return 0;
    DataStream stream;
    if (stream.Open(path.c_str(), "rb", 0) != kStreamOk) return 0;
    // Two in a row, as a coloured texture with its alpha picture reads them.
    DestroyImage(ReadImageFromStream(&stream, bitsOffset));
    DestroyImage(ReadImageFromStream(&stream, 0));
    return 0;
}
