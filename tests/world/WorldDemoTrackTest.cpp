// The demo data set's first track, loaded through the world loader: its
// content, its drawing on the recording device, and pictures of it drawn on
// the GL device from a few camera positions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "world/Camera.h"
#include "tests/support/DisplayScope.h"
#include "tests/world/TerrainTestSupport.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/CameraZones.h"
#include "world/Fog.h"
#include "world/ObjectManager.h"
#include "world/TrackInfo.h"
#include "world/WorldList.h"

namespace {

const std::vector<uint8_t>& DemoWorld() {
    static const std::vector<uint8_t> bytes = tools::BuildDemoTrackWorld();
    return bytes;
}

// Loads the demo track through the world list from a file.
int32_t LoadDemoTrack(const std::string& folder) {
    const std::string path = folder + "/" + tools::kDemoTrackFileName;
    if (!tools::WriteFileBytes(path, DemoWorld())) return -100;
    FreeWorldList();
    WorldListEntry entry;
    entry.fileName = path;
    entry.trackId = tools::kDemoTrackId;
    AddWorldListEntry(entry);
    return LoadWorld(path.c_str(), &gRenderDeviceAdapter, nullptr);
}

std::string TempFolder() {
    char folder[] = "/tmp/demotrackXXXXXX";
    return mkdtemp(folder) ? std::string(folder) : std::string("/tmp");
}

class WorldDemoTrackTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        folder_ = TempFolder();
    }
    void TearDown() override {
        UnloadWorld();
        FreeWorldList();
        std::filesystem::remove_all(folder_);
        RendererTest::TearDown();
    }
    std::string folder_;
};

TEST_F(WorldDemoTrackTest, LoadsWithTerrainFogAndTrackInfo) {
    ASSERT_EQ(LoadDemoTrack(folder_), 0);
    ASSERT_TRUE(TerrainLoaded());
    EXPECT_FALSE(Terrain.wraps);
    EXPECT_EQ(Terrain.header.patchesX, tools::kDemoTrackPatches);
    // Inside the cameras' ground range, one patch beyond the ride area.
    EXPECT_GE(WorldBounds.minX, -10000.0f);
    EXPECT_LE(WorldBounds.maxX, 15000.0f);
    EXPECT_FLOAT_EQ(WorldBounds.maxX - Terrain.patchWidth, 2000.0f);
    EXPECT_EQ(Terrain.textureCount, 3u);
    EXPECT_EQ(FogSettings.enabled, 1u);
    EXPECT_LT(FogSettings.start, FogSettings.end);
    EXPECT_EQ(TrackInfo.trackId, tools::kDemoTrackId);
    EXPECT_STREQ(TrackInfo.name, "Cinder Valley");
    ASSERT_NE(TrackInfo.preview, nullptr);
    // Its fixed cameras stand above the ground as drawn.
    ASSERT_EQ(CameraZones.count, 6);
    for (const CameraZone& z : CameraZones.zones) {
        const float lift = z.baseHeight + z.heightOffset - GetTerrainHeight(z.cameraX, z.cameraY);
        EXPECT_GT(lift, 10.0f);
        EXPECT_LT(lift, 45.0f);
    }

    // The loop rides on the surface the generator built, jumps and all.
    float lowest = INFINITY, highest = -INFINITY;
    for (int i = 0; i < 400; ++i) {
        float x, y;
        tools::DemoTrackCentre(static_cast<float>(i) / 400.0f, &x, &y);
        const float h = GetTerrainHeight(x, y);
        EXPECT_NEAR(h, tools::DemoTrackHeight(x, y), 6.0f) << i;
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
    }
    EXPECT_GT(highest - lowest, 15.0f);
    // High ground rings the valley.
    EXPECT_GT(GetTerrainHeight(-1950, 0), GetTerrainHeight(100, 100) + 150.0f);
}

TEST_F(WorldDemoTrackTest, DrawsOnTheRecordingDeviceFromTheTrack) {
    ASSERT_EQ(LoadDemoTrack(folder_), 0);
    Matrix4 identity;
    SetIdentityMatrix4(&identity);
    gRenderDeviceAdapter.viewProjection = &identity;
    for (float s : {0.0f, 0.25f, 0.5f, 0.75f}) {
        float x, y, ax, ay;
        tools::DemoTrackCentre(s, &x, &y);
        tools::DemoTrackCentre(s + 0.01f, &ax, &ay);
        RenderContext c;
        world_test::MakeView(&c, {x, y, GetTerrainHeight(x, y) + 3.0f}, std::atan2(-(ax - x), ay - y), -0.05f);
        c.adapter = &gRenderDeviceAdapter;
        device_.ClearLog();
        ASSERT_EQ(BeginRender(), 0);
        ASSERT_EQ(RenderWorld(&c), 0);
        EndRender();
        EXPECT_GT(TerrainStats.patchesDrawn, 3) << s;
        EXPECT_EQ(TerrainStats.patchesSkipped, 0) << s;
        EXPECT_LE(TerrainStats.verticesUsed, TERRAIN_FRAME_VERTICES);
        EXPECT_EQ(Terrain.textureTable, &TerrainTextures);  // the terrain draws from its own table
    }
}

// ---- Pictures on the GL device --------------------------------------------------------

// The object manager, a main camera and the demo track in a folder of its
// own, all taken down again when the scope ends, before the display.
struct DemoTrackScene {
    DemoTrackScene() {
        BuildMathTables();
        if (InitObjectManager(0, 8, 8, 2, -2500, -2500, -500, 2700, 2700, 1500) != 0) return;
        objectsStarted = true;
        SetViewportSize(640, 480);
        if (CreateCamera(&camera, "Main Camera", nullptr) != 0) return;
        SetActiveCamera(camera);
        folder = TempFolder();
        loaded = LoadDemoTrack(folder) == 0;
    }
    ~DemoTrackScene() {
        UnloadWorld();
        FreeWorldList();
        if (camera) DestroyCamera(camera);
        if (objectsStarted) ShutdownObjectManager();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    DemoTrackScene(const DemoTrackScene&) = delete;
    DemoTrackScene& operator=(const DemoTrackScene&) = delete;

    bool objectsStarted = false;
    CameraObject* camera = nullptr;
    std::string folder;
    bool loaded = false;
};

struct Shot {
    const char* name;
    Vec3 position;
    Vec3 target;
};

TEST(WorldDemoTrackGl, PicturesFromAFewCameras) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    DemoTrackScene scene;
    ASSERT_TRUE(scene.loaded);
    CameraObject* camera = scene.camera;

    float x0, y0, x1, y1;
    tools::DemoTrackCentre(0.245f, &x0, &y0);
    tools::DemoTrackCentre(0.27f, &x1, &y1);
    const Shot shots[] = {
        {"track", {x0, y0, GetTerrainHeight(x0, y0) + 4.0f}, {x1, y1, GetTerrainHeight(x1, y1) + 2.0f}},
        {"overview", {100.0f, -1900.0f, 650.0f}, {100.0f, 200.0f, 0.0f}},
        {"rim", {-1800.0f, -1700.0f, GetTerrainHeight(-1800, -1700) + 30.0f}, {300.0f, 300.0f, 20.0f}},
        {"above", {100.0f, 100.0f, 1500.0f}, {100.0f, 101.0f, 0.0f}},
    };
    const char* outDir = std::getenv("TRELK_SCREENSHOT_DIR");
    const std::string out = outDir ? outDir : "world-screens";
    std::filesystem::create_directories(out);
    for (const Shot& s : shots) {
        PointCameraAt(camera, s.position, s.target);
        RenderContext context{};
        context.adapter = &gRenderDeviceAdapter;
        SetRenderCamera(&context);
        ASSERT_EQ(BeginRender(), 0);
        // No sky is drawn here: clear the target to the fog colour instead.
        gRenderState.device->Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget, 0xFF000000u | FogSettings.colour, 1.0f);
        gRenderDeviceAdapter.SetRenderState(RS_CULLMODE, CULL_NONE);
        ASSERT_EQ(RenderWorld(&context), 0);
        EndRender();
        EXPECT_GT(TerrainStats.patchesDrawn, 0) << s.name;
        std::vector<uint32_t> pixels(640 * 480);
        ASSERT_EQ(gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data()), 0);
        std::vector<uint8_t> rgb(640 * 480 * 3);
        int distinct = 0;
        uint32_t last = pixels[0];
        for (size_t i = 0; i < pixels.size(); ++i) {
            rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
            if (pixels[i] != last) ++distinct, last = pixels[i];
        }
        EXPECT_GT(distinct, 1000) << s.name << ": the picture shows ground";
        EXPECT_TRUE(tools::WriteBmpFile(out + "/demo-" + s.name + ".bmp", tools::BmpFromRgb24(640, 480, rgb)));
    }
}

}  // namespace
