// User-interface texts of the current language, in the bitmap font's glyph
// codes, by 1-based id (the line number in the language's text file).
#pragma once

#include <cstdint>

// 0 success, -1 when the language's file cannot be loaded (every text empty).
int32_t LoadLanguageText(int32_t language);
void FreeLanguageText();
// The text of id; the empty text for 0, ids past the table, or missing lines.
const char* GetText(int32_t id);
int32_t GetLanguage();
// Windows-1252 byte to the bitmap font's glyph code.
uint8_t MapAnsiToFontGlyph(uint8_t ansi);
