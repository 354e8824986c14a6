/*
 * Checks how the world list is filled from a pack archive and a folder of loose files, how it is
 * ordered and how it is queried. Tests write small world files into a temporary folder, call
 * BuildWorldList and read the result through the accessors; two tests skip the files and feed
 * entries straight to the comparator. The list and CurrentEvent are global, so the fixture empties
 * the list before and after each test. Loose files and the archive must be in place before the
 * build.
 */
#include "world/WorldList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "os/Log.h"
#include "platform/LanguageText.h"
#include "os/PathsTempFolder.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/CbedWriter.h"
#include "tools/PackWriter.h"
#include "tools/WorldWriter.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace {

using tools::TrackInfoDesc;

TrackInfoDesc Info(uint32_t id, uint32_t category, const std::string& name, const std::string& text = "") {
    TrackInfoDesc d;
    d.trackId = id;
    d.category = category;
    d.name = name;
    d.description = text;
    return d;
}

std::vector<uint8_t> World(const std::vector<TrackInfoDesc>& infos) {
    std::vector<tools::WorldChunk> chunks = {{"XZED", tools::WorldBoundsBody({0, 0, 0, 10, 10, 10})}};
    for (const TrackInfoDesc& d : infos) chunks.push_back({"TINF", tools::TrackInfoBody(d)});
    chunks.push_back({"FOG ", tools::FogBody(true, 1, 2, 3, 10, 20)});
    return tools::WriteWorldFile(chunks);
}

std::string Name(const WorldListEntry* e) { return e ? std::string(GetWorldEntryName(e, 0)) : "<none>"; }

class WorldListTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreeWorldList();
        CreateImageHeap();
        folder.MakeFolder("Tracks");
        tracks = folder.Path() + "Tracks/";
        archive = folder.Path() + "Tracks.dat";
    }
    void TearDown() override { FreeWorldList(); }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(tools::WriteFileBytes(path, bytes)) << path;
    }
    void Loose(const std::string& name, const std::vector<uint8_t>& bytes) { Write(tracks + name, bytes); }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < GetWorldCount(); ++i) out.push_back(Name(GetWorldEntry(i)));
        return out;
    }
    // Comparing neighbours is enough as long as the order is transitive. A result of 0 passes, so
    // equal entries may stand side by side, and a list of none or one counts as sorted.
    bool Sorted() {
        for (int32_t i = 0; i + 1 < GetWorldCount(); ++i)
            if (CompareWorldListEntries(GetWorldEntry(i), GetWorldEntry(i + 1)) > 0) return false;
        return true;
    }
    os::TempFolder folder;
    std::string tracks, archive;
};

TEST_F(WorldListTest, ArchiveAndLooseFilesSortByCategoryThenBuiltInIdsThenNames) {
    // In category 0, ids 1001 and 1005 come first, by number. Ids 4242 and 5000 follow by name, so
    // "Alpha" with 5000 lands ahead of "zebra" with 4242. The menu world's own track info says
    // category 7, yet it is listed under the menu category with an empty name.
    Write(archive, tools::WritePackArchive({{"b.wld", World({Info(1005, 0, "Five")}), false},
                                            {"_select.wld", World({Info(77, 7, "Never read")}), false},
                                            {"c.wld", World({Info(4242, 0, "zebra")}), true}}));
    Loose("a.wld", World({Info(1001, 0, "One")}));
    Loose("D.WLD", World({Info(5000, 0, "Alpha")}));
    Loose("other.txt", World({Info(1002, 0, "Not a world")}));
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_EQ(BuildWorldList(archive.c_str(), tracks.c_str(), nullptr), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"", "One", "Five", "Alpha", "zebra"}));
    const WorldListEntry* menu = GetWorldEntry(0);
    EXPECT_EQ(menu->category, MENU_WORLD_CATEGORY);
    EXPECT_EQ(menu->fileName, "_select.wld");
    // The offset tells the sources apart: nonzero for an archive member, 0 for a loose file. A
    // loose entry keeps its full path as fileName, an archive entry the bare member name.
    EXPECT_NE(menu->archiveOffset, 0u);
    EXPECT_EQ(FindWorldByFileName("_SELECT.WLD"), menu);
    EXPECT_EQ(FindWorldById(1001)->fileName, tracks + "a.wld");
    EXPECT_EQ(FindWorldById(1001)->archiveOffset, 0u);
    // The packed archive member reads through the compressed stream.
    EXPECT_EQ(FindWorldById(4242)->fileName, "c.wld");
    // The working folder stays where it was.
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(WorldListTest, EntriesKeepEveryLanguageNameAndSplitTheDescriptionIntoLines) {
    // The @ signs divide the name into one part per language, counted from 0. The hex escape ends
    // before the n, and its byte stands at index 2 of the third part.
    Loose("a.wld", World({Info(2001, 1, "Arena@Estadio@Ar\xE8ne@Stadion", "First line\r\nSecond")}));
    ASSERT_EQ(BuildWorldList(nullptr, tracks.c_str(), nullptr), 0);
    const WorldListEntry* e = GetWorldEntry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(GetWorldEntryName(e, 0), "Arena");
    EXPECT_STREQ(GetWorldEntryName(e, 1), "Estadio");
    EXPECT_EQ(static_cast<uint8_t>(GetWorldEntryName(e, 2)[2]), MapAnsiToFontGlyph(0xE8));
    EXPECT_STREQ(GetWorldEntryName(e, 3), "Stadion");
    EXPECT_STREQ(GetWorldEntryName(e, 9), "Arena");  // missing parts fall back to the first
    const std::string& d = e->description;
    // CR LF shrinks to one zero: "First line" fills 0 to 9, the zero is at 10, "Second" runs from
    // 11 to 16, and zeros follow at 17 and 18. The size check comes first so that these indexes
    // stay inside the string.
    ASSERT_GE(d.size(), 20u);
    EXPECT_EQ(std::string(d.c_str()), "First line");
    EXPECT_EQ(std::string(d.c_str() + 11), "Second");
    EXPECT_EQ(d[17], '\0');
    EXPECT_EQ(d[18], '\0');  // the empty line that ends it
}

TEST_F(WorldListTest, TwoTrackInfoChunksGiveTwoEntriesOfOneFile) {
    Loose("two.wld", World({Info(1003, 0, "A"), Info(1004, 0, "B")}));
    ASSERT_EQ(BuildWorldList(nullptr, tracks.c_str(), nullptr), 0);
    ASSERT_EQ(GetWorldCount(), 2);
    EXPECT_EQ(GetWorldEntry(0)->fileName, GetWorldEntry(1)->fileName);
}

TEST_F(WorldListTest, CategoryQueriesAndTheAddedCommandLineWorld) {
    Loose("a.wld", World({Info(3001, 2, "Q1")}));
    Loose("b.wld", World({Info(3002, 2, "Q2")}));
    Loose("c.wld", World({Info(1001, 0, "V")}));
    ASSERT_EQ(BuildWorldList(nullptr, tracks.c_str(), nullptr), 0);
    // The first argument counts from 0 within the category, the second is the category. Category 0
    // holds one world, so position 3 there gives null although the list has three entries.
    EXPECT_EQ(Name(GetWorldEntryInCategory(1, 2)), "Q2");
    EXPECT_EQ(GetWorldEntryInCategory(0, 9), nullptr);
    EXPECT_EQ(GetWorldEntryInCategory(3, 0), nullptr);
    EXPECT_EQ(GetWorldEntry(3), nullptr);
    EXPECT_EQ(GetWorldEntry(-1), nullptr);
    // Already listed: another entry, the earlier one returned.
    WorldListEntry* first = FindWorldById(3001);
    const std::string path = first->fileName;
    EXPECT_EQ(AddWorldFileToList(path.c_str(), nullptr), first);
    EXPECT_EQ(GetWorldCount(), 4);
    // The added entry goes to the end without a new sort. Sorted, it would stand beside the other
    // 3001 entry and Q2 would be at index 3.
    EXPECT_EQ(GetWorldEntry(3)->fileName, path);
}

TEST_F(WorldListTest, EntriesStayPutWhileTheListGrowsAndTheFreeClearsTheEvent) {
    Loose("a.wld", World({Info(1001, 0, "V")}));
    ASSERT_EQ(BuildWorldList(nullptr, tracks.c_str(), nullptr), 0);
    CurrentEvent = GetWorldEntry(0);
    const std::string path = tracks + "a.wld";
    // CurrentEvent is a plain pointer to an entry, so growth must not move the existing ones. One
    // entry plus 100 additions of the same file gives 101.
    for (int i = 0; i < 100; ++i) AddWorldFileToList(path.c_str(), nullptr);
    EXPECT_EQ(GetWorldCount(), 101);
    EXPECT_EQ(CurrentEvent, GetWorldEntry(0));
    EXPECT_EQ(CurrentEvent->trackId, 1001u);
    EXPECT_EQ(Name(CurrentEvent), "V");
    FreeWorldList();
    EXPECT_EQ(CurrentEvent, nullptr);
    EXPECT_EQ(GetWorldCount(), 0);
}

// Each damage leaves the good worlds listed, sorted.
TEST_F(WorldListTest, DamagedWorldsAreSkippedAndTheListStaysSorted) {
    const std::vector<uint8_t> good = World({Info(1002, 0, "Good")});
    std::vector<uint8_t> badHeader = good;
    badHeader[0] = 'Y';
    std::vector<uint8_t> pastEnd = World({Info(1003, 0, "Kept"), Info(1004, 0, "Cut")});
    // Cuts the file behind the "Kept" chunk. The size word at offset 4 becomes the new length
    // minus the 8 bytes of the head, so the header passes and reading fails only at the chunk that
    // runs past the end.
    pastEnd.resize(pastEnd.size() - 30);
    tools::ByteWriter sizeWord;  // the header's size word must match what follows
    sizeWord.U32(static_cast<uint32_t>(pastEnd.size() - 8));
    std::copy(sizeWord.Data().begin(), sizeWord.Data().end(), pastEnd.begin() + 4);
    struct Case {
        const char* what;
        // Runs after the loop has rebuilt the folder and the archive, so a case adds or removes
        // only its own damage.
        std::function<void()> make;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"bad header", [&] { Loose("bad.wld", badHeader); }, {"Good"}},
        {"chunk past the end", [&] { Loose("cut.wld", pastEnd); }, {"Good", "Kept"}},
        {"dangling link", [&] { std::filesystem::create_symlink(tracks + "gone.wld", tracks + "Broken.wld"); },
         {"Good"}},
        {"no archive", [&] { std::filesystem::remove(archive); }, {"Good"}},
        {"name over 256 bytes ends the scan",
         [&] {
             // The member order matters: z.wld stands before the 300-byte name and is kept, while
             // the member with that name is not listed.
             Write(archive, tools::WritePackArchive({{"z.wld", World({Info(1009, 0, "Nine")}), false},
                                                     {std::string(300, 'n'), World({Info(1008, 0, "Eight")}), false}}));
         },
         {"Good", "Nine"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(tracks);
        std::filesystem::create_directories(tracks);
        Write(archive, tools::WritePackArchive({}));
        Loose("good.wld", good);
        c.make();
        os::LogCapture log;
        EXPECT_EQ(BuildWorldList(archive.c_str(), tracks.c_str(), nullptr), 0) << c.what;
        EXPECT_EQ(Names(), c.names) << c.what;
        EXPECT_TRUE(Sorted()) << c.what;
        if (std::string(c.what) == "dangling link") {
            EXPECT_TRUE(log.Has("world", "Broken.wld"));
        }
        FreeWorldList();
    }
}

TEST_F(WorldListTest, TheDemoDataListsEightTracksWithFourNamesAndPreviews) {
    tools::DemoDataFile data;
    ASSERT_TRUE(tools::WriteDemoTracks(folder.Path(), data));
    std::filesystem::create_symlink(folder.Path() + "Tracks/missing.wld", folder.Path() + "Tracks/Broken.wld");
    const std::string demoTracks = folder.Path() + "Tracks/";
    ASSERT_EQ(BuildWorldList(archive.c_str(), demoTracks.c_str(), nullptr), 0);
    // The archive's menu world first (never offered), then the tracks
    // by category, then the built-in ids.
    ASSERT_EQ(GetWorldCount(), 9);
    EXPECT_EQ(GetWorldEntry(0)->fileName, MENU_WORLD_FILE);
    // As a signed number this is -1, which puts the menu world ahead of category 0.
    EXPECT_EQ(GetWorldEntry(0)->category, 0xFFFFFFFFu);
    const uint32_t ids[8] = {1001, 1002, 4001, 2001, 2002, 4002, 3001, 4003};
    const uint32_t categories[8] = {0, 0, 0, 1, 1, 1, 2, 2};
    for (int32_t i = 0; i < 8; ++i) {
        const WorldListEntry* e = GetWorldEntry(i + 1);
        EXPECT_EQ(e->category, categories[i]);
        EXPECT_EQ(e->trackId, ids[i]);
        ASSERT_NE(e->previewImage, nullptr);
        EXPECT_EQ(e->previewImage->width, 128);
        EXPECT_EQ(e->previewImage->height, 96);
        for (int32_t language = 1; language < 4; ++language)
            EXPECT_STRNE(GetWorldEntryName(e, language), GetWorldEntryName(e, 0)) << i << " " << language;
        const char* name = e->name.c_str();
        int parts = 0;
        // The parts lie one after another, each ended by a zero, and an empty part ends the row.
        // The + 1 steps over the zero onto the next part.
        for (const char* p = name; *p; p += std::strlen(p) + 1) ++parts;
        EXPECT_EQ(parts, 4);
        EXPECT_NE(e->description.find('\0'), std::string::npos);
    }
    EXPECT_STREQ(GetWorldEntryName(GetWorldEntry(4), 0), "Arena");
    EXPECT_STREQ(GetWorldEntryName(GetWorldEntry(7), 3), "Steinbruch");
    EXPECT_EQ(GetWorldEntry(7)->fileName, "Quarry.wld");  // stored compressed in the archive
    // Each loads by its listed name, the archive's from their slices.
    for (const char* name : {"Arena.wld", "Quarry.wld", "MxRidge.wld", "Stadium.wld", "Highlands.wld", "TheWall.wld",
                             "Babel.wld", MENU_WORLD_FILE}) {
        EXPECT_EQ(LoadWorld(name, nullptr, nullptr), 0) << name;
        EXPECT_TRUE(TerrainLoaded()) << name;
        UnloadWorld();
    }
}

TEST_F(WorldListTest, ThePartsEdgeCasesSortAsAFixtureTable) {
    struct Case {
        uint32_t ca, ida;
        const char* na;
        uint32_t cb, idb;
        const char* nb;
        int sign;
    };
    // Each row holds two entries and the expected sign. In the first, 1005 against 1001 gives 1
    // although "x" is before "y", so these ids go by number. 0x80000000 comes before 0x7FFFFFFF
    // because categories compare as signed numbers. Two empty names with ids 5000 and 5001 give 0:
    // the id does not break that tie.
    const Case cases[] = {
        {0, 1005, "x", 0, 1001, "y", 1},       {0, 1001, "x", 0, 5000, "a", -1},
        {0, 5000, "Alpha", 0, 5001, "zebra", -1}, {0, 5000, "zebra", 0, 5001, "ALPHA", 1},
        {MENU_WORLD_CATEGORY, 0, nullptr, 0, 1001, "a", -1}, {2, 3001, "a", 1, 2001, "b", 1},
        {0x80000000u, 0, "a", 0x7FFFFFFFu, 0, "a", -1}, {0, 5000, nullptr, 0, 5001, "a", -1},
        {0, 5000, nullptr, 0, 5001, nullptr, 0},
    };
    for (const Case& c : cases) {
        FreeWorldList();
        WorldListEntry a, b;
        a.category = c.ca, a.trackId = c.ida, a.name = c.na ? c.na : "";
        b.category = c.cb, b.trackId = c.idb, b.name = c.nb ? c.nb : "";
        // AddWorldListEntry appends without sorting, so a stays at 0 and b at 1 even in the rows
        // where a belongs behind b.
        AddWorldListEntry(a);
        AddWorldListEntry(b);
        const int32_t r = CompareWorldListEntries(GetWorldEntry(0), GetWorldEntry(1));
        // Only the sign counts, so the result is reduced to -1, 0 or 1: -7 gives 0 - 1 = -1. The
        // swapped call must give the opposite.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.ida << " vs " << c.idb;
        const int32_t back = CompareWorldListEntries(GetWorldEntry(1), GetWorldEntry(0));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign);
    }
}

TEST_F(WorldListTest, TheComparatorIsAStrictWeakOrder) {
    std::mt19937 rng(7);
    const uint32_t categories[] = {0, 1, 2, 3, MENU_WORLD_CATEGORY, 0x80000000u};
    const uint32_t ids[] = {0, 1001, 1010, 2003, 3007, 4001, 4003, 999, 1011, 5000, 0xFFFFFFFFu};
    const char* names[] = {"", "alpha", "Alpha", "beta", "zeta", "Zeta"};
    for (int i = 0; i < 60; ++i) {
        WorldListEntry e;
        e.category = categories[rng() % 6];
        e.trackId = ids[rng() % 11];
        e.name = names[rng() % 6];
        AddWorldListEntry(e);
    }
    const int32_t n = GetWorldCount();
    // std::sort is undefined for a comparison that breaks these rules, so the loops check them in
    // turn: nothing is less than itself, less never holds both ways, and it carries over from a
    // through b to c.
    auto less = [](int32_t a, int32_t b) { return CompareWorldListEntries(GetWorldEntry(a), GetWorldEntry(b)) < 0; };
    for (int32_t a = 0; a < n; ++a) {
        EXPECT_FALSE(less(a, a));
        for (int32_t b = 0; b < n; ++b) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a));
            }
            // Steps of 7 keep the triple loop short: 60 x 60 x 9 = 32400 combinations instead of
            // 216000.
            for (int32_t c = 0; c < n; c += 7) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                // Neither being less means the two are equivalent, and that has to carry over too:
                // if a matches b and b matches c, a matches c.
                const bool ab = !less(a, b) && !less(b, a), bc = !less(b, c) && !less(c, b);
                if (ab && bc) {
                    EXPECT_TRUE(!less(a, c) && !less(c, a));
                }
            }
        }
    }
}

}  // namespace
