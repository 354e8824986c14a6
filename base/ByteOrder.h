// Little-endian values to and from bytes, independent of the machine's own
// byte order and alignment, and a cursor that refuses to read past its end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

inline uint16_t ReadU16LE(const uint8_t* p) {
    return static_cast<uint16_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
}

inline uint32_t ReadU32LE(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline int32_t ReadI32LE(const uint8_t* p) { return static_cast<int32_t>(ReadU32LE(p)); }

inline float ReadF32LE(const uint8_t* p) { return std::bit_cast<float>(ReadU32LE(p)); }

inline void WriteU16LE(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void WriteU32LE(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void WriteF32LE(uint8_t* p, float v) { WriteU32LE(p, std::bit_cast<uint32_t>(v)); }

// Reads values in order from a span. A read that would pass the end yields 0,
// moves nothing and marks the reader overrun; the mark stays until the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    ByteReader(const uint8_t* data, size_t size) : bytes_(data, size) {}

    uint8_t U8() { return Take(1) ? bytes_[at_ - 1] : 0; }
    uint16_t U16() { return Take(2) ? ReadU16LE(&bytes_[at_ - 2]) : 0; }
    uint32_t U32() { return Take(4) ? ReadU32LE(&bytes_[at_ - 4]) : 0; }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() { return std::bit_cast<float>(U32()); }
    // The next `count` bytes, or an empty span (and overrun) when fewer remain.
    std::span<const uint8_t> Bytes(size_t count) {
        if (!Take(count)) return {};
        return bytes_.subspan(at_ - count, count);
    }
    bool Skip(size_t count) { return Take(count); }

    size_t Position() const { return at_; }
    size_t Remaining() const { return bytes_.size() - at_; }
    bool Overrun() const { return overrun_; }

private:
    bool Take(size_t count) {
        if (overrun_ || count > bytes_.size() - at_) {
            overrun_ = true;
            return false;
        }
        at_ += count;
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    bool overrun_ = false;
};
