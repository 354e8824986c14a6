/*
 * Exercises two ways to write a whole file: WriteNewFileAtomic, which refuses a name already
 * taken, and WriteFileAtomic, which replaces what is there. The tests read the bytes back and
 * count the entries of a temporary folder, so that a stray temporary is noticed. A table of faults
 * then stops both writes at one step after another. The last test covers the helpers that find,
 * probe and clean up folders on the host.
 */
#include "os/FileWrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/PathsTempFolder.h"
#include "os/Process.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

size_t EntriesIn(const std::string& folder) {
    size_t n = 0;
    // Counts folders and links as well as files, so a leftover of whatever kind raises the number.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

// The zero in the middle would cut the data short if it were handled as a C string, and 0xFF would
// show a mix-up with a signed end marker.
const std::vector<uint8_t> kBytes = {'B', 'M', 0, 1, 2, 0xFF};

}  // namespace

TEST(FileWrite, NewFileTakesAFreeNameAndLeavesAnExistingOneAlone) {
    os::TempFolder folder;
    const std::string path = folder.Path() + "PIC0000.BMP";
    EXPECT_EQ(os::WriteNewFileAtomic(path, kBytes.data(), kBytes.size()), os::FileWriteStatus::Written);
    EXPECT_EQ(ReadAll(path), std::string(kBytes.begin(), kBytes.end()));
    // A file created for its owner alone, as mkstemp does, would keep that mode under its final
    // name. The read bit for others shows that the mode was widened.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);

    // Different bytes, so the read below can tell a refused write from a repeated one.
    const std::vector<uint8_t> other = {1, 2, 3};
    EXPECT_EQ(os::WriteNewFileAtomic(path, other.data(), other.size()), os::FileWriteStatus::Exists);
    EXPECT_EQ(ReadAll(path), std::string(kBytes.begin(), kBytes.end()));
    EXPECT_EQ(EntriesIn(folder.Path()), 1u) << "a temporary file was left behind";
}

TEST(FileWrite, ReplacingWriteSwapsTheWholeFile) {
    os::TempFolder folder;
    const std::string path = folder.Path() + "Config.bin";
    // The old text is longer than the six new bytes, so writing in place without truncating would
    // leave a tail.
    ASSERT_TRUE(folder.WriteFile("Config.bin", "old contents, longer than the new"));
    EXPECT_EQ(os::WriteFileAtomic(path, kBytes.data(), kBytes.size()), os::FileWriteStatus::Written);
    EXPECT_EQ(ReadAll(path), std::string(kBytes.begin(), kBytes.end()));
    // A null pointer with size 0 is a valid write and gives an empty file.
    EXPECT_EQ(os::WriteFileAtomic(path, nullptr, 0), os::FileWriteStatus::Written);
    EXPECT_EQ(ReadAll(path), "");
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

TEST(FileWrite, AMissingFolderFailsAndLeavesNothing) {
    os::TempFolder folder;
    const std::string path = folder.Path() + "missing/PIC0000.BMP";
    // Neither function creates the missing parent folder, and an empty path fails in the same way.
    EXPECT_EQ(os::WriteNewFileAtomic(path, kBytes.data(), kBytes.size()), os::FileWriteStatus::Failed);
    EXPECT_EQ(os::WriteFileAtomic(path, kBytes.data(), kBytes.size()), os::FileWriteStatus::Failed);
    EXPECT_EQ(os::WriteNewFileAtomic("", kBytes.data(), kBytes.size()), os::FileWriteStatus::Failed);
    EXPECT_EQ(EntriesIn(folder.Path()), 0u);
}

// Every step of both writes failing in turn, through the fault-injecting
// file system: the name keeps what it held and no temporary is left.
TEST(FileWrite, AFailureAtEachStepKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        const char* step;
        void (*arm)(os::FaultyFileSystem& fs);
    };
    // Each fault is armed for both writes, although a rename fault stops just the replacing write
    // and a link fault just the creating one.
    const Case cases[] = {
        {"create", [](os::FaultyFileSystem& fs) { fs.failCreate = true; }},
        {"mode", [](os::FaultyFileSystem& fs) { fs.failSetMode = true; }},
        {"write", [](os::FaultyFileSystem& fs) { fs.failWriteAt = 1; }},
        {"sync", [](os::FaultyFileSystem& fs) { fs.failSync = true; }},
        {"close", [](os::FaultyFileSystem& fs) { fs.failClose = true; }},
        {"rename", [](os::FaultyFileSystem& fs) { fs.failRename = true; }},
        {"link", [](os::FaultyFileSystem& fs) { fs.failLink = true; }},
    };
    for (const Case& c : cases) {
        os::TempFolder folder;
        ASSERT_TRUE(folder.WriteFile("Config.bin", "old"));
        // Two separate file systems, so that the write counted by failWriteAt is the first one of
        // each operation.
        os::FaultyFileSystem replacing, creating;
        c.arm(replacing);
        c.arm(creating);
        const os::FileWriteStatus replaced =
            os::WriteFileAtomic(replacing, folder.Path() + "Config.bin", kBytes.data(), kBytes.size());
        const os::FileWriteStatus created =
            os::WriteNewFileAtomic(creating, folder.Path() + "PIC0000.BMP", kBytes.data(), kBytes.size());
        // These two steps tell the operations apart: under a link fault the replacement still
        // succeeds, and under a rename fault the new file is still made.
        const bool renameOnly = std::string(c.step) == "rename", linkOnly = std::string(c.step) == "link";
        EXPECT_EQ(replaced, linkOnly ? os::FileWriteStatus::Written : os::FileWriteStatus::Failed) << c.step;
        EXPECT_EQ(created, renameOnly ? os::FileWriteStatus::Written : os::FileWriteStatus::Failed) << c.step;
        // Under a link fault Config.bin was rightly replaced, so its old text is gone.
        if (!linkOnly) {
            EXPECT_EQ(ReadAll(folder.Path() + "Config.bin"), "old") << c.step;
        }
        // Config.bin is there in each case. PIC0000.BMP joins it just when the rename fault leaves
        // creation alone, which makes two.
        EXPECT_EQ(EntriesIn(folder.Path()), renameOnly ? 2u : 1u) << c.step << ": a temporary was left behind";
    }
}

TEST(FileWrite, ShortWritesStillGiveTheWholeFile) {
    os::TempFolder folder;
    os::FaultyFileSystem fs;
    fs.shortWritesOf = 2;
    EXPECT_EQ(os::WriteNewFileAtomic(fs, folder.Path() + "PIC0000.BMP", kBytes.data(), kBytes.size()),
              os::FileWriteStatus::Written);
    EXPECT_EQ(ReadAll(folder.Path() + "PIC0000.BMP"), std::string(kBytes.begin(), kBytes.end()));
    // Six bytes, two at a time, take exactly three writes.
    EXPECT_EQ(fs.writes, 3);
}

TEST(Process, ProgramFolderAndHostFolders) {
    const std::string exe = os::ExecutableFolder();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    // The trailing slash lets a file name be appended directly, as the tests do with TempFolder
    // paths.
    EXPECT_EQ(exe.back(), '/');
    EXPECT_TRUE(os::IsHostFolder(exe));
    os::TempFolder folder;
    ASSERT_TRUE(folder.WriteFile("file", "x"));
    // A regular file is no folder, and neither is a name that does not exist.
    EXPECT_FALSE(os::IsHostFolder(folder.Path() + "file"));
    EXPECT_FALSE(os::IsHostFolder(folder.Path() + "none"));
    EXPECT_TRUE(os::CanWriteHostFolder(folder.Path()));
    EXPECT_TRUE(os::RemoveHostFile(folder.Path() + "file"));
    // The second removal finds nothing and reports false.
    EXPECT_FALSE(os::RemoveHostFile(folder.Path() + "file"));
    EXPECT_GT(os::ProcessId(), 0);
}
