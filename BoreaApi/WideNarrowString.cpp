/*
 * Converts text between Windows-1252 bytes and wide characters, one for one, and keeps a text
 * whose missing form is made on first request. Each byte survives the trip to wide and back; a
 * wide character without a byte is lost as '?'.
 */
#include "BoreaApi/WideNarrowString.h"

namespace {

// 0x80-0x9F of Windows-1252; the five undefined bytes map to the C1 controls.
const char32_t HIGH[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

wchar_t ToWide(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) return static_cast<wchar_t>(HIGH[c - 0x80]);
    return static_cast<wchar_t>(c);
}

// U+20AC is found at index 0 and becomes byte 0x80, while U+0080 is in neither the table nor the
// direct ranges and becomes '?'.
char ToNarrow(wchar_t w) {
    const auto u = static_cast<char32_t>(w);
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (HIGH[i] == u) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

std::wstring NarrowToWide(const std::string& narrow) {
    std::wstring w;
    w.reserve(narrow.size());
    // The unsigned loop variable keeps bytes from 0x80 up from turning negative, which would miss
    // the table.
    for (unsigned char c : narrow) w.push_back(ToWide(c));
    return w;
}

std::string WideToNarrow(const std::wstring& wide) {
    std::string n;
    n.reserve(wide.size());
    for (wchar_t c : wide) n.push_back(ToNarrow(c));
    return n;
}

WideNarrowString::WideNarrowString(const char* narrow) : narrow_(narrow ? narrow : ""), state_(0) {}
WideNarrowString::WideNarrowString(const std::wstring& wide) : wide_(wide), state_(2) {}

const std::wstring& WideNarrowString::GetWide() {
    if (state_ == 0) {
        wide_ = NarrowToWide(narrow_);
        state_ = 1;
    }
    return wide_;
}

const std::string& WideNarrowString::GetNarrow() {
    if (state_ == 2) {
        narrow_ = WideToNarrow(wide_);
        state_ = 3;
    }
    return narrow_;
}
