#include "game/GameMain.h"
#include "os/Log.h"

#include "game/DemoScene.h"
#include "game/FirstRide.h"
#include "game/FrontEndMedia.h"
#include "game/PerformanceTest.h"
#include "game/PlayerEntrant.h"
#include "os/Paths.h"
#include "os/Services.h"
#include "platform/Input.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "world/WorldList.h"

#include <cstdio>
#include <string>


namespace {

constexpr uint8_t ESCAPE_CHAR = 27;
constexpr int32_t LOOP_EXIT_QUIT = 1;
constexpr int32_t SCREENSHOT_KEY = 88;  // F12

// Until the front end exists, Esc is the way out.
void WatchForEscape(int32_t) {
    if (LastTypedChar == ESCAPE_CHAR) {
        LastTypedChar = 0;
        RequestLoopExit(LOOP_EXIT_QUIT);
    }
}

KeyBinding ScreenshotBinding() {
    KeyBinding binding;
    binding.flags = KEYBIND_FLAG_TARGET | KEYBIND_ON_PRESS | KEYBIND_ON_RELEASE;
    binding.target = KeyTarget(&ScreenshotRequested);
    binding.code = SCREENSHOT_KEY;
    return binding;
}

// The world to ride: the one named on the command line, else the demo
// track, both in the tracks folder; empty when there is no such file.
std::string RideWorldPath(const char* startupWorld) {
    const std::string name = startupWorld && startupWorld[0] ? startupWorld : DEMO_TRACK_FILE;
    const std::string path = name[0] == '/' ? name : std::string(TracksFolder) + name;
    os::PathResolver* paths = os::GetServices().paths;
    if (paths && paths->FileExists(path)) return path;
    if (startupWorld && startupWorld[0]) os::Log(os::LogLevel::Error, "game", "no world file %s", path.c_str());
    return std::string();
}

void RunTestScene(RenderDeviceAdapter* adapter) {
    if (LoadDemoScene(adapter) != 0) os::Log(os::LogLevel::Error, "game", "the scene camera could not be created");
    LastTypedChar = 0;
    const StepHook previousStep = SetPreStepHook(WatchForEscape);
    const RenderHook previousWorld = SetPreRenderHook(DrawDemoSceneWorld);
    const RenderHook previousOverlay = SetPostRenderHook(DrawDemoSceneOverlay);
    RunMessageLoop();
    SetPostRenderHook(previousOverlay);
    SetPreRenderHook(previousWorld);
    SetPreStepHook(previousStep);
    UnloadDemoScene(adapter);
}

}  // namespace

int32_t GameMain(const char* startupWorld) {
    if (SetDisplayMode(Config.screenWidth, Config.screenHeight, Config.colourDepth) != 0) {
        const int32_t width = Config.screenWidth, height = Config.screenHeight, depth = Config.colourDepth;
        if (SetDisplayMode(640, 480, 16) != 0) {
            os::Log(os::LogLevel::Error, "game", "no display mode could be set (%d x %d x %d, then 640 x 480 x 16)",
                    width, height, depth);
            return 0;
        }
        os::Log(os::LogLevel::Warning, "game", "the display mode %d x %d x %d could not be set; using 640 x 480 x 16",
                width, height, depth);
        Config.screenWidth = 640;
        Config.screenHeight = 480;
        Config.colourDepth = 16;
    }
    ResizeDisplay(Config.screenWidth, Config.screenHeight);
    Frame.checkActivation();
    // Without the showcase rider the test would count nothing and turn every
    // detail down; the field stays set until the rider can be measured.
    if (Config.runPerformanceTest && PerformanceTestScene.advanceRider) {
        RunPerformanceAutoDetect();
        if (PerformanceTestScene.saveConfig) PerformanceTestScene.saveConfig();
    }
    FrontEndMediaStart();

    // Until the front end and the races exist: the first ride on a track, or
    // without one the test scene, drawn every frame through the adapter, until Esc.
    RenderDeviceAdapter* adapter = &gRenderDeviceAdapter;
    StartStandInPlayer(adapter, ProgramPath, Config.lastProfile, BikeSkinsFolderOk ? BikeSkinsFolder : nullptr,
                       RiderSkinsFolderOk ? RiderSkinsFolder : nullptr);
    const KeyBinding screenshot = ScreenshotBinding();
    ScreenshotRequested = 0;
    BindKey(&screenshot);

    // The front end's track list, until the front end builds it.
    BuildWorldList(TrackArchivePath, TracksFolderOk ? TracksFolder : nullptr, adapter);
    bool rode = false;
    if (const std::string world = RideWorldPath(startupWorld); !world.empty()) {
        if (startupWorld && startupWorld[0]) AddWorldFileToList(world.c_str(), adapter);
        RideMusicStart();
        const int32_t status = RunFirstRide(world.c_str(), adapter);
        if (status != 0)
            os::Log(os::LogLevel::Error, "game", "%s could not be raced (0x%08X)", world.c_str(), static_cast<uint32_t>(status));
        rode = status == 0;
    }
    if (!rode) RunTestScene(adapter);
    FreeWorldList(adapter);

    UnbindKey(&screenshot);
    StopStandInPlayer();
    FrontEndMediaQuit();
    return 0;
}
