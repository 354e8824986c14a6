// The race effects on the GL device (offscreen SDL, Mesa llvmpipe) over the
// generated demo data: the valley's objects prelit by the race's two lights,
// a mesh lit by a point light, dust behind the bike after two seconds of
// throttle, and the lens flare facing the sun, hidden by a wall in front of
// it. Each view goes to effect-shots/ in the working folder as a BMP for a
// look; the checks are on what must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "game/DemoSceneMeshes.h"
#include "os/PathsTempFolder.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/gl/GlRenderDevice.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/DisplayLists.h"
#include "render/DynamicLights.h"
#include "render/LensFlare.h"
#include "render/MeshModel.h"
#include "render/ParticleSystems.h"
#include "render/QuadBatcher.h"
#include "render/RaceEffects.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "sim/BikeBody.h"
#include "tools/BikeRide.h"
#include "tools/BmpWriter.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoEffectArt.h"
#include "tools/gendemo/DemoMeshes.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Camera.h"
#include "world/LightObjects.h"
#include "world/ObjectManager.h"
#include "world/RaceLights.h"
#include "world/Terrain.h"
#include "world/TrackInfo.h"
#include "world/World.h"
#include "world/WorldList.h"
#include "world/WorldObjects.h"

namespace {

// Renders the demo race offscreen and judges it by its data and its pixels: three of the four
// tests draw one view with and without an effect and count the pixels that differ. SetUp starts
// the device, the batches, the light pool and the demo data. StartRide then loads the race, its
// lights, particles, flare and camera, so it has to run before Ride or Frame, which use the racer
// and the camera. Frame draws one view, reads it back and leaves its render context in context_
// for later calls.
constexpr int W = 640, H = 480;

// Pixels that differ by more than `by` in some channel.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int by = 24) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Shifts 0, 8 and 16 cover the three colour channels and leave out the top byte. With the
        // default limit, 100 against 124 counts as equal and 100 against 125 as different; the
        // break keeps a pixel from being counted twice.
        for (int s = 0; s < 24; s += 8) {
            if (std::abs(static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF)) > by) {
                ++n;
                break;
            }
        }
    }
    return n;
}

class RaceEffectsGl : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a video driver that is already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        BuildMathTables();
        device_ = os::CreateGlRenderDevice({false});
        services_.render = device_.get();
        scope_ = std::make_unique<os::ServicesScope>(services_);
        ASSERT_EQ(CreateImageHeap(), 0);
        Config = DefaultConfigRecord();
        gRenderState = RenderState{};
        InitRenderDeviceAdapter();
        gRenderState.windowedAllowed = 1;
        uint8_t primary[16] = {};
        if (StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), W, H, 16, &window_, 0) != 0) {
            // GoogleTest runs TearDown even after a skip in SetUp, so the flag tells it how far
            // the setup came.
            skipped_ = true;
            GTEST_SKIP() << "no GL display";
        }
        SetViewportSize(W, H);
        ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        SetQuadBatchScreenSize(W, H);
        UseSceneObjectLights();
        ASSERT_EQ(CreateLightPool(LIGHT_POOL_VERTICES, LIGHT_POOL_LIGHTS), 0);
        tools::DemoDataFile data;
        ASSERT_TRUE(tools::WriteDemoTracks(folder_.Path(), data));
        tools::AddDemoMeshes(data);
        tools::AddDemoEffectArt(data);
        ASSERT_TRUE(tools::WriteDemoDataFile(folder_.Path(), data));
        // This call reports success as 1, unlike the calls above that return 0.
        ASSERT_EQ(MakeLoadCache((folder_.Path() + tools::kDemoDataFileName).c_str()), 1);
        std::filesystem::create_directories("effect-shots");
    }
    void TearDown() override {
        // On a skip the setup stopped before the quad batch, the light pool and the load cache, so
        // only the earlier steps are undone.
        if (skipped_) {
            FreeDisplayDeviceLists();
            DestroyImageHeap();
            return;
        }
        ReleaseLensFlare();
        FreeParticleSystems();
        // The lights are removed while their pool still exists; FreeLightPool comes further down.
        // In the same way the textures are released before StopRenderDevice.
        RemoveRaceLights(&ambient_, &sun_);
        if (lamp_) RemoveLight(lamp_);
        FreeDemoMeshes(&gRenderDeviceAdapter);
        if (camera_) DestroyCamera(camera_);
        // StartRide made camera_ the active camera, so the global must not go on pointing at the
        // destroyed object.
        SetActiveCamera(nullptr);
        tools::StopDemoRace(&race_);
        UnloadWorld();
        ShutdownObjectManager();
        FreeLightPool();
        SetLightObjectCalls(nullptr);
        FreeQuadBatch();
        FreeLoadCache();
        gRenderDeviceAdapter.ReleaseAllTextures();
        StopRenderDevice();
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
        DestroyImageHeap();
    }

    // The first ride: the valley with the player, lit and prelit, the
    // particles of the finest detail and the flare, as a race loads them.
    void StartRide() {
        const std::vector<uint8_t> world = tools::BuildDemoTrackWorld();
        ASSERT_TRUE(tools::StartDemoRace(&race_, world, true, 0, &gRenderDeviceAdapter));
        // The lights have to be in place before PrelightWorldObjects, which works their light into
        // the instances' vertex colours.
        ASSERT_EQ(AddRaceLights(&ambient_, &sun_), 0);
        PrelightWorldObjects();
        ASSERT_EQ(LoadParticleSystems(&gRenderDeviceAdapter, ParticlePoolSizeForDetail(2)), 0);
        ASSERT_EQ(LoadLensFlare(&gRenderDeviceAdapter), 0);
        ASSERT_EQ(CreateCamera(&camera_, "Main Camera", nullptr), 0);
        SetActiveCamera(camera_);
    }

    // Full throttle along the riding line, with the race's 40 ms particle clock.
    void Ride(int ms) {
        EnterFastFpu();
        // The simulation moves in steps of 10 ms, so Ride(2000) makes 200 of them, with the
        // steering worked out afresh from the body before each one.
        for (int t = 0; t < ms; t += 10) {
            const tools::RideInputs in = tools::FollowDemoLine(*race_.racers[0]->body);
            race_.input->actions[0] = 1;
            race_.input->actions[2] = in.left;
            race_.input->actions[3] = in.right;
            UpdateSceneObjects(10);
            clock_ += 10;
            // The test is for more than 40, so the first update comes at 50 ms and leaves 10 on
            // the clock; from then on there is one every four steps. A first ride of 2000 ms gives
            // 49 updates.
            if (clock_ > 40) {
                UpdateParticleSystems(40);
                clock_ -= 40;
            }
        }
        LeaveFastFpu();
    }

    // Draws one view and returns its W * H pixels. The extra callback runs after the scene and
    // before the effects, so that whatever it draws is already in the depth buffer when the flare
    // looks for the sun. The alpha triangles still queued are flushed before EndRender, or they
    // would be missing from the picture read back.
    template <typename Extra>
    std::vector<uint32_t> Frame(Vec3 eye, Vec3 target, bool effects, Extra extra) {
        PointCameraAt(camera_, eye, target);
        // Started afresh for each view, and kept as a member because the bale's draw callback and
        // the sun projection need the context of the current view.
        context_ = RenderContext{};
        context_.adapter = &gRenderDeviceAdapter;
        SetRenderCamera(&context_);
        // EXPECT is used here because the ASSERT macros only work in functions that return void.
        EXPECT_EQ(BeginRender(), 0);
        RenderWorld(&context_);
        DrawSceneObjects(&context_);
        extra();
        if (effects) DrawRaceEffects(&context_, &gRenderDeviceAdapter);
        gRenderDeviceAdapter.FlushAlphaTriangles();
        EndRender();
        std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
        EXPECT_EQ(gRenderState.device->ReadColour(os::Rect{0, 0, W, H}, pixels.data()), 0);
        return pixels;
    }
    std::vector<uint32_t> Frame(Vec3 eye, Vec3 target, bool effects) {
        return Frame(eye, target, effects, [] {});
    }

    static void Save(const std::vector<uint32_t>& pixels, const std::string& name) {
        std::vector<uint8_t> rgb(pixels.size() * 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Red sits in bits 16 to 23, so the pixel 0x00FF8040 becomes the bytes FF, 80, 40.
            rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
        }
        EXPECT_TRUE(tools::WriteBmpFile("effect-shots/" + name + ".bmp", tools::BmpFromRgb24(W, H, rgb)));
    }

    bool skipped_ = false;
    // Members are destroyed in reverse order, so scope_ goes before services_ and device_, which
    // it was set up with.
    std::unique_ptr<os::RenderDevice> device_;
    os::Services services_;
    std::unique_ptr<os::ServicesScope> scope_;
    os::ScriptedWindow window_;
    os::TempFolder folder_;
    tools::DemoRace race_;
    CameraObject* camera_ = nullptr;
    DynamicLight *ambient_ = nullptr, *sun_ = nullptr, *lamp_ = nullptr;
    RenderContext context_{};
    // Milliseconds ridden since the last particle update; the remainder carries over into another
    // call of Ride.
    int32_t clock_ = 0;
};

TEST_F(RaceEffectsGl, TheRaceLightsPrelightTheValleysObjects) {
    StartRide();
    // An ASSERT that fails inside StartRide only leaves StartRide, so the test has to stop here
    // itself before it uses the racer or the camera.
    if (HasFatalFailure()) return;
    size_t lit = 0, dark = 0;
    for (const WorldObjectInstance& i : WorldObjects.instances) {
        // The three colour bytes are compared as one number, in which the highest byte weighs
        // most: 0x210000 counts as lit and 0x1FFFFF as dark.
        for (uint32_t c : i.colours) ((c & 0xFFFFFF) > 0x202020 ? lit : dark)++;
    }
    // More than four in five colours must be lit: 100 dark ones need at least 401 lit. A world
    // without any colours fails too, since 0 is not greater than 0.
    EXPECT_GT(lit, dark * 4) << "objects prelit black";
    // The start line, from behind the grid: gate, bales, banners.
    const BikeBody& b = *race_.racers[0]->body;
    const Vec3 eye{b.centre.x - b.forward.x * 30.0f, b.centre.y - b.forward.y * 30.0f, b.centre.z + 12.0f};
    const Vec3 at{b.centre.x + b.forward.x * 20.0f, b.centre.y + b.forward.y * 20.0f, b.centre.z + 4.0f};
    Save(Frame(eye, at, true), "prelit-start-line");
}

TEST_F(RaceEffectsGl, APointLightLightsOneSideOfAMesh) {
    StartRide();
    if (HasFatalFailure()) return;
    ASSERT_EQ(LoadDemoMeshes(&gRenderDeviceAdapter), DEMO_MESH_COUNT);
    MeshModel* bale = DemoMeshRow.meshes[DEMO_MESH_HAY_BALE];
    ASSERT_NE(bale, nullptr);
    const BikeBody& b = *race_.racers[0]->body;
    const Vec3 at{b.centre.x + b.side.x * 12.0f, b.centre.y + b.side.y * 12.0f, 0.0f};
    const float ground = GetTerrainHeight(at.x, at.y);
    Matrix4 m;
    SetIdentityMatrix4(&m);
    // Elements 12 to 14 hold the translation; the rest stays identity, so the bale stands unturned
    // at ground height.
    m.m[12] = at.x, m.m[13] = at.y, m.m[14] = ground;
    // A warm lamp close to one end of the bale.
    const LightDesc lamp{at.x + b.forward.x * 3.0f, at.y + b.forward.y * 3.0f, ground + 3.0f, 0, 0, -1, 255, 140, 40, 1.5f,
                         LIGHT_POINT, 2.0f, 9.0f, "Lamp", nullptr};
    // The light is kept in lamp_ so that TearDown can remove it even if a later check fails.
    ASSERT_EQ(AddLight(&lamp, &lamp_), 0);
    const Vec3 eye{at.x - b.side.x * 10.0f, at.y - b.side.y * 10.0f, ground + 6.0f};
    const Vec3 look{at.x, at.y, ground + 1.0f};
    // Captures by reference, so it sees the context that Frame has just filled for this view.
    auto draw = [&] { bale->Draw(&context_, &m, TRANSFORM_LIGHT, nullptr); };
    const std::vector<uint32_t> withLamp = Frame(eye, look, false, draw);
    Save(withLamp, "point-lit-bale");
    // Dimming the lamp to zero instead of removing it leaves the rest of the scene as it was, so a
    // differing pixel comes from its light.
    SetLightIntensity(lamp_, 0.0f);
    const std::vector<uint32_t> without = Frame(eye, look, false, draw);
    EXPECT_GT(Differing(withLamp, without), 300) << "the lamp lit nothing";
}

TEST_F(RaceEffectsGl, DustFollowsTheBikeAfterTwoSecondsOfThrottle) {
    StartRide();
    if (HasFatalFailure()) return;
    Ride(2000);
    const BikeBody& b = *race_.racers[0]->body;
    EXPECT_GT(ParticleSystems.live, 10);
    EXPECT_GT(b.speed, 20.0f);
    // The eye is 16 units behind the bike, 4 to the side and 6 up, looking at a point 3 units
    // behind it, where the dust should hang.
    const Vec3 eye{b.centre.x - b.forward.x * 16.0f + b.side.x * 4.0f,
                   b.centre.y - b.forward.y * 16.0f + b.side.y * 4.0f, b.centre.z + 6.0f};
    const Vec3 at{b.centre.x - b.forward.x * 3.0f, b.centre.y - b.forward.y * 3.0f, b.centre.z};
    const std::vector<uint32_t> dust = Frame(eye, at, true);
    Save(dust, "dust-behind-the-bike");
    // Nothing moves the simulation between the two frames, so they differ only by the effects
    // pass.
    const std::vector<uint32_t> clear = Frame(eye, at, false);
    EXPECT_GT(Differing(dust, clear), 400) << "no dust drawn";
}

TEST_F(RaceEffectsGl, TheFlareFacesTheSunAndAWallHidesIt) {
    StartRide();
    if (HasFatalFailure()) return;
    Vec3 sun{};
    // Fills all three floats of the vector. The result is used as a point below: the eye is
    // subtracted from it to get the way to the sun.
    GetSunDirection(&sun.x);
    float x, y;
    tools::DemoTrackCentre(0.55f, &x, &y);
    const Vec3 eye{x, y, GetTerrainHeight(x, y) + 10.0f};
    // Level, and turned a little away, so the sun stands in the upper right
    // and the sprites spread along the line through the middle.
    const float hx = sun.x - eye.x, hy = sun.y - eye.y, turn = 0.35f;
    // The heading is turned 0.35 radians, about 20 degrees, anticlockwise, which moves the sun to
    // the right of the picture. Aiming at only 0.4 of its height above the eye leaves it above the
    // middle.
    const Vec3 ahead{eye.x + hx * std::cos(turn) - hy * std::sin(turn), eye.y + hx * std::sin(turn) + hy * std::cos(turn),
                     eye.z + (sun.z - eye.z) * 0.4f};
    const std::vector<uint32_t> flare = Frame(eye, ahead, true);
    Save(flare, "flare-facing-the-sun");
    int32_t sx = 0, sy = 0;
    float depth = 0.0f;
    // Projects with the context left by the last Frame, so it must follow a frame with this same
    // eye and target.
    ASSERT_EQ(ProjectSunPosition(&context_, &sx, &sy, &depth), 1);
    EXPECT_GT(sx, W / 2);
    EXPECT_LT(sy, H / 2);
    // Brings the depth to the scale of lastDepth, where 1.0 is 65536 and 0.5 is 32768. A lastDepth
    // below this value means something nearer covers the sun.
    const int64_t sunDepth = FloatToInt(depth * 65536.0f);
    EXPECT_GE(LensFlare.lastDepth, sunDepth) << "the sky hid the sun";
    const std::vector<uint32_t> plain = Frame(eye, ahead, false);
    EXPECT_GT(Differing(flare, plain), 1000);

    // A wall between the eye and the sun, its top edge below the sun's row:
    // the depth read at the sun's pixel must see it (rows counted from the top).
    const Vec3 d{sun.x - eye.x, sun.y - eye.y, sun.z - eye.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const Vec3 f{d.x / len, d.y / len, d.z / len};
    const Vec3 r{f.y, -f.x, 0.0f};
    const Vec3 c{eye.x + f.x * 40.0f, eye.y + f.y * 40.0f, eye.z + f.z * 40.0f};
    auto wall = [&](float top, float bottom) {
        // The edges are captured by value because they are parameters of the outer call, which has
        // returned by the time Frame runs the callback.
        return [&, top, bottom] {
            TLVertex in[4];
            const float corners[4][2] = {{-30, top}, {30, top}, {30, bottom}, {-30, bottom}};
            for (int k = 0; k < 4; ++k)
                in[k] = TLVertex{c.x + r.x * corners[k][0], c.y + r.y * corners[k][0], c.z + corners[k][1], 1,
                                 0xFF404040u, 0xFF000000u, 0, 0};
            TLVertex out[4] = {in[0], in[1], in[2], in[3]};
            gRenderDeviceAdapter.SetTexture(0);
            // Without culling the wall shows whichever way its corners wind.
            gRenderDeviceAdapter.SetRenderState(RS_CULLMODE, CULL_NONE);
            gRenderDeviceAdapter.TransformVertices(nullptr, out, 4, in, TRANSFORM_KEEP_DIFFUSE);
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            gRenderDeviceAdapter.DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 4, out, 6, quad, 0);
        };
    };
    const std::vector<uint32_t> hidden = Frame(eye, ahead, true, wall(30.0f, -30.0f));
    Save(hidden, "flare-behind-a-wall");
    EXPECT_LT(LensFlare.lastDepth, sunDepth);
    // The wall stands in both frames, so a difference can only come from the effects.
    const std::vector<uint32_t> hiddenPlain = Frame(eye, ahead, false, wall(30.0f, -30.0f));
    EXPECT_LT(Differing(hidden, hiddenPlain), 50) << "the flare showed through the wall";
    // The same wall lowered out of the sun's way: the flare is back.
    const std::vector<uint32_t> below = Frame(eye, ahead, true, wall(-8.0f, -40.0f));
    EXPECT_GE(LensFlare.lastDepth, sunDepth);
    const std::vector<uint32_t> belowPlain = Frame(eye, ahead, false, wall(-8.0f, -40.0f));
    EXPECT_GT(Differing(below, belowPlain), 1000);
}

}  // namespace
