#include "platform/LanguageText.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/LoadCache.h"

namespace {

constexpr int32_t kLanguageCount = 4;
constexpr int32_t kSpanish = 1;
constexpr size_t kMinTableIds = 200;
constexpr size_t kSpareIds = 17;
constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;

const char* const kLanguageFiles[kLanguageCount] = {
    "LOCALIZE\\ENGLISH.TXT",
    "LOCALIZE\\SPANISH.TXT",
    "LOCALIZE\\FRANCAIS.TXT",
    "LOCALIZE\\DEUTCH.TXT",
};

struct BuiltInText {
    int32_t id;
    const char* text;
    bool englishOnly;
};

const BuiltInText kBuiltInTexts[] = {
    {91, "Brake", true},        {126, "Eject", true},         {132, "Rec. Panel", true},
    {193, "VSync", false},      {194, "No VSync", false},     {195, "Calibrate", false},
    {196, "Password On", false}, {197, "Password Off", false}, {198, "Password", false},
    {199, "Nb Players", false}, {200, "Chat", false},
};

// Windows-1252 bytes with a glyph of their own in the bitmap font.
struct GlyphPair {
    uint8_t glyph;
    uint8_t ansi;
};

const GlyphPair kGlyphPairs[] = {
    {128, 0xA1}, {129, 0xC1}, {130, 0xE1}, {131, 0xE4}, {132, 0xE9}, {133, 0xE8}, {134, 0xEA}, {135, 0xF3},
    {136, 0xF6}, {137, 0xFA}, {138, 0xFC}, {139, 0xF1}, {140, 0xBF}, {141, 0xDF}, {142, 0xD1}, {144, 0xCD},
    {145, 0xC9}, {146, 0xD3}, {147, 0xDA}, {148, 0xC4}, {149, 0xCB}, {150, 0xD6}, {151, 0xCE}, {152, 0xE0},
    {153, 0xE2}, {154, 0xED}, {155, 0xEE}, {156, 0xE7}, {157, 0xFB}, {158, 0x84}, {159, 0xF4}, {160, 0xF2},
    {161, 0xF9}, {162, 0xC8}, {163, 0xDC},
};

// CR and LF map to themselves, so lines can still be found after the mapping; a byte from 0x80 up
// with no pair becomes 32, a space.
struct GlyphTable {
    uint8_t glyphOf[256];
    GlyphTable() {
        for (int b = 0; b < 256; ++b) glyphOf[b] = b < 0x80 ? static_cast<uint8_t>(b) : 32;
        for (const GlyphPair& p : kGlyphPairs) glyphOf[p.ansi] = p.glyph;
    }
};

const GlyphTable kGlyphTable;

struct LanguageTextState {
    uint32_t lineCount = 0;
    std::vector<const char*> texts;   // index = id
    char* block = nullptr;
    int32_t language = 0;
};

LanguageTextState g_languageText;

}  // namespace

uint8_t MapAnsiToFontGlyph(uint8_t ansi) { return kGlyphTable.glyphOf[ansi]; }

int32_t GetLanguage() { return g_languageText.language; }

void FreeLanguageText() {
    std::free(g_languageText.block);
    g_languageText.block = nullptr;
    g_languageText.texts.clear();
    g_languageText.texts.shrink_to_fit();
    g_languageText.lineCount = 0;
}

// The old text goes first and the language is stored before the file is read, so after -1
// GetLanguage gives the new language while GetText returns empty strings.
int32_t LoadLanguageText(int32_t language) {
    FreeLanguageText();
    if (language < 0 || language >= kLanguageCount) language = 0;
    g_languageText.language = language;
    const char* name = kLanguageFiles[language];

    GetCachedFileSize(name);
    uint32_t size = 0;
    void* loaded = LoadFile(name, nullptr, &size);
    if (!loaded) return -1;
    // One byte more than the file, so the last line keeps its last character
    // and an empty file still has its terminator.
    auto* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!bytes) {
        std::free(loaded);
        return -1;
    }
    std::memcpy(bytes, loaded, size);
    std::free(loaded);
    bytes[size] = '\0';

    size_t lineEnds = 0;
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t glyph = MapAnsiToFontGlyph(static_cast<uint8_t>(bytes[i]));
        bytes[i] = static_cast<char>(glyph);
        if (glyph == kCR) ++lineEnds;
    }
    // 300 line ends give 317 entries; 10 would give 27 and are raised to 201, so the built-in id
    // 200 fits even with an empty file.
    size_t tableSize = lineEnds + kSpareIds;
    if (tableSize < kMinTableIds + 1) tableSize = kMinTableIds + 1;

    LanguageTextState& s = g_languageText;
    s.block = bytes;
    s.texts.assign(tableSize, nullptr);
    size_t id = 1;
    // Skips one LF, so lines may end in CR LF or CR alone.
    auto lineStart = [&](uint32_t at) { return at < size && static_cast<uint8_t>(bytes[at]) == kLF ? at + 1 : at; };
    uint32_t start = lineStart(0);
    // In A CR LF B, the CR at index 1 ends id 1 and start becomes 3; B has no CR and gets id 2
    // after the loop. An empty line still uses up an id, which keeps later ids in place.
    for (uint32_t i = start; i < size; ++i) {
        if (static_cast<uint8_t>(bytes[i]) != kCR) continue;
        bytes[i] = '\0';
        if (id < tableSize) s.texts[id++] = bytes + start;
        start = lineStart(i + 1);
        i = start - 1;
    }
    if (start < size && id < tableSize) s.texts[id++] = bytes + start;
    s.lineCount = static_cast<uint32_t>(id - 1);

    for (const BuiltInText& t : kBuiltInTexts) {
        if (t.englishOnly && language != 0) continue;
        s.texts[t.id] = t.text;
    }
    // Must follow the loop, which has just put the English word there.
    if (language == kSpanish) s.texts[195] = "Calibrar";
    return 0;
}

const char* GetText(int32_t id) {
    const LanguageTextState& s = g_languageText;
    if (id <= 0 || static_cast<size_t>(id) >= s.texts.size() || !s.texts[id]) return "";
    return s.texts[id];
}
