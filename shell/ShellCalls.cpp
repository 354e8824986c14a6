/*
 * Fills the table of calls, held in the global Shell, that covers starting, running and closing
 * down the program. DefaultShellCalls ties each entry to a subsystem function, mostly through thin
 * lambdas, while small helpers reach the window and files through os::GetServices. Those helpers
 * look the services up when called, not when the table is built, so the service record can be
 * filled in after Shell is initialised. Some entries belong together across start and stop, and
 * the caller has to run both halves.
 */
#include "shell/ShellCalls.h"

#include "BoreaApi/ClientKit.h"
#include "game/GameMain.h"
#include "net/NetSession.h"
#include "os/Paths.h"
#include "os/RealServices.h"
#include "os/Services.h"
#include "os/Window.h"
#include "platform/ImageBuffer.h"
#include "platform/Input.h"
#include "platform/LoadCache.h"
#include "platform/MovieArchive.h"
#include "platform/Music.h"
#include "platform/SoundSystem.h"
#include "base/Maths.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "base/AppState.h"
#include "shell/Config.h"
#include "shell/ProgramDirectory.h"
#include "platform/LanguageText.h"
#include "shell/PageIn.h"
#include "world/LightObjects.h"
#include "world/ObjectManager.h"

#include <cstdio>
#include <cstdlib>

ShellCalls Shell = DefaultShellCalls();

namespace {

// AppState.window is set only once creation has succeeded, so after a failure it does not point at
// a window that was never made.
bool CreateWindowThroughServices(const os::WindowDesc& desc) {
    os::Window* w = os::GetServices().window;
    if (!w || !w->Create(desc)) return false;
    AppState.window = w;
    return true;
}

void DestroyWindowThroughServices() {
    // The 3D device holds a context on the window: it goes first.
    os::ReleaseWindowUsers(os::GetServices());
    // The test covers a shut-down in which no window was ever created.
    if (AppState.window) AppState.window->Destroy();
}

// Tests by really opening the file for reading through the path resolver, then closing it at once;
// without a resolver the answer is no.
bool CanOpenThroughServices(const char* path) {
    os::PathResolver* paths = os::GetServices().paths;
    if (!paths) return false;
    std::FILE* f = paths->OpenFile(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The sector grid box that every world fits in.
int32_t InitSceneObjects() {
    UseSceneObjectLights();
    return InitObjectManager(0, 1, 1, 1, -4100.0f, -4100.0f, -2000.0f, 8100.0f, 8100.0f, 7000.0f);
}

// Does not return. std::exit runs the atexit handlers and destroys static objects, but locals of
// the calling functions are not destroyed.
void EndProcessNormally(int status) {
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace

ShellCalls DefaultShellCalls() {
    ShellCalls c;
    c.pageInImage = [] { PageInImage(); };
    // The caller owns the new object and gives it back through destroySoundSystem, which deletes
    // it.
    c.createSoundSystem = []() -> SoundSystem* { return new SoundSystem(); };
    c.makeLoadCache = [](const char* path) { return MakeLoadCache(path); };
    c.runSetup = [](const char* title, uint8_t* driver, uint8_t* device, uint8_t* sound, int32_t show,
                    const char* key) { return RunSetup(title, driver, device, sound, show, key); };
    c.createImageHeap = [] { return CreateImageHeap(); };
    c.createMainWindow = CreateWindowThroughServices;
    c.initInput = [](os::Window* window) { return InitInput(nullptr, window); };
    c.canOpenFile = CanOpenThroughServices;
    c.startDisplay = [] { return StartDisplay(); };
    c.buildMathTables = [] { BuildMathTables(); };
    c.openMovieArchive = [](const char* path) { return OpenMovieArchive(path); };
    c.loadLanguageText = [](int32_t language) { return LoadLanguageText(language); };
    c.initObjectManager = InitSceneObjects;
    c.startMusicThread = [](const char* root) { return StartMusicThread(root); };
    // Calls straight through the pointer, so it needs the object from createSoundSystem and not
    // null.
    c.startSound = [](SoundSystem* s, os::Window* w, const uint8_t* guid, uint32_t format, int32_t use3D) {
        return s->Start(w, guid, format, use3D);
    };
    // The program directory starts just before the game does. Its stop is not here after GameMain
    // but in shutdownClientKit, so that entry must be called as well.
    c.gameMain = [](const char* world) {
        StartProgramDirectory();
        return GameMain(world);
    };
    c.freeLoadCache = [] { FreeLoadCache(); };
    c.saveConfigAndClose = [] { return SaveConfigAndClose(); };

    c.stopMusic = [] { StopMusic(); };
    c.shutdownNetSession = [] { return ShutdownNetSession(); };
    // Stops the program directory first, while the client kit has not yet been shut down.
    c.shutdownClientKit = [] {
        StopProgramDirectory();
        return QELAPI::ShutdownClientKit();
    };
    c.stopRenderDevice = [] { StopRenderDevice(); };
    c.stopMusicThread = [] { StopMusicThread(); };
    c.freeLanguageText = [] { FreeLanguageText(); };
    c.shutdownObjectManager = [] { return ShutdownObjectManager(); };
    c.closeMovieArchive = [] { CloseMovieArchive(); };
    c.destroySoundSystem = [](SoundSystem* s) { delete s; };
    c.stopDisplay = [] { return StopDisplay(); };
    c.releaseInput = [] { ReleaseInput(); };
    c.destroyImageHeap = [] { return DestroyImageHeap(); };
    c.destroyMainWindow = DestroyWindowThroughServices;
    c.endProcess = EndProcessNormally;

    c.moveDisplay = [](int32_t x, int32_t y) { MoveDisplay(x, y); };
    c.setInputActive = [](int32_t active) { return SetInputActive(active); };
    c.pauseMusic = [] { PauseMusic(); };
    c.resumeMusic = [] { ResumeMusic(); };

    return c;
}
