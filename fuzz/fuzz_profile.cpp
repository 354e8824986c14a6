// A profile file from bytes: refused, or read into a record whose stored
// values are all in range, which writes back to a file that reads the same.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/Profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    ProfileRecord p;
    std::memset(&p, 0x5A, sizeof p);
    if (!DecodeProfileFile({data, size}, p)) return 0;
    if (std::memchr(p.name, 0, sizeof p.name) == nullptr) __builtin_trap();
    for (uint32_t b : p.bindings)
        if (b > PROFILE_MAX_INPUT_CODE) __builtin_trap();
    for (float v : p.values)
        if (!std::isfinite(v)) __builtin_trap();
    if (p.options[0] < 0 || p.options[0] > 2 || p.options[1] < 0 || p.options[1] > 2) __builtin_trap();
    const std::vector<uint8_t> again = EncodeProfileFile(p);
    ProfileRecord q;
    if (!DecodeProfileFile(again, q)) __builtin_trap();
    if (std::memcmp(&p, &q, sizeof p) != 0) __builtin_trap();
    if (EncodeProfileFile(q) != again) __builtin_trap();
    return 0;
}
