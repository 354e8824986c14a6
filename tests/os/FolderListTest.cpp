/*
 * Checks that a folder listing filters by pattern in any letter case, sorts the names and returns
 * nothing for a missing or relative folder.
 */
#include "os/FolderList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/PathsTempFolder.h"

namespace {

TEST(FolderListTest, RegularFilesOfThePatternInAnyCaseSorted) {
    os::TempFolder tmp;
    for (const char* name : {"b.bmp", "A.BMP", "c.Bmp", "B.bmp", "notes.txt", "bmp", ".bmp"})
        ASSERT_TRUE(tmp.WriteFile(name, "x"));
    ASSERT_TRUE(tmp.MakeFolder("folder.bmp"));
    ASSERT_EQ(0, ::mkfifo((tmp.Path() + "pipe.bmp").c_str(), 0600));
    ASSERT_EQ(0, ::symlink((tmp.Path() + "b.bmp").c_str(), (tmp.Path() + "link.bmp").c_str()));
    ASSERT_EQ(0, ::symlink((tmp.Path() + "missing").c_str(), (tmp.Path() + "dangling.bmp").c_str()));
    // The name .bmp is absent because the star needs at least one character here.
    const std::vector<std::string> want = {"A.BMP", "B.bmp", "b.bmp", "c.Bmp", "link.bmp"};
    EXPECT_EQ(want, os::ListFolderFiles(tmp.Path(), "*.bmp"));
    // Seven written files plus the link to one; the folder, pipe and dangling link are left out.
    EXPECT_EQ(8u, os::ListFolderFiles(tmp.Path(), "*").size());
    EXPECT_TRUE(os::ListFolderFiles(tmp.Path() + "none/", "*.bmp").empty());
    EXPECT_TRUE(os::ListFolderFiles("relative", "*.bmp").empty());
}

}  // namespace
