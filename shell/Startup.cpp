/*
 * Brings the program up, runs the game and shuts it down again, reaching the other modules through
 * the replaceable Shell table. WinMain settles settings and paths, makes the load cache, runs the
 * setup step, picks the archive paths, and then starts the window, input, display and modules.
 * AppState and the global path buffers carry results from the early steps to the later ones, so
 * the order matters. A fatal failure stores an exit status and goes through ShutdownAll, while a
 * sound failure just leaves the game silent.
 */
#include "shell/Startup.h"
#include "os/Log.h"

#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/Rand.h"
#include "os/Clock.h"
#include "os/Services.h"
#include "os/Window.h"
#include "render/RenderBackend.h"
#include "base/AppState.h"
#include "shell/CommandLine.h"
#include "base/ConfigRecord.h"
#include "shell/MainWindow.h"
#include "shell/ShellCalls.h"

#include <cstdio>
#include <new>

namespace {

os::PathResolver* Paths() { return os::GetServices().paths; }

void MakeProgramFolderCurrent() {
    if (os::PathResolver* p = Paths()) p->SetCurrentFolder(AppState.programFolder);
}

// Shows nothing when the platform offers no message boxes; callers report the failure through
// their return value as well.
void ShowStartupError(const char* text) {
    if (os::MessageBoxes* boxes = os::GetServices().messageBoxes) boxes->ShowError(AppState.caption, text);
}

// Folder = program folder + name; false when it does not fit.
bool BuildUnderProgram(char* out, const char* name) {
    return CopyPath(out, SHELL_PATH_SIZE, AppState.programFolder) && AppendPath(out, SHELL_PATH_SIZE, name);
}

// Made current when it exists, else created; the flag is the last call's result.
int32_t EnsureFolder(const char* folder) {
    // Setting the current folder doubles as the existence test, so a successful call moves the
    // process there and the caller has to restore the program folder afterwards.
    os::PathResolver* p = Paths();
    if (!p || folder[0] == '\0') return 0;
    if (p->SetCurrentFolder(folder)) return 1;
    return p->CreateFolder(folder) ? 1 : 0;
}

// Clears what an earlier start in the same process may have left. An empty first byte is enough,
// because the paths are used as C strings.
void ResetPaths() {
    char* paths[] = {ProgramPath,  DataFilePath,   MovieArchivePath, TrackArchivePath, TracksFolder,   ReplayFolder,
                     ProfilesFolder, SkinsFolder, RiderSkinsFolder, BikeSkinsFolder,  GrabsFolder};
    for (char* p : paths) p[0] = '\0';
    TracksFolderOk = ReplayFolderOk = ProfilesFolderOk = SkinsFolderOk = 0;
    RiderSkinsFolderOk = BikeSkinsFolderOk = GrabsFolderOk = 0;
    NoConfig = 0;
    GameSound = nullptr;
}

}  // namespace

int32_t InitStartupSettings(const char* commandLine, std::string* startupWorld) {
    AppState = AppStateRecord{};
    ResetPaths();
    ResetMainWindowState();

    const CommandLineOptions options = ParseCommandLine(commandLine);
    CopyPath(ProgramPath, sizeof ProgramPath, options.programPath.c_str());
    // Raises the flag but never lowers it: without the option, the value already in gRenderState
    // stands.
    if (options.windowed) gRenderState.windowedAllowed = 1;
    NoConfig = options.noConfig;
    if (startupWorld) *startupWorld = options.startupWorld;

    if (!FindProgramFolder(AppState.programFolder, sizeof AppState.programFolder)) {
        os::Log(os::LogLevel::Error, "start-up", "the program folder cannot be found (TRELK_PROGRAM_FOLDER must name an absolute folder)");
        return -1;
    }
    if (!FindDataDriveRoot(AppState.programFolder, AppState.dataDriveRoot, sizeof AppState.dataDriveRoot)) {
        os::Log(os::LogLevel::Error, "start-up", "TRELK_DATA_ROOT must name an absolute folder");
        return -1;
    }
    MakeProgramFolderCurrent();

    // fits carries the first failure along the whole chain. Once it is false the later builds are
    // skipped, and their paths stay empty as ResetPaths left them.
    bool fits = BuildUnderProgram(DataFilePath, DATA_FILE_NAME) && BuildUnderProgram(TrackArchivePath, TRACK_ARCHIVE_NAME);
    if (options.tracksFolder.empty()) {
        fits = fits && BuildUnderProgram(TracksFolder, "Tracks\\");
    } else if (options.tracksFolder[0] == '/') {
        fits = fits && CopyPath(TracksFolder, sizeof TracksFolder, options.tracksFolder.c_str());
    } else {
        // Relative names are taken from the program folder, the current one at start-up.
        fits = fits && BuildUnderProgram(TracksFolder, options.tracksFolder.c_str());
    }
    fits = fits && BuildUnderProgram(ReplayFolder, "Replay\\") && BuildUnderProgram(ProfilesFolder, "Profiles\\") &&
           BuildUnderProgram(SkinsFolder, "Skins\\") && BuildUnderProgram(RiderSkinsFolder, "Skins\\Rider\\") &&
           BuildUnderProgram(BikeSkinsFolder, "Skins\\Bike\\") && BuildUnderProgram(GrabsFolder, "Grabs\\");
    if (!fits) {
        os::Log(os::LogLevel::Error, "start-up", "the program folder's path is too long");
        return -1;
    }

    // The skins folder goes before its Rider and Bike subfolders, which lie inside it. A folder
    // that can be neither entered nor created clears its own flag and does not stop the start.
    TracksFolderOk = EnsureFolder(TracksFolder);
    ReplayFolderOk = EnsureFolder(ReplayFolder);
    ProfilesFolderOk = EnsureFolder(ProfilesFolder);
    SkinsFolderOk = EnsureFolder(SkinsFolder);
    RiderSkinsFolderOk = EnsureFolder(RiderSkinsFolder);
    BikeSkinsFolderOk = EnsureFolder(BikeSkinsFolder);
    GrabsFolderOk = EnsureFolder(GrabsFolder);
    // EnsureFolder may have left one of the other folders current.
    MakeProgramFolderCurrent();

    // Running out of memory is the one exception tolerated here; others pass on to the caller.
    try {
        AppState.sound = Shell.createSoundSystem();
    } catch (const std::bad_alloc&) {
        AppState.sound = nullptr;
        os::Log(os::LogLevel::Warning, "start-up", "no memory for the sound system; the game runs silent");
    }
    GameSound = AppState.sound;
    AppState.windowClass = 1;  // nothing to register: the window layer has no classes
    AppState.title = GAME_TITLE;
    AppState.caption = GAME_TITLE;
    return 0;
}

int32_t StartApplication() {
    Shell.pageInImage();
    Shell.createImageHeap();

    os::WindowDesc desc;
    desc.title = AppState.title;
    desc.width = MAIN_WINDOW_WIDTH;
    desc.height = MAIN_WINDOW_HEIGHT;
    desc.windowed = gRenderState.windowedAllowed != 0;
    // Created hidden and shown at the end of this function, after the display and modules have
    // started.
    desc.shown = false;
    if (!Shell.createMainWindow(desc)) {
        ShowStartupError(WINDOW_MESSAGE);
        return 2;
    }

    RegisterMainWindowProcedure();
    Shell.initInput(AppState.window);
    // By now WinMain has settled on either the program folder's archive or the data drive's copy,
    // so a failure here is final.
    if (!Shell.canOpenFile(TrackArchivePath)) {
        ShowStartupError(TRACK_ARCHIVE_MESSAGE);
        return 1;
    }
    if (Shell.startDisplay() != 0) return -1;
    Shell.buildMathTables();
    Shell.openMovieArchive(MovieArchivePath);
    InitGame();

    if (AppState.window) {
        AppState.window->Show();
        AppState.window->Activate();
    }
    os::SeedRand(os::WallClockSeconds());
    return 0;
}

// Needs AppState.dataDriveRoot from InitStartupSettings. The results of the module calls are not
// passed on, so this returns 0 whatever they report.
int32_t InitGame() {
    Shell.loadLanguageText(Config.language);
    Shell.initObjectManager();
    Shell.startMusicThread(AppState.dataDriveRoot);
    Shell.stopMusic();
    return 0;
}

int WinMain(void*, void*, const char* commandLine, int) {
    std::string startupWorld;
    if (InitStartupSettings(commandLine, &startupWorld) != 0) {
        // The status is stored before ShutdownAll because destroying the window ends the process
        // with it. The return below serves the case where there is no window yet.
        AppState.exitStatus = EXIT_STATUS_FOLDERS;
        ShutdownAll();
        return AppState.exitStatus;
    }

    if (Shell.makeLoadCache(DataFilePath) == 0) {
        ShowStartupError(DATA_FILE_MESSAGE);
        AppState.exitStatus = EXIT_STATUS_DATA_FILE;
        ShutdownAll();
        return AppState.exitStatus;
    }

    // NoConfig turns the dialog off, but the setup step still runs. The soundDevice buffer passed
    // here is what startSound gets later.
    if (Shell.runSetup(AppState.title.c_str(), AppState.displayDriver, AppState.displayDevice, AppState.soundDevice,
                       NoConfig ? 0 : 1, CONFIG_KEY_PATH) == 0) {
        AppState.exitStatus = EXIT_STATUS_SETUP;
        ShutdownAll();
        return AppState.exitStatus;
    }

    bool fits = CopyPath(MovieArchivePath, sizeof MovieArchivePath, AppState.dataDriveRoot) &&
                AppendPath(MovieArchivePath, sizeof MovieArchivePath, DATA_DRIVE_MOVIE_ARCHIVE);
    // The program folder's archive wins, and the data drive is tried when that one cannot be
    // opened. The other path is built in a local buffer, so one that does not fit leaves
    // TrackArchivePath as it was.
    if (!Shell.canOpenFile(TrackArchivePath)) {
        char other[SHELL_PATH_SIZE];
        fits = fits && CopyPath(other, sizeof other, AppState.dataDriveRoot) &&
               AppendPath(other, sizeof other, DATA_DRIVE_TRACK_ARCHIVE) &&
               CopyPath(TrackArchivePath, sizeof TrackArchivePath, other);
    }
    (void)fits;  // a path that does not fit stays empty and fails to open below

    MakeProgramFolderCurrent();
    const int32_t started = StartApplication();
    if (started != 0) {
        // 1 is the missing track archive and 2 the failed window; what remains is -1, the display.
        AppState.exitStatus = started == 1    ? EXIT_STATUS_TRACKS
                              : started == 2 ? EXIT_STATUS_WINDOW
                                             : EXIT_STATUS_DISPLAY;
        ShutdownAll();
        return AppState.exitStatus;
    }

    if (AppState.sound) {
        // Has to follow StartApplication, which creates the window the sound device is started
        // with.
        if (const int32_t failure = Shell.startSound(AppState.sound, AppState.window, AppState.soundDevice,
                                                     SOUND_START_FORMAT, Config.sound3D);
            failure != 0) {
            os::Log(os::LogLevel::Warning, "start-up", "the sound device could not be started (0x%08X); the game runs silent",
                    static_cast<uint32_t>(failure));
            // GameSound is a second copy of the same pointer. Both are cleared, or later code
            // would use the destroyed object.
            Shell.destroySoundSystem(AppState.sound);
            AppState.sound = nullptr;
            GameSound = nullptr;
        }
    }

    MakeProgramFolderCurrent();
    Shell.gameMain(startupWorld.empty() ? nullptr : startupWorld.c_str());
    // The window closed during the game: everything is released already, and
    // nothing is saved (only reached when ending the process returned).
    if (MainWindowDestroyedInGame()) return AppState.exitStatus;

    // The configuration is saved before ShutdownAll, which does not come back when destroying the
    // window ends the process.
    Shell.freeLoadCache();
    Shell.saveConfigAndClose();
    ShutdownAll();
    return AppState.exitStatus;
}
