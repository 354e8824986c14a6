/*
 * Runs the patch program, or its dialog alone, over a fixture's game folder and checks what is
 * left on disk. Most tests insert a disc, feed a script of timer ticks and commands to the view,
 * then read the message boxes, the recorded displays and the program's bytes. Single failing steps
 * come from a fault-injecting file system, while the real one meets a size limit in a child
 * process and a folder without write permission. After a failed write the old bytes must still be
 * there, with no temporary beside them.
 */
#include "os/PatchDialogView.h"
#include "os/StopSignals.h"
#include "patch/PatchMain.h"
#include "tests/patch/PatchFixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

using namespace patch;
using patchtest::PatchFixture;

namespace {

constexpr int T = os::ScriptedPatchDialogView::TICK;

// Everything in the folder: the program and any temporary left behind.
size_t FilesIn(const std::string& folder) {
    // The iterator leaves out "." and "..", so a folder holding just the program counts as 1 and a
    // leftover temporary makes it 2.
    const std::filesystem::directory_iterator entries(folder);
    return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// The mask drops the file type bits, so a regular file's 0100755 comes back as 0755.
mode_t Mode(const std::string& path) {
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The whole program over the fixture, with the scripted view.
struct PatchRun {
    os::ScriptedPatchDialogView view;
    // Differs from the 0 and 1 the tests expect, so a run that never finished can't pass for
    // either.
    int result = -1;
    // The steps must be in the view before PatchMain, which runs the dialog to its end. OldSum()
    // names the fixture's own program as the build to replace.
    void Go(PatchFixture& f, os::FileSystem& files, std::vector<int> steps) {
        view.steps = std::move(steps);
        PatchServices services{f.registry, f.media, files, view, f.payload, f.OldSum()};
        result = PatchMain(services);
    }
};

}  // namespace

TEST(PatchInstall, AnOlderProgramIsReplacedAtomically) {
    PatchFixture f;
    f.InsertDisc(3217);
    os::FaultyFileSystem files;  // no faults: counts what happens
    PatchRun run;
    run.Go(f, files, {T, T, os::PATCH_COMMAND_INSTALL, T});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.payload);
    // Installing needs a create and a rename, as the fault cases below show, so the new file
    // doesn't simply inherit the old one's mode.
    EXPECT_EQ(Mode(f.program), 0755u);
    EXPECT_EQ(FilesIn(f.folder), 1u);
    ASSERT_EQ(run.view.boxes.size(), 1u);
    EXPECT_EQ(run.view.boxes[0].text, "Your copy of Trel-K 2000 has been successfully updated !");
    EXPECT_EQ(run.view.boxes[0].caption, PATCH_TITLE);
    EXPECT_TRUE(run.view.endedByController);
    EXPECT_EQ(run.view.shown.size(), 4u);  // the dialog ended at Install
    EXPECT_EQ(run.view.shown.back().message, PATCH_MESSAGE_DONE);
    EXPECT_FALSE(run.view.shown.back().installEnabled);
    // The view records the contents at opening and again after each step: index 2 is the display
    // after the second tick, just before Install, and index 3 is the one after it.
    EXPECT_TRUE(run.view.shown[2].installEnabled);
}

TEST(PatchInstall, EachFailureReportsAndKeepsTheOldProgram) {
    struct Case {
        const char* name;
        std::function<void(os::FaultyFileSystem&)> set;
    };
    // The write case cuts writes to 4096 bytes. A payload above 20000 bytes then needs at least
    // five of them, so the fault comes when part of the data is already out.
    const Case cases[] = {
        {"read-only folder", [](os::FaultyFileSystem& f) { f.failCreate = true; }},
        {"write fails", [](os::FaultyFileSystem& f) { f.shortWritesOf = 4096, f.failWriteAt = 5; }},
        {"sync", [](os::FaultyFileSystem& f) { f.failSync = true; }},
        {"rename", [](os::FaultyFileSystem& f) { f.failRename = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatchFixture f;
        f.InsertDisc(3217);
        os::FaultyFileSystem files;
        c.set(files);
        PatchRun run;
        // A failed Install leaves the dialog open, so here the last tick does run, and the checks
        // on the last display also show that the timer doesn't undo the ready state.
        run.Go(f, files, {T, T, os::PATCH_COMMAND_INSTALL, T});
        ASSERT_EQ(run.view.boxes.size(), 1u);
        EXPECT_EQ(run.view.boxes[0].text, "Error applying the patch.\nPlease check your hard drive and retry.");
        EXPECT_FALSE(run.view.endedByController);
        // Still ready: Install can be tried again.
        EXPECT_TRUE(run.view.shown.back().installEnabled);
        EXPECT_EQ(run.view.shown.back().message, PATCH_MESSAGE_READY);
        EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
        EXPECT_EQ(FilesIn(f.folder), 1u);
    }
}

TEST(PatchInstall, AFullDiskIsReportedAndTheOldProgramKept) {
    PatchFixture f;
    f.InsertDisc(3217);
    // The size limit holds for the whole process, and a lowered hard limit can't normally be
    // raised again, so it is set in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write past the limit fail
        // with an error that the program can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {20000, 20000};  // smaller than the payload
        setrlimit(RLIMIT_FSIZE, &limit);
        os::PosixFileSystem files;
        PatchRun run;
        run.Go(f, files, {T, T, os::PATCH_COMMAND_INSTALL});
        // A gtest failure recorded in the child would not reach the parent, so the verdict travels
        // in the exit code.
        const bool reported = run.view.boxes.size() == 1 && run.view.boxes[0].text == PATCH_BOX_ERROR;
        // _exit skips the fixture's destructor and the exit handlers, so cleaning up stays with
        // the parent, which still has to look at the folder.
        _exit(reported && !run.view.endedByController ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
    EXPECT_EQ(FilesIn(f.folder), 1u);
}

TEST(PatchInstall, AReadOnlyFolderIsReportedAndTheOldProgramKept) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders (the faulty file system covers it)";
    PatchFixture f;
    f.InsertDisc(3217);
    // Creating or renaming a file needs write permission on the folder, not on the program itself.
    ASSERT_EQ(chmod(f.folder.c_str(), 0555), 0);
    os::PosixFileSystem files;
    PatchRun run;
    run.Go(f, files, {T, T, os::PATCH_COMMAND_INSTALL});
    // Restored before the first ASSERT, which could return early and leave a folder whose contents
    // can't be removed.
    chmod(f.folder.c_str(), 0755);
    ASSERT_EQ(run.view.boxes.size(), 1u);
    EXPECT_EQ(run.view.boxes[0].text, PATCH_BOX_ERROR);
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
    EXPECT_EQ(FilesIn(f.folder), 1u);
}

TEST(PatchInstall, AnUpToDateCopyIsLeftAlone) {
    PatchFixture f;
    f.InsertDisc(3217);
    f.oldProgram = f.payload;
    patchtest::WriteBytes(f.program, f.payload);
    // Writing the same bytes again would pass the byte comparison, so the modification time is
    // what shows that no write took place.
    const int64_t before = os::FileModifiedNs(f.program);
    os::PosixFileSystem files;
    PatchRun run;
    // The payload's own sum is not the one of the build to replace.
    run.view.steps = {T, T, os::PATCH_COMMAND_INSTALL, T};
    // Go would pass OldSum(), so the services are built by hand. Adding 1 gives a different sum
    // even at 0xFFFFFFFF, where it wraps to 0.
    PatchServices services{f.registry, f.media, files, run.view, f.payload, SumWords(f.payload) + 1};
    EXPECT_EQ(PatchMain(services), 0);
    EXPECT_TRUE(run.view.boxes.empty());
    EXPECT_EQ(run.view.shown.back().message, PATCH_MESSAGE_NOT_NEEDED);
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.payload);
    EXPECT_EQ(os::FileModifiedNs(f.program), before);
}

TEST(PatchInstall, AProgramChangedBeforeInstallIsLeftAlone) {
    PatchFixture f;
    f.InsertDisc(3217);
    // The dialog is driven by hand because the file has to change between the ready state and the
    // Install command.
    PatchModel m = f.Start(f.OldSum());
    os::PosixFileSystem files;
    PatchDialog dialog(m, f.media, files);
    os::ScriptedPatchDialogView view;
    dialog.OnOpen();
    dialog.OnTimer();
    ASSERT_EQ(m.state, PATCH_STATE_READY);
    const std::vector<uint8_t> changed = patchtest::Program(50001, 8);
    patchtest::WriteBytes(f.program, changed);
    dialog.OnCommand(os::PATCH_COMMAND_INSTALL, view);
    // Install judges the file again instead of relying on the sum taken at the start. A mismatch
    // counts as nothing to patch, not as an error, hence no box.
    EXPECT_EQ(m.state, PATCH_STATE_NOT_NEEDED);
    EXPECT_FALSE(dialog.Contents().installEnabled);
    EXPECT_EQ(patchtest::ReadBytes(f.program), changed);
    EXPECT_TRUE(view.boxes.empty());
}

TEST(PatchInstall, InstallOutsideTheReadyStateIsIgnored) {
    for (int state : {PATCH_STATE_UNKNOWN, PATCH_STATE_NOT_FOUND, PATCH_STATE_NEEDS_DISC, PATCH_STATE_NOT_NEEDED,
                      PATCH_STATE_DONE}) {
        PatchFixture f;
        PatchModel m = f.Start(f.OldSum());
        // Forced after Start, so each state is tried over a program that could otherwise be
        // patched.
        m.state = state;
        os::PosixFileSystem files;
        PatchDialog dialog(m, f.media, files);
        os::ScriptedPatchDialogView view;
        dialog.OnCommand(os::PATCH_COMMAND_INSTALL, view);
        EXPECT_EQ(m.state, state);
        EXPECT_TRUE(view.boxes.empty());
        EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
    }
}

TEST(PatchInstall, AnEmptyPayloadIsRefused) {
    PatchFixture f;
    f.InsertDisc(3217);
    os::PosixFileSystem files;
    os::ScriptedPatchDialogView view;
    PatchServices services{f.registry, f.media, files, view, {}, f.OldSum()};
    EXPECT_EQ(PatchMain(services), 1);
    // The refusal comes before the dialog is ever run.
    EXPECT_EQ(view.runs, 0);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
    PatchModel m = f.Start(f.OldSum());
    // The write function is called directly to show that it refuses an empty payload by itself,
    // without PatchMain's check in front of it.
    SetPatchPayload(m, {});
    EXPECT_FALSE(WritePatchedProgram(m, files));
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
}
