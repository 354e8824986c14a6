// The race HUD over a race on the demo track on the GL device (offscreen
// SDL, Mesa llvmpipe): the replay panel while a recorded ride plays back,
// written as replay-panel.png for a look, and the mini map's dots, which
// must fall on the track line of a map drawn from the riding line in world
// box fractions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "base/ReplaySheet.h"
#include "frame/FrameLoop.h"
#include "game/RaceHud.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "game/ReplayPanel.h"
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
#include "sim/RaceGlobals.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderControllers.h"
#include "sim/PlayerInput.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderEntity.h"
#include "tests/support/PngFile.h"
#include "tools/BikeRide.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoOverlays.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Camera.h"
#include "world/ObjectManager.h"
#include "world/TrackInfo.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// Rides a demo race, draws frames of it offscreen and judges the HUD both by the pixels read back
// and by what HudFrame says was drawn. The fixture brings up the device, the demo data, the race
// and a camera, then fills the global RaceSession by hand. A test then calls Ride to move the
// racers, PlaceDots to write their map positions and Frame to get a picture, in that order, since
// the HUD draws from what the earlier two left behind. Nearly everything touched is global, so
// TearDown has to put it back.
constexpr int W = 640, H = 480;
constexpr uint32_t SKY = 0xFF6A8CC0u;
constexpr uint32_t LINE = 0xFF20E040u;

// Four floats make a row and the fourth is dropped, so row 3 starts at element 12. Frame takes row
// 3 of a bike's matrix as its position and row 1 as its forward direction.
Vec3 Row(const Matrix4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }
// Sum of the three channel differences, from 0 to 765, with alpha left out. SKY against LINE gives
// 74 + 84 + 128 = 286.
int Distance(uint32_t a, uint32_t b) {
    return std::abs(Channel(a, 16) - Channel(b, 16)) + std::abs(Channel(a, 8) - Channel(b, 8)) +
           std::abs(Channel(a, 0) - Channel(b, 0));
}

// Holds whatever the globals point at, such as event_ and camera_, so TearDown clears RaceSession
// before these members go away.
class RaceHudRaceGl : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a video driver that the environment already names.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        BuildMathTables();
        device_ = os::CreateGlRenderDevice({false});
        services_.render = device_.get();
        scope_ = std::make_unique<os::ServicesScope>(services_);
        ASSERT_EQ(CreateImageHeap(), 0);
        // Saved before the defaults go in, so that TearDown can restore it on the skipped path as
        // well.
        savedConfig_ = Config;
        Config = DefaultConfigRecord();
        Config.eventMode = 0;
        gRenderState = RenderState{};
        InitRenderDeviceAdapter();
        gRenderState.windowedAllowed = 1;
        uint8_t primary[16] = {};
        if (StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), W, H, 16, &window_, 0) != 0) {
            // A skip ends SetUp here, but TearDown still runs. The flag tells it that the race,
            // the camera and the caches were never made.
            skipped_ = true;
            GTEST_SKIP() << "no GL display";
        }
        SetViewportSize(W, H);
        ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        SetQuadBatchScreenSize(W, H);
        tools::DemoDataFile data;
        tools::AddDemoSkins(data);
        tools::AddDemoBike(data);
        tools::AddDemoRider(data);
        tools::AddDemoOverlays(data);
        // The assets go into one file in the fixture's own folder. It must be written before the
        // load cache is made from its path, and the cache must exist before the race and the
        // overlays ask for their assets.
        ASSERT_TRUE(tools::WriteDemoDataFile(folder_.Path(), data));
        // Success is 1 here, while most calls around it return 0.
        ASSERT_EQ(MakeLoadCache((folder_.Path() + tools::kDemoDataFileName).c_str()), 1);
        ASSERT_TRUE(tools::StartDemoRace(&race_, tools::BuildDemoTrackWorld(), true, 3, &gRenderDeviceAdapter));
        ASSERT_EQ(LoadSharedRacerAssets(&gRenderDeviceAdapter), 0);
        ASSERT_EQ(InitRaceOverlays(&gRenderDeviceAdapter), 0);
        ASSERT_EQ(CreateCamera(&camera_, "Main Camera", nullptr), 0);
        SetActiveCamera(camera_);
        camera_->target = Player();
        event_.trackId = kDemoTrackIdForEvents;
        event_.name = "MxValley";
        RaceSession = RaceSessionRecord{};
        RaceSession.event = &event_;
        RaceSession.camera = camera_;
        RaceSession.adapter = &gRenderDeviceAdapter;
        RaceSession.playerRacer = 0;
        // Bounded by both the race's own count and the session's slots. Slots beyond the race keep
        // the value they have in a fresh record.
        for (size_t k = 0; k < race_.racers.size() && k < RACE_SLOTS; ++k) RaceSession.racers[k] = race_.racers[k];
        RacePhase = RACE_PHASE_RACING;
        // Ride steps the scene directly without the frame loop, so the rate that the HUD reads is
        // set by hand.
        FrameRate.framesPerSecond = 60.0f;
    }
    void TearDown() override {
        Config.eventMode = 0;
        Config = savedConfig_;
        if (skipped_) {
            FreeDisplayDeviceLists();
            return;
        }
        FreeReplayBuffer();
        ReplayBuffer = ReplayBufferRecord{};
        ReplayCalls = ReplayCallTable{};
        // Nonzero only after MakeMap has loaded its texture. The world's own list and table go
        // back before UnloadWorld, so that the unload finds the world's textures and not the
        // test's.
        if (mapTexture_) {
            gRenderDeviceAdapter.ReleaseTexture(mapTexture_);
            TrackInfo.textures = worldMap_;
            TrackInfo.textureTable = worldMapTable_;
        }
        FreeRaceOverlays();
        FreeSharedRacerAssets();
        FreeQuadBatch();
        RaceSession = RaceSessionRecord{};
        RacePhase = 0;
        FrameRate = FrameStats{};
        tools::StopDemoRace(&race_);
        // A failed ASSERT in SetUp can end it before the camera is made, so the pointer is
        // checked.
        if (camera_) DestroyCamera(camera_);
        SetActiveCamera(nullptr);
        ShutdownObjectManager();
        UnloadWorld();
        FreeLoadCache();
        // Textures are released while the device still runs, so this comes before
        // StopRenderDevice.
        gRenderDeviceAdapter.ReleaseAllTextures();
        StopRenderDevice();
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
    }

    static constexpr uint32_t kDemoTrackIdForEvents = tools::kDemoTrackId;
    RiderEntity* Player() { return race_.racers[0]; }

    // Holds the action through a single 5 ms update, then lets go, so the updates in the next Ride
    // don't see the key as still down.
    void Press(int32_t action) {
        ReplayBuffer.actions[action] = 1;
        ReplayMenuUpdate(5);
        ReplayBuffer.actions[action] = 0;
    }

    // The player on the riding line, the race's 10 ms steps.
    void Ride(int slices) {
        EnterFastFpu();
        for (int i = 0; i < slices; ++i) {
            // The controls are worked out anew in each slice from where the body is now, which
            // keeps the steering on the line. Only the player's input is written here.
            const tools::RideInputs in = tools::FollowDemoLine(*Player()->body);
            int32_t* a = race_.input->actions;
            a[ACTION_THROTTLE] = in.throttle;
            a[ACTION_BRAKE] = in.brake;
            a[ACTION_LEFT] = in.left;
            a[ACTION_RIGHT] = in.right;
            UpdateSceneObjects(10);
            // Two 5 ms updates match the 10 ms the scene has just moved, so the replay's time
            // keeps pace with the race's.
            ReplayMenuUpdate(5);
            ReplayMenuUpdate(5);
        }
        LeaveFastFpu();
        // Done once after the last slice: Frame aims its camera by the player's bikeFrame, which
        // is brought up to date here from the shown snapshot.
        for (RiderEntity* e : race_.racers)
            if (e->body) ComputeBikeFrame(e, &e->body->poseSnapshots[SNAPSHOT_SHOWN]);
    }

    // The map positions as the race writes them each frame: world box fractions.
    void PlaceDots() {
        // A centre at the box's minimum gives 0, at its maximum 1 and halfway 0.5. The y fraction
        // grows with world y and is turned over only when it becomes a screen row. Each racer must
        // have a body.
        const float w = WorldBounds.maxX - WorldBounds.minX, h = WorldBounds.maxY - WorldBounds.minY;
        for (RiderEntity* e : race_.racers) {
            e->mapPosition[0] = (e->body->centre.x - WorldBounds.minX) / w;
            e->mapPosition[1] = (e->body->centre.y - WorldBounds.minY) / h;
        }
    }

    // A 64 x 64 map of the riding line, u and v in world box fractions with
    // v = 1 - y, the line two texels wide on black.
    void MakeMap() {
        ImageBuffer* map = CreateImage(64, 64, IMAGE_RGB24, "map");
        ASSERT_NE(map, nullptr);
        std::fill(map->pixels, map->pixels + map->rowBytes * 64, 0);
        const float w = WorldBounds.maxX - WorldBounds.minX, h = WorldBounds.maxY - WorldBounds.minY;
        // The samples must lie closer than a texel or the line would show gaps. A lap as long as
        // the map's four edges, 256 texels, would space them about 0.06 apart.
        for (int i = 0; i < 4000; ++i) {
            float x, y;
            tools::DemoTrackCentre(static_cast<float>(i) / 4000.0f, &x, &y);
            const float u = (x - WorldBounds.minX) / w * 64.0f, v = (1.0f - (y - WorldBounds.minY) / h) * 64.0f;
            for (int dy = -1; dy <= 0; ++dy)
                for (int dx = -1; dx <= 0; ++dx) {
                    // Rounding and then taking the texel before as well centres the two-texel line
                    // on the point: u = 32.0 gives texels 31 and 32.
                    const int tx = static_cast<int>(u + 0.5f) + dx, ty = static_cast<int>(v + 0.5f) + dy;
                    // A point on the box's edge reaches outside the image: u = 0 gives texels -1
                    // and 0, and u = 64 gives 63 and 64.
                    if (tx < 0 || ty < 0 || tx >= 64 || ty >= 64) continue;
                    uint8_t* p = map->pixels + static_cast<size_t>(ty) * map->rowBytes + static_cast<size_t>(tx) * 3;
                    p[0] = Channel(LINE, 16), p[1] = Channel(LINE, 8), p[2] = Channel(LINE, 0);
                }
        }
        gRenderDeviceAdapter.LoadTexture("HudTestMap", map, &mapTexture_, 1);   // the texture keeps the image
        ASSERT_NE(mapTexture_, 0);
        // Kept for TearDown. A second call in the same test would save the test map here and lose
        // the world's, so MakeMap is called once at most.
        worldMap_ = TrackInfo.textures;
        worldMapTable_ = TrackInfo.textureTable;
        TrackInfo.textures = {mapTexture_};
        TrackInfo.textureTable = nullptr;
    }

    // One race frame: sky, world, racers from behind the player, then the
    // HUD with the overlay's states.
    std::vector<uint32_t> Frame(bool world) {
        const Matrix4& f = Player()->bikeFrame;
        const Vec3 c = Row(f, 3), fw = Row(f, 1);
        SetCameraFov(camera_, 60.0f);
        // The eye is 9 units behind the bike and 4 above, looking at a point 4 ahead and 1.5 up.
        // Heights are offsets from the bike's position and ignore the z of its forward row, so a
        // pitching bike doesn't tilt the view through them.
        PointCameraAt(camera_, {c.x - fw.x * 9.0f, c.y - fw.y * 9.0f, c.z + 4.0f}, {c.x + fw.x * 4.0f, c.y + fw.y * 4.0f, c.z + 1.5f});
        context_ = RenderContext{};
        context_.adapter = &gRenderDeviceAdapter;
        SetRenderCamera(&context_);
        EXPECT_EQ(BeginRender(), 0);
        RenderDeviceAdapter& a = gRenderDeviceAdapter;
        // Without the world the ground is plain black, so two such frames differ only by what the
        // HUD draws.
        const uint32_t back = world ? SKY : 0xFF000000u;
        // The backdrop lies at depth 0.9999, just short of the far end, so the world drawn
        // afterwards covers it.
        const TLVertex sky[4] = {{0, 0, 0.9999f, 1, back, 0xFF000000u, 0, 0},
                                 {W, 0, 0.9999f, 1, back, 0xFF000000u, 0, 0},
                                 {W, H, 0.9999f, 1, back, 0xFF000000u, 0, 0},
                                 {0, H, 0.9999f, 1, back, 0xFF000000u, 0, 0}};
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        a.SetTexture(0);
        a.SetRenderState(RS_CULLMODE, CULL_NONE);
        a.DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 4, sky, 6, quad, 0);
        a.SetRenderState(RS_CULLMODE, CULL_CCW);
        if (world) {
            RenderWorld(&context_);
            DrawSceneObjects(&context_);
            // Flushed before the HUD changes the depth and blend states, so triangles queued by
            // the world are drawn under the world's states.
            a.FlushAlphaTriangles();
        }
        a.SetRenderState(RS_COLORKEYENABLE, 0);
        a.SetRenderState(RS_CULLMODE, CULL_NONE);
        a.SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
        a.SetRenderState(RS_ALPHABLENDENABLE, 1);
        a.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        a.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        // With the depth test off and no depth written, drawing order alone decides what ends up
        // on top. That is why the order of the dots matters later.
        a.SetRenderState(RS_ZFUNC, CMP_ALWAYS);
        a.SetRenderState(RS_ZWRITEENABLE, 0);
        a.SetRenderState(RS_ZENABLE, 0);
        DrawRaceHud(RaceSession.racers, static_cast<uint32_t>(race_.racers.size()), 0, &context_);
        a.FlushAlphaTriangles();
        // Frame doesn't set the depth states before drawing the world, so they are put back here
        // for the next call.
        a.SetRenderState(RS_ZENABLE, 1);
        a.SetRenderState(RS_ZWRITEENABLE, 1);
        a.SetRenderState(RS_ZFUNC, static_cast<int32_t>(os::CMP_LESSEQUAL));
        a.SetRenderState(RS_CULLMODE, CULL_CCW);
        EndRender();
        std::vector<uint32_t> pixels(static_cast<size_t>(W) * H);
        EXPECT_EQ(gRenderState.device->ReadColour(os::Rect{0, 0, W, H}, pixels.data()), 0);
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y) * W + x]; }
    // The mean colour inside a rectangle of the frame.
    static uint32_t Mean(const std::vector<uint32_t>& p, const ReplayButtonRect& r) {
        // The outer 4 pixels on each side are left out, which keeps a button's border out of the
        // mean. A rectangle 8 pixels or less across has nothing left, and the result is 0 instead
        // of a division by zero.
        long sum[3] = {};
        long n = 0;
        for (int y = r.top + 4; y < r.bottom - 4; ++y)
            for (int x = r.left + 4; x < r.right - 4; ++x, ++n)
                for (int c = 0; c < 3; ++c) sum[c] += Channel(At(p, x, y), 16 - 8 * c);
        if (n == 0) return 0;
        return 0xFF000000u | static_cast<uint32_t>(sum[0] / n) << 16 | static_cast<uint32_t>(sum[1] / n) << 8 |
               static_cast<uint32_t>(sum[2] / n);
    }

    bool skipped_ = false;
    ConfigRecord savedConfig_;
    // Members are destroyed in reverse order, so scope_ goes before the services and the device it
    // was made with.
    std::unique_ptr<os::RenderDevice> device_;
    os::Services services_;
    std::unique_ptr<os::ServicesScope> scope_;
    os::ScriptedWindow window_;
    os::TempFolder folder_;
    tools::DemoRace race_;
    CameraObject* camera_ = nullptr;
    RenderContext context_{};
    WorldListEntry event_;
    int32_t mapTexture_ = 0;
    std::vector<int32_t> worldMap_;
    TextureTable* worldMapTable_ = nullptr;
};

TEST_F(RaceHudRaceGl, TheReplayPanelDuringPlayback) {
    // The buffer comes first: without one the HUD draws no panel, even with the panel's flag set.
    ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    Press(REPLAY_ACTION_PANEL);
    ASSERT_EQ(ReplayPanelOn(), 1);
    Ride(200);
    Press(REPLAY_ACTION_RECORD);
    Ride(800);   // 8 s on tape
    Press(REPLAY_ACTION_STOP);
    // More than 30 keyframes in 8 seconds means about four a second or better, enough for playback
    // to have something to run through.
    ASSERT_GT(ReplayBuffer.keyframeTotal, 30);
    // The slot actions are numbered in a row, so SLOT1 + 2 is slot 3, the button expected to be
    // lit below.
    Press(REPLAY_ACTION_SLOT1 + 2);
    Press(REPLAY_ACTION_PLAY);
    ASSERT_EQ(IsReplayPlaying(), 1);
    // 3 seconds into an 8 second recording, so playback must still be running and its position
    // past zero.
    Ride(300);
    ASSERT_EQ(IsReplayPlaying(), 1);
    EXPECT_EQ(Player()->body->kind, BODY_REPLAY);
    EXPECT_GT(ReplayBuffer.perMille, 0);
    PlaceDots();
    const std::vector<uint32_t> pixels = Frame(true);
    testsupport::WritePng("replay-panel.png", pixels, W, H);
    EXPECT_EQ(HudFrame.replayPanel, 1);
    EXPECT_EQ(HudFrame.replayCounter, 1);
    // Play and slot 3 lit from the on sheet: its bright plate; record and
    // stop from the off sheet: the dark one.
    const auto lit = [&](ReplayButton b) { return Mean(pixels, ReplayButtonRects[static_cast<int>(b)]); };
    // The bounds leave a gap: a lit plate's mean red is above 150 and a dark one's below 130, so
    // no button can pass as both.
    for (ReplayButton b : {ReplayButton::Play, ReplayButton::Slot3}) {
        EXPECT_GT(Channel(lit(b), 16), 150) << static_cast<int>(b);
        EXPECT_GT(Channel(lit(b), 8), 100) << static_cast<int>(b);
    }
    for (ReplayButton b : {ReplayButton::Record, ReplayButton::Stop, ReplayButton::Slot1, ReplayButton::Save})
        EXPECT_LT(Channel(lit(b), 16), 130) << static_cast<int>(b);
    // The counter's digits show inside its open frame: light strokes.
    int light = 0;
    // The box is 60 by 21 pixels, 1260 in all. A pixel counts when red, green and blue are each
    // above 140, which a strongly coloured background fails.
    for (int y = 452; y < 473; ++y)
        for (int x = 445; x < 505; ++x) {
            const uint32_t c = At(pixels, x, y);
            light += Channel(c, 16) > 140 && Channel(c, 8) > 140 && Channel(c, 0) > 140;
        }
    EXPECT_GT(light, 20);
}

// The track's own map (the world's, else one drawn here from the riding
// line): each racer's dot sits on the line the bare map shows.
TEST_F(RaceHudRaceGl, MiniMapDotsFallOnTheTrackLine) {
    Ride(2500);   // the pack spreads out along the line
    // The world's map goes first, because MakeMap replaces it for the rest of the test. That pass
    // is skipped when the world has no map texture; the drawn map is checked either way.
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the world's map" : "a map drawn from the line");
        if (own && (TrackInfo.textures.empty() || TrackInfo.textures[0] == 0)) continue;
        if (!own) MakeMap();
        RaceSession.hudToggles[0] = 0;  // the map alone
        RaceSession.hudToggles[1] = 1;
        // The map without dots, then with them.
        for (RiderEntity* e : race_.racers) e->mapPosition[0] = e->mapPosition[1] = -1.0f;
        const std::vector<uint32_t> map = Frame(false);
        ASSERT_EQ(HudFrame.miniMap, 1);
        ASSERT_EQ(HudFrame.dots, 0);
        PlaceDots();
        const std::vector<uint32_t> dots = Frame(false);
        testsupport::WritePng(own ? "hud-minimap.png" : "hud-minimap-line.png", dots, W, H);
        ASSERT_EQ(HudFrame.dots, static_cast<int32_t>(race_.racers.size()));
        EXPECT_EQ(HudFrame.dotOrder[race_.racers.size() - 1], 0) << "the player's dot last";
        // The line: what differs from the map's commonest colour.
        std::map<uint32_t, int> counts;
        // The map covers 112 by 112 pixels with its top left corner at (13, 354). Alpha is masked
        // off so that it can't split one colour into several counts.
        for (int y = 354; y < 466; ++y)
            for (int x = 13; x < 125; ++x) ++counts[At(map, x, y) & 0xFFFFFF];
        uint32_t ground = 0;
        int most = 0;
        for (const auto& [c, n] : counts)
            if (n > most) most = n, ground = c;
        // On the drawn map the line is 32 + 224 + 64 = 320 away from black, so even pixels
        // softened by filtering to a third of that still count.
        const auto onLine = [&](int x, int y) { return Distance(At(map, x, y), ground) > 90; };
        int lineInMap = 0;
        for (int y = 354; y < 466; ++y)
            for (int x = 13; x < 125; ++x) lineInMap += onLine(x, y);
        ASSERT_GT(lineInMap, 100) << "the map shows its line";
        for (size_t k = 0; k < race_.racers.size(); ++k) {
            SCOPED_TRACE(k);
            const RiderEntity* e = race_.racers[k];
            // Turns the fractions into pixels of the map, with y turned over: (0.5, 0.25) gives 13
            // + 56 = 69 and 354 + 84 = 438.
            const int cx = static_cast<int>(std::lround(13.0f + 112.0f * e->mapPosition[0]));
            const int cy = static_cast<int>(std::lround(354.0f + 112.0f * (1.0f - e->mapPosition[1])));
            // A margin of 3 pixels keeps the 7 by 7 window searched below wholly on the map: cx
            // from 16 to 121 reaches columns 13 to 124.
            ASSERT_TRUE(cx >= 16 && cx < 122 && cy >= 357 && cy < 463);
            // The dot in the racer's colour at its centre ...
            const uint32_t want = k == 0 ? 0xFFFF0000u : 0xFFFFFFFFu;
            EXPECT_LT(Distance(At(dots, cx, cy), want), 60) << std::hex << At(dots, cx, cy);
            // ... over the line: the bare map has line pixels within 3 pixels.
            int near = 0;
            for (int y = cy - 3; y <= cy + 3; ++y)
                for (int x = cx - 3; x <= cx + 3; ++x) near += onLine(x, y);
            EXPECT_GT(near, 0) << "the dot at (" << cx << ", " << cy << ") is off the line";
        }
    }
}

}  // namespace
