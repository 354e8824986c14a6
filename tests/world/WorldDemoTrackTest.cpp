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
#include "tools/gendemo/DemoSky.h"
#include "world/FlatRecords.h"
#include "tools/gendemo/DemoTrackPath.h"
#include "render/MeshModel.h"
#include "world/WorldObjects.h"
#include "world/CameraZones.h"
#include "world/Fog.h"
#include "world/LightMaps.h"
#include "world/Sky.h"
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
    EXPECT_STREQ(TrackInfo.name, "Cinder Valley@Valle Ceniza@Vall\xE9" "e des Cendres@Aschental");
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

TEST_F(WorldDemoTrackTest, SkyLightMapsAndFlatRecords) {
    ASSERT_EQ(LoadDemoTrack(folder_), 0);
    EXPECT_EQ(Sky.textureCount, 2);
    EXPECT_EQ(SkySettings.bandTexture, 1);
    EXPECT_EQ(SkySettings.backgroundTexture, 0);
    EXPECT_FLOAT_EQ(SkySettings.bandRepeats, 2.0f);
    EXPECT_FLOAT_EQ(SkySettings.backgroundRepeats, 4.0f);
    EXPECT_FLOAT_EQ(SkySettings.scrollSpeed, 60.0f);
    EXPECT_FLOAT_EQ(SkySettings.horizonOffset, tools::kDemoSkyHorizonOffset);

    ASSERT_EQ(GetLightMapVersion(), LIGHT_MAP_VERSION);
    ASSERT_EQ(LightMaps.first.bitmap.width, 256);
    ASSERT_EQ(LightMaps.second.bitmap.width, 512);
    int shade = 0, sun = 0, other = 0;
    for (uint8_t b : LightMaps.first.bitmap.pixels) (b == 150 ? shade : b == 255 ? sun : other)++;
    EXPECT_EQ(other, 0);
    EXPECT_GT(shade, 256 * 256 / 50) << "the rim and the trees cast shadows";
    EXPECT_GT(sun, 256 * 256 / 2);
    // Each tree's crown casts its shadow down-sun of it (the ground there is
    // close to flat): the fine map is at most the shadow level.
    for (const tools::DemoTrackTree& t : tools::DemoTrackTrees()) {
        const float d = t.height / 0.4194f;
        EXPECT_LE(SampleTerrainLightMap(t.x + 0.7313f * d, t.y + 0.5378f * d), 150) << t.x << ", " << t.y;
    }

    // The terrain: on one grass tile, samples in the baked shadow are at
    // least a quarter darker than samples in sun.
    int darkest = 255, brightest = 0;
    for (uint32_t k = 0; k < Terrain.header.patchesX * Terrain.header.patchesY; ++k) {
        const TerrainPatch& p = Terrain.patches[k];
        if (p.tileId != 1) continue;
        for (int i = 0; i < Terrain.samplesX * Terrain.samplesY; ++i) {
            darkest = std::min<int>(darkest, p.light[i]);
            brightest = std::max<int>(brightest, p.light[i]);
        }
    }
    EXPECT_LE(darkest, brightest * 3 / 4);

    std::vector<int32_t> keys;
    for (const FlatRecord& r : FlatRecords.records) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<int32_t>{30, 20, 10, 10, 0, -5}));
    EXPECT_EQ(FlatTextures.count, 2);
}

TEST_F(WorldDemoTrackTest, ObjectsComeWithTheirTexturesShapesAndSounds) {
    ASSERT_EQ(LoadDemoTrack(folder_), 0);
    // Six trackside meshes, then the five of the moving objects.
    ASSERT_EQ(WorldObjects.meshes.size(), 11u);
    EXPECT_EQ(WorldObjects.textures.size(), 11u);
    EXPECT_EQ(WorldObjectTextures.count, 11);
    const size_t n = WorldObjects.instances.size();
    EXPECT_GE(n, 110u);
    EXPECT_LE(n, 145u);
    int perMesh[11] = {}, facing = 0;
    for (const WorldObjectInstance& i : WorldObjects.instances) {
        ASSERT_LT(i.file.mesh, 11u);
        ++perMesh[i.file.mesh];
        if (i.file.flags & WORLD_OBJECT_FACES_CAMERA) {
            ++facing;
            EXPECT_EQ(i.file.mesh, 2u);   // the trees, and only they
        }
        EXPECT_GE(i.collisionMesh, 0) << GetWorldObjectMesh(static_cast<int32_t>(i.file.mesh))->name;
    }
    EXPECT_EQ(perMesh[0], 32);   // bales: eight round each of four turns
    EXPECT_EQ(perMesh[4], 1);    // one start gate
    EXPECT_GT(facing, 20);
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_NE(WorldObjects.meshes[k].hitSound1, "None");
        EXPECT_NE(WorldObjects.meshes[k].hitSound2, "None");
    }
    UnloadWorld();
    EXPECT_TRUE(WorldObjects.instances.empty());
    EXPECT_EQ(WorldObjectTextures.count, 0);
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

// One frame of the world on the GL device, read back as 0x00RRGGBB words.
std::vector<uint32_t> DrawDemoPicture(RenderContext* context) {
    std::vector<uint32_t> pixels(640 * 480);
    if (BeginRender() != 0) return pixels;
    gRenderDeviceAdapter.SetRenderState(RS_CULLMODE, CULL_NONE);
    RenderWorld(context);
    EndRender();
    gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data());
    return pixels;
}

void SaveDemoPicture(const std::string& path, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    EXPECT_TRUE(tools::WriteBmpFile(path, tools::BmpFromRgb24(640, 480, rgb)));
}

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
        const std::vector<uint32_t> pixels = DrawDemoPicture(&context);
        EXPECT_GT(TerrainStats.patchesDrawn, 0) << s.name;
        int distinct = 0;
        uint32_t last = pixels[0];
        for (uint32_t p : pixels) {
            if (p != last) ++distinct, last = p;
        }
        EXPECT_GT(distinct, 1000) << s.name << ": the picture shows ground";
        SaveDemoPicture(out + "/demo-" + s.name + ".bmp", pixels);
    }
}

// Frames draw with culling on, as the frame loop leaves it, over a back
// buffer still holding a loud colour: whatever the sky and the ground leave
// undrawn would show it. Looking level, up and steeply up (several rows of
// the background), and down from high above.
TEST(WorldDemoTrackGl, TheSkyAndGroundCoverTheWholeFrame) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    DemoTrackScene scene;
    ASSERT_TRUE(scene.loaded);
    float x0, y0, x1, y1;
    tools::DemoTrackCentre(0.245f, &x0, &y0);
    tools::DemoTrackCentre(0.27f, &x1, &y1);
    const float h0 = GetTerrainHeight(x0, y0);
    const Shot shots[] = {
        {"level", {x0, y0, h0 + 4.0f}, {x1, y1, h0 + 4.0f}},
        {"up", {x0, y0, h0 + 4.0f}, {x1, y1, h0 + 200.0f}},
        {"steep", {x0, y0, h0 + 4.0f}, {x0 + 10.0f, y0 + 10.0f, h0 + 60.0f}},
        {"down", {100.0f, -1900.0f, 650.0f}, {100.0f, 200.0f, 0.0f}},
    };
    const char* outDir = std::getenv("TRELK_SCREENSHOT_DIR");
    const std::string out = outDir ? outDir : "world-screens";
    std::filesystem::create_directories(out);
    for (const Shot& s : shots) {
        PointCameraAt(scene.camera, s.position, s.target);
        RenderContext context{};
        context.adapter = &gRenderDeviceAdapter;
        SetRenderCamera(&context);
        std::vector<uint32_t> pixels(640 * 480);
        ASSERT_EQ(BeginRender(), 0);
        ClearBackBuffer(0xFFFF00FFu);
        RenderWorld(&context);
        EndRender();
        gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data());
        SaveDemoPicture(out + "/demo-cover-" + s.name + ".bmp", pixels);
        int loud = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * 640 + x];
                if (((p >> 16) & 0xFF) > 220 && ((p >> 8) & 0xFF) < 40 && (p & 0xFF) > 220) {
                    if (loud++ == 0) firstX = x, firstY = y;
                }
            }
        EXPECT_EQ(loud, 0) << s.name << ": first at " << firstX << "," << firstY;
    }
}

// Across the south-west rim, looking toward the low sun: the rim's shadow
// lies on the slope and the valley floor below it, the sky and the horizon
// band above. Two seconds later the background has scrolled by 96 pixels
// (60 x 0.512 / 640 units a millisecond, one unit a pixel) and nothing else
// has moved.
TEST(WorldDemoTrackGl, ShadedGroundUnderAScrollingSky) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    DemoTrackScene scene;
    ASSERT_TRUE(scene.loaded);
    const Vec3 from = {-900.0f, -1000.0f, GetTerrainHeight(-900.0f, -1000.0f) + 60.0f};
    const Vec3 to = {-1900.0f, -1700.0f, GetTerrainHeight(-1900.0f, -1700.0f) + 60.0f};
    PointCameraAt(scene.camera, from, to);
    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    SetRenderCamera(&context);
    const std::vector<uint32_t> first = DrawDemoPicture(&context);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(AnimateWorld(500), 0);
    const std::vector<uint32_t> second = DrawDemoPicture(&context);
    const char* outDir = std::getenv("TRELK_SCREENSHOT_DIR");
    const std::string out = outDir ? outDir : "world-screens";
    std::filesystem::create_directories(out);
    SaveDemoPicture(out + "/demo-ridge.bmp", first);
    SaveDemoPicture(out + "/demo-ridge-2s.bmp", second);

    // Blue at the top of the picture.
    const uint32_t top = first[5 * 640 + 320];
    EXPECT_GT(top & 0xFF, (top >> 16) & 0xFF) << std::hex << top;

    // The rows of the sky above the band: the second picture is the first moved left by 96.
    int skyRows = 0, shifted = 0, sameSky = 0;
    for (int y = 0; y < 60; ++y) {
        ++skyRows;
        for (int x = 0; x + 96 < 640; ++x) {
            shifted += second[y * 640 + x] == first[y * 640 + x + 96];
            sameSky += second[y * 640 + x] == first[y * 640 + x];
        }
    }
    const int compared = skyRows * (640 - 96);
    EXPECT_GT(shifted, compared * 95 / 100);
    EXPECT_LT(sameSky, compared * 50 / 100);
    // The ground is where it was.
    int ground = 0, sameGround = 0;
    for (int y = 400; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) ++ground, sameGround += second[y * 640 + x] == first[y * 640 + x];
    }
    EXPECT_EQ(sameGround, ground);
}

// The trackside objects: the start gate over the line seen from behind the
// grid, and the bales round a turn; the pictures are kept for a look.
TEST(WorldDemoTrackGl, TheObjectsStandByTheTrack) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    DemoTrackScene scene;
    ASSERT_TRUE(scene.loaded);
    ASSERT_GE(WorldObjects.instances.size(), 100u);
    PrelightWorldObjects();
    const tools::AiTrackDesc path = tools::DemoTrackPath();
    const tools::AiNodeDesc& start = path.nodes[static_cast<size_t>(path.startNode)];
    const float gx = start.target[0], gy = start.target[1];
    // Back along the line: A to B runs left to right, so travel is B - A turned left.
    const float ax = start.gateB[0] - start.gateA[0], ay = start.gateB[1] - start.gateA[1];
    const float len = std::hypot(ax, ay);
    const float fx = -ay / len, fy = ax / len;
    const float ground = GetTerrainHeight(gx, gy);
    const Vec3 eye{gx - fx * 45.0f, gy - fy * 45.0f, GetTerrainHeight(gx - fx * 45.0f, gy - fy * 45.0f) + 5.0f};
    const Vec3 beam{gx, gy, ground + 8.25f};
    const WorldObjectInstance* bale = nullptr;
    for (const WorldObjectInstance& i : WorldObjects.instances)
        if (i.file.mesh == 0 && !bale) bale = &i;
    ASSERT_NE(bale, nullptr);
    const Vec3 balePoint{bale->file.position.x, bale->file.position.y, bale->file.position.z + 1.5f};
    const struct {
        const char* name;
        Vec3 eye, target;
    } shots[] = {
        {"objects-start-gate", eye, {gx, gy, ground + 5.0f}},
        {"objects-bales", {balePoint.x + 12.0f, balePoint.y - 9.0f, balePoint.z + 6.0f}, balePoint},
    };
    const char* outDir = std::getenv("TRELK_SCREENSHOT_DIR");
    const std::string out = outDir ? outDir : "world-screens";
    std::filesystem::create_directories(out);
    for (const auto& s : shots) {
        PointCameraAt(scene.camera, s.eye, s.target);
        RenderContext context{};
        context.adapter = &gRenderDeviceAdapter;
        SetRenderCamera(&context);
        ASSERT_EQ(BeginRender(), 0);
        gRenderState.device->Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget, 0xFF000000u | FogSettings.colour, 1.0f);
        ASSERT_EQ(RenderWorld(&context), 0);
        // Where the object's point lands, with the view of this frame.
        const TLVertex in{s.target.x, s.target.y, s.target.z, 1, 0, 0, 0, 0};
        const Vec3 probe = std::string(s.name) == "objects-bales" ? balePoint : beam;
        const TLVertex probeIn{probe.x, probe.y, probe.z, 1, 0, 0, 0, 0};
        TLVertex probeOut{};
        gRenderDeviceAdapter.TransformVertices(nullptr, &probeOut, 1, &probeIn, TRANSFORM_KEEP_DIFFUSE);
        (void)in;
        EndRender();
        std::vector<uint32_t> pixels(640 * 480);
        ASSERT_EQ(gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data()), 0);
        std::vector<uint8_t> rgb(640 * 480 * 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
        }
        EXPECT_TRUE(tools::WriteBmpFile(out + "/" + s.name + ".bmp", tools::BmpFromRgb24(640, 480, rgb)));
        const int px = std::clamp(static_cast<int>(probeOut.x), 0, 639), py = std::clamp(static_cast<int>(probeOut.y), 0, 479);
        const uint32_t c = pixels[static_cast<size_t>(py) * 640 + static_cast<size_t>(px)];
        const int r = static_cast<int>((c >> 16) & 0xFF), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
        if (std::string(s.name) == "objects-bales") {
            EXPECT_GT(r, b + 40) << "straw at " << px << "," << py;   // yellow straw, not grass or sky
        } else {
            EXPECT_GT(r, g + 60) << "the beam's red band at " << px << "," << py;
        }
    }
}

}  // namespace
