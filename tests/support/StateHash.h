// The hash the replay tests take of the simulation state after every step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace testsupport {

// FNV-1a over the bytes it is fed. Floats go in as their bit patterns, so a
// replay must agree to the last bit.
class StateHash {
public:
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; i++) {
            value_ ^= p[i];
            value_ *= 0x100000001B3ull;
        }
    }
    // Scalars only: a struct would bring its padding bytes along.
    template <class T>
        requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
    void Add(T v) {
        Bytes(&v, sizeof v);
    }
    void Text(const char* s, size_t most) {
        const size_t n = s ? strnlen(s, most) : 0;
        Add(static_cast<uint32_t>(n));
        Bytes(s, n);
    }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 0xCBF29CE484222325ull;
};

using StateFeeder = void (*)(StateHash& hash);

}  // namespace testsupport
