// The game flow's entry over a recording 3D device: the display mode and its
// fallback, then frames until Esc.
#include "game/GameMain.h"
#include "os/Clock.h"
#include "os/RecordingRenderDevice.h"
#include "os/ServicesScope.h"
#include "os/Window.h"
#include "os/WindowScripted.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "shell/AppState.h"
#include "shell/Config.h"
#include "shell/FrameLoop.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

namespace {

struct GameMainRun : ::testing::Test {
    os::SystemClock clock;
    os::ScriptedWindow window;
    os::RecordingRenderDevice device;
    os::Services services;
    std::unique_ptr<os::ServicesScope> scope;

    void SetUp() override {
        services.clock = &clock;
        services.window = &window;
        services.render = &device;
        scope = std::make_unique<os::ServicesScope>(services);
        ASSERT_EQ(CreateImageHeap(), 0);
        Config = DefaultConfigRecord();
        gRenderState = RenderState{};
        InitRenderDeviceAdapter();
        ASSERT_TRUE(window.Create({}));
        window.focused = true;
        AppState = AppStateRecord{};
        AppState.window = &window;
        FreeDisplayDeviceLists();
        EnumerateDisplayDevices(nullptr);
        uint8_t primary[16] = {};
        ASSERT_EQ(StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, &window, 0), 0);
        InitObjectManager(0, 1, 1, 1, -4100.0f, -4100.0f, -2000.0f, 8100.0f, 8100.0f, 7000.0f);
    }
    void TearDown() override {
        ShutdownObjectManager();
        StopRenderDevice();
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
        DestroyImageHeap();
        AppState = AppStateRecord{};
    }
    void QueueEscape() {
        os::WindowEvent esc;
        esc.kind = os::WindowEventKind::Char;
        esc.ch = 27;
        window.Push(esc);
    }
};

}  // namespace

TEST_F(GameMainRun, UnknownModeFallsBackTo640x480x16AndEscEndsTheLoop) {
    Config.screenWidth = 1234;
    Config.screenHeight = 777;
    Config.colourDepth = 16;
    QueueEscape();
    const uint32_t before = device.framesPresented;
    EXPECT_EQ(GameMain(nullptr), 0);
    EXPECT_EQ(Config.screenWidth, 640);
    EXPECT_EQ(Config.screenHeight, 480);
    EXPECT_EQ(Config.colourDepth, 16);
    EXPECT_EQ(AppState.active, 1);  // activation handled once the mode is set
    EXPECT_GT(device.framesPresented, before);
    EXPECT_EQ(AppState.loopExitCode, 1);
    EXPECT_TRUE(window.Exists());  // the window stays for the shutdown
}
