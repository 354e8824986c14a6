// Names compared the way the game's files and resources are named: ASCII
// letters without regard to case, every other byte as it is.
#pragma once

#include <cstddef>

constexpr unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Like strncasecmp in the C locale: <0, 0 or >0, at most n bytes, stops at a NUL.
constexpr int CompareIgnoringCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = AsciiLower(static_cast<unsigned char>(a[i]));
        const unsigned char cb = AsciiLower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

constexpr int CompareIgnoringCase(const char* a, const char* b) { return CompareIgnoringCase(a, b, static_cast<size_t>(-1)); }
