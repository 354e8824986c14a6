#include "game/GameMain.h"

#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "shell/Config.h"
#include "shell/FrameLoop.h"
#include "shell/MainWindow.h"

#include <cstdio>

int32_t ReplaySlowMotion;

namespace {

constexpr uint8_t ESCAPE_CHAR = 27;
constexpr int32_t LOOP_EXIT_QUIT = 1;

// Until the front end exists, Esc is the way out.
void WatchForEscape(int32_t) {
    if (LastTypedChar == ESCAPE_CHAR) {
        LastTypedChar = 0;
        RequestLoopExit(LOOP_EXIT_QUIT);
    }
}

}  // namespace

int32_t GameMain(const char*) {
    if (SetDisplayMode(Config.screenWidth, Config.screenHeight, Config.colourDepth) != 0) {
        if (SetDisplayMode(640, 480, 16) != 0) {
            std::fprintf(stderr, "game: no display mode could be set\n");
            return 0;
        }
        Config.screenWidth = 640;
        Config.screenHeight = 480;
        Config.colourDepth = 16;
    }
    ResizeDisplay(Config.screenWidth, Config.screenHeight);
    HandleActivation(0);

    LastTypedChar = 0;
    const StepHook previous = SetPreStepHook(WatchForEscape);
    RunMessageLoop();
    SetPreStepHook(previous);
    return 0;
}
