#include "game/FrontEndCalls.h"

bool EqualNoCase(const char* a, const char* b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (;; ++a, ++b) {
        if (lower(*a) != lower(*b)) return false;
        if (!*a) return true;
    }
}

int32_t GetTextureDetailSetting() { return Config.textureDetail; }
