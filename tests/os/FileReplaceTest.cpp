/*
 * Exercises replacing a file's contents in one step, and reading a file in chunks under a size
 * limit. Each replacement test starts from a Target, a new folder holding one file with known text
 * and a distinctive mode. It then replaces that file through the real file system or through one
 * told to fail at a chosen step. Afterwards it checks the status, reads the file back and counts
 * the files in the folder, so a leftover temporary shows as a second file.
 */
#include "os/FileReplace.h"
#include "os/PathsTempFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> b(size);
    // With seed 3 the bytes start 3, 34, 65. The pattern repeats only after 256 bytes, so a lost
    // or doubled 777-byte piece shifts what follows.
    for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>(i * 31 + seed);
    return b;
}

size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    // is_regular_file follows links, so the is_symlink test is what adds a dangling link to the
    // count. Folders are not counted.
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.is_regular_file() || e.is_symlink();
    return n;
}

struct Target {
    // Must stay the first member: folder and path are initialised from it in declaration order.
    os::TempFolder tmp;
    std::string folder = tmp.Path() + "game";
    std::string path = folder + "/Trelk2000";
    Target() {
        EXPECT_TRUE(tmp.WriteFile("game/Trelk2000", "old program"));
        // 0751 is unlike the usual modes of a new file, so a mode that was not carried over is
        // noticed. chmod also sidesteps the umask.
        chmod(path.c_str(), 0751);
    }
};

}  // namespace

TEST(FileReplace, ReplacesKeepingTheModeAndFollowingALink) {
    Target t;
    const std::vector<uint8_t> bytes = Bytes(100000, 3);
    os::FaultyFileSystem fs;
    fs.shortWritesOf = 777;  // short writes are carried on, not failures
    ASSERT_EQ(os::ReplaceFileAtomically(fs, t.path, bytes), os::ReplaceStatus::Ok);
    EXPECT_EQ(Read(t.path), std::string(bytes.begin(), bytes.end()));
    struct stat st = {};
    ASSERT_EQ(stat(t.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    // 100000 bytes in pieces of 777 take 129 writes, so this proves that the short writes really
    // happened.
    EXPECT_GT(fs.writes, 100);
    EXPECT_EQ(FilesIn(t.folder), 1u);

    // The link sits outside the game folder. Replacing through it must change the file it points
    // to and leave the link itself a link.
    const std::string link = t.tmp.Path() + "link";
    ASSERT_EQ(symlink(t.path.c_str(), link.c_str()), 0);
    os::PosixFileSystem real;
    const std::vector<uint8_t> other = Bytes(10, 9);
    ASSERT_EQ(os::ReplaceFileAtomically(real, link, other), os::ReplaceStatus::Ok);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Read(t.path), std::string(other.begin(), other.end()));
}

TEST(FileReplace, EveryFailureKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        const char* name;
        void (*set)(os::FaultyFileSystem&);
        os::ReplaceStatus expected;
    };
    // The third-write case splits 5000 bytes into pieces of 1000, so it fails with 2000 bytes
    // already written. A failed mode change or close also reports WriteFailed.
    const Case cases[] = {
        {"create", [](os::FaultyFileSystem& f) { f.failCreate = true; }, os::ReplaceStatus::CannotCreate},
        {"first write", [](os::FaultyFileSystem& f) { f.failWriteAt = 1; }, os::ReplaceStatus::WriteFailed},
        {"third write", [](os::FaultyFileSystem& f) { f.shortWritesOf = 1000, f.failWriteAt = 3; }, os::ReplaceStatus::WriteFailed},
        {"mode", [](os::FaultyFileSystem& f) { f.failSetMode = true; }, os::ReplaceStatus::WriteFailed},
        {"sync", [](os::FaultyFileSystem& f) { f.failSync = true; }, os::ReplaceStatus::SyncFailed},
        {"close", [](os::FaultyFileSystem& f) { f.failClose = true; }, os::ReplaceStatus::WriteFailed},
        {"rename", [](os::FaultyFileSystem& f) { f.failRename = true; }, os::ReplaceStatus::RenameFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and file system for each case keep one armed fault out of the next.
        Target t;
        os::FaultyFileSystem fs;
        c.set(fs);
        EXPECT_EQ(os::ReplaceFileAtomically(fs, t.path, Bytes(5000, 1)), c.expected);
        EXPECT_EQ(Read(t.path), "old program");
        EXPECT_EQ(FilesIn(t.folder), 1u);
    }
    Target t;
    os::PosixFileSystem real;
    // A callback that answers false stops the replacement before the old file is touched.
    EXPECT_EQ(os::ReplaceFileAtomically(real, t.path, Bytes(10, 1), [](const std::string&) { return false; }),
              os::ReplaceStatus::Rejected);
    EXPECT_EQ(Read(t.path), "old program");
    EXPECT_EQ(FilesIn(t.folder), 1u);
    // Replacing needs an existing regular file: a missing name and a folder both give NotFound.
    EXPECT_EQ(os::ReplaceFileAtomically(real, t.folder + "/missing", Bytes(10, 1)), os::ReplaceStatus::NotFound);
    EXPECT_EQ(os::ReplaceFileAtomically(real, t.folder, Bytes(10, 1)), os::ReplaceStatus::NotFound);
    // A folder sync that fails comes after the rename: the new file stands.
    os::FaultyFileSystem late;
    late.failSyncFolder = true;
    EXPECT_EQ(os::ReplaceFileAtomically(late, t.path, Bytes(10, 1)), os::ReplaceStatus::Ok);
}

TEST(FileReplace, AFullDiskFailsCleanly) {
    Target t;
    // The size limit holds for a whole process and an unprivileged one cannot raise its hard limit
    // again, so it is set in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit stands in for a full disk: writes past it fail.
        signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 4096 bytes returns an error instead of killing the
        // child.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        os::PosixFileSystem real;
        // _exit skips destructors and the test framework's own shutdown in the child. The exit
        // code carries the result, since an assertion failing here would not reach the parent.
        _exit(os::ReplaceFileAtomically(real, t.path, Bytes(100000, 5)) == os::ReplaceStatus::WriteFailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(t.path), "old program");
    EXPECT_EQ(FilesIn(t.folder), 1u);
}

TEST(FileReplace, ReadsRegularFilesOnlyWithinTheLimit) {
    os::TempFolder tmp;
    ASSERT_TRUE(tmp.WriteFile("f", std::string(3000000, 'a')));
    size_t total = 0;
    auto sink = [&](const uint8_t*, size_t n) {
        total += n;
        return true;
    };
    // The limit is inclusive: 3000000 bytes pass under 3000000 and are TooLarge under 2999999.
    EXPECT_EQ(os::ReadFileChunks(tmp.Path() + "f", 3000000, sink), os::FileReadStatus::Ok);
    EXPECT_EQ(total, 3000000u);
    EXPECT_EQ(os::ReadFileChunks(tmp.Path() + "f", 2999999, sink), os::FileReadStatus::TooLarge);
    EXPECT_EQ(os::ReadFileChunks(tmp.Path() + "none", 10, sink), os::FileReadStatus::NotFound);
    EXPECT_EQ(os::ReadFileChunks(tmp.Path(), 10, sink), os::FileReadStatus::NotRegular);
    const std::string fifo = tmp.Path() + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Neither opening nor reading waits for a writer.
    EXPECT_EQ(os::ReadFileChunks(fifo, 10, sink), os::FileReadStatus::NotRegular);
}
