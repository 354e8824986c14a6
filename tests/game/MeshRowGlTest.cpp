// The demo meshes on the GL device (offscreen SDL, Mesa llvmpipe), loaded
// from the generated data file: the stand-in row by the start line drawn as
// scene objects, then near, middle and far rows where the detail levels take
// over. Each view is written to mesh-shots/ in the working folder as a BMP
// for a look; the checks are on what must show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/DemoSceneMeshes.h"
#include "os/PathsTempFolder.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/gl/GlRenderDevice.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "world/Camera.h"
#include "render/DisplayLists.h"
#include "render/MeshModel.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "base/ConfigRecord.h"
#include "tools/BmpWriter.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMeshes.h"
#include "world/ObjectManager.h"

namespace {

constexpr int W = 640, H = 480;
constexpr uint32_t SKY = 0xFF6A8CC0u, GROUND = 0xFF5E7A48u;

struct Rgb {
    int r, g, b;
};
// Splits a pixel into its channels; the alpha byte is dropped.
Rgb Unpack(uint32_t argb) {
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
}
// Sum of the three channel differences, from 0 for equal colours to 765 for black against white.
int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// Brings up a whole render device, load cache, object manager and camera for each test. SetUp can
// stop halfway when there is no display, and TearDown has to undo just what was done.
class MeshRowGl : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 0 keeps a driver already set in the environment. The call has to come before
        // the device is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        BuildMathTables();
        device_ = os::CreateGlRenderDevice({false});
        services_.render = device_.get();
        scope_ = std::make_unique<os::ServicesScope>(services_);
        ASSERT_EQ(CreateImageHeap(), 0);
        // These globals are set to known values so that nothing carries over from an earlier test.
        Config = DefaultConfigRecord();
        gRenderState = RenderState{};
        InitRenderDeviceAdapter();
        gRenderState.windowedAllowed = 1;
        uint8_t primary[16] = {};
        if (StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), W, H, 16, &window_, 0) != 0) {
            // GTEST_SKIP leaves SetUp and the test body is not run, but TearDown still is. The
            // flag tells it that the device never started.
            skipped_ = true;
            GTEST_SKIP() << "no GL display";
        }
        SetViewportSize(W, H);
        tools::DemoDataFile data;
        tools::AddDemoMeshes(data);
        // The meshes take the same way as in a loaded scene: written to a file, opened as the load
        // cache, then read by LoadDemoMeshes.
        ASSERT_TRUE(tools::WriteDemoDataFile(folder_.Path(), data));
        ASSERT_EQ(MakeLoadCache((folder_.Path() + tools::kDemoDataFileName).c_str()), 1);
        ASSERT_EQ(InitObjectManager(0, 1, 1, 1, -4100.0f, -4100.0f, -2000.0f, 8100.0f, 8100.0f, 7000.0f), 0);
        ASSERT_EQ(CreateCamera(&camera_, "Mesh Camera", nullptr), 0);
        SetActiveCamera(camera_);
        // The return value is the number of meshes loaded; the tests index the row by mesh, so a
        // partial load must stop here.
        ASSERT_EQ(LoadDemoMeshes(&gRenderDeviceAdapter), DEMO_MESH_COUNT);
        std::filesystem::create_directories("mesh-shots");
    }
    void TearDown() override {
        // The short way out: no meshes, camera or cache exist yet, only the device lists and the
        // image heap.
        if (skipped_) {
            FreeDisplayDeviceLists();
            DestroyImageHeap();
            return;
        }
        // Taken down roughly in reverse. Meshes and textures go while the device still runs, and
        // the image heap goes last.
        FreeDemoMeshes(&gRenderDeviceAdapter);
        // The camera may be null if an assert in SetUp failed before it was created.
        if (camera_) DestroyCamera(camera_);
        SetActiveCamera(nullptr);
        ShutdownObjectManager();
        FreeLoadCache();
        gRenderDeviceAdapter.ReleaseAllTextures();
        StopRenderDevice();
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
        DestroyImageHeap();
    }

    // Sky above the horizon, ground below, then the scene, read back.
    template <typename DrawScene>
    std::vector<uint32_t> Frame(Vec3 eye, Vec3 target, float fov, DrawScene draw) {
        // The camera must be placed before SetRenderCamera takes it over for drawing. The context
        // is rebuilt for each frame, and the draw callbacks use this same member.
        SetCameraFov(camera_, fov);
        PointCameraAt(camera_, eye, target);
        context_ = RenderContext{};
        context_.adapter = &gRenderDeviceAdapter;
        SetRenderCamera(&context_);
        EXPECT_EQ(BeginRender(), 0);
        RenderDeviceAdapter& a = gRenderDeviceAdapter;
        // Already in screen coordinates and covering the whole picture. The depth 0.9999 is just
        // short of the far end, so the ground and the meshes can be drawn over it.
        const TLVertex sky[4] = {{0, 0, 0.9999f, 1, SKY, 0xFF000000u, 0, 0},
                                 {W, 0, 0.9999f, 1, SKY, 0xFF000000u, 0, 0},
                                 {W, H, 0.9999f, 1, SKY, 0xFF000000u, 0, 0},
                                 {0, H, 0.9999f, 1, SKY, 0xFF000000u, 0, 0}};
        // Two triangles that share the diagonal from corner 0 to corner 2; used for both sky and
        // ground.
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        a.SetTexture(0);
        // Without culling, the winding of the two quads doesn't matter.
        a.SetRenderState(RS_CULLMODE, CULL_NONE);
        a.DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 4, sky, 6, quad, 0);
        const float g = 1900.0f;
        const TLVertex groundIn[4] = {{-g, -g, 0, 1, GROUND, 0, 0, 0}, {g, -g, 0, 1, GROUND, 0, 0, 0},
                                      {g, g, 0, 1, GROUND, 0, 0, 0},   {-g, g, 0, 1, GROUND, 0, 0, 0}};
        TLVertex ground[4] = {groundIn[0], groundIn[1], groundIn[2], groundIn[3]};
        // The ground is given in world units and has to go through the camera here. The flag keeps
        // the flat ground colour instead of replacing it.
        a.TransformVertices(nullptr, ground, 4, groundIn, TRANSFORM_KEEP_DIFFUSE);
        a.DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 4, ground, 6, quad, 0);
        draw();
        // Sets culling and the colour key back, whatever the callback left behind.
        a.SetRenderState(RS_CULLMODE, CULL_CCW);
        a.SetRenderState(RS_COLORKEYENABLE, 0);
        EndRender();
        std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
        EXPECT_EQ(gRenderState.device->ReadColour(os::Rect{0, 0, W, H}, pixels.data()), 0);
        return pixels;
    }

    static void Save(const std::vector<uint32_t>& pixels, const std::string& name) {
        // The picture is written without alpha, as three bytes a pixel in the order red, green,
        // blue.
        std::vector<uint8_t> rgb(pixels.size() * 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
        }
        EXPECT_TRUE(tools::WriteBmpFile("mesh-shots/" + name + ".bmp", tools::BmpFromRgb24(W, H, rgb)));
    }

    // Where a world point lands on the screen of the last frame.
    static std::pair<int, int> OnScreen(Vec3 p) {
        // Uses the camera as the last Frame call left it, so it is only meaningful after that
        // frame and before the next.
        const TLVertex in{p.x, p.y, p.z, 1, 0, 0, 0, 0};
        TLVertex out{};
        gRenderDeviceAdapter.TransformVertices(nullptr, &out, 1, &in, TRANSFORM_KEEP_DIFFUSE);
        return {static_cast<int>(std::lround(out.x)), static_cast<int>(std::lround(out.y))};
    }
    static Rgb At(const std::vector<uint32_t>& pixels, std::pair<int, int> p) {
        EXPECT_TRUE(p.first >= 0 && p.first < W && p.second >= 0 && p.second < H) << p.first << "," << p.second;
        // The check above reports a point off the screen but doesn't stop, so the clamp keeps the
        // index inside the picture.
        const int x = std::clamp(p.first, 0, W - 1), y = std::clamp(p.second, 0, H - 1);
        return Unpack(pixels[static_cast<size_t>(y) * W + x]);
    }

    bool skipped_ = false;
    // The order of these members matters. They are destroyed from the last up, so the scope goes
    // before the services it installed, and those go before the device they point to.
    std::unique_ptr<os::RenderDevice> device_;
    os::Services services_;
    std::unique_ptr<os::ServicesScope> scope_;
    os::ScriptedWindow window_;
    os::TempFolder folder_;
    CameraObject* camera_ = nullptr;
    RenderContext context_{};
};

// Draws the row through the object manager, as a scene would, and samples one point on each mesh.
// The checks compare channels and don't ask for exact colours, which leaves room for lighting and
// filtering.
TEST_F(MeshRowGl, TheRowByTheStartLineDrawsAsSceneObjects) {
    const Vec3 start{-14.0f, 0.0f, 0.0f};
    ASSERT_EQ(PlaceDemoMeshRow(start, 0.0f), DEMO_MESH_COUNT);
    // Half a second of waving: frame 4 of 16, between stored frames.
    for (int i = 0; i < 50; ++i) UpdateSceneObjects(10);
    MeshModel* banner = DemoMeshRow.meshes[DEMO_MESH_BANNER];
    EXPECT_NEAR(DemoMeshRow.bannerFrame, 4.0f, 1e-4f);
    // 500 units of time made 4 frames, so 31 more bring the banner to about 4.25. That is no
    // stored frame, and the mesh must show the blended one kept behind the stored frames.
    AdvanceDemoBanner(31);
    EXPECT_EQ(banner->currentFrame, banner->Frame(banner->frameCount));

    const std::vector<uint32_t> shot =
        Frame({0.0f, -30.0f, 9.0f}, {0.0f, 0.0f, 5.0f}, 90.0f, [&] { DrawSceneObjects(&context_); });
    Save(shot, "start-line-row");

    const float x0 = start.x;
    // Straw on the bale's side, dark rubber on the tyres, the blue band of
    // the banner, bark on the trunk.
    const Rgb bale = At(shot, OnScreen({x0 + DEMO_MESH_ROW_OFFSETS[0], -1.5f, 1.5f}));
    EXPECT_GT(bale.r, bale.b + 60);
    const Rgb tyre = At(shot, OnScreen({x0 + DEMO_MESH_ROW_OFFSETS[1], -1.2f, 0.35f}));
    // An average below 90 for each channel.
    EXPECT_LT(tyre.r + tyre.g + tyre.b, 3 * 90);
    const Rgb pole = At(shot, OnScreen({x0 + DEMO_MESH_ROW_OFFSETS[2] - 5.0f, -0.12f, 1.0f}));
    // Only asks that something other than ground shows where the banner's pole stands.
    EXPECT_GT(Distance(pole, Unpack(GROUND)), 60);
    const Rgb trunk = At(shot, OnScreen({x0 + DEMO_MESH_ROW_OFFSETS[3], -0.5f, 1.5f}));
    EXPECT_GT(trunk.r, trunk.b + 30);
    // The crown quads' corners are the picture's see-through black: sky shows.
    const Rgb corner = At(shot, OnScreen({x0 + DEMO_MESH_ROW_OFFSETS[3] - 4.2f, 0.0f, 10.8f}));
    EXPECT_LT(Distance(corner, Unpack(SKY)), 40);
    const Rgb crown = At(shot, OnScreen({x0 + DEMO_MESH_ROW_OFFSETS[3], -0.1f, 8.0f}));
    EXPECT_GT(crown.g, crown.b + 30);
}

// Two checks: rows at three distances must not gain triangles with distance, and the tyre stack
// must show exactly the expected level at each distance. The row isn't placed in the scene; the
// meshes are drawn directly with their own matrices.
TEST_F(MeshRowGl, NearMiddleAndFarRowsAndTheDetailLevels) {
    MeshModel* tyres = DemoMeshRow.meshes[DEMO_MESH_TYRE_STACK];
    ASSERT_TRUE(tyres->hasLod);
    // At least two children, so that there is a change between reduced levels to test.
    ASSERT_GE(tyres->lodCount, 2);
    DemoMeshRow.bannerFrame = 0.0f;
    AdvanceDemoBanner(1000);  // mid-wave

    // Three rows of the four, farther and wider apart.
    const float rows[3] = {18.0f, 70.0f, 220.0f};
    std::vector<int32_t> drawn[3];
    const std::vector<uint32_t> shot = Frame({-6.0f, -4.0f, 14.0f}, {0.0f, 60.0f, 0.0f}, 70.0f, [&] {
        for (int r = 0; r < 3; ++r) {
            // The gap grows with distance: 18 gives the minimum of 13, 70 gives 21 and 220 gives
            // 66.
            const float spacing = std::max(13.0f, rows[r] * 0.3f);
            for (int m = 0; m < DEMO_MESH_COUNT; ++m) {
                Matrix4 at;
                // Subtracting 1.5 centres the four meshes on x = 0: at a spacing of 13 they stand
                // at -19.5, -6.5, 6.5 and 19.5.
                SetTranslationMatrix4(&at, (static_cast<float>(m) - 1.5f) * spacing, rows[r], 0.0f);
                // The counter runs for the whole frame, so the difference over one draw is that
                // mesh's own count.
                const int32_t before = gRenderState.trianglesThisFrame;
                DrawDemoMesh(m, &context_, &at);
                drawn[r].push_back(gRenderState.trianglesThisFrame - before);
            }
        }
    });
    Save(shot, "near-middle-far-rows");
    for (int m = 0; m < DEMO_MESH_COUNT; ++m) {
        EXPECT_GT(drawn[0][m], 0) << m;
        // Equal counts are allowed, because a mesh may look the same in two rows.
        EXPECT_GE(drawn[0][m], drawn[1][m]) << m;
        EXPECT_GE(drawn[1][m], drawn[2][m]) << m;
    }
    EXPECT_EQ(drawn[0][DEMO_MESH_TYRE_STACK], tyres->triangleCount);
    EXPECT_LT(drawn[2][DEMO_MESH_TYRE_STACK], tyres->triangleCount);

    // The tyre stack alone in the middle of each level's range, the view
    // narrowed so it keeps its size on the screen: the children take over.
    std::vector<float> distances = {tyres->radius + tyres->lodThresholds[0] * 0.5f};
    std::vector<int32_t> want = {tyres->triangleCount};
    for (int32_t i = 0; i < tyres->lodCount; ++i) {
        // Child i serves from threshold i up to threshold i + 1. With a radius of 2 and thresholds
        // of 40 and 100, for example, the middle is 2 + 70 = 72.
        distances.push_back(tyres->radius + (tyres->lodThresholds[i] + tyres->lodThresholds[i + 1]) * 0.5f);
        want.push_back(tyres->lodChildren[i]->triangleCount);
        std::printf("child %d from %g: %d triangles\n", static_cast<int>(i),
                    static_cast<double>(tyres->lodThresholds[i]), static_cast<int>(want.back()));
    }
    // Beyond the far limit nothing at all may be drawn, hence the 0.
    distances.push_back(tyres->radius + MESH_LOD_FAR + 10.0f);
    want.push_back(0);
    // Keep the last child's view within the far plane.
    distances[distances.size() - 2] = std::min(distances[distances.size() - 2], 1500.0f);
    std::vector<int32_t> counts;
    for (size_t k = 0; k < distances.size(); ++k) {
        const float d = distances[k];
        // The angle that spans 3 units either side of the centre at distance d, turned into
        // degrees: about 33.4 at 10 and 3.4 at 100.
        const float fov = 2.0f * std::atan(3.0f / d) * 57.29578f;
        int32_t count = 0;
        const std::vector<uint32_t> close = Frame({0.0f, -d, 2.0f}, {0.0f, 0.0f, 1.75f}, fov, [&] {
            Matrix4 at;
            SetIdentityMatrix4(&at);
            // Taken inside the callback, after sky and ground, so their triangles aren't counted.
            const int32_t before = gRenderState.trianglesThisFrame;
            DrawDemoMesh(DEMO_MESH_TYRE_STACK, &context_, &at);
            count = gRenderState.trianglesThisFrame - before;
        });
        counts.push_back(count);
        Save(close, "tyres-level-" + std::to_string(k));
    }
    // Compares the lists as a whole: the full mesh, each child in turn, then nothing.
    EXPECT_EQ(counts, want);
}

}  // namespace
