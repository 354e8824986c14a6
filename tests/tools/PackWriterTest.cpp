/*
 * Packs are written and then checked from the outside: one test reads language texts back through
 * the load cache, the other compares the computed directory size with the bytes produced. The
 * cache has to be open on the written file before a text can be loaded from it. Texts and cache
 * are both freed at the end.
 */
#include "tools/PackWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "os/PathsTempFolder.h"
#include "platform/LoadCache.h"
#include "platform/LanguageText.h"
#include "tools/gendemo/DemoDataFile.h"

namespace {

TEST(PackWriter, DemoDataFileCarriesTheLanguageTexts) {
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddLanguageTexts(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    ASSERT_EQ(MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()), 1);
    for (int language = 0; language < 4; ++language) {
        ASSERT_EQ(LoadLanguageText(language), 0) << language;
        EXPECT_STRNE(GetText(1), "");
        EXPECT_STREQ(GetText(195), language == 1 ? "Calibrar" : "Calibrate");
        EXPECT_STREQ(GetText(199), "Nb Players");
    }
    LoadLanguageText(0);
    EXPECT_STREQ(GetText(3), "Quit");
    EXPECT_STREQ(GetText(43), "Back");
    LoadLanguageText(1);
    // The literal is split because a hex escape would otherwise swallow the following "a" as
    // another digit.
    EXPECT_STREQ(GetText(147), "Tutor\x9A" "a");   // the accented letter as its glyph
    FreeLanguageText();
    FreeLoadCache();
}

TEST(PackWriter, DirectorySizeMatchesWhatIsWritten) {
    const std::vector<std::string> names = {"a", "LOCALIZE\\ENGLISH.TXT", ""};
    std::vector<tools::PackDirectoryEntry> entries;
    for (const auto& n : names) entries.push_back({n, 1, 2, 3});
    EXPECT_EQ(tools::WritePackDirectory(entries).size(), tools::PackDirectorySize(names));
    const auto archive = tools::WritePackArchive({{"x", {1, 2, 3}, false}});
    // The three body bytes add exactly three to the directory size, so nothing pads them.
    EXPECT_EQ(archive.size(), tools::PackDirectorySize({"x"}) + 3);
}

}  // namespace
