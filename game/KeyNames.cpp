/*
 * Turns input codes into short display names, with one table per language that is built at its
 * first lookup and then kept. A build fills every slot with a placeholder, writes the English
 * names and lays the language's own rows over them, so the national lists hold only what differs.
 * Names are converted to font glyph codes while they are stored, so a lookup is a plain array
 * access. The returned pointers lead into these static tables and are not to be freed.
 */
#include "game/KeyNames.h"

#include <cstring>

#include "base/ConfigRecord.h"
#include "platform/LanguageText.h"

namespace {

// The code is used as an array index without a check, so it must stay below KEY_NAME_CODES; the
// highest one listed is 273.
struct KeyNameRow {
    uint16_t code;
    const char* name;  // code page 1252
};

// The base for every language. The (PAD) ending separates keys that would otherwise share a name,
// such as code 8 "7" and code 71 "7(PAD)". A code with no row, such as 84, keeps "?".
constexpr KeyNameRow kEnglish[] = {
    {1, "ESC"},      {2, "1"},        {3, "2"},       {4, "3"},       {5, "4"},        {6, "5"},
    {7, "6"},        {8, "7"},        {9, "8"},       {10, "9"},      {11, "0"},       {12, "-"},
    {13, "="},       {14, "BACKSP"},  {15, "TAB"},    {16, "Q"},      {17, "W"},       {18, "E"},
    {19, "R"},       {20, "T"},       {21, "Y"},      {22, "U"},      {23, "I"},       {24, "O"},
    {25, "P"},       {26, "["},       {27, "]"},      {28, "RETURN"}, {29, "LCTRL"},   {30, "A"},
    {31, "S"},       {32, "D"},       {33, "F"},      {34, "G"},      {35, "H"},       {36, "J"},
    {37, "K"},       {38, "L"},       {39, ";"},      {40, "'"},      {41, "#"},       {42, "LSHIFT"},
    {43, "\\"},      {44, "Z"},       {45, "X"},      {46, "C"},      {47, "V"},       {48, "B"},
    {49, "N"},       {50, "M"},       {51, ","},      {52, "."},      {53, "/"},       {54, "RSHIFT"},
    {55, "*"},       {56, "LALT"},    {57, "SPACE"},  {58, "CPSLCK"}, {59, "F1"},      {60, "F2"},
    {61, "F3"},      {62, "F4"},      {63, "F5"},     {64, "F6"},     {65, "F7"},      {66, "F8"},
    {67, "F9"},      {68, "F10"},     {69, "NUMLCK"}, {70, "SCRLCK"}, {71, "7(PAD)"},  {72, "8(PAD)"},
    {73, "9(PAD)"},  {74, "-(PAD)"},  {75, "4(PAD)"}, {76, "5(PAD)"}, {77, "6(PAD)"},  {78, "+(PAD)"},
    {79, "1(PAD)"},  {80, "2(PAD)"},  {81, "3(PAD)"}, {82, "0(PAD)"}, {83, ".(PAD)"},  {86, "\\"},
    {87, "F11"},     {88, "F12"},     {100, "F13"},   {101, "F14"},   {102, "F15"},    {112, "KANA"},
    {121, "CONVRT"}, {123, "NOCONV"}, {125, "YEN"},   {141, "=(PAD)"}, {144, "CIRCOM"}, {145, "@"},
    {146, ":"},      {147, "_"},      {148, "KANJI"}, {149, "STOP"},  {150, "AX"},     {156, "ENTER"},
    {157, "RCTRL"},  {179, ",(PAD)"}, {181, "/(PAD)"}, {183, "SYSREQ"}, {184, "RALT"},  {199, "HOME"},
    {200, "UP"},     {201, "PG UP"},  {203, "LEFT"},  {205, "RIGHT"}, {207, "END"},    {208, "DOWN"},
    {209, "PGDOWN"}, {210, "INSERT"}, {211, "DELETE"}, {219, "LWIN"}, {220, "RWIN"},   {221, "APMENU"},
    {256, "LMOUSE"}, {257, "RMOUSE"}, {258, "MMOUSE"}, {260, "JOY 1"}, {261, "JOY 2"}, {262, "JOY 3"},
    {263, "JOY 4"},  {264, "JOY 5"},  {265, "JOY 6"}, {266, "JOY 7"}, {267, "JOY 8"},  {268, "JOY 9"},
    {269, "JOY 10"}, {270, "JOY 11"}, {271, "JOY 12"}, {272, "JOY 13"}, {273, "JOY 14"},
};

constexpr KeyNameRow kSpanish[] = {
    {12, "'"}, {13, "\xA1"}, {26, "`"}, {27, "+"}, {39, "\xF1"}, {40, "\xB4"}, {41, "\xE7"}, {43, "<"}, {53, "-"},
    {86, "<"},
};

// Letters that sit elsewhere on this keyboard are renamed by position: code 16 changes from "Q" to
// "A", and code 30 from "A" to "Q".
constexpr KeyNameRow kFrench[] = {
    {2, "&"},       {3, "\xE9"},     {4, "\""},       {5, "'"},        {6, "("},        {7, "-"},
    {8, "\xE8"},    {9, "_"},        {10, "\xE7"},    {11, "\xE0"},    {12, ")"},       {16, "A"},
    {17, "Z"},      {26, "^"},       {27, "$"},       {28, "ENTREE"},  {29, "CTRL G"},  {30, "Q"},
    {39, "M"},      {40, "\xF9"},    {41, "*"},       {42, "SHIFTG"},  {43, "<"},       {44, "W"},
    {50, ","},      {51, ";"},       {52, ":"},       {53, "!"},       {54, "SHIFTD"},  {56, "ALT G"},
    {57, "ESPACE"}, {69, "VERNUM"},  {70, "ARRDEF"},  {86, "<"},       {156, "ENTREE"}, {157, "CTRL D"},
    {183, "SYSTEM"}, {184, "ALT D"}, {200, "HAUT"},   {201, "PREC"},   {203, "GAUCHE"}, {205, "DROITE"},
    {207, "FIN"},   {208, "BAS"},    {209, "SUIV"},   {210, "INSER"},  {211, "SUPR"},   {219, "WIN G"},
    {220, "WIN D"}, {256, "SOUR G"}, {257, "SOUR D"}, {258, "SOUR M"},
};

// Codes 21 and 44 exchange the English "Y" and "Z".
constexpr KeyNameRow kGerman[] = {
    {12, "\xDF"}, {13, "\xB4"}, {21, "Z"}, {26, "\xFC"}, {27, "+"},      {39, "\xF6"},
    {40, "\xE4"}, {43, "<"},    {44, "Y"}, {53, "-"},    {83, ",(PAD)"}, {86, "<"},
};

// The names hold usable text only once built is true, so they are reached through Table.
struct KeyNameTable {
    bool built = false;
    char names[KEY_NAME_CODES][KEY_NAME_SIZE];
};
KeyNameTable Tables[KEY_NAME_LANGUAGES];
// -1 means that no language has been chosen yet.
int32_t ChosenLanguage = -1;

// Stores at most 7 glyphs and the closing zero; a longer name is cut.
void Put(KeyNameTable& t, const KeyNameRow& row) {
    char* out = t.names[row.code];
    size_t n = 0;
    // The cast to uint8_t comes first because char may be signed: byte 0xE9 must reach the glyph
    // mapping as 233, not as -23.
    for (const char* c = row.name; *c && n + 1 < KEY_NAME_SIZE; ++c)
        out[n++] = static_cast<char>(MapAnsiToFontGlyph(static_cast<uint8_t>(*c)));
    out[n] = 0;
}

template <size_t N>
void PutAll(KeyNameTable& t, const KeyNameRow (&rows)[N]) {
    for (const KeyNameRow& r : rows) Put(t, r);
}

// An unknown language uses table 0, which is plain English.
const KeyNameTable& Table(int32_t language) {
    if (language < 0 || language >= KEY_NAME_LANGUAGES) language = 0;
    KeyNameTable& t = Tables[language];
    if (t.built) return t;
    // The order of the build matters, since each later step overwrites the one before. In German,
    // code 21 goes from "?" to "Y" and then to "Z".
    for (uint32_t c = 0; c < KEY_NAME_CODES; ++c) std::strcpy(t.names[c], c == 0 ? "" : "?");
    PutAll(t, kEnglish);
    if (language == 1) PutAll(t, kSpanish);
    if (language == 2) PutAll(t, kFrench);
    if (language == 3) PutAll(t, kGerman);
    t.built = true;
    return t;
}

}  // namespace

const char* KeyNameInLanguage(uint32_t code, int32_t language) {
    if (code >= KEY_NAME_CODES) return "";
    return Table(language).names[code];
}

const char* GetKeyName(uint32_t code) {
    // The choice is remembered, so a later change of Config.language shows only after
    // ResetKeyNames. A setting of 7, for example, is outside 0-3 and selects 0.
    if (ChosenLanguage < 0) ChosenLanguage = Config.language >= 0 && Config.language < KEY_NAME_LANGUAGES ? Config.language : 0;
    return KeyNameInLanguage(code, ChosenLanguage);
}

// Only the flags are cleared. The storage stays in place, so pointers handed out earlier still
// lead to the same slots, which the next build rewrites.
void ResetKeyNames() {
    ChosenLanguage = -1;
    for (KeyNameTable& t : Tables) t.built = false;
}
