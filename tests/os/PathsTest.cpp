/*
 * Resolves game-style names, with backslashes and any letter case, to files as they are really
 * spelled on disk. Relative names start from the folder given to SetCurrentFolder, so that has to
 * succeed first; lookups, opening and folder creation then follow the same rules.
 */
#include "os/Paths.h"
#include "os/PathsTempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(Paths, ResolvesGameNamesComponentByComponent) {
    os::TempFolder tmp;
    ASSERT_TRUE(tmp.WriteFile("Data/Sub Folder/File.TXT", "x"));
    ASSERT_TRUE(tmp.MakeFolder("Tracks"));
    os::HostPathResolver r;
    ASSERT_TRUE(r.SetCurrentFolder(tmp.Path()));
    EXPECT_EQ(r.CurrentFolder(), tmp.Path());
    // Each component is matched against the folder reached so far. In data\missing\New.bin the
    // first becomes Data, but missing has no match, so the rest is kept unchanged for a file yet
    // to be made. Doubled separators and dots are folded away, while a trailing separator stays.
    struct Case {
        const char* name;
        const char* expected;  // relative to the temporary folder
    } cases[] = {
        {"data\\SUB FOLDER\\file.txt", "Data/Sub Folder/File.TXT"},
        {"DATA/sub folder/FILE.txt", "Data/Sub Folder/File.TXT"},
        {".\\Data\\\\Sub Folder\\File.TXT", "Data/Sub Folder/File.TXT"},
        {"data\\missing\\New.bin", "Data/missing/New.bin"},  // the rest kept as written
        {"tracks\\", "Tracks/"},
        {"Tracks\\..\\data", "Data"},
    };
    for (const Case& c : cases) EXPECT_EQ(r.Resolve(c.name), tmp.Path() + c.expected) << c.name;
    // Absolute names ignore the current folder, and may mix separators.
    std::string mixed = tmp.Path() + "DATA\\sub folder\\file.txt";
    EXPECT_EQ(r.Resolve(mixed), tmp.Path() + "Data/Sub Folder/File.TXT");
    EXPECT_TRUE(r.FileExists("data\\sub folder\\FILE.TXT"));
    EXPECT_FALSE(r.FileExists("data"));
    EXPECT_TRUE(r.FolderExists("DATA"));
}

TEST(Paths, NeverUsesTheProcessCurrentDirectory) {
    os::HostPathResolver r;
    // With no current folder set, a relative name resolves to an empty string, and opening it
    // fails instead of using the process's own directory.
    EXPECT_EQ(r.Resolve("Trelk2000.dat"), "");
    EXPECT_FALSE(r.FileExists("Trelk2000.dat"));
    EXPECT_EQ(r.OpenFile("x", "rb"), nullptr);
    EXPECT_FALSE(r.SetCurrentFolder("relative"));
    // The length of 4 carries the NUL and the b into the view. A C call would stop at /a and reach
    // another file, so the name is refused.
    EXPECT_EQ(r.Resolve(std::string_view("/a\0b", 4)), "");
}

TEST(Paths, CreatesFoldersAndFilesUnderExistingCase) {
    os::TempFolder tmp;
    ASSERT_TRUE(tmp.MakeFolder("Skins"));
    os::HostPathResolver r;
    ASSERT_TRUE(r.SetCurrentFolder(tmp.Path()));
    EXPECT_TRUE(r.CreateFolder("SKINS\\Rider\\"));
    EXPECT_TRUE(r.FolderExists(tmp.Path() + "Skins/Rider"));
    EXPECT_TRUE(r.CreateFolder("skins\\rider"));  // exists already: still true
    // Only the last component is created; missing parents are not.
    EXPECT_FALSE(r.CreateFolder("no\\such\\parent"));
    std::FILE* f = r.OpenFile("skins\\RIDER\\a.bmp", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(r.FileExists(tmp.Path() + "Skins/Rider/a.bmp"));
    // A failed change leaves the current folder alone, which is why the relative name on the next
    // line still resolves from the temporary folder.
    EXPECT_FALSE(r.SetCurrentFolder("Skins\\Rider\\a.bmp"));
    EXPECT_TRUE(r.SetCurrentFolder("skins\\rider"));
    EXPECT_EQ(r.CurrentFolder(), tmp.Path() + "Skins/Rider/");
}
