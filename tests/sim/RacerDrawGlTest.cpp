// The racers on the GL device (offscreen SDL, Mesa llvmpipe) on the demo
// track: the scripted player leaning into a turn with its shadow and arrow,
// event mode 2's course marker, a remote racer's name, clips 1 and 24 and a
// crashed rider. Each view is written to racer-shots/ in the working folder
// as a BMP for a look; the checks are on what must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "os/PathsTempFolder.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "os/gl/GlRenderDevice.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/DisplayLists.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/BikeModel.h"
#include "render/DynamicLights.h"
#include "sim/RaceGlobals.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderControllers.h"
#include "sim/RiderModel.h"
#include "sim/RiderSkeleton.h"
#include "tools/BikeRide.h"
#include "tools/BmpWriter.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Camera.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace {

// The view's size in pixels. The device start, the viewport, the quad batch, the sky quad and the
// read-back buffer all use it, so they change together.
constexpr int W = 640, H = 480;
// Opaque ARGB, red 106, green 140, blue 192. It fills whatever the world leaves uncovered.
constexpr uint32_t SKY = 0xFF6A8CC0u;

struct Rgb {
    int r, g, b;
};
// Splits a 0xAARRGGBB pixel by shifts and drops the alpha: 0xFF6A8CC0 gives 106, 140, 192.
Rgb Unpack(uint32_t argb) {
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
}
// Sums the absolute differences of the three channels, so it runs from 0 for equal colours to 765
// for black against white. The thresholds below are on this sum, not on a single channel.
int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// The first three elements of a matrix row. In the bike frame Shot uses row 0 as the side, row 1
// as forward and row 3 as the position.
Vec3 Row(const Matrix4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

class RacerDrawGl : public ::testing::Test {
protected:
    // The steps build on each other: the device goes into the services before the display starts,
    // the data file is written before the load cache opens it, and the cache and the race stand
    // before the shared racer assets load.
    void SetUp() override {
        // The last argument 0 keeps a driver already set in the environment, so the shots can be
        // run with another one.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        BuildMathTables();
        device_ = os::CreateGlRenderDevice({false});
        services_.render = device_.get();
        scope_ = std::make_unique<os::ServicesScope>(services_);
        ASSERT_EQ(CreateImageHeap(), 0);
        Config = DefaultConfigRecord();
        // Resets what an earlier test may have left. It must come before windowedAllowed is set,
        // or the reset would clear that again.
        gRenderState = RenderState{};
        InitRenderDeviceAdapter();
        gRenderState.windowedAllowed = 1;
        uint8_t primary[16] = {};
        if (StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), W, H, 16, &window_, 0) != 0) {
            // Set before the skip because GTEST_SKIP returns from SetUp while TearDown still runs,
            // and TearDown must then leave alone all that was not yet made.
            skipped_ = true;
            GTEST_SKIP() << "no GL display";
        }
        SetViewportSize(W, H);
        // The display start makes it in the game; the name labels need it.
        ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        SetQuadBatchScreenSize(W, H);
        tools::DemoDataFile data;
        tools::AddDemoSkins(data);
        tools::AddDemoMenuArt(data);
        tools::AddDemoBike(data);
        tools::AddDemoRider(data);
        ASSERT_TRUE(tools::WriteDemoDataFile(folder_.Path(), data));
        ASSERT_EQ(MakeLoadCache((folder_.Path() + tools::kDemoDataFileName).c_str()), 1);
        ASSERT_TRUE(tools::StartDemoRace(&race_, tools::BuildDemoTrackWorld(), true, 1, &gRenderDeviceAdapter));
        ASSERT_EQ(LoadSharedRacerAssets(&gRenderDeviceAdapter), 0);
        ASSERT_EQ(CreateCamera(&camera_, "Main Camera", nullptr), 0);
        SetActiveCamera(camera_);
        SceneObjectDesc sun{};
        std::snprintf(sun.name, sizeof sun.name, "Sun");
        ASSERT_EQ(CreateSceneObject(&sun_, &sun), 0);
        // Object and light point at each other: the light holds its object here and the object
        // carries the light as its behaviour data below. The light is a member of the fixture, so
        // it lasts as long as the test.
        sunLight_.object = sun_;
        sunLight_.kind = 2;
        SetLightIntensity(&sunLight_, 1.0f);
        sun_->behaviourData = &sunLight_;
        std::filesystem::create_directories("racer-shots");
    }
    void TearDown() override {
        // The marker test switches the mode to 2. Config is global, so it is put back here even
        // when a failed assertion ends that test early.
        Config.eventMode = 0;
        if (skipped_) {
            FreeDisplayDeviceLists();
            return;
        }
        FreeSharedRacerAssets();
        FreeQuadBatch();
        tools::StopDemoRace(&race_);
        // An assertion that fails in SetUp before the camera is made still leads here, with the
        // pointer null.
        if (camera_) DestroyCamera(camera_);
        SetActiveCamera(nullptr);
        ShutdownObjectManager();
        UnloadWorld();
        FreeLoadCache();
        gRenderDeviceAdapter.ReleaseAllTextures();
        StopRenderDevice();
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
        // The image heap stays: the other racer tests of this program share it.
    }

    RiderEntity* Player() { return race_.racers[0]; }

    // Rides the player along the line until it leans into a turn.
    void RideIntoATurn() {
        EnterFastFpu();
        // At most 3000 steps. If no turn is met the loop simply ends without a failure, so a test
        // that needs the lean must check the steering angle itself.
        for (int i = 0; i < 3000; ++i) {
            // The inputs are worked out anew from the body at each step and written to the race's
            // actions before the update, which makes the ride a closed loop along the line.
            const tools::RideInputs in = tools::FollowDemoLine(*Player()->body);
            int32_t* a = race_.input->actions;
            a[ACTION_THROTTLE] = in.throttle;
            a[ACTION_BRAKE] = in.brake;
            a[ACTION_LEFT] = in.left;
            a[ACTION_RIGHT] = in.right;
            UpdateSceneObjects(10);
            // The racer's shown values are the drawing's; take them now.
            ComputeBikeFrame(Player(), &Player()->body->poseSnapshots[SNAPSHOT_SHOWN]);
            // The first 401 steps never end the ride, so wobbles at the start do not count as a
            // turn. After that both a steering angle beyond 0.25 to either side and a speed above
            // 20 are needed.
            if (i > 400 && std::fabs(Player()->steeringAngle) > 0.25f && Player()->speed > 20.0f) break;
        }
        LeaveFastFpu();
    }

    // Looks at the racer from behind and to its side.
    std::vector<uint32_t> Shot(RiderEntity* e, float back, float side, float up, const std::string& name) {
        if (e->body) ComputeBikeFrame(e, &e->body->poseSnapshots[SNAPSHOT_SHOWN]);
        // A reference, so it shows the frame just computed above. A racer without a body keeps the
        // frame it already has.
        const Matrix4& f = e->bikeFrame;
        const Vec3 c = Row(f, 3), fw = Row(f, 1), s = Row(f, 0);
        // The target lies 2 ahead of the bike and 2 above it. Only x and y of the forward and side
        // rows are used, so the bike's lean or pitch does not lift or sink the camera. With back
        // 14, side 6 and up 5 the eye is 14 behind, 6 along the side row and 5 higher than the
        // bike.
        const Vec3 target = {c.x + fw.x * 2.0f, c.y + fw.y * 2.0f, c.z + 2.0f};
        const Vec3 eye = {c.x - fw.x * back + s.x * side, c.y - fw.y * back + s.y * side, c.z + up};
        return ShotAt(eye, target, name);
    }

    std::vector<uint32_t> ShotAt(Vec3 eye, Vec3 target, const std::string& name) {
        SetCameraFov(camera_, 60.0f);
        PointCameraAt(camera_, eye, target);
        // Starts from an empty context for each shot. It stays filled afterwards, and the name
        // test projects the label's point through its screen matrix.
        context_ = RenderContext{};
        context_.adapter = &gRenderDeviceAdapter;
        SetRenderCamera(&context_);
        EXPECT_EQ(BeginRender(), 0);
        RenderDeviceAdapter& a = gRenderDeviceAdapter;
        // Four corners given directly in pixels, with a depth of 0.9999 just short of the far end,
        // so that the world drawn afterwards covers the sky.
        const TLVertex sky[4] = {{0, 0, 0.9999f, 1, SKY, 0xFF000000u, 0, 0},
                                 {W, 0, 0.9999f, 1, SKY, 0xFF000000u, 0, 0},
                                 {W, H, 0.9999f, 1, SKY, 0xFF000000u, 0, 0},
                                 {0, H, 0.9999f, 1, SKY, 0xFF000000u, 0, 0}};
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        a.SetTexture(0);
        // With culling off the winding of the two triangles does not matter. The counter-clockwise
        // setting returns before the world is drawn.
        a.SetRenderState(RS_CULLMODE, CULL_NONE);
        a.DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 4, sky, 6, quad, 0);
        a.SetRenderState(RS_CULLMODE, CULL_CCW);
        RenderWorld(&context_);
        DrawSceneObjects(&context_);
        // The flush follows the world and the objects, so that blended triangles come over the
        // solid ones, and it must happen before EndRender closes the scene.
        a.FlushAlphaTriangles();
        a.SetRenderState(RS_COLORKEYENABLE, 0);
        EndRender();
        // One 32-bit value for each pixel, 307200 in all. The rectangle read below must cover the
        // same W by H, or the buffer would not fit.
        std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_EQ(gRenderState.device->ReadColour(os::Rect{0, 0, W, H}, pixels.data()), 0);
        std::vector<uint8_t> rgb(pixels.size() * 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The cast keeps the low 8 bits after the shift, so 0xFF6A8CC0 is stored as 6A, 8C, C0
            // and the alpha is lost.
            rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
        }
        EXPECT_TRUE(tools::WriteBmpFile("racer-shots/" + name + ".bmp", tools::BmpFromRgb24(W, H, rgb)));
        return pixels;
    }

    // No matrix is passed, so the point goes through the transform the adapter holds at the time
    // of the call. The result is rounded to the nearest pixel and may lie outside the picture.
    static std::pair<int, int> OnScreen(Vec3 p) {
        const TLVertex in{p.x, p.y, p.z, 1, 0, 0, 0, 0};
        TLVertex out{};
        gRenderDeviceAdapter.TransformVertices(nullptr, &out, 1, &in, TRANSFORM_KEEP_DIFFUSE);
        return {static_cast<int>(std::lround(out.x)), static_cast<int>(std::lround(out.y))};
    }
    static Rgb At(const std::vector<uint32_t>& pixels, std::pair<int, int> p) {
        // A point outside the picture reads the nearest edge pixel instead of running past the
        // buffer: (700, -3) becomes (639, 0).
        const int x = std::clamp(p.first, 0, W - 1), y = std::clamp(p.second, 0, H - 1);
        return Unpack(pixels[static_cast<size_t>(y) * W + x]);
    }
    // Pixels that differ from the same view without racers.
    static int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int n = 0;
        // Both pictures must have the same size, since the length of the first one bounds the
        // loop. Differences up to 30 in the channel sum are taken as equal.
        for (size_t i = 0; i < a.size(); ++i)
            if (Distance(Unpack(a[i]), Unpack(b[i])) > 30) ++n;
        return n;
    }
    // A world point of the rider frame.
    static Vec3 InRider(const RiderEntity* e, Vec3 p) {
        // The fourth component 1 makes the frame's position count; with 0 the point would only be
        // turned.
        const Vec4 in = {p.x, p.y, p.z, 1.0f};
        Vec4 out;
        TransformVec4(&e->riderFrame, &in, &out);
        return {out.x, out.y, out.z};
    }

    bool skipped_ = false;
    // Members are destroyed in reverse order, so the services scope goes before the services and
    // the device it was built on.
    std::unique_ptr<os::RenderDevice> device_;
    os::Services services_;
    std::unique_ptr<os::ServicesScope> scope_;
    os::ScriptedWindow window_;
    os::TempFolder folder_;
    tools::DemoRace race_;
    CameraObject* camera_ = nullptr;
    SceneObject* sun_ = nullptr;
    DynamicLight sunLight_{};
    RenderContext context_{};
};

TEST_F(RacerDrawGl, ThePlayerLeansIntoATurn) {
    RideIntoATurn();
    RiderEntity* p = Player();
    // Tells a ride that ran out of steps from one that reached a turn.
    EXPECT_GT(std::fabs(p->steeringAngle), 0.25f);
    // The direction arrow is drawn only for the racer the camera targets.
    camera_->target = p;
    const std::vector<uint32_t> shot = Shot(p, 14.0f, 6.0f, 5.0f, "turn");
    // From above, the shadow darkens the ground beside the bike.
    const std::vector<uint32_t> above = Shot(p, 3.0f, 0.0f, 25.0f, "turn-from-above");
    const Vec3 c = Row(p->bikeFrame, 3), side = Row(p->bikeFrame, 0);
    // A point 1.2 along the bike's side row, put on the terrain's height so that it is a spot of
    // ground and not one in the air beside the bike.
    const Vec3 beside = {c.x + side.x * 1.2f, c.y + side.y * 1.2f, GetTerrainHeight(c.x + side.x * 1.2f, c.y + side.y * 1.2f)};
    const Rgb shaded = At(above, OnScreen(beside));
    // Without the Sun no shadow is cast. The pointer is cleared because the object is gone.
    DeleteSceneObject(sun_);
    sun_ = nullptr;
    const std::vector<uint32_t> unlit = Shot(p, 3.0f, 0.0f, 25.0f, "turn-from-above-without-sun");
    // The view has the same numbers as the one with the Sun and nothing was updated in between, so
    // the same spot of ground is compared.
    const Rgb bare = At(unlit, OnScreen(beside));
    // The margin is on the channel sum: a shaded sum of 200 needs a bare one above 230.
    EXPECT_LT(shaded.r + shaded.g + shaded.b + 30, bare.r + bare.g + bare.b) << "no shadow";
    // The rider's torso and helmet show over the bike, not the world behind.
    Vec3 head;
    GetJointPosition(12, &head, p->model);
    const Rgb helmet = At(shot, OnScreen(InRider(p, head)));
    EXPECT_GT(Distance(helmet, Unpack(SKY)), 40);
    // Hide the racers: their pixels go.
    SetSceneObjectPosition(p->object, 0.0f, 0.0f, -5000.0f);
    for (RiderEntity* e : race_.racers) e->object->draw = nullptr;
    const std::vector<uint32_t> empty = Shot(p, 14.0f, 6.0f, 5.0f, "turn-without-racers");
    // 1500 of the 307200 pixels is about half a percent, enough to rule out stray noise.
    EXPECT_GT(Changed(shot, empty), 1500);
}

TEST_F(RacerDrawGl, MarkerNameClipsAndACrash) {
    RideIntoATurn();
    RiderEntity* p = Player();
    camera_->target = p;
    Config.eventMode = 2;
    Shot(p, 16.0f, 3.0f, 6.0f, "event-mode-2-marker");
    Config.eventMode = 0;

    // A remote racer beside the player, with its name.
    RiderEntityDesc d{};
    d.kind = RIDER_KIND_REMOTE;
    d.name = "Remote";
    d.netSlot = 1;
    const Vec3 c = Row(p->bikeFrame, 3), s = Row(p->bikeFrame, 0);
    // Six units along the player's side row and facing the same way, so that both bikes fit in one
    // view.
    d.startX = c.x + s.x * 6.0f;
    d.startY = c.y + s.y * 6.0f;
    d.facing = Row(p->bikeFrame, 1);
    int32_t words[12];
    {
        uint8_t bytes[HANDLING_BYTES];
        WriteHandlingSettings(tools::DefaultHandling(), bytes);
        // Joins each four bytes into a word, lowest byte first: 00 00 80 3F gives 0x3F800000. The
        // top byte is shifted as unsigned, so a value of 128 or more does not run into a sign bit.
        // The twelve words read bytes 0 to 47.
        for (int i = 0; i < 12; ++i)
            words[i] = static_cast<int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                            static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
    }
    std::copy(words, words + 12, d.handling);
    RiderEntity* remote = CreateRiderEntity(&d);
    ASSERT_NE(remote, nullptr);
    remote->body->beforeStart = 0;
    const std::vector<uint32_t> named = Shot(p, 28.0f, -4.0f, 7.0f, "remote-name");
    // Light glyphs in a box round the label's point above the remote bike.
    const Vec4 labelPoint = {0.0f, 2.5f, 6.0f, 1.0f};
    Vec4 world, screen;
    TransformVec4(&remote->bikeFrame, &labelPoint, &world);
    TransformVec4(context_.screenMatrix, &world, &screen);
    // The perspective divide. The screen matrix leaves the vertical position in z, not in y, so
    // the pixel row is z over w.
    const int lx = static_cast<int>(screen.x / screen.w), ly = static_cast<int>(screen.z / screen.w);
    int light = 0;
    // A box of 52 by 14 pixels, from 12 rows above the point to one below it, cut off at the
    // picture's edges.
    for (int y = std::max(0, ly - 12); y < std::min(H, ly + 2); ++y)
        for (int x = std::max(0, lx - 26); x < std::min(W, lx + 26); ++x) {
            const Rgb q = Unpack(named[static_cast<size_t>(y) * W + x]);
            // All three channels must be bright. The sky, with red 106 and green 140, does not
            // count.
            if (q.r > 190 && q.g > 190 && q.b > 190) ++light;
        }
    EXPECT_GT(light, 30) << lx << "," << ly;
    // Removed before the next shots, which are of the player alone.
    DestroyRiderEntity(remote);

    for (int32_t clip : {1, 24}) {
        ASSERT_EQ(StartRiderClip(p->model, clip), 0);
        const RiderClipRange r = RIDER_CLIP_TABLE[clip];
        // Halfway through the clip, counted from its own first frame: a clip from 10 to 30 is set
        // 10 frames in, not 20. No update follows before the shot, so the pose stays there.
        p->model->clipTime = (r.last - r.first) / 2 * RIDER_CLIP_FRAME_MS;
        Shot(p, 12.0f, 8.0f, 4.0f, "clip-" + std::to_string(clip));
        StopRiderClip(p->model);
    }

    RacePhase = 8;
    // Held down through all 150 steps and let go afterwards.
    race_.input->actions[ACTION_BAIL] = 1;
    EnterFastFpu();
    for (int i = 0; i < 150; ++i) UpdateSceneObjects(10);
    LeaveFastFpu();
    race_.input->actions[ACTION_BAIL] = 0;
    ASSERT_FALSE(p->body->riding);
    // ASSERT, since the lines below read the ragdoll and would be meaningless without a crash.
    ASSERT_NE(p->body->crashedRider, nullptr);
    Shot(p, 14.0f, 8.0f, 6.0f, "crashed");
    // The fallen rider itself, seen from behind the bike's line.
    const Vec3 pelvis = p->body->ragdoll->spring.particles[2].position;
    const Vec3 fw = Row(p->bikeFrame, 1);
    // The pelvis is the camera's target, so it falls near the middle of the picture, seen from 10
    // behind and 5 above.
    const std::vector<uint32_t> fallen =
        ShotAt({pelvis.x - fw.x * 10.0f, pelvis.y - fw.y * 10.0f, pelvis.z + 5.0f}, pelvis, "crashed-rider");
    const Rgb body = At(fallen, OnScreen(pelvis));
    // Green must lead red by more than 20: with red 60, green has to be at least 81.
    EXPECT_GT(body.g, body.r + 20) << "the rider's green suit at the pelvis";
}

}  // namespace
