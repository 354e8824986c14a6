// The performance test over its real scene: the menu world from the track
// archive, the preview rider with the demo bike and rider, a loading screen
// behind it and text 171 over it, on the recording device with a manual
// clock (what each frame draws, what the test then sets) and on the GL device
// (the picture, written as performance-scene.png beside the tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "game/FrontEnd.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "game/PerformanceScene.h"
#include "game/PerformanceTest.h"
#include "game/PreviewRider.h"
#include "sim/SkinSet.h"
#include "os/Clock.h"
#include "os/ClockManual.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "platform/ImageBuffer.h"
#include "platform/LanguageText.h"
#include "platform/LoadCache.h"
#include "render/DynamicLights.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/SurfaceImage.h"
#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/ModuleScope.h"
#include "tests/support/PngFile.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoMenuWorld.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "world/AiTrack.h"
#include "world/Camera.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

constexpr int W = 640, H = 480;
// The loading screen: a dark blue to orange ramp from top to bottom.
constexpr uint8_t kTop[3] = {20, 30, 90}, kBottom[3] = {200, 120, 40};

std::vector<uint8_t> LoadingScreenRgb() {
    std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * W + x) * 3 + c] =
                    static_cast<uint8_t>(kTop[c] + (kBottom[c] - kTop[c]) * y / (H - 1));
    return rgb;
}

// What the front end holds when the test runs: its fonts, a loading screen,
// the racer models and skins, the menu camera and the menu world from the
// archive, and the test's scene in its hooks.
class SceneContent {
public:
    bool Load(RenderDeviceAdapter* adapter) {
        savedFolder_ = std::filesystem::current_path();
        BuildMathTables();
        // What the display start makes in the game.
        if (InitQuadBatch(&gRenderDeviceAdapter, 256) != 0) return false;
        SetQuadBatchScreenSize(W, H);
        if (CreateLightPool(LIGHT_POOL_VERTICES, LIGHT_POOL_LIGHTS) != 0) return false;
        tools::DemoDataFile data;
        tools::AddLanguageTexts(data);
        tools::AddDemoMenuArt(data);
        tools::AddDemoSkins(data);
        tools::AddDemoBike(data);
        tools::AddDemoRider(data);
        data.Add("loading screen1.bmp", tools::WriteBmp(tools::BmpFromRgb24(W, H, LoadingScreenRgb())), true);
        if (!tools::WriteDemoDataFile(folder_.Path(), data)) return false;
        if (MakeLoadCache((folder_.Path() + tools::kDemoDataFileName).c_str()) != 1) return false;
        folder_.MakeFolder("Tracks");
        const std::string archive = folder_.Path() + "Tracks.dat";
        if (!tools::WriteFileBytes(archive,
                                   tools::WritePackArchive({{tools::kMenuWorldFileName, tools::BuildMenuWorld(), true}})))
            return false;
        LoadLanguageText(0);
        if (adapter) {
            LoadMenuResources(adapter, nullptr);
            if (ImageBuffer* image = LoadCachedBitmap("loading screen1.bmp"))
                FrontEnd.loadingScreens[0] = adapter->CreateSurfaceImage(image);
            FrontEnd.nextLoadingScreen = 1;
            FrontEnd.adapter = adapter;
        }
        LoadRacerResources(nullptr);
        LoadModelSkinSets(adapter, nullptr, nullptr);
        if (CreateCamera(&camera_, "Menu Camera", nullptr) != 0) return false;
        SetCameraFov(camera_, 60.0f);
        SetActiveCamera(camera_);
        if (BuildWorldList(archive.c_str(), (folder_.Path() + "Tracks").c_str(), adapter) != 0) return false;
        if (LoadWorld(MENU_WORLD_FILE, adapter, nullptr) != 0) return false;
        InstallPerformanceScene();
        ShowcasePrimePending = 1;
        return true;
    }
    void Release(RenderDeviceAdapter* adapter) {
        PerformanceTestScene = PerformanceScene{};
        UnloadWorld();
        FreeWorldList(adapter);
        if (camera_) DestroyCamera(camera_);
        camera_ = nullptr;
        SetActiveCamera(nullptr);
        FreeModelSkinSets();
        FreeRacerResources();
        if (adapter) {
            if (FrontEnd.loadingScreens[0]) adapter->ReleaseSurfaceImage(FrontEnd.loadingScreens[0]);
            FreeMenuResources(adapter);
        }
        FrontEnd = FrontEndRecord{};
        FreeLoadCache();
        FreeLightPool();
        FreeQuadBatch();
        std::filesystem::current_path(savedFolder_);
    }

private:
    os::TempFolder folder_;
    CameraObject* camera_ = nullptr;
    std::filesystem::path savedFolder_;
};

TEST(PerformanceSceneMaths, ARotationTurnedAHundredThousandTimesStaysARotation) {
    BuildMathTables();
    Matrix4 m, step, next;
    SetIdentityMatrix4(&m);
    SetRotationMatrixZ(&step, PERFORMANCE_TURN_PER_FRAME);
    // A shear and a stretch, as float drift leaves them.
    m.m[1] = 0.01f;
    m.m[5] = 1.02f;
    for (int i = 0; i < 100000; ++i) {
        MultiplyMatrix4(&step, &m, &next);
        OrthonormaliseRotation(&next);
        m = next;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            float dot = 0.0f;
            for (int k = 0; k < 3; ++k) dot += m.m[4 * r + k] * m.m[4 * c + k];
            EXPECT_NEAR(dot, r == c ? 1.0f : 0.0f, 1e-3f) << r << " " << c;
        }
    }
    EXPECT_NEAR(m.m[10], 1.0f, 1e-3f) << "it turns about the upright only";
}

class PerformanceSceneRun : public ::testing::Test {
protected:
    PerformanceSceneRun() : display_(&device_, Services()) {}
    os::Services Services() {
        os::Services s;
        s.clock = &clock_;
        return s;
    }
    void SetUp() override {
        ASSERT_EQ(display_.Start(), 0);
        savedWindow_ = AppState.window;
        AppState.window = &display_.window;
        ASSERT_TRUE(objects_.Started());
        ASSERT_TRUE(content_.Load(&gRenderDeviceAdapter));
        // Every frame takes 50 ms of the manual clock.
        auto advance = PerformanceTestScene.advanceRider;
        PerformanceTestScene.advanceRider = [this, advance](RenderContext* c) {
            if (drawsBeforeRider_ < 0) drawsBeforeRider_ = static_cast<int>(device_.draws.size());
            const size_t before = device_.draws.size();
            lightsDuringRun_ = GetLightCount();
            advance(c);
            riderDraws_ += static_cast<int>(device_.draws.size() - before);
            clock_.Advance(50);
        };
        PerformanceTestLengthMs = 1000;
    }
    void TearDown() override {
        PerformanceTestLengthMs = PERFORMANCE_TEST_MS;
        content_.Release(&gRenderDeviceAdapter);
        AppState.window = savedWindow_;
    }
    os::ManualClock clock_{1000};
    os::RecordingRenderDevice device_;
    testsupport::DisplayScope display_;
    testsupport::ObjectManagerScope objects_;
    SceneContent content_;
    os::Window* savedWindow_ = nullptr;
    int drawsBeforeRider_ = -1;
    int riderDraws_ = 0;
    int lightsDuringRun_ = -1;
};

TEST_F(PerformanceSceneRun, DrawsTheRiderOverTheLoadingScreenAndSetsTheDetailsFromItsTriangles) {
    ASSERT_NE(FindWorldByFileName(MENU_WORLD_FILE), nullptr);
    EXPECT_GT(GetAiTrackMaxSequence(), 10) << "the showcase aims at one of sequences 1-10";
    const int32_t lightsBefore = GetLightCount();
    const uint32_t objectsBefore = ObjectManager.count;
    Config = DefaultConfigRecord();
    Config.runPerformanceTest = 1;
    Config.textureDetail = 1;
    device_.ClearLog();
    RunPerformanceAutoDetect();

    EXPECT_EQ(PerformanceStats.frames, 20u);
    EXPECT_EQ(PerformanceSceneRecord.frames, 20u);
    EXPECT_EQ(lightsDuringRun_, lightsBefore + 1) << "the ambient light is added for the test";
    EXPECT_EQ(GetLightCount(), lightsBefore) << "and removed after it";
    EXPECT_EQ(ObjectManager.count, objectsBefore) << "the rider is gone again";
    EXPECT_EQ(PerformanceSceneRecord.rider, nullptr);

    // The rider's model makes most of the triangles; the text only a few quads.
    ASSERT_GT(riderDraws_, 0);
    EXPECT_GT(PerformanceStats.triangles, 20u * 500u);
    EXPECT_EQ(Config.sceneDetail, PerformanceSceneDetail(PerformanceStats.triangles));
    EXPECT_EQ(Config.particleDetail, Config.sceneDetail / 40);
    EXPECT_EQ(Config.runPerformanceTest, 0);
    // The recording device reports no video memory of its own.
    EXPECT_EQ(Config.textureDetail, 1);
    EXPECT_EQ(Config.terrainDetail, 2);
    EXPECT_EQ(Config.trilinearFiltering, 1);

    // Each frame's picture: the loading screen fills it (the recording device
    // blits, it does not draw triangles), so the front buffer shows the ramp.
    ASSERT_EQ(device_.front.size(), static_cast<size_t>(device_.frontWidth) * device_.frontHeight);
    auto at = [&](uint32_t x, uint32_t y) { return device_.front[static_cast<size_t>(y) * device_.frontWidth + x]; };
    const uint32_t top = at(device_.frontWidth / 2, 2), bottom = at(device_.frontWidth / 2, device_.frontHeight - 3);
    EXPECT_LT((top >> 16) & 0xFF, 60u) << std::hex << top;
    EXPECT_GT((bottom >> 16) & 0xFF, 150u) << std::hex << bottom;
    // Text 171 comes before the rider each frame, with alpha blending on.
    EXPECT_GT(drawsBeforeRider_, 0) << "the text is drawn before the rider";
    bool blendedText = false;
    for (int i = 0; i < drawsBeforeRider_; ++i)
        if (device_.draws[static_cast<size_t>(i)].states[os::RS_ALPHABLENDENABLE] != 0) blendedText = true;
    EXPECT_TRUE(blendedText);
}

TEST_F(PerformanceSceneRun, WithoutRoomForItsRiderTheTestChangesNoSetting) {
    // Every object slot taken: the rider cannot be made.
    std::vector<SceneObject*> filler;
    for (;;) {
        SceneObject* o = nullptr;
        SceneObjectDesc d{};
        if (CreateSceneObject(&o, &d) != 0 || !o) break;
        filler.push_back(o);
    }
    ASSERT_FALSE(filler.empty());
    const int32_t lightsBefore = GetLightCount();
    Config = DefaultConfigRecord();
    Config.runPerformanceTest = 1;
    Config.sceneDetail = 66;
    Config.textureDetail = 0;
    Config.terrainDetail = 0;
    RunPerformanceAutoDetect();
    for (SceneObject* o : filler) DeleteSceneObject(o);
    EXPECT_EQ(PerformanceStats.framesDrawn, 0u);
    EXPECT_FALSE(PerformanceStats.measured);
    EXPECT_EQ(Config.runPerformanceTest, 1);
    EXPECT_EQ(Config.sceneDetail, 66);
    EXPECT_EQ(Config.textureDetail, 0);
    EXPECT_EQ(Config.terrainDetail, 0);
    EXPECT_EQ(GetLightCount(), lightsBefore) << "the light goes again";
}

TEST_F(PerformanceSceneRun, TheRiderRidesTheMenuWorldWhileItIsShownAtTheOrigin) {
    RiderEntity* rider = CreatePreviewRider(0, 0);
    ASSERT_NE(rider, nullptr);
    ASSERT_EQ(rider->body->kind, BODY_SHOWCASE);
    const Vec3 start = rider->body->centre;
    Matrix4 placement;
    SetTranslationMatrix4(&placement, 0.0f, PERFORMANCE_RIDER_DISTANCE, 0.0f);
    EnterFastFpu();
    for (int i = 0; i < 500; ++i) AdvancePreviewRider(rider, 10, placement);
    LeaveFastFpu();
    const Vec3 end = rider->body->centre;
    const float dx = end.x - start.x, dy = end.y - start.y;
    EXPECT_GT(dx * dx + dy * dy, 20.0f * 20.0f) << "five seconds of riding on the menu world";
    EXPECT_TRUE(rider->body->riding);
    EXPECT_NEAR(end.z, GetTerrainHeight(end.x, end.y), 6.0f) << "on the ground, not falling";
    // Drawn where the placement puts it, whatever the body's place in the world.
    const Vec3 shown = {rider->bikeFrame.m[12], rider->bikeFrame.m[13], rider->bikeFrame.m[14]};
    EXPECT_NEAR(shown.x, 0.0f, 4.0f);
    EXPECT_NEAR(shown.y, PERFORMANCE_RIDER_DISTANCE, 4.0f);
    EXPECT_NEAR(shown.z, 0.0f, 4.0f);
    DestroyPreviewRider(rider);
}

// A one-second run on llvmpipe with the real clock: the picture shows the
// rider in the middle, the ramp around it and the text below it.
TEST(PerformanceSceneGl, ASecondOfTheSceneOnTheGlDevice) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    os::SystemClock clock;
    os::GetServices().clock = &clock;
    os::Window* savedWindow = AppState.window;
    AppState.window = &display.Window();
    testsupport::ObjectManagerScope objects;
    ASSERT_TRUE(objects.Started());
    SceneContent content;
    ASSERT_TRUE(content.Load(&gRenderDeviceAdapter));
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    PerformanceTestLengthMs = 1000;
    Config.runPerformanceTest = 1;
    const uint32_t start = clock.NowMs();
    RunPerformanceAutoDetect();
    const uint32_t took = clock.NowMs() - start;
    PerformanceTestLengthMs = PERFORMANCE_TEST_MS;
    display.Device().CaptureFrame(pixels, width, height);
    content.Release(&gRenderDeviceAdapter);
    AppState.window = savedWindow;

    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 5000u) << "one frame past the second at most";
    ASSERT_GT(PerformanceStats.framesDrawn, 0u);
    EXPECT_TRUE(PerformanceStats.measured);
    EXPECT_EQ(Config.sceneDetail, PerformanceSceneDetail(PerformanceStats.triangles));
    ASSERT_EQ(width, static_cast<uint32_t>(W));
    ASSERT_EQ(height, static_cast<uint32_t>(H));
    testsupport::WritePng("performance-scene.png", pixels, width, height);
    auto rgb = [&](int x, int y, int c) {
        return static_cast<int>((pixels[static_cast<size_t>(y) * width + x] >> (16 - 8 * c)) & 0xFF);
    };
    auto isRamp = [&](int x, int y) {
        for (int c = 0; c < 3; ++c) {
            const int want = kTop[c] + (kBottom[c] - kTop[c]) * y / (H - 1);
            if (std::abs(rgb(x, y, c) - want) > 12) return false;
        }
        return true;
    };
    // The corners show the loading screen.
    EXPECT_TRUE(isRamp(5, 5));
    EXPECT_TRUE(isRamp(W - 6, H - 6));
    // The middle third holds the rider: many pixels that are not the ramp.
    int covered = 0, total = 0;
    for (int y = H / 4; y < H * 3 / 4; y += 2)
        for (int x = W / 3; x < W * 2 / 3; x += 2, ++total)
            if (!isRamp(x, y)) ++covered;
    EXPECT_GT(covered, total / 10) << covered << " of " << total;
    // Text 171 across the line at 370: light glyph pixels in a band that is otherwise ramp.
    int text = 0;
    for (int y = 360; y < 395; ++y)
        for (int x = 160; x < 480; ++x)
            if (rgb(x, y, 0) > 220 && rgb(x, y, 1) > 220 && rgb(x, y, 2) > 220) ++text;
    EXPECT_GT(text, 50);
}

}  // namespace
