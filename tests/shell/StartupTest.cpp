/*
 * Runs the shell's real entry points against ShellFakes and compares the recorded calls with
 * expected sequences. The sequences are assembled from named fragments, so a normal run, a failure
 * part-way and a closed window share the same description of start-up and shutdown. Other tests
 * call the settings and folder functions directly and look at the globals and the temporary folder
 * they leave behind. A fixture must be alive before any shell function is called, because it
 * installs the call tables, the services and the program folder.
 */
#include "ShellFakes.h"

#include "os/Process.h"
#include "os/Window.h"
#include "base/AppState.h"
#include "frame/FrameLoop.h"
#include "shell/Startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Appends the parts in the order given, so an expected log reads like the run it describes.
Log Join(std::initializer_list<Log> parts) {
    Log out;
    for (const Log& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Log SETTINGS = {"CreateSoundSystem"};
// Ends with the window call because a failed creation stops the start-up exactly there; its
// failure case uses this fragment unchanged.
const Log APP_UP_TO_WINDOW = {"PageInImage", "CreateImageHeap", "CreateMainWindow"};
// This CanOpen is the second in a full run; the first comes after RunSetup, before the window
// exists.
const Log APP_UP_TO_DISPLAY = {"InitInput", "CanOpen", "StartDisplay"};
// The closing StopMusic belongs to the start-up, so a full run logs that name three times: here,
// and twice during shutdown.
const Log APP_REST = {"BuildMathTables", "OpenMovieArchive", "LoadLanguageText", "InitObjectManager",
                      "StartMusicThread", "StopMusic"};
// The module table backwards (the start-up's language text, then objects).
const Log SHUTDOWN_NO_WINDOW = {"StopMusic",          "ShutdownNetSession", "ShutdownClientKit", "StopRenderDevice",
                                "StopMusicThread",    "ShutdownObjectManager", "FreeLanguageText",
                                "CloseMovieArchive",  "DestroySoundSystem", "StopDisplay",
                                "ReleaseInput",       "DestroyImageHeap"};

// Takes its argument by value, so the shared constant keeps its DestroySoundSystem entry.
Log WithoutSound(Log log) {
    std::erase(log, "DestroySoundSystem");
    return log;
}

// Once a window exists the releases are followed by its destruction, a second StopMusic and the
// end of the process with the given status. Pass sound as false when no sound system is left by
// then, either because it was never created or because it was already destroyed after failing to
// start.
Log ShutdownWithWindow(int status, bool sound = true) {
    const Log releases = sound ? SHUTDOWN_NO_WINDOW : WithoutSound(SHUTDOWN_NO_WINDOW);
    return Join({releases, {"DestroyMainWindow", "StopMusic", "EndProcess(" + std::to_string(status) + ")"}});
}

bool IsFolder(const std::string& path) { return os::IsHostFolder(path); }

}  // namespace

// Fixes the complete call order of a successful run. Comparing whole logs also catches an extra
// call or two calls that changed places, which counting would miss.
TEST(Startup, OrderOfAFullRunAndItsShutdown) {
    ShellFakes f;
    const int status = WinMain(nullptr, nullptr, "Trelk2000 /noconfig", 0);
    EXPECT_EQ(status, 0);
    const Log expected = Join({SETTINGS,
                               {"MakeLoadCache", "RunSetup", "CanOpen"},
                               APP_UP_TO_WINDOW,
                               APP_UP_TO_DISPLAY,
                               APP_REST,
                               {"StartSound", "GameMain", "FreeLoadCache", "SaveConfigAndClose"},
                               ShutdownWithWindow(0)});
    EXPECT_EQ(f.log, expected);
    // The fixture starts this at -1, so 0 shows both that set-up was called and that /noconfig,
    // here in lower case, asked for no dialog.
    EXPECT_EQ(f.setupShowedDialog, 0);
    EXPECT_EQ(f.setupKey, "Software\\Morvex\\Trelk2000");
    EXPECT_TRUE(f.boxes.shown.empty());
    // The window: hidden at creation, 648 x 506, then shown and activated.
    EXPECT_EQ(f.window.desc.width, 648);
    EXPECT_EQ(f.window.desc.height, 506);
    EXPECT_EQ(f.window.desc.title, "Olvan Quessandrik' Trelk 2000");
    const std::vector<std::string> windowCalls = {"Create", "Show", "Activate", "Destroy"};
    EXPECT_EQ(f.window.calls, windowCalls);
    // Checked while the fixture is still alive: its destructor clears AppState as well, so only
    // here do the nulls prove that the shutdown did it.
    EXPECT_EQ(AppState.window, nullptr);
    EXPECT_EQ(AppState.sound, nullptr);
    EXPECT_EQ(GameSound, nullptr);
}

// Each row makes one call fail and states the exit status, the number of message boxes and the
// entire log. A failure before the window exists ends with the plain releases and a returned
// status; after that point the shutdown also destroys the window and logs EndProcess.
TEST(Startup, AFailureAtEachStepEndsAsItShould) {
    struct Case {
        const char* failing;
        int status;
        size_t boxes;
        Log expected;
    };
    const Log windowUp = Join({APP_UP_TO_WINDOW, APP_UP_TO_DISPLAY});
    const Log throughApp = Join({windowUp, APP_REST});
    // GameMain returns 0 by default, so these rows continue through the normal ending that frees
    // the cache and saves the configuration.
    const Log afterGame = {"GameMain", "FreeLoadCache", "SaveConfigAndClose"};
    const Case cases[] = {
        {"MakeLoadCache", EXIT_STATUS_DATA_FILE, 1, Join({SETTINGS, {"MakeLoadCache"}, SHUTDOWN_NO_WINDOW})},
        {"RunSetup", EXIT_STATUS_SETUP, 0, Join({SETTINGS, {"MakeLoadCache", "RunSetup"}, SHUTDOWN_NO_WINDOW})},
        {"CreateMainWindow", EXIT_STATUS_WINDOW, 1,
         Join({SETTINGS, {"MakeLoadCache", "RunSetup", "CanOpen"}, APP_UP_TO_WINDOW, SHUTDOWN_NO_WINDOW})},
        {"StartDisplay", EXIT_STATUS_DISPLAY, 0,
         Join({SETTINGS, {"MakeLoadCache", "RunSetup", "CanOpen"}, windowUp, ShutdownWithWindow(EXIT_STATUS_DISPLAY)})},
        // Failures that the start-up goes on after.
        // The sound system is destroyed where it failed to start, and the game goes on silent.
        {"StartSound", 0, 0,
         Join({SETTINGS, {"MakeLoadCache", "RunSetup", "CanOpen"}, throughApp, {"StartSound", "DestroySoundSystem"},
               afterGame, ShutdownWithWindow(0, false)})},
        {"CreateSoundSystem", 0, 0,
         Join({SETTINGS, {"MakeLoadCache", "RunSetup", "CanOpen"}, throughApp, afterGame,
               ShutdownWithWindow(0, false)})},
    };
    for (const Case& c : cases) {
        // A new fixture per row clears the log and the shared state, so one failure cannot colour
        // the next.
        ShellFakes f;
        f.failing = {c.failing};
        const int status = WinMain(nullptr, nullptr, "Trelk2000", 0);
        // The name of the failing call is added to the message because all rows share these lines.
        EXPECT_EQ(status, c.status) << c.failing;
        EXPECT_EQ(f.boxes.shown.size(), c.boxes) << c.failing;
        const Log& expected = c.expected;
        EXPECT_EQ(f.log, expected) << c.failing;
    }
}

TEST(Startup, MissingTrackArchiveFallsBackToTheDataDriveThenFails) {
    {
        ShellFakes f;
        // This suffix rejects the archive in the program folder itself and accepts only the one
        // below Trelk2000, which forces the second lookup. The data root is unset, so that path
        // still begins with the temporary folder.
        f.existingFiles = {"/Trelk2000\\Tracks.dat"};
        EXPECT_EQ(WinMain(nullptr, nullptr, "Trelk2000", 0), 0);
        EXPECT_EQ(std::string(TrackArchivePath), f.folder.Path() + "Trelk2000\\Tracks.dat");
        EXPECT_TRUE(f.boxes.shown.empty());
    }
    {
        ShellFakes f;
        f.existingFiles = {};
        EXPECT_EQ(WinMain(nullptr, nullptr, "Trelk2000", 0), EXIT_STATUS_TRACKS);
        // Has to be an ASSERT, since the next line indexes the first box.
        ASSERT_EQ(f.boxes.shown.size(), 1u);
        EXPECT_NE(f.boxes.shown[0].text.find("Tracks.dat"), std::string::npos);
        // The search gives up before the display starts but after the window is up, which is why
        // the log ends with EndProcess.
        EXPECT_EQ(f.Count("StartDisplay"), 0u);
        EXPECT_EQ(f.log.back(), "EndProcess(" + std::to_string(EXIT_STATUS_TRACKS) + ")");
    }
}

TEST(Startup, DataFileMessageAndCaption) {
    ShellFakes f;
    f.failing = {"MakeLoadCache"};
    WinMain(nullptr, nullptr, "Trelk2000", 0);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].caption, "Olvan Quessandrik' Trelk 2000");
    EXPECT_EQ(f.boxes.shown[0].text, "Data File missing or corrupted !\nTry to reinstall the game");
    EXPECT_FALSE(f.boxes.shown[0].okCancel);
}

TEST(Startup, FoldersAreCreatedOrReusedAndAFailureOnlyClearsItsFlag) {
    ShellFakes f;
    ASSERT_TRUE(f.folder.MakeFolder("SKINS"));            // another letter case: reused
    ASSERT_TRUE(f.folder.WriteFile("Replay", "a file"));  // cannot become a folder
    // Still 0 although Replay cannot be created: a folder problem shows only in that folder's own
    // flag.
    ASSERT_EQ(InitStartupSettings("Trelk2000"), 0);
    EXPECT_EQ(std::string(AppState.programFolder), f.folder.Path());
    EXPECT_EQ(std::string(DataFilePath), f.folder.Path() + "Trelk2000.dat");
    // The stored folder keeps its trailing backslash, so a file name can be appended directly.
    EXPECT_EQ(std::string(TracksFolder), f.folder.Path() + "Tracks\\");
    EXPECT_EQ(ReplayFolderOk, 0);
    EXPECT_EQ(TracksFolderOk, 1);
    EXPECT_EQ(ProfilesFolderOk, 1);
    EXPECT_EQ(SkinsFolderOk, 1);
    EXPECT_EQ(RiderSkinsFolderOk, 1);
    EXPECT_EQ(BikeSkinsFolderOk, 1);
    EXPECT_EQ(GrabsFolderOk, 1);
    // The subfolders land inside the existing SKINS; the check for Skins below proves that no
    // second folder was made beside it.
    EXPECT_TRUE(IsFolder(f.folder.Path() + "SKINS/Rider"));
    EXPECT_TRUE(IsFolder(f.folder.Path() + "SKINS/Bike"));
    EXPECT_FALSE(IsFolder(f.folder.Path() + "Skins"));
    EXPECT_TRUE(IsFolder(f.folder.Path() + "Grabs"));
    // The program folder is current again afterwards.
    EXPECT_EQ(f.paths.CurrentFolder(), f.folder.Path());
}

// Covers a quoted program path containing a space, an option with a quoted value, and two world
// names, of which the last one wins.
TEST(Startup, CommandLineOptionsReachTheirUsers) {
    ShellFakes f;
    // Starts with a value that must not survive, so the final comparison shows that the parser
    // really wrote to it.
    std::string world = "stale";
    ASSERT_EQ(InitStartupSettings("\"/opt/my game/Trelk2000\" /Window /TRACKFOLDER \"My Tracks\" a.wld b.wld", &world),
              0);
    EXPECT_EQ(std::string(ProgramPath), "/opt/my game/Trelk2000");
    EXPECT_EQ(std::string(TracksFolder), f.folder.Path() + "My Tracks\\");
    EXPECT_EQ(TracksFolderOk, 1);
    EXPECT_TRUE(IsFolder(f.folder.Path() + "My Tracks"));
    EXPECT_EQ(world, "b.wld");
    EXPECT_EQ(NoConfig, 0);
}

TEST(Startup, ProgramAndDataFoldersAreSettingsNeverTheCurrentDirectory) {
    ShellFakes f;
    char folder[SHELL_PATH_SIZE];
    ASSERT_TRUE(FindProgramFolder(folder, sizeof folder));
    EXPECT_EQ(std::string(folder), f.folder.Path());
    // A relative setting is refused instead of being resolved against the current directory, and
    // InitStartupSettings passes the failure on as -1.
    setenv("TRELK_PROGRAM_FOLDER", "relative/folder", 1);
    EXPECT_FALSE(FindProgramFolder(folder, sizeof folder));
    EXPECT_EQ(InitStartupSettings("Trelk2000"), -1);
    unsetenv("TRELK_PROGRAM_FOLDER");
    // Without the setting: the executable's own folder.
    ASSERT_TRUE(FindProgramFolder(folder, sizeof folder));
    // Even without the setting the result is absolute and ends in a slash, as callers join file
    // names straight onto it.
    EXPECT_EQ(folder[0], '/');
    EXPECT_EQ(folder[std::strlen(folder) - 1], '/');
    char root[SHELL_PATH_SIZE];
    // The fixture has unset TRELK_DATA_ROOT, so the program folder passed in comes back; once the
    // variable is set below, it takes precedence.
    ASSERT_TRUE(FindDataDriveRoot("/prog/", root, sizeof root));
    EXPECT_EQ(std::string(root), "/prog/");
    setenv("TRELK_DATA_ROOT", f.folder.Path().c_str(), 1);
    ASSERT_TRUE(FindDataDriveRoot("/prog/", root, sizeof root));
    EXPECT_EQ(std::string(root), f.folder.Path());
    // The fixture's destructor restores only the program folder, so this variable has to be
    // removed here.
    unsetenv("TRELK_DATA_ROOT");
}

TEST(Startup, WindowClosedDuringTheGameReleasesEverythingSavesNothingAndEndsWithZero) {
    ShellFakes f;
    // Plays the part of the game: it queues a close event and hands over to the real message loop,
    // so the shutdown is reached from inside GameMain.
    f.gameMain = [&](const char*) {
        f.window.focused = true;
        AppState.active = 1;
        f.window.PushKind(os::WindowEventKind::Close);
        return RunMessageLoop();
    };
    const int status = WinMain(nullptr, nullptr, "Trelk2000", 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(f.Count("SaveConfigAndClose"), 0u);
    EXPECT_EQ(f.Count("FreeLoadCache"), 0u);
    // The whole shutdown runs, the window goes last, and the process ends with 0.
    const auto game = std::find(f.log.begin(), f.log.end(), "GameMain");
    ASSERT_NE(game, f.log.end());
    // Begins just after GameMain, so the comparison covers only what closing the window caused.
    const Log tail(game + 1, f.log.end());
    const Log expected = ShutdownWithWindow(0);
    EXPECT_EQ(tail, expected);
    // Counted over the whole log: after the loop has shut everything down, WinMain must not end
    // the process a second time.
    EXPECT_EQ(f.Count("EndProcess(0)"), 1u);
}

TEST(Startup, TheCommandLineWorldReachesTheGameAsAValue) {
    struct Case {
        const char* line;
        const char* world;  // null: the game is given none
    };
    const Case cases[] = {{"Trelk2000", nullptr}, {"Trelk2000 /NOCONFIG hill.wld", "hill.wld"},
                          {"Trelk2000 \"Big Hill.wld\" /WINDOW", "Big Hill.wld"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShellFakes f;
        // Separates a game that was never started from one that was started with a null world.
        bool called = false;
        std::string got;
        bool gotNone = false;
        f.gameMain = [&](const char* world) {
            called = true;
            gotNone = world == nullptr;
            // Copied during the call, so the check after WinMain does not depend on how long the
            // pointer stays valid.
            if (world) got = world;
            return 0;
        };
        ASSERT_EQ(WinMain(nullptr, nullptr, c.line, 0), 0);
        ASSERT_TRUE(called);
        EXPECT_EQ(gotNone, c.world == nullptr);
        if (c.world) {
            EXPECT_EQ(got, c.world);
        }
    }
}

TEST(Startup, ShutdownAllIsSafeWithNothingStarted) {
    ShellFakes f;
    AppState = AppStateRecord{};
    EXPECT_EQ(ShutdownAll(), 0);
    // Apart from the sound system, the releases are called even though nothing was started. With
    // no window, neither DestroyMainWindow nor EndProcess follows.
    EXPECT_EQ(f.log, WithoutSound(SHUTDOWN_NO_WINDOW));  // no sound system object
}

// Takes the log of an undisturbed run as the standard, then fails one call at a time. The logs can
// be equal because a failing fake still records its name.
TEST(Startup, FailuresWhoseResultsNobodyExaminesChangeNothing) {
    ShellFakes reference;
    ASSERT_EQ(WinMain(nullptr, nullptr, "Trelk2000", 0), 0);
    const Log full = reference.log;
    const char* ignored[] = {"CreateImageHeap",   "InitInput",          "OpenMovieArchive",    "LoadLanguageText",
                             "InitObjectManager", "StartMusicThread",   "SaveConfigAndClose",  "ShutdownNetSession",
                             "ShutdownObjectManager", "StopDisplay",    "DestroyImageHeap"};
    for (const char* name : ignored) {
        // Lives inside the reference fixture: it saves that fixture's tables and folder setting
        // and puts them back on each pass. The reference log was copied beforehand, and the
        // reference is not run again.
        ShellFakes f;
        f.failing = {name};
        EXPECT_EQ(WinMain(nullptr, nullptr, "Trelk2000", 0), 0) << name;
        EXPECT_EQ(f.log, full) << name;
    }
}
