// A whole compressed file held in memory, unpacked in one go.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/DataStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    // Exactly the image's bytes, so a read past imageSize is caught.
    std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(image.get(), data, size);
    uint32_t unpacked = 0;
    uint8_t* block = UnpackMemoryImage(image.get(), static_cast<uint32_t>(size), &unpacked);
    if (block) {
        // Every byte of the result is readable.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < unpacked; ++i) sum = static_cast<uint8_t>(sum + block[i]);
        (void)sum;
        std::free(block);
    }
    return 0;
}
