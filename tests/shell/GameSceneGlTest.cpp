// The whole program over the real GL device (offscreen, Mesa llvmpipe) with
// the generated demo data: start-up, the test scene for a few frames, F12
// through the key binding, Esc. The screenshot and the read-back frame are
// checked for what the scene must show, with tolerances, not against a
// stored picture.
#include "game/DemoScene.h"
#include "game/DemoSceneMeshes.h"
#include "game/FirstRide.h"
#include "sim/BikeBody.h"
#include "sim/ChaseCamera.h"
#include "sim/RaceCamera.h"
#include "sim/RiderEntity.h"
#include "tools/BmpWriter.h"
#include "world/CameraZones.h"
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
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoMeshes.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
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
#include <functional>
#include <map>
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

// A colour with alpha over what is there already.
Rgb Blend(uint32_t argb, Rgb under) {
    const float a = static_cast<float>(argb >> 24) / 255.0f;
    const Rgb c = Unpack(argb);
    auto mix = [a](int top, int bottom) {
        return static_cast<int>(std::lround(a * static_cast<float>(top) + (1.0f - a) * static_cast<float>(bottom)));
    };
    return {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b)};
}

// A 24-bit bottom-up screenshot file.
struct Shot {
    std::vector<uint8_t> bytes;
    Rgb At(int x, int y) const {
        const size_t stride = W * 3;
        const size_t i = 54 + static_cast<size_t>(H - 1 - y) * stride + static_cast<size_t>(x) * 3;
        return {bytes[i + 2], bytes[i + 1], bytes[i]};
    }
};

// The centre of a view-space panel on the screen (90-degree view, 640 x 480).
struct Point {
    int x, y;
};
Point PanelPoint(const DemoPanel& p, float x, float z) {
    return {static_cast<int>(W / 2 + W / 2 * x / p.depth), static_cast<int>(H / 2 - W / 2 * z / p.depth)};
}

void ExpectNear(Rgb actual, Rgb expected, int tolerance, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

float MeanLuminance(const std::vector<uint32_t>& frame, int row, int x0, int x1) {
    float sum = 0.0f;
    for (int x = x0; x < x1; ++x) {
        const Rgb c = Unpack(frame[static_cast<size_t>(row) * W + x]);
        sum += static_cast<float>(c.r + c.g + c.b) / 3.0f;
    }
    return sum / static_cast<float>(x1 - x0);
}

class FrameStepClock final : public os::Clock {
public:
    uint32_t NowMs() override { return now_ += 20; }
    void Sleep(uint32_t ms) override { now_ += ms; }

private:
    uint32_t now_ = 1000;
};

// One run of the program in a fresh program folder: frame 3 presses F12 (the
// next frame's poll fires the binding), frame 4 is read back, frame 5 lets go,
// frame 6 types Esc.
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
        if (withTrack) {
            // The racers' bike and rider.
            tools::AddDemoSkins(data);
            tools::AddDemoBike(data);
            tools::AddDemoRider(data);
        }
        ASSERT_TRUE(tools::WriteDemoDataFile(folder.Path(), data));
        setenv("TRELK_PROGRAM_FOLDER", folder.Path().c_str(), 1);
        unsetenv("TRELK_DATA_ROOT");

        std::unique_ptr<os::RenderDevice> device = os::CreateGlRenderDevice({false});
        // The ride runs on a clock that moves 20 ms each time a frame reads
        // it, so each camera is seen at a known time.
        os::SystemClock systemClock;
        FrameStepClock stepClock;
        os::Clock& clock = withTrack ? static_cast<os::Clock&>(stepClock) : systemClock;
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
        Frame.endRender = [&] {
            ++frames;
            EndRender();
            SceneObject* camera = nullptr;
            if (frames == 2) {
                CameraObject* expected = withTrack ? FirstRide.camera : DemoScene.camera;
                cameraRunning = FindSceneObject("Main Camera", &camera) == 0 && Cameras.active == expected;
                texturesLoaded = withTrack ? LiveTextures() > 0 : DemoScene.groundTexture != 0 && DemoScene.badgeTexture != 0;
                worldLoaded = withTrack ? FirstRide.started != 0 && TerrainLoaded() : TerrainLoaded();
                patchesDrawn = TerrainStats.patchesDrawn;
                meshRowPlaced = true;
                for (SceneObject* object : DemoMeshRow.objects) meshRowPlaced = meshRowPlaced && IsLiveSceneObject(object);
                rowGone = true;
                for (SceneObject* object : DemoMeshRow.objects) rowGone = rowGone && !IsLiveSceneObject(object);
                placedObjects = WorldObjects.instances.size();
                angleAtFrame2 = withTrack ? RaceCamera.flyoverParameter : DemoScene.orbitAngle;
            }
            if (script) script(frames, input);
            if (frames == shotFrame - 1) input.PressKey(F12);
            if (frames == shotFrame) gRenderState.device->ReadColour(os::Rect{0, 0, W, H}, frame4.data());
            if (frames == shotFrame + 1) input.ReleaseKey(F12);
            if (frames == 6) angleAtFrame6 = withTrack ? RaceCamera.flyoverParameter : DemoScene.orbitAngle;
            if (frames == escFrame) {
                os::WindowEvent esc;
                esc.kind = os::WindowEventKind::Char;
                esc.ch = 27;
                window.Push(esc);
            }
            if (frames == escFrame + 54) RequestLoopExit(1);  // a stuck Esc must not hang the run
        };

        status = WinMain(nullptr, nullptr, "Trelk2000 /WINDOW /NOCONFIG", 0);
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
        EXPECT_LT(frames, escFrame + 54) << "Esc did not end the loop";
        ASSERT_GE(frames, 6);
        EXPECT_TRUE(cameraRunning);
        EXPECT_TRUE(texturesLoaded);
        EXPECT_GT(angleAtFrame6, angleAtFrame2);  // the camera's behaviour moves it
        EXPECT_EQ(Cameras.active, nullptr);        // the scene's camera is gone again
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

    // The overlay: the badge's dark blue field, and the strip darkening what is under it.
    void ExpectOverlay() {
        const Point badge{
            static_cast<int>(W * (DEMO_BADGE_RECT[0] + (DEMO_BADGE_RECT[2] - DEMO_BADGE_RECT[0]) * 120 / 128)),
            static_cast<int>(H * (DEMO_BADGE_RECT[1] + (DEMO_BADGE_RECT[3] - DEMO_BADGE_RECT[1]) * 56 / 64))};
        ExpectNear(shot.At(badge.x, badge.y), {20, 30, 70}, 12, "badge");
        const float above = MeanLuminance(frame4, 430, 340, 630);
        const float strip = MeanLuminance(frame4, 470, 340, 630);
        EXPECT_GT(strip, above * 0.3f);
        EXPECT_LT(strip, above * 0.7f);
    }

    static int32_t LiveTextures() {
        int32_t n = 0;
        for (TextureRecord* t : gTextureState.handles) n += t != nullptr;
        return n;
    }

    // Called after frame n is shown, before the next.
    std::function<void(int frame, os::ScriptedInputSource& input)> script;
    int escFrame = 6;
    int shotFrame = 4;  // read back; F12 goes down the frame before
    os::TempFolder folder;
    os::RecordingMessageBoxes boxes;
    int status = -1;
    std::vector<int> ended;
    int frames = 0;
    std::vector<uint32_t> frame4;
    bool cameraRunning = false, texturesLoaded = false, worldLoaded = false, meshRowPlaced = false, rowGone = false;
    size_t placedObjects = 0;
    int32_t patchesDrawn = 0;
    float angleAtFrame2 = 0.0f, angleAtFrame6 = 0.0f;
    Shot shot;
};

TEST_F(GameSceneGl, WithoutATrackTheTestSceneDrawsAndF12WritesItsScreenshot) {
    Run(false);
    if (status == EXIT_STATUS_DISPLAY) GTEST_SKIP() << "no GL display";
    ExpectNormalRunWithOneScreenshot();
    EXPECT_TRUE(meshRowPlaced);
    EXPECT_FALSE(worldLoaded);
    if (HasFatalFailure()) return;

    const Rgb fog = Unpack(DEMO_FOG_COLOUR);
    // Sky above the panels: bluer than the fog, nothing like the black clear colour.
    const Rgb sky = shot.At(40, 20);
    EXPECT_GT(sky.b, sky.r + 30);
    EXPECT_GT(Distance(sky, {0, 0, 0}), 300);

    // Near ground above the overlay strip: the chequered picture, unfogged.
    const int nearRow = 400;
    int lo = 255 * 3, hi = 0, nearFogDistance = 0;
    for (int x = 40; x < 600; ++x) {
        const Rgb c = shot.At(x, nearRow);
        lo = std::min(lo, c.r + c.g + c.b);
        hi = std::max(hi, c.r + c.g + c.b);
        nearFogDistance += Distance(c, fog);
        EXPECT_GT(c.g, c.b) << "grass at " << x;
    }
    EXPECT_GT(hi - lo, 40) << "the ground is not textured";
    nearFogDistance /= 560;
    EXPECT_GT(nearFogDistance, 80);

    // Far ground just under the horizon: nearly all fog.
    for (int x : {40, 90, 140, 500, 550, 600}) {
        const Rgb c = shot.At(x, 200);
        EXPECT_LT(Distance(c, fog), 30) << "far ground at " << x;
    }

    // The panels over the sky: each alone is its colour at half strength over
    // the sky of its row; where they overlap, the near one lies over the far
    // one, which only the back-to-front sort gives (the near one was drawn first).
    const DemoPanel& nearPanel = DEMO_PANELS[0];
    const DemoPanel& farPanel = DEMO_PANELS[1];
    const Point farOnly = PanelPoint(farPanel, farPanel.left + 10.0f, farPanel.top - 10.0f);
    const Point nearOnly = PanelPoint(nearPanel, nearPanel.right - 5.0f, nearPanel.bottom + 4.0f);
    const Point both = PanelPoint(nearPanel, nearPanel.left + 4.0f, nearPanel.top - 10.0f);
    ExpectNear(shot.At(farOnly.x, farOnly.y), Blend(farPanel.colour, shot.At(20, farOnly.y)), 8, "far panel");
    ExpectNear(shot.At(nearOnly.x, nearOnly.y), Blend(nearPanel.colour, shot.At(20, nearOnly.y)), 8, "near panel");
    const Rgb under = shot.At(20, both.y);
    ExpectNear(shot.At(both.x, both.y), Blend(nearPanel.colour, Blend(farPanel.colour, under)), 8, "overlap");
    EXPECT_GT(Distance(shot.At(both.x, both.y), Blend(farPanel.colour, Blend(nearPanel.colour, under))), 60);

    ExpectOverlay();
}

// The demo track is raced: the fly-over first (the F12 screenshot), then a
// key hands over to the director, and each camera mode is read back once it
// has settled. Every view has sky at the top and ground at the bottom; in the
// chase and zone views the player's bike projects near the middle.
TEST_F(GameSceneGl, TheDemoTrackIsRacedAndSeenThroughEveryCamera) {
    struct View {
        std::vector<uint32_t> pixels;
        int32_t mode = -1, zone = -1;
        float bikeX = 0, bikeY = 0, bikeDepth = 0;
    };
    std::map<std::string, View> views;
    constexpr int kKeypadEnter = 0x9C, kKeypadMinus = 0x4A;
    auto grab = [&](const char* name) {
        View v;
        v.pixels.assign(static_cast<size_t>(W) * H, 0);
        gRenderState.device->ReadColour(os::Rect{0, 0, W, H}, v.pixels.data());
        v.mode = RaceCamera.mode;
        v.zone = RaceCamera.lastZone;
        if (FirstRide.racerCount > 0) {
            Vec3 t{0, 0, 0};
            for (const Vec3& p : FirstRide.racers[0]->body->poseSnapshots[SNAPSHOT_SHOWN].position)
                t = {t.x + p.x * 0.25f, t.y + p.y * 0.25f, t.z + p.z * 0.25f};
            const TLVertex in{t.x, t.y, t.z, 1, 0, 0, 0, 0};
            TLVertex out{};
            gRenderDeviceAdapter.TransformVertices(nullptr, &out, 1, &in, TRANSFORM_KEEP_DIFFUSE);
            v.bikeX = out.x;
            v.bikeY = out.y;
            v.bikeDepth = out.rhw;
        }
        views[name] = v;
    };
    script = [&](int frame, os::ScriptedInputSource& input) {
        switch (frame) {
            case 14: grab("flyover"); break;
            case 70: grab("chase"); RaceCamera.mode = RACE_CAMERA_ZONES; break;
            case 100: grab("zone"); RaceCamera.mode = RACE_CAMERA_ORBIT; RaceCamera.orbitPitch = 0.35f; RaceCamera.orbitYaw = 2.0f; break;
            case 130: grab("orbit"); RaceCamera.mode = RACE_CAMERA_ON_BIKE; break;
            case 160: grab("onbike"); RaceCamera.mode = RACE_CAMERA_TRAILING; break;
            case 200: input.PressKey(kKeypadEnter); break;
            case 201: input.ReleaseKey(kKeypadEnter); input.PressKey(kKeypadMinus); break;
            case 221: input.ReleaseKey(kKeypadMinus); break;
            case 240: grab("free"); break;
            default: break;
        }
    };
    // F12 on frame 15 also ends the fly-over (any new key does).
    shotFrame = 16;
    escFrame = 241;
    Run(true);
    if (status == EXIT_STATUS_DISPLAY) GTEST_SKIP() << "no GL display";
    ExpectNormalRunWithOneScreenshot();
    EXPECT_TRUE(worldLoaded);
    EXPECT_GT(patchesDrawn, 0);
    EXPECT_GE(placedObjects, 100u);
    EXPECT_TRUE(WorldObjects.instances.empty());  // freed with the world
    EXPECT_FALSE(TerrainLoaded());  // unloaded at the end
    EXPECT_EQ(GetWorldCount(), 0);
    EXPECT_EQ(FirstRide.started, 0);
    EXPECT_EQ(LiveTextures(), 0) << "the ride's textures are released";
    if (HasFatalFailure()) return;

    const std::pair<const char*, int32_t> expected[] = {
        {"flyover", RACE_CAMERA_TRAILING}, {"chase", RACE_CAMERA_TRAILING}, {"zone", RACE_CAMERA_ZONES},
        {"orbit", RACE_CAMERA_ORBIT},      {"onbike", RACE_CAMERA_ON_BIKE}, {"free", RACE_CAMERA_FREE}};
    std::filesystem::create_directories("mesh-shots");
    for (const auto& [name, mode] : expected) {
        ASSERT_TRUE(views.count(name)) << name;
        const View& v = views[name];
        EXPECT_EQ(v.mode, mode) << name;
        std::vector<uint8_t> rgb(v.pixels.size() * 3);
        for (size_t i = 0; i < v.pixels.size(); ++i) {
            rgb[i * 3] = static_cast<uint8_t>(v.pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(v.pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(v.pixels[i]);
        }
        tools::WriteBmpFile(std::string("mesh-shots/first-ride-") + name + ".bmp", tools::BmpFromRgb24(W, H, rgb));
        auto at = [&](int x, int y) { return Unpack(v.pixels[static_cast<size_t>(y) * W + x]); };
        // Sky: the top row is bluer than it is red; ground: the bottom row is not sky.
        int skyish = 0, groundish = 0;
        for (int x = 0; x < W; x += 16) {
            const Rgb top = at(x, 2), bottom = at(x, H - 3);
            skyish += top.b > top.r + 20;
            groundish += Distance(bottom, top) > 60;
        }
        // The start straight's zone camera stands 30 above the track and looks
        // down on the rider: grass fills its top.
        if (mode != RACE_CAMERA_ZONES) {
            EXPECT_GT(skyish, 30) << name << ": no sky at the top";
        }
        EXPECT_GT(groundish, 30) << name << ": no ground at the bottom";
    }
    // From high over the track: the terrain's pictures, many colours, none
    // of them the sky's.
    {
        const View& v = views["flyover"];
        auto at = [&](int x, int y) { return Unpack(v.pixels[static_cast<size_t>(y) * W + x]); };
        const Rgb sky = at(40, 20);
        EXPECT_GT(sky.b, sky.r + 30);
        int changes = 0;
        for (int y = 300; y < 420; y += 4) {
            for (int x = 1; x < W; ++x)
                if (Distance(at(x, y), at(x - 1, y)) > 6) ++changes;
            EXPECT_GT(Distance(at(320, y), sky), 60) << "ground at row " << y;
        }
        EXPECT_GT(changes, 500) << "the ground is not textured";
    }
    for (const char* name : {"chase", "zone"}) {
        const View& v = views[name];
        EXPECT_GT(v.bikeDepth, 0.0f) << name << ": the bike is behind the camera";
        EXPECT_NEAR(v.bikeX, W / 2.0f, W * 0.2f) << name;
        EXPECT_NEAR(v.bikeY, H / 2.0f, H * 0.25f) << name;
    }
    EXPECT_GE(views["zone"].zone, 0) << "the start straight's zone holds the start";
}

}  // namespace
