// One packed chunk straight into the decoder. The output block is exactly as
// large as the chunk claims (or the chunk limit), so any write past what the
// decoder may fill is caught.
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/ChunkDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxPackedChunk + 64) return 0;
    // The decoder reads at most packedSize bytes: hand it a copy of exactly that.
    std::unique_ptr<uint8_t[]> packed(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(packed.get(), data, size);
    uint32_t claimed = size >= 4 ? ChunkUnpackedSize(packed.get()) : 0;
    const uint32_t outSize = claimed <= kChunkSize ? claimed : kChunkSize;
    std::unique_ptr<uint8_t[]> out(new uint8_t[outSize ? outSize : 1]);
    if (size < 8) {
        // Too short even for its two size words: must be refused, not read past.
        DecodeChunk(packed.get(), static_cast<uint32_t>(size), out.get());
        return 0;
    }
    if (claimed > kChunkSize) {
        // A chunk that claims more than the limit must be refused before it writes.
        std::unique_ptr<uint8_t[]> none(new uint8_t[1]);
        DecodeChunk(packed.get(), static_cast<uint32_t>(size), none.get());
        return 0;
    }
    DecodeChunk(packed.get(), static_cast<uint32_t>(size), out.get());
    return 0;
}
