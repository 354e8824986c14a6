// The names the binding list shows for input codes: one table of 274 names
// per language (keyboards differ), in the bitmap font's glyph codes.
#pragma once

#include <cstdint>

constexpr uint32_t KEY_NAME_CODES = 274;
constexpr int32_t KEY_NAME_LANGUAGES = 4;
constexpr int32_t KEY_NAME_SIZE = 8;  // the longest name is 6 glyphs

// Code 0 and codes from 274 on have the empty name, unlisted codes "?". The
// language is the settings' at the first call (0-3; others give English).
const char* GetKeyName(uint32_t code);
const char* KeyNameInLanguage(uint32_t code, int32_t language);
// The next GetKeyName chooses its language again.
void ResetKeyNames();
