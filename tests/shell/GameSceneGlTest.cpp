// The whole program over the real GL device (offscreen, Mesa llvmpipe) with
// the generated demo data: start-up, the main menu or a race for a few frames, F12
// through the key binding, then quit. The screenshot and the read-back frame are
// checked for what the scene must show, with tolerances, not against a
// stored picture.
#include "game/PerformanceTest.h"
#include "game/FrontEnd.h"
#include "game/Menu.h"
#include "game/RaceHud.h"
#include "game/RaceSession.h"
#include "sim/RaceGlobals.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tests/support/PngFile.h"
#include "os/Clock.h"
#include "os/InputScripted.h"
#include "os/MessageBox.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/Registry.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/gl/GlRenderDevice.h"
#include "platform/Input.h"
#include "world/Camera.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/Texture.h"
#include "render/RenderDeviceAdapter.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "frame/FrameCalls.h"
#include "shell/ShellCalls.h"
#include "shell/Startup.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMeshes.h"
#include "tools/gendemo/DemoOverlays.h"
#include "tools/gendemo/DemoScene.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/WorldList.h"
#include "world/WorldObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int W = 640, H = 480;
constexpr int F12 = 88;

struct Rgb {
    int r, g, b;
};

Rgb Unpack(uint32_t argb) {
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
}

int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// A 24-bit bottom-up screenshot file.
struct Shot {
    std::vector<uint8_t> bytes;
    Rgb At(int x, int y) const {
        const size_t stride = W * 3;
        const size_t i = 54 + static_cast<size_t>(H - 1 - y) * stride + static_cast<size_t>(x) * 3;
        return {bytes[i + 2], bytes[i + 1], bytes[i]};
    }
};

struct Point {
    int x, y;
};

// One run of the program in a fresh program folder: frame 3 presses F12 (the
// next frame's poll fires the binding), frame 4 is read back, frame 5 lets go,
// frame 6 quits (Esc in a race, the quit button in the menu).
class GameSceneGl : public ::testing::Test {
protected:
    void Run(bool withTrack) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        tools::DemoDataFile data;
        tools::AddLanguageTexts(data);
        if (withTrack) {
            ASSERT_TRUE(tools::WriteDemoTracks(folder.Path(), data));
        } else {
            ASSERT_TRUE(tools::WriteFileBytes(folder.Path() + "Tracks.dat", tools::WritePackArchive({})));
        }
        tools::AddDemoScenePictures(data);
        tools::AddDemoMeshes(data);
        tools::AddDemoMenuArt(data);
        tools::AddDemoOverlays(data);
        ASSERT_TRUE(tools::WriteDemoDataFile(folder.Path(), data));
        setenv("TRELK_PROGRAM_FOLDER", folder.Path().c_str(), 1);
        unsetenv("TRELK_DATA_ROOT");

        std::unique_ptr<os::RenderDevice> device = os::CreateGlRenderDevice({false});
        os::SystemClock clock;
        os::ScriptedWindow window;
        os::HostPathResolver paths;
        os::FileRegistry registry(folder.Path() + "registry");
        os::ScriptedInputSource input;
        os::Services services;
        services.clock = &clock;
        services.window = &window;
        services.messageBoxes = &boxes;
        services.paths = &paths;
        services.registry = &registry;
        services.render = device.get();
        services.input = &input;
        os::ServicesScope scope(services);

        const ShellCalls saved = Shell;
        const FrameCalls savedFrame = Frame;
        Config = DefaultConfigRecord();
        Shell.runSetup = [](const char*, uint8_t* driver, uint8_t* device3D, uint8_t*, int32_t, const char*) {
            FreeDisplayDeviceLists();
            EnumerateDisplayDevices(nullptr);
            std::memset(driver, 0, 16);
            std::memcpy(device3D, os::kHardwareDeviceGuid.bytes.data(), 16);
            return 1;
        };
        Shell.createSoundSystem = []() -> SoundSystem* { return nullptr; };
        Shell.saveConfigAndClose = [] { return 0; };
        Shell.endProcess = [&](int s) { ended.push_back(s); };
        frame4.assign(static_cast<size_t>(W) * H, 0);
        Frame.endRender = [&, withTrack] {
            // Frames of the front end's loop (the menu), or of the race raced at once.
            const bool counted = withTrack ? RacePhase != 0 : FrontEnd.started != 0 && CurrentScreen != nullptr;
            if (!counted) {
                EndRender();
                return;
            }
            ++frames;
            EndRender();
            SceneObject* camera = nullptr;
            if (frames == 2) {
                if (withTrack) {
                    cameraRunning = FindSceneObject("Main Camera", &camera) == 0 && Cameras.active == RaceSession.camera;
                    worldLoaded = TerrainLoaded();
                    patchesDrawn = TerrainStats.patchesDrawn;
                    placedObjects = WorldObjects.instances.size();
                    racers = RaceSession.racerCount;
                } else {
                    cameraRunning = Cameras.active == FrontEnd.menuCamera && FrontEnd.menuCamera != nullptr;
                    menuShown = CurrentScreen == GetScreen(0);
                }
                texturesLoaded = FontTextures[3] != 0;
            }
            if (frames == 3) input.PressKey(F12);
            if (frames == 4) {
                gRenderState.device->ReadColour(os::Rect{0, 0, W, H}, frame4.data());
                viewIndicatorDrawn = HudFrame.viewIndicator != 0;
                replaySheetLoaded = RaceOverlays.replayOffTexture != 0;
            }
            if (frames == 5) input.ReleaseKey(F12);
            if (frames == 6) {
                if (withTrack) {
                    RequestLoopExit(1);  // quit from the race
                } else {
                    // The main menu's quit button: pointed at, pressed, let go.
                    const MenuItem& quit = Screens[0].items[9];
                    MenuCursorX = static_cast<int32_t>((quit.hit[0] + quit.hit[2]) * 320.0f);
                    MenuCursorY = static_cast<int32_t>((quit.hit[1] + quit.hit[3]) * 240.0f);
                    input.SetMouseButton(0, true);
                }
            }
            if (frames == 7 && !withTrack) input.SetMouseButton(0, false);
            if (frames == 60) RequestLoopExit(1);  // a stuck quit must not hang the run
        };

        // The performance test has runs of its own; here it draws nothing and changes nothing.
        PerformanceTestLengthMs = 0;
        status = WinMain(nullptr, nullptr, withTrack ? "Trelk2000 /WINDOW /NOCONFIG MxValley.wld" : "Trelk2000 /WINDOW /NOCONFIG", 0);
        PerformanceTestLengthMs = PERFORMANCE_TEST_MS;
        Shell = saved;
        Frame = savedFrame;
        unsetenv("TRELK_PROGRAM_FOLDER");
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
        gTextureState = TextureState{};
        device.reset();
    }

    // The run ended normally, drew the scene's camera and wrote exactly one
    // full-size screenshot, of frame 4.
    void ExpectNormalRunWithOneScreenshot() {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ended, std::vector<int>{0});
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_LT(frames, 60) << "the quit did not end the loop";
        ASSERT_GE(frames, 6);
        EXPECT_TRUE(cameraRunning);
        EXPECT_TRUE(texturesLoaded);
        EXPECT_EQ(Cameras.active, nullptr);        // every camera is gone again
        EXPECT_EQ(GetKeyBindings(F12), nullptr);   // the screenshot binding is undone

        std::ifstream file(folder.Path() + "Grabs/PIC0000.BMP", std::ios::binary);
        ASSERT_TRUE(file.good());
        shot.bytes.assign(std::istreambuf_iterator<char>(file), {});
        ASSERT_EQ(shot.bytes.size(), 921654u);
        // A copy in the working folder, for a look.
        std::filesystem::create_directories("mesh-shots");
        tools::WriteFileBytes(std::string("mesh-shots/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                  ".bmp",
                              shot.bytes);
        std::ifstream second(folder.Path() + "Grabs/PIC0001.BMP", std::ios::binary);
        EXPECT_FALSE(second.good());
        for (const Point p : {Point{5, 5}, Point{320, 240}, Point{600, 470}, Point{100, 300}})
            EXPECT_EQ(Distance(shot.At(p.x, p.y), Unpack(frame4[static_cast<size_t>(p.y) * W + p.x])), 0)
                << p.x << "," << p.y;
    }

        os::TempFolder folder;
    os::RecordingMessageBoxes boxes;
    int status = -1;
    std::vector<int> ended;
    int frames = 0;
    std::vector<uint32_t> frame4;
    bool cameraRunning = false, texturesLoaded = false, worldLoaded = false, menuShown = false;
    bool viewIndicatorDrawn = false, replaySheetLoaded = false;
    size_t placedObjects = 0;
    uint32_t racers = 0;
    int32_t patchesDrawn = 0;
    Shot shot;
};

TEST_F(GameSceneGl, TheFrontEndDrawsTheMainMenuAndF12WritesItsScreenshot) {
    Run(false);
    if (status == EXIT_STATUS_DISPLAY) GTEST_SKIP() << "no GL display";
    ExpectNormalRunWithOneScreenshot();
    EXPECT_TRUE(menuShown);
    EXPECT_FALSE(worldLoaded);
    if (HasFatalFailure()) return;
    // The menu picture fills the screen: nothing is left black.
    for (const Point p : {Point{5, 5}, Point{320, 20}, Point{600, 470}, Point{100, 300}})
        EXPECT_GT(Distance(shot.At(p.x, p.y), {0, 0, 0}), 30) << p.x << "," << p.y;
}


TEST_F(GameSceneGl, TheRaceFrameCoversTheWholeScreen) {
    Run(true);
    if (status == EXIT_STATUS_DISPLAY) GTEST_SKIP() << "no GL display";
    ExpectNormalRunWithOneScreenshot();
    EXPECT_TRUE(worldLoaded);
    testsupport::WritePng("race-frame.png", frame4, W, H);
    // The sky fills the top of the race view: no part of the loading or
    // menu frames before it (warm colours) is left there.
    for (const Point p : {Point{630, 5}, Point{600, 30}, Point{560, 10}, Point{320, 5}, Point{10, 5}}) {
        const Rgb c = Unpack(frame4[static_cast<size_t>(p.y) * W + p.x]);
        EXPECT_GE(c.b, c.r) << p.x << "," << p.y;
    }
    // The camera-view indicator, shown while the race starts, carries its
    // cell of the replay sheet: the mode's number, white with a dark rim,
    // over the scene that shows through the cell's open middle. A flat box
    // (the sheet missing or the wrong texture chosen) has no dark pixels.
    EXPECT_TRUE(replaySheetLoaded);
    ASSERT_TRUE(viewIndicatorDrawn);
    int white = 0, dark = 0, total = 0;
    for (int y = 321; y < 350; ++y)
        for (int x = 7; x < 52; ++x) {
            const Rgb c = Unpack(frame4[static_cast<size_t>(y) * W + x]);
            ++total;
            if (Distance(c, {255, 255, 255}) < 60) ++white;
            if (c.r < 60 && c.g < 60 && c.b < 60) ++dark;
        }
    EXPECT_GT(white, 0) << "the number's strokes";
    EXPECT_GT(dark, 0) << "the rim around the number";
    EXPECT_LT(white, total / 2) << "a flat white box";
}

}  // namespace
