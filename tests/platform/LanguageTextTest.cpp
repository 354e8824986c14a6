/*
 * Language files are packed into an archive in a temporary folder, opened through the load cache,
 * loaded by language number with LoadLanguageText and read back with GetText by line id. The
 * archive has to be in the cache before a language is loaded, and both live outside the fixture,
 * so its destructor frees them between tests. The closing test needs neither and checks the
 * mapping from Windows bytes to font glyphs that loaded texts pass through.
 */
#include "platform/LanguageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/PathsTempFolder.h"
#include "platform/LoadCache.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

class LanguageTextTest : public ::testing::Test {
protected:
    ~LanguageTextTest() override {
        FreeLanguageText();
        FreeLoadCache();
    }

    // A data file holding the given language files.
    void Install(const std::vector<tools::PackMember>& members) {
        const std::string path = tmp_.Path() + "Trelk2000.dat";
        // A failed ASSERT leaves Install but not the calling test, which then runs on.
        ASSERT_TRUE(tools::WriteFileBytes(path, tools::WritePackArchive(members)));
        ASSERT_EQ(MakeLoadCache(path.c_str()), 1);
    }

    os::TempFolder tmp_;
};

TEST_F(LanguageTextTest, LinesOfTheFileByOneBasedId) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> lines;   // ids 1.. ; the next id is empty
    };
    const Case cases[] = {
        {"CR LF", "Start\r\nQuit\r\n", {"Start", "Quit"}},
        {"CR only", "Start\rQuit\r", {"Start", "Quit"}},
        {"no final line end", "Start\r\nQuit", {"Start", "Quit"}},
        {"empty lines", "\r\n\r\nThird\r\n", {"", "", "Third"}},
        {"empty file", "", {}},
        {"a single byte", "Q", {"Q"}},
        {"only a line end", "\r\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old cache goes before its file is rewritten. The texts of the previous case are not
        // freed, so from the second case on LoadLanguageText also has to replace a table that is
        // still loaded.
        FreeLoadCache();
        Install({{"LOCALIZE\\ENGLISH.TXT", Bytes(c.file), true}});
        ASSERT_EQ(LoadLanguageText(0), 0);
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_STREQ(GetText(static_cast<int32_t>(i + 1)), c.lines[i].c_str());
        // With "Start\r\nQuit" ids 1 and 2 hold text and id 3 is the first past the end. Ids out
        // of range on either side give an empty string, not null.
        EXPECT_STREQ(GetText(static_cast<int32_t>(c.lines.size() + 1)), "");
        EXPECT_STREQ(GetText(0), "");
        EXPECT_STREQ(GetText(-3), "");
        EXPECT_STREQ(GetText(100000), "");
    }
}

TEST_F(LanguageTextTest, BuiltInTextsAndLanguages) {
    std::string file;
    // Each line spells its own id, so a text that comes from the file can be told from a built-in
    // one: 90 gives "T90" while 91 gives "Brake".
    for (int id = 1; id <= 250; ++id) {
        // Appended piece by piece: GCC 12 at -O3 reports a false overlap in operator+.
        file += 'T';
        file += std::to_string(id);
        file += "\r\n";
    }
    Install({{"LOCALIZE\\ENGLISH.TXT", Bytes(file), false},
             {"LOCALIZE\\SPANISH.TXT", Bytes(file), true},
             {"LOCALIZE\\FRANCAIS.TXT", Bytes(file), false},
             {"LOCALIZE\\DEUTCH.TXT", Bytes(file), true}});

    ASSERT_EQ(LoadLanguageText(0), 0);
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_STREQ(GetText(90), "T90");
    EXPECT_STREQ(GetText(91), "Brake");
    EXPECT_STREQ(GetText(126), "Eject");
    EXPECT_STREQ(GetText(132), "Rec. Panel");
    EXPECT_STREQ(GetText(195), "Calibrate");
    EXPECT_STREQ(GetText(200), "Chat");
    EXPECT_STREQ(GetText(250), "T250");

    ASSERT_EQ(LoadLanguageText(1), 0);
    EXPECT_STREQ(GetText(91), "T91");
    EXPECT_STREQ(GetText(195), "Calibrar");
    EXPECT_STREQ(GetText(199), "Nb Players");

    ASSERT_EQ(LoadLanguageText(2), 0);
    EXPECT_EQ(GetLanguage(), 2);
    EXPECT_STREQ(GetText(195), "Calibrate");
    EXPECT_STREQ(GetText(132), "T132");

    // An unknown language number falls back to English, and GetLanguage then reports 0 rather than
    // 7.
    ASSERT_EQ(LoadLanguageText(7), 0);
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_STREQ(GetText(91), "Brake");

    FreeLanguageText();
    EXPECT_STREQ(GetText(1), "");
}

TEST_F(LanguageTextTest, ShortFileStillHasRoomForTheBuiltInTexts) {
    // The file has a single line, yet id 193 must answer, so the table cannot be sized by the line
    // count alone. Id 91 has no built-in text in language 3 and stays empty.
    Install({{"LOCALIZE\\DEUTCH.TXT", Bytes("Eins\r"), false}});
    ASSERT_EQ(LoadLanguageText(3), 0);
    EXPECT_STREQ(GetText(1), "Eins");
    EXPECT_STREQ(GetText(193), "VSync");
    EXPECT_STREQ(GetText(91), "");
}

TEST_F(LanguageTextTest, MissingFileLeavesEveryTextEmpty) {
    Install({{"LOCALIZE\\ENGLISH.TXT", Bytes("x\r"), false}});
    // Language 1 wants SPANISH.TXT, which the archive lacks. The language is switched all the
    // same, and not even built-in text 195 is filled in.
    EXPECT_EQ(LoadLanguageText(1), -1);
    EXPECT_EQ(GetLanguage(), 1);
    EXPECT_STREQ(GetText(1), "");
    EXPECT_STREQ(GetText(195), "");
}

TEST_F(LanguageTextTest, TextsComeInGlyphCodes) {
    // 0xE9 becomes 0x84, 0x84 becomes 0x9E and 0xDC becomes 0xA3. Bytes 0x80 and 0xA9 have no
    // glyph and turn into spaces, which with the real one makes three.
    Install({{"LOCALIZE\\FRANCAIS.TXT", {'C', 'a', 'f', 0xE9, ' ', 0x80, 0xA9, 0x84, 0xDC, '\r'}, false}});
    ASSERT_EQ(LoadLanguageText(2), 0);
    const std::string t = GetText(1);
    EXPECT_EQ(t, std::string("Caf\x84   \x9E\xA3"));
}

TEST(FontGlyphs, MapWindowsBytesToGlyphs) {
    struct Case {
        uint8_t ansi, glyph;
    };
    const Case cases[] = {{'A', 'A'},   {0x0D, 0x0D}, {0x7F, 0x7F}, {0xA1, 128}, {0xC1, 129}, {0xE9, 132},
                          {0xD1, 142},  {0xCD, 144},  {0xDC, 163},  {0x84, 158}, {0x80, 32},  {0xA9, 32},
                          {0xFF, 32},   {0x8F, 32}};
    // The cast to int prints the byte as a number instead of a character.
    for (const Case& c : cases) EXPECT_EQ(MapAnsiToFontGlyph(c.ansi), c.glyph) << int(c.ansi);
    // Every glyph from 128 to 163 but 143 has exactly one byte.
    int counts[256] = {};
    for (int b = 0; b < 256; ++b) ++counts[MapAnsiToFontGlyph(static_cast<uint8_t>(b))];
    for (int g = 128; g <= 163; ++g) EXPECT_EQ(counts[g], g == 143 ? 0 : 1) << g;
}

}  // namespace
