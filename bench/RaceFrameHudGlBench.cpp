// A race frame on the GL device (llvmpipe under the offscreen driver) on the
// demo track, behind the player among three computer riders: sky, world and
// racers, with the HUD over it (racing panel, mini map, stunt panel, replay
// panel) and without it. Each iteration draws one frame of each; the
// "hud_ratio" counter is the frame with the HUD over the frame without it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/RaceHud.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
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
#include "sim/PlayerInput.h"
#include "sim/RaceGlobals.h"
#include "sim/RacerDrawing.h"
#include "sim/ReplayCalls.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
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

constexpr int W = 640, H = 480;

// The first three numbers of row r of a 4 x 4 matrix: row 3 starts at m[12], row 1 at m[4]. Frame
// reads the bike's place from row 3 and its heading from row 1.
Vec3 Row(const Matrix4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// Holds everything a frame needs. The constructor returns early when a step fails and leaves ok
// false, so a caller must test ok before Frame. Members are destroyed in reverse order after the
// destructor's body, so the scope goes before the device it was given, and the temporary folder
// outlives the load cache.
struct HudGlScene {
    std::unique_ptr<os::RenderDevice> device;
    os::Services services;
    std::unique_ptr<os::ServicesScope> scope;
    os::ScriptedWindow window;
    os::TempFolder folder;
    tools::DemoRace race;
    CameraObject* camera = nullptr;
    WorldListEntry event;
    RenderContext context{};
    int32_t mapTexture = 0;
    bool ok = false;

    HudGlScene() {
        // The last argument, 0, keeps a video driver that the environment has already chosen.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        BuildMathTables();
        device = os::CreateGlRenderDevice({false});
        // The device has to be in the services before the scope is built from them, and the scope
        // has to exist before StartRenderDevice.
        services.render = device.get();
        scope = std::make_unique<os::ServicesScope>(services);
        CreateImageHeap();
        Config = DefaultConfigRecord();
        Config.eventMode = 0;
        gRenderState = RenderState{};
        InitRenderDeviceAdapter();
        gRenderState.windowedAllowed = 1;
        uint8_t primary[16] = {};
        if (StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), W, H, 16, &window, 0) != 0) return;
        SetViewportSize(W, H);
        InitQuadBatch(&gRenderDeviceAdapter, 256);
        SetQuadBatchScreenSize(W, H);
        tools::DemoDataFile data;
        tools::AddDemoSkins(data);
        tools::AddDemoBike(data);
        tools::AddDemoRider(data);
        tools::AddDemoOverlays(data);
        // The demo models and overlays reach the game through a real file: it is written first,
        // the load cache is made from it, and only then are the racer assets and overlays loaded.
        if (!tools::WriteDemoDataFile(folder.Path(), data)) return;
        if (MakeLoadCache((folder.Path() + tools::kDemoDataFileName).c_str()) != 1) return;
        if (!tools::StartDemoRace(&race, tools::BuildDemoTrackWorld(), true, 3, &gRenderDeviceAdapter)) return;
        if (LoadSharedRacerAssets(&gRenderDeviceAdapter) != 0) return;
        InitRaceOverlays(&gRenderDeviceAdapter);
        if (CreateCamera(&camera, "Main Camera", nullptr) != 0) return;
        SetActiveCamera(camera);
        camera->target = race.racers[0];
        event.trackId = tools::kDemoTrackId;
        RaceSession = RaceSessionRecord{};
        RaceSession.event = &event;
        RaceSession.camera = camera;
        RaceSession.adapter = &gRenderDeviceAdapter;
        // Stops at the shorter of the two lists; slots beyond the racers keep the cleared value
        // from the fresh record.
        for (size_t k = 0; k < race.racers.size() && k < RACE_SLOTS; ++k) RaceSession.racers[k] = race.racers[k];
        RacePhase = RACE_PHASE_RACING;
        FrameRate.framesPerSecond = 60.0f;
        MakeMap();
        AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES);
        ReplayBuffer.panelOn = 1;
        // 600 slices of 10 ms are six simulated seconds. This is the only ride, so every measured
        // frame draws the same standing scene and the two kinds differ only by the HUD.
        Ride(600);
        RiderEntity* p = race.racers[0];
        // Set after the ride, so that its steps can't alter the values the stunt panel shows.
        p->stuntDisplayTime = 100000;
        p->stuntPoints = 420;
        ok = true;
    }
    // Also runs after a failed start, hence the test on camera. Textures are released before the
    // render device stops, and both happen while the device member still exists.
    ~HudGlScene() {
        FreeReplayBuffer();
        ReplayBuffer = ReplayBufferRecord{};
        ReplayCalls = ReplayCallTable{};
        TrackInfo.textures.clear();
        FreeRaceOverlays();
        FreeSharedRacerAssets();
        FreeQuadBatch();
        RaceSession = RaceSessionRecord{};
        RacePhase = 0;
        tools::StopDemoRace(&race);
        if (camera) DestroyCamera(camera);
        SetActiveCamera(nullptr);
        ShutdownObjectManager();
        UnloadWorld();
        FreeLoadCache();
        gRenderDeviceAdapter.ReleaseAllTextures();
        StopRenderDevice();
        FreeDisplayDeviceLists();
        gRenderState = RenderState{};
    }

    // The player's inputs are worked out anew from the body before each step, so the steering
    // answers to where the last step left the bike. The map positions are needed only for drawing,
    // so they are computed once at the end.
    void Ride(int slices) {
        EnterFastFpu();
        for (int i = 0; i < slices; ++i) {
            const tools::RideInputs in = tools::FollowDemoLine(*race.racers[0]->body);
            int32_t* a = race.input->actions;
            a[ACTION_THROTTLE] = in.throttle;
            a[ACTION_LEFT] = in.left;
            a[ACTION_RIGHT] = in.right;
            UpdateSceneObjects(10);
        }
        LeaveFastFpu();
        // Map positions are fractions of the world's extent: with bounds from -100 to 300, a
        // centre at 0 gives 100 / 400 = 0.25.
        const float w = WorldBounds.maxX - WorldBounds.minX, h = WorldBounds.maxY - WorldBounds.minY;
        for (RiderEntity* e : race.racers) {
            if (e->body) ComputeBikeFrame(e, &e->body->poseSnapshots[SNAPSHOT_SHOWN]);
            e->mapPosition[0] = (e->body->centre.x - WorldBounds.minX) / w;
            e->mapPosition[1] = (e->body->centre.y - WorldBounds.minY) / h;
        }
    }

    // The track's map: a plain 64 x 64 picture stands in for the track's own.
    void MakeMap() {
        // If no image can be made, mapTexture stays 0 and the track's texture list is left alone.
        ImageBuffer* map = CreateImage(64, 64, IMAGE_RGB24, "map");
        if (!map) return;
        // Counts by rowBytes, so any padding at the row ends is filled too. The cast wraps at 256:
        // byte 37 gets 259 - 256 = 3.
        for (uint32_t i = 0; i < map->rowBytes * 64; ++i) map->pixels[i] = static_cast<uint8_t>(i * 7);
        gRenderDeviceAdapter.LoadTexture("BenchMap", map, &mapTexture, 1);
        TrackInfo.textures = {mapTexture};
        TrackInfo.textureTable = nullptr;
    }

    // Draws one complete frame from the state Ride left, without advancing the race. The order
    // matters: camera, sky, world, racers, then the HUD on top.
    void Frame(bool hud) {
        const Matrix4& f = race.racers[0]->bikeFrame;
        const Vec3 c = Row(f, 3), fw = Row(f, 1);
        SetCameraFov(camera, 60.0f);
        // The eye sits 9 behind and 4 above the bike, looking at a point 4 ahead and 1.5 up. For a
        // bike at the origin heading along +y, that is from (0, -9, 4) to (0, 4, 1.5). The
        // heading's z is left out, so a pitching bike doesn't raise or lower the view by its
        // slope.
        PointCameraAt(camera, {c.x - fw.x * 9.0f, c.y - fw.y * 9.0f, c.z + 4.0f},
                      {c.x + fw.x * 4.0f, c.y + fw.y * 4.0f, c.z + 1.5f});
        context = RenderContext{};
        context.adapter = &gRenderDeviceAdapter;
        SetRenderCamera(&context);
        BeginRender();
        RenderDeviceAdapter& a = gRenderDeviceAdapter;
        const uint32_t sky = 0xFF6A8CC0u;
        // A full-screen quad already in screen coordinates. Its depth of 0.9999 is almost at the
        // far limit, so the world drawn later covers it.
        const TLVertex back[4] = {{0, 0, 0.9999f, 1, sky, 0xFF000000u, 0, 0},
                                  {W, 0, 0.9999f, 1, sky, 0xFF000000u, 0, 0},
                                  {W, H, 0.9999f, 1, sky, 0xFF000000u, 0, 0},
                                  {0, H, 0.9999f, 1, sky, 0xFF000000u, 0, 0}};
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        a.SetTexture(0);
        // Culling is off for the sky, so the winding of its two triangles doesn't matter; the
        // world needs it back on.
        a.SetRenderState(RS_CULLMODE, CULL_NONE);
        a.DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 4, back, 6, quad, 0);
        a.SetRenderState(RS_CULLMODE, CULL_CCW);
        RenderWorld(&context);
        DrawSceneObjects(&context);
        // Triangles held back for blending must go out here, while the scene's depth states still
        // apply, and before the HUD is laid over them.
        a.FlushAlphaTriangles();
        if (hud) {
            a.SetRenderState(RS_CULLMODE, CULL_NONE);
            a.SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
            a.SetRenderState(RS_ALPHABLENDENABLE, 1);
            a.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            a.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
            // With depth writing and testing off, the HUD covers the scene whatever its depth.
            // Both must be on again before the next frame's world is drawn.
            a.SetRenderState(RS_ZWRITEENABLE, 0);
            a.SetRenderState(RS_ZENABLE, 0);
            DrawRaceHud(RaceSession.racers, static_cast<uint32_t>(race.racers.size()), 0, &context);
            // Flushed before the depth states return, or held HUD triangles would be tested
            // against the scene.
            a.FlushAlphaTriangles();
            a.SetRenderState(RS_ZENABLE, 1);
            a.SetRenderState(RS_ZWRITEENABLE, 1);
            a.SetRenderState(RS_CULLMODE, CULL_CCW);
        }
        EndRender();
        // Wait for the frame, so its cost is in the time measured.
        std::vector<uint32_t> pixel(1);
        gRenderState.device->ReadColour(os::Rect{0, 0, 1, 1}, pixel.data());
    }
};

// The scene is built before the timed loop, so loading and the ride don't count. One iteration is
// two frames, so the benchmark's own time is their sum; the counters give each frame by itself.
void BM_RaceFrameGl_HudOverNoHud(benchmark::State& state) {
    HudGlScene scene;
    if (!scene.ok) return state.SkipWithError("no GL device or no race");
    double without = 0.0, with = 0.0;
    bool hudFirst = false;
    for (auto _ : state) {
        // Turn about, so neither frame always follows the other.
        hudFirst = !hudFirst;
        double ms[2];
        for (int k = 0; k < 2; ++k) {
            // When hudFirst is true, k = 0 draws with the HUD and k = 1 without; when false, the
            // other way round. The first iteration starts with the HUD.
            const bool hud = (k == 0) == hudFirst;
            const auto t0 = std::chrono::steady_clock::now();
            scene.Frame(hud);
            // Slot 1 is the frame with the HUD and slot 0 the one without, whichever came first.
            // The values are in seconds until the counters multiply by 1000.
            ms[hud ? 1 : 0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        without += ms[0];
        with += ms[1];
    }
    const double n = static_cast<double>(state.iterations());
    // Sums are divided at the end rather than averaging single ratios: over 100 iterations, 0.8 s
    // without and 1.0 s with give 8 ms, 10 ms and a ratio of 1.25.
    state.counters["ms_no_hud"] = without / n * 1000.0;
    state.counters["ms_hud"] = with / n * 1000.0;
    state.counters["hud_ratio"] = without > 0.0 ? with / without : 0.0;
    state.SetLabel("two frames an iteration, with and without the HUD in turn");
}
// At least two seconds of running gives the sums enough frames to even out single slow ones.
BENCHMARK(BM_RaceFrameGl_HudOverNoHud)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
