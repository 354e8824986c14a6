/*
 * Small helpers for front-end code: caseless text comparison, float narrowing and the last typed
 * character.
 */
#include "game/FrontEndCalls.h"

#include <cstdint>

#include "base/Maths.h"

bool EqualNoCase(const char* a, const char* b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (;; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
        // Both characters are equal here, so one end test covers both strings.
        if (!*a) return true;
    }
}

int32_t GetTextureDetailSetting() { return Config.textureDetail; }

int32_t FloatToInt32(float value) {
    if (value != value) return 0;
    // As a float this limit is 2147483648, the first value that does not fit.
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(FloatToInt(value));
}

uint8_t TakeTypedChar() {
    const uint8_t c = LastTypedChar;
    LastTypedChar = 0;
    return c;
}

void NoOp(int32_t /*frameMs*/) {}
