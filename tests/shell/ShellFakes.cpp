/*
 * Replaces the shell's and the frame's call tables and the OS services with fakes for the lifetime
 * of one fixture, so start-up, shutdown and frame code can run in a test and be judged by its log.
 * The constructor saves the global tables, points the services at its own members, redirects the
 * program folder to a temporary one and then clears the shared application state. Most fakes go
 * through one helper that logs the name and then reports failure if the test listed it in failing.
 * The destructor restores the tables and the program folder setting.
 */
#include "ShellFakes.h"

#include "os/Window.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "shell/MainWindow.h"
#include "world/ObjectManager.h"

#include <algorithm>
#include <string_view>

namespace {

// The length test must come first: for a shorter s the unsigned subtraction would wrap and substr
// would throw.
bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

// Both tables are copied before the body overwrites them; the destructor puts these copies back.
ShellFakes::ShellFakes() : saved(Shell), savedFrame(Frame) {
    services.clock = &clock;
    services.window = &window;
    services.messageBoxes = &boxes;
    services.paths = &paths;
    services.registry = &registry;
    // The global gets a copy of the struct, but its pointers lead to members of this fixture, so
    // the fixture must stay at its address while shell code runs.
    os::GetServices() = services;

    if (const char* p = std::getenv("TRELK_PROGRAM_FOLDER")) {
        hadProgramFolder = true;
        // Copied into a string because the setenv below may invalidate the pointer that getenv
        // returned.
        savedProgramFolder = p;
    }
    setenv("TRELK_PROGRAM_FOLDER", folder.Path().c_str(), 1);
    unsetenv("TRELK_DATA_ROOT");
    // The leading slash matters: "<folder>/Tracks.dat" matches, whereas
    // "<folder>/Trelk2000\Tracks.dat" does not, so by default only the archive directly in the
    // program folder is found.
    existingFiles = {"/Tracks.dat"};

    ShellCalls& c = Shell;
    // Logs before looking at failing, so a call made to fail still appears in the log. The fakes
    // below keep their own copy of this helper, as it is a local of the constructor.
    auto rec = [this](const char* name) {
        Record(name);
        return !Fails(name);
    };
    c.pageInImage = [=] { rec("PageInImage"); };
    c.createSoundSystem = [=, this]() -> SoundSystem* { return rec("CreateSoundSystem") ? FakeSound() : nullptr; };
    // Success values follow each call's own convention: 1 here and for runSetup, 0 for most
    // others, and initObjectManager signals failure with 1 rather than -1.
    c.makeLoadCache = [=](const char*) { return rec("MakeLoadCache") ? 1 : 0; };
    c.runSetup = [=, this](const char*, uint8_t*, uint8_t*, uint8_t*, int32_t show, const char* key) {
        // The arguments are stored before the result is decided, so they can be checked after a
        // failed set-up too.
        setupShowedDialog = show;
        setupKey = key;
        return rec("RunSetup") ? 1 : 0;
    };
    c.createImageHeap = [=] { return rec("CreateImageHeap") ? 0 : -1; };
    c.createMainWindow = [=, this](const os::WindowDesc& desc) {
        // On a listed failure the scripted window is never created and AppState.window stays as it
        // was.
        if (!rec("CreateMainWindow") || !window.Create(desc)) return false;
        AppState.window = &window;
        return true;
    };
    c.initInput = [=](os::Window*) { return rec("InitInput") ? 0 : -1; };
    c.canOpenFile = [=, this](const char* path) {
        // Uses Record alone, so putting "CanOpen" in failing has no effect; existingFiles decides
        // the answer.
        Record("CanOpen");
        for (const std::string& e : existingFiles)
            if (EndsWith(path, e)) return true;
        return false;
    };
    c.startDisplay = [=] { return rec("StartDisplay") ? 0 : -1; };
    c.buildMathTables = [=] { rec("BuildMathTables"); };
    c.openMovieArchive = [=](const char*) { return rec("OpenMovieArchive") ? 0 : -1; };
    c.loadLanguageText = [=](int32_t) { return rec("LoadLanguageText") ? 0 : -1; };
    c.initObjectManager = [=] { return rec("InitObjectManager") ? 0 : 1; };
    c.startMusicThread = [=](const char*) { return rec("StartMusicThread") ? 0 : -1; };
    c.startSound = [=](SoundSystem*, os::Window*, const uint8_t*, uint32_t format, int32_t) {
        // Another format is logged under a different name, which makes any comparison with the
        // expected log fail.
        return rec(format == 0x3011 ? "StartSound" : "StartSound(wrong format)") ? 0 : -1;
    };
    c.gameMain = [=, this](const char* world) {
        rec("GameMain");
        return gameMain ? gameMain(world) : 0;
    };
    c.freeLoadCache = [=] { rec("FreeLoadCache"); };
    c.saveConfigAndClose = [=] { return rec("SaveConfigAndClose") ? 0 : -1; };

    c.stopMusic = [=] { rec("StopMusic"); };
    c.shutdownNetSession = [=] { return rec("ShutdownNetSession") ? 0 : -1; };
    c.shutdownClientKit = [=] { return rec("ShutdownClientKit"); };
    c.stopRenderDevice = [=] { rec("StopRenderDevice"); };
    c.stopMusicThread = [=] { rec("StopMusicThread"); };
    c.freeLanguageText = [=] { rec("FreeLanguageText"); };
    c.shutdownObjectManager = [=] { return rec("ShutdownObjectManager") ? 0 : 1; };
    c.closeMovieArchive = [=] { rec("CloseMovieArchive"); };
    c.destroySoundSystem = [=](SoundSystem*) { rec("DestroySoundSystem"); };
    c.stopDisplay = [=] { return rec("StopDisplay") ? 0 : -1; };
    c.releaseInput = [=] { rec("ReleaseInput"); };
    c.destroyImageHeap = [=] { return rec("DestroyImageHeap") ? 0 : -1; };
    c.destroyMainWindow = [=, this] {
        rec("DestroyMainWindow");
        window.Destroy();
    };
    // Only logs and returns, so the caller carries on and the test can read the exit status.
    c.endProcess = [=, this](int status) { Record("EndProcess(" + std::to_string(status) + ")"); };

    c.moveDisplay = [=, this](int32_t x, int32_t y) {
        // The arguments become part of the name, as in "MoveDisplay(10,20)", so Count and log
        // comparisons must spell them out.
        Record("MoveDisplay(" + std::to_string(x) + "," + std::to_string(y) + ")");
    };
    c.setInputActive = [=, this](int32_t active) {
        Record("SetInputActive(" + std::to_string(active) + ")");
        return 0;
    };
    c.pauseMusic = [=] { rec("PauseMusic"); };
    c.resumeMusic = [=] { rec("ResumeMusic"); };

    FrameCalls& fc = Frame;
    fc.enterFastFpu = [=] { rec("EnterFastFpu"); };
    fc.leaveFastFpu = [=] { rec("LeaveFastFpu"); };
    fc.pollInput = [=] { rec("PollInput"); };
    fc.getNetSessionState = [this] { return netSessionState; };
    fc.isPlayerPending = [this] { return playerPending; };
    fc.advanceNetClock = [this](uint32_t) { Record("AdvanceNetClock"); };
    fc.updateSceneObjects = [this](uint32_t step) {
        // Step lengths go to their own list and not to the log, where a test can compare them as
        // numbers.
        steps.push_back(step);
        return 0;
    };
    fc.findSceneObject = [](const char*) -> SceneObject* { return nullptr; };
    fc.setRenderCamera = [=](RenderContext*) { rec("SetRenderCamera"); };
    fc.beginRender = [=] { return rec("BeginRender") ? 0 : -1; };
    fc.drawSceneObjects = [=](RenderContext*) { return rec("DrawSceneObjects") ? 0 : 1; };
    fc.setRenderState = [this](RenderContext*, int32_t state, int32_t value) {
        renderStates.emplace_back(state, value);
        return 0;
    };
    fc.endRender = [=] { rec("EndRender"); };
    fc.setListener = [=](SoundSystem*, RenderContext*) { rec("SetListener"); };
    fc.updateSound = [=](SoundSystem*) { rec("UpdateSound"); };

    RegisterMainWindowProcedure();

    // These globals outlive a single test, so they are cleared here to keep one test's leftovers
    // out of the next.
    AppState = AppStateRecord{};
    ResetMainWindowState();
    ResetFrameLoop();
}

ShellFakes::~ShellFakes() {
    // The installed fakes capture this, so the tables must be restored before the members are
    // destroyed.
    Shell = saved;
    Frame = savedFrame;
    AppState = AppStateRecord{};
    os::GetServices() = os::Services{};
    ResetFrameLoop();
    // The flag separates a variable that was set but empty from one that was not set at all.
    if (hadProgramFolder) setenv("TRELK_PROGRAM_FOLDER", savedProgramFolder.c_str(), 1);
    else unsetenv("TRELK_PROGRAM_FOLDER");
}

size_t ShellFakes::Count(const std::string& name) const {
    return static_cast<size_t>(std::count(log.begin(), log.end(), name));
}
