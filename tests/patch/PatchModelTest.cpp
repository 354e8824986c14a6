/*
 * Checks how the patch dialog's state is chosen and what it shows for it. The first state comes
 * from the stored install folder and the sum of the program found there; after that a disc can
 * move it on, but only from the state that asks for one. RefreshPatchDialog turns state and disc
 * kind into texts and the Install flag, and PatchDialog calls on the model as the timer and
 * commands arrive. Some tests set the model's fields by hand, others go through the fixture's
 * Start and the dialog.
 */
#include "os/PatchDialogView.h"
#include "patch/PatchModel.h"
#include "tests/patch/PatchFixture.h"

#include <gtest/gtest.h>

using namespace patch;
using patchtest::PatchFixture;

namespace {

// Stands in a script for one firing of the dialog's timer.
constexpr int T = os::ScriptedPatchDialogView::TICK;

}  // namespace

TEST(PatchModel, StateTableWithItsTexts) {
    struct Row {
        int state;
        bool install;
        bool folderShown;
        const char* message;
    };
    // Ready is the one state that enables Install.
    const Row rows[] = {
        {PATCH_STATE_UNKNOWN, false, false, ""},
        {PATCH_STATE_NOT_FOUND, false, false, "Can't find the game folder, try to reinstall the game."},
        {PATCH_STATE_NEEDS_DISC, false, true, "Please make sure that the Trel-K 2000 CD is in your CD drive!"},
        {PATCH_STATE_NOT_NEEDED, false, true, "Your version of Trel-K 2000 does not require this patch !"},
        {PATCH_STATE_READY, true, true, "Ready to process, click 'Install' to continue !"},
        {PATCH_STATE_DONE, false, true, "Your copy of Trel-K 2000 has been successfully updated !"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        PatchModel m;
        m.state = r.state;
        // Set for every row, so "Not found" in the first two comes from the state and not from an
        // empty path.
        m.installFolder = "/games/trelk";
        RefreshPatchDialog(m);
        // With no disc known, a refresh must leave the state as it was, even the one that waits
        // for a disc.
        EXPECT_EQ(m.state, r.state);
        EXPECT_EQ(m.installEnabled, r.install);
        EXPECT_EQ(m.folderText, r.folderShown ? "/games/trelk" : "Not found");
        EXPECT_EQ(m.message, r.message);
        EXPECT_EQ(m.discText, "Not found");
        const os::PatchDialogContents c = PatchDialogContents(m);
        EXPECT_EQ(c.title, "Olvan Quossandrik' Trel-K 2000 Early Patch");
        EXPECT_EQ(c.installLabel, "Install");
        EXPECT_EQ(c.quitLabel, "Quit");
        EXPECT_EQ(c.folderLabel, "Installation folder :");
        EXPECT_EQ(c.discLabel, "CD Status :");
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(c.notice.rfind("IMPORTANT\n\nThis patch is only for use", 0), 0u);
        // Three bytes a pixel, with no padding between rows.
        EXPECT_EQ(c.pictureRgb.size(), static_cast<size_t>(c.pictureWidth) * c.pictureHeight * 3);
    }
    // The disc's line, and the moves the disc makes from state 2.
    struct Disc {
        int state, kind, stateAfter, kindAfter;
        const char* text;
    };
    // The fourth row also changes the disc kind: when no patch is needed, an early disc is turned
    // into a later one so that its line doesn't contradict the message. Without a game folder the
    // kind stays as found.
    const Disc discs[] = {
        {PATCH_STATE_NEEDS_DISC, DISC_EARLY, PATCH_STATE_READY, DISC_EARLY, "Patch necessary !"},
        {PATCH_STATE_NEEDS_DISC, DISC_LATER, PATCH_STATE_NOT_NEEDED, DISC_LATER, "Patch not necessary"},
        {PATCH_STATE_NEEDS_DISC, DISC_NONE, PATCH_STATE_NEEDS_DISC, DISC_NONE, "Not found"},
        {PATCH_STATE_NOT_NEEDED, DISC_EARLY, PATCH_STATE_NOT_NEEDED, DISC_LATER, "Patch not necessary"},
        {PATCH_STATE_NOT_FOUND, DISC_EARLY, PATCH_STATE_NOT_FOUND, DISC_EARLY, "Patch necessary !"},
    };
    for (const Disc& d : discs) {
        PatchModel m;
        m.state = d.state;
        m.discKind = d.kind;
        RefreshPatchDialog(m);
        EXPECT_EQ(m.state, d.stateAfter);
        EXPECT_EQ(m.discKind, d.kindAfter);
        EXPECT_EQ(m.discText, d.text);
    }
}

TEST(PatchModel, InstallFolderFromTheStoreReadOnly) {
    struct Case {
        const char* name;
        bool write;
        os::RegistryValue value;
        bool found;
        std::string folder;
    };
    // The slash makes this 1024 bytes, one more than is accepted. Cut to 1023 it is the longest
    // folder that passes; the longer one is refused, not shortened.
    const std::string longName = "/" + std::string(1023, 'a');
    std::string withNul = "/games/trelk";
    // Appended as a character, because a string built from a literal would end at the NUL and lose
    // the rest.
    withNul += '\0';
    withNul += "junk";
    const Case cases[] = {
        {"absent", false, {}, false, ""},
        {"absolute", true, os::RegistryValue::String("/games/trelk"), true, "/games/trelk"},
        {"up to the NUL", true, os::RegistryValue::String(withNul), true, "/games/trelk"},
        {"1023 bytes", true, os::RegistryValue::String(longName.substr(0, 1023)), true, longName.substr(0, 1023)},
        {"1024 bytes", true, os::RegistryValue::String(longName), false, ""},
        {"relative", true, os::RegistryValue::String("games/trelk"), false, ""},
        {"empty", true, os::RegistryValue::String(""), false, ""},
        {"a number", true, os::RegistryValue::Number(5), false, ""},
        {"binary", true, os::RegistryValue::Binary("/x", 2), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so the key check at the end can't see a key written by an
        // earlier one.
        os::TempFolder tmp;
        os::FileRegistry registry(tmp.Path() + "store");
        if (c.write) {
            ASSERT_TRUE(registry.WriteValue(PATCH_GAME_KEY, "path", c.value));
        }
        std::string folder;
        EXPECT_EQ(ReadInstallFolder(registry, folder), c.found);
        // The folder is compared only on success; nothing is asserted about it after a refusal.
        if (c.found) {
            EXPECT_EQ(folder, c.folder);
        }
        // Nothing is created when the key is missing.
        EXPECT_EQ(registry.KeyExists(PATCH_GAME_KEY), c.write);
    }
}

TEST(PatchModel, FirstStateFromTheInstalledProgram) {
    PatchFixture f;
    EXPECT_EQ(f.Start(f.OldSum()).state, PATCH_STATE_NEEDS_DISC);
    EXPECT_EQ(f.Start(f.OldSum() + 1).state, PATCH_STATE_NOT_NEEDED);
    EXPECT_EQ(f.Start(std::nullopt).state, PATCH_STATE_NOT_NEEDED);  // no sum set: nothing matches
    EXPECT_EQ(f.Start(f.OldSum()).programPath, f.program);
    // Also frees the name for the mkfifo below, which fails if the path exists.
    std::remove(f.program.c_str());
    EXPECT_EQ(f.Start(f.OldSum()).state, PATCH_STATE_NOT_FOUND);
    // Opening a FIFO for reading normally blocks until a writer comes, so a start that simply
    // opened the path would hang here.
    ASSERT_EQ(mkfifo(f.program.c_str(), 0600), 0);  // never waited on
    EXPECT_EQ(f.Start(f.OldSum()).state, PATCH_STATE_NOT_FOUND);
    PatchFixture g;
    // The program is still in its folder; without the stored path it isn't looked for.
    g.registry.DeleteValue(PATCH_GAME_KEY, "path");
    EXPECT_EQ(g.Start(g.OldSum()).state, PATCH_STATE_NOT_FOUND);
}

TEST(PatchModel, AnotherBuildNeedsNoPatchWhateverTheDisc) {
    PatchFixture f;
    f.InsertDisc(3217);
    // Flipping one bit gives a sum that is sure to differ from the program's own.
    PatchModel m = f.Start(f.OldSum() ^ 1);
    os::PosixFileSystem files;
    PatchDialog dialog(m, f.media, files);
    os::ScriptedPatchDialogView view;
    // One tick more than an early disc needs to enable Install when the build does match.
    view.steps = {T, T, T, os::PATCH_COMMAND_INSTALL};
    view.Run(dialog);
    for (const os::PatchDialogContents& c : view.shown) {
        EXPECT_FALSE(c.installEnabled);
        EXPECT_EQ(c.message, PATCH_MESSAGE_NOT_NEEDED);
    }
    EXPECT_EQ(view.shown.back().disc, "Patch not necessary");
    EXPECT_EQ(patchtest::ReadBytes(f.program), f.oldProgram);
    EXPECT_TRUE(view.boxes.empty());
}

TEST(PatchModel, AsksForTheDiscAndAnEarlyOneEnablesInstallWithinTwoTicks) {
    PatchFixture f;
    PatchModel m = f.Start(f.OldSum());
    os::PosixFileSystem files;
    PatchDialog dialog(m, f.media, files);
    dialog.OnOpen();
    os::PatchDialogContents c = dialog.Contents();
    EXPECT_EQ(c.message, PATCH_MESSAGE_INSERT_DISC);
    EXPECT_EQ(c.folder, f.folder);
    EXPECT_EQ(c.disc, "Not found");
    dialog.OnTimer();
    EXPECT_EQ(dialog.Contents().message, PATCH_MESSAGE_INSERT_DISC);
    f.InsertDisc(3217);
    dialog.OnTimer();  // the disc is seen
    EXPECT_FALSE(dialog.Contents().installEnabled);
    dialog.OnTimer();  // and acted on
    // Contents() returned a snapshot, so it has to be fetched again after the ticks.
    c = dialog.Contents();
    EXPECT_TRUE(c.installEnabled);
    EXPECT_EQ(c.disc, "Patch necessary !");
    EXPECT_EQ(c.message, PATCH_MESSAGE_READY);

    // A disc of the later edition.
    PatchFixture g;
    g.InsertDisc(3218);
    PatchModel later = g.Start(g.OldSum());
    PatchDialog other(later, g.media, files);
    // This disc is in before the dialog opens, so opening already sees it and a single tick is
    // enough to act on it. Above, the disc came after opening and took two.
    other.OnOpen();
    EXPECT_EQ(other.Contents().disc, "Not found");  // the first display shows no disc
    other.OnTimer();
    EXPECT_EQ(later.state, PATCH_STATE_NOT_NEEDED);
    EXPECT_EQ(other.Contents().disc, "Patch not necessary");
}

TEST(PatchModel, QuitAsksOnlyWhenReady) {
    // Relies on the states being consecutive integers.
    for (int state = PATCH_STATE_UNKNOWN; state <= PATCH_STATE_DONE; state++) {
        SCOPED_TRACE(state);
        PatchModel m;
        m.state = state;
        // No disc folder is listed, so no disc can move the state set by hand.
        os::FolderListMedia media;
        os::PosixFileSystem files;
        PatchDialog dialog(m, media, files);
        os::ScriptedPatchDialogView view;
        view.steps = {os::PATCH_COMMAND_QUIT, os::PATCH_COMMAND_CLOSE, os::PATCH_COMMAND_QUIT};
        // Used in order: No to the first question, Yes to the second. The third command is never
        // reached.
        view.answers = {false, true};
        view.Run(dialog);
        EXPECT_TRUE(view.endedByController);
        if (state == PATCH_STATE_READY) {
            // No keeps the dialog; the close box asks the same, and Yes ends it.
            ASSERT_EQ(view.boxes.size(), 2u);
            EXPECT_TRUE(view.boxes[0].question);
            EXPECT_EQ(view.boxes[0].text, "The game has not been patched!\n Are you sure you want to quit ?");
            EXPECT_EQ(view.boxes[0].caption, PATCH_TITLE);
            // One display at opening, one after No and one after Yes.
            EXPECT_EQ(view.shown.size(), 3u);
        } else {
            EXPECT_TRUE(view.boxes.empty());
            // Opening, then the first Quit, which ends the dialog without a question.
            EXPECT_EQ(view.shown.size(), 2u);
        }
    }
}
