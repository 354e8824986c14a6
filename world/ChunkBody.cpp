/*
 * Reads a body in pieces of at most 1 MiB; 2.5 MiB takes three reads.
 */
#include "world/ChunkBody.h"

#include "platform/DataStream.h"

bool ReadChunkBody(DataStream* stream, uint32_t size, std::vector<uint8_t>* body) {
    constexpr uint32_t kPiece = 1u << 20;
    body->clear();
    if (!stream) return false;
    while (body->size() < size) {
        const uint32_t left = size - static_cast<uint32_t>(body->size());
        const uint32_t n = left < kPiece ? left : kPiece;
        const size_t at = body->size();
        body->resize(at + n);
        // After a failure body keeps its enlarged size, so its contents count only on true.
        if (stream->Read(body->data() + at, n) != kStreamOk) return false;
    }
    return true;
}
