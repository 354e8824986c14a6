/*
 * Moves bytes in and out of one fixed buffer, clipping each request to the space left, and builds
 * the little-endian writers on top of Write.
 */
#include "BoreaApi/MemStream.h"

#include <algorithm>
#include <cstring>

namespace QELAPI {

MemStream::~MemStream() {
    if (ownsBuffer_) delete[] buffer_;
}

uint32_t MemStream::Write(uint32_t count, const void* source) {
    if (!buffer_ || count == 0) return 0;
    // Asked for 8 bytes with 3 left, this moves 3 and returns 3; position_ plus remaining_ stays
    // equal to the length given at construction.
    const uint32_t k = std::min(count, remaining_);
    if (source && k) std::memcpy(buffer_ + position_, source, k);
    remaining_ -= k;
    position_ += k;
    return k;
}

uint32_t MemStream::Read(uint32_t count, void* destination) {
    if (!buffer_ || count == 0) return 0;
    const uint32_t k = std::min(count, remaining_);
    if (destination && k) std::memcpy(destination, buffer_ + position_, k);
    remaining_ -= k;
    position_ += k;
    return k;
}

void StreamWriteLong(Stream& s, uint32_t v) {
    // 0x11223344 goes out as 44 33 22 11, whatever the machine's own byte order.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    s.Write(4, b);
}

void StreamWriteShort(Stream& s, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    s.Write(2, b);
}

void StreamWriteWString(Stream& s, const std::u16string& text) {
    for (char16_t c : text) StreamWriteShort(s, static_cast<uint16_t>(c));
}

}  // namespace QELAPI
