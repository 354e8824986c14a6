// The game flow's entry over a recording 3D device: the display mode and its
// fallback, then frames until Esc.
#include "game/DemoScene.h"
#include "game/GameMain.h"
#include "world/Camera.h"
#include "render/QuadBatcher.h"
#include "os/Clock.h"
#include "os/RecordingRenderDevice.h"
#include "os/ServicesScope.h"
#include "os/Window.h"
#include "os/WindowScripted.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/Texture.h"
#include "render/RenderDeviceAdapter.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "tests/support/DisplayScope.h"
#include "world/ObjectManager.h"

#include "tests/support/ModuleScope.h"
#include <gtest/gtest.h>

#include <optional>

namespace {

struct GameMainRun : ::testing::Test {
    os::SystemClock clock;
    os::RecordingRenderDevice device;
    testsupport::DisplayScope display{&device};
    os::ScriptedWindow& window = display.window;

    void SetUp() override {
        ASSERT_TRUE(display.HeapCreated());
        os::GetServices().clock = &clock;
        os::GetServices().window = &window;
        ASSERT_TRUE(window.Create({}));
        window.focused = true;
        AppState = AppStateRecord{};
        AppState.window = &window;
        ASSERT_EQ(display.Start(), 0);
        objects.emplace();
        ASSERT_TRUE(objects->Started());
    }
    void TearDown() override {
        objects.reset();
        AppState = AppStateRecord{};
    }
    std::optional<testsupport::ObjectManagerScope> objects;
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
    EXPECT_EQ(GameMain(nullptr), 1);  // the player quit
    EXPECT_EQ(Config.screenWidth, 640);
    EXPECT_EQ(Config.screenHeight, 480);
    EXPECT_EQ(Config.colourDepth, 16);
    EXPECT_EQ(AppState.active, 1);  // activation handled once the mode is set
    EXPECT_GT(device.framesPresented, before);
    EXPECT_EQ(AppState.loopExitCode, 1);
    EXPECT_TRUE(window.Exists());  // the window stays for the shutdown
}

namespace {

// What reaches the device in one drawn frame of the test scene, in order:
// the backdrop, the fogged ground and post, the panels sorted far first, the overlay.
TEST_F(GameMainRun, EveryFrameOfTheTestSceneGoesThroughTheAdapter) {
    ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);  // as the display start makes it
    device.ClearLog();
    // The test scene on its own hooks, as the game ran it before the front end.
    ASSERT_EQ(LoadDemoScene(&gRenderDeviceAdapter), 0);
    SetPreRenderHook(DrawDemoSceneWorld);
    SetPostRenderHook(DrawDemoSceneOverlay);
    AppState.active = 1;
    AppState.FrameClock = clock.NowMs();
    for (int i = 0; i < 3; ++i) {
        clock.Sleep(5);
        RunFrame();
    }
    SetPreRenderHook(nullptr);
    SetPostRenderHook(nullptr);
    UnloadDemoScene(&gRenderDeviceAdapter);
    FreeQuadBatch();
    ASSERT_FALSE(device.draws.empty());
    EXPECT_EQ(Cameras.active, nullptr);  // the scene's camera is gone again

    bool fogged = false, panelsSorted = false, overlay = false;
    for (const auto& d : device.draws) {
        const bool fogOn = d.states[os::RS_FOGENABLE] != 0 && d.states[os::RS_FOGCOLOR] == DEMO_FOG_COLOUR;
        for (const auto& v : d.vertices)
            if (fogOn && (v.specular >> 24) < 255) fogged = true;
        // One batch of both panels, far (red) before near (green), blended.
        if (d.vertices.size() == 12 && d.states[os::RS_ALPHABLENDENABLE] != 0 &&
            d.vertices[0].diffuse == DEMO_PANELS[1].colour && d.vertices[6].diffuse == DEMO_PANELS[0].colour)
            panelsSorted = true;
        if (d.vertices.size() >= 4 && d.vertices[0].diffuse == DEMO_STRIP_COLOUR &&
            d.states[os::RS_ZFUNC] == os::CMP_ALWAYS)
            overlay = true;
    }
    EXPECT_TRUE(fogged) << "no fogged vertices";
    EXPECT_TRUE(panelsSorted) << "the panels were not drawn back to front in one blended batch";
    EXPECT_TRUE(overlay) << "no overlay strip";
}

}  // namespace
