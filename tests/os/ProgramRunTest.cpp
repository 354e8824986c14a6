// Programs started and watched: how each ended (its status, a kill, a
// program that is not there), its output in the files given, and what a
// running one holds as seen from outside.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/PathsTempFolder.h"
#include "os/ProcessStats.h"
#include "os/ProgramRun.h"

namespace {

// Waits up to ten seconds for the program to end.
bool WaitEnd(int pid, os::ProgramEnd* end) {
    for (int i = 0; i < 1000; ++i) {
        if (os::ProgramEnded(pid, end)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Slurp(const std::string& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        char b[256];
        size_t n = 0;
        while ((n = std::fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
        std::fclose(f);
    }
    return out;
}

// Descriptors of this process a child inherits, besides output and errors.
int InheritedFiles() {
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        if (fd == 1 || fd == 2) continue;
        const int flags = fcntl(fd, F_GETFD);
        n += flags >= 0 && (flags & FD_CLOEXEC) == 0;
    }
    return n;
}

}  // namespace

TEST(ProgramRun, EndsAreToldApartAndOutputLandsInItsFiles) {
    os::TempFolder folder;
    ::setenv("TRELK_RUN_A", "old", 1);
    const std::string out = folder.Path() + "out.txt", err = folder.Path() + "err.txt";
    struct Case {
        const char* script;
        bool exited;
        int status;
        bool killed;
        int signal;
    } cases[] = {
        {"echo one; echo two >&2; exit 0", true, 0, false, 0},
        {"echo three; exit 3", true, 3, false, 0},
        {"kill -9 $$", false, -1, true, 9},
    };
    for (const Case& c : cases) {
        const int pid = os::StartProgram("/bin/sh", {"-c", c.script}, out, err);
        ASSERT_GT(pid, 0) << c.script;
        os::ProgramEnd end;
        ASSERT_TRUE(WaitEnd(pid, &end)) << c.script;
        EXPECT_EQ(end.exited, c.exited) << c.script;
        EXPECT_EQ(end.status, c.status) << c.script;
        EXPECT_EQ(end.killed, c.killed) << c.script;
        EXPECT_EQ(end.signal, c.signal) << c.script;
        EXPECT_GT(end.peakResidentBytes, 0u) << c.script;
        EXPECT_FALSE(os::ProgramEnded(pid, &end)) << "collected once: " << c.script;
    }
    EXPECT_EQ(Slurp(out), "");  // the files are emptied for each program
    const int pid = os::StartProgram("/bin/sh", {"-c", "echo one; echo two >&2"}, out, err);
    os::ProgramEnd end;
    ASSERT_TRUE(WaitEnd(pid, &end));
    EXPECT_EQ(Slurp(out), "one\n");
    EXPECT_EQ(Slurp(err), "two\n");

    // Entries of its own over this program's environment, which it keeps otherwise.
    const int env = os::StartProgram("/bin/sh", {"-c", "echo \"$TRELK_RUN_A,$TRELK_RUN_B,${PATH:+path}\""}, out, err,
                                     {"TRELK_RUN_A=new", "TRELK_RUN_B=b=c"});
    ASSERT_TRUE(WaitEnd(env, &end));
    EXPECT_EQ(Slurp(out), "new,b=c,path\n");

    // A program that is not there ends at once with 127; a file that cannot be made starts nothing.
    const int missing = os::StartProgram(folder.Path() + "no-such-program", {}, out, err);
    ASSERT_GT(missing, 0);
    ASSERT_TRUE(WaitEnd(missing, &end));
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 127);
    EXPECT_EQ(os::StartProgram("/bin/true", {}, folder.Path() + "no/such/folder/out", err), -1);
}

TEST(ProgramRun, ARunningProgramIsSeenAndKilled) {
    os::TempFolder folder;
    const int pid = os::StartProgram("/bin/sleep", {"30"}, folder.Path() + "o", folder.Path() + "e");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    os::ProgramEnd end;
    EXPECT_FALSE(os::ProgramEnded(pid, &end));
    EXPECT_GT(os::ResidentBytesOf(pid), 0u);
    // Its output and errors and what this process hands every child (what
    // it holds open without close-on-exec); its own files of output do not leak into it.
    EXPECT_EQ(os::OpenFileCountOf(pid), 2 + InheritedFiles());
    os::KillProgram(pid);
    ASSERT_TRUE(WaitEnd(pid, &end));
    EXPECT_TRUE(end.killed);
    EXPECT_EQ(end.signal, 9);
    EXPECT_EQ(os::ResidentBytesOf(pid), 0u);
    EXPECT_EQ(os::OpenFileCountOf(pid), -1);
    EXPECT_EQ(os::ResidentBytesOf(-1), 0u);
}
