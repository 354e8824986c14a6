#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "os/FileReplace.h"
#include "os/PathsTempFolder.h"

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileWriteAtomicTest, NewFilesExistingFilesAndTheStepBeforeTheRename) {
    os::TempFolder tmp;
    os::PosixFileSystem fs;
    const std::string path = tmp.Path() + "new.prf";
    const uint8_t one[] = {'o', 'n', 'e'};
    ASSERT_EQ(os::ReplaceStatus::Ok, os::WriteFileAtomically(fs, path, one));
    EXPECT_EQ("one", Read(path));
    struct stat st = {};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);

    // The step before the rename sees the finished temporary; saying no keeps the old file.
    ::chmod(path.c_str(), 0600);
    const uint8_t two[] = {'t', 'w', 'o'};
    int steps = 0;
    EXPECT_EQ(os::ReplaceStatus::Rejected, os::WriteFileAtomically(fs, path, two, [&] { return ++steps, false; }));
    EXPECT_EQ(1, steps);
    EXPECT_EQ("one", Read(path));
    ASSERT_EQ(os::ReplaceStatus::Ok, os::WriteFileAtomically(fs, path, two, [&] { return ++steps, true; }));
    EXPECT_EQ("two", Read(path));
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);  // an existing file keeps its mode

    // The n-th rename fails when asked; nothing is left behind.
    os::FaultyFileSystem faulty;
    faulty.failRenameAt = 1;
    EXPECT_EQ(os::ReplaceStatus::RenameFailed, os::WriteFileAtomically(faulty, path, one));
    EXPECT_EQ("two", Read(path));
    EXPECT_EQ(1u, static_cast<size_t>(std::distance(std::filesystem::directory_iterator(tmp.Path()), {})));
    // A folder in the file's place is not written over.
    std::filesystem::create_directory(tmp.Path() + "dir.prf");
    EXPECT_EQ(os::ReplaceStatus::NotFound, os::WriteFileAtomically(fs, tmp.Path() + "dir.prf", one));
}

}  // namespace
