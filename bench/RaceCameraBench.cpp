// The race cameras. Per 10 ms step: the director with its chase camera, the
// chase camera alone (smoothing and constraint), against the baseline of the
// same run, one bike body step. Per frame: the first ride on the demo track
// with eight riders over the recording device (steps, objects, cameras, world
// and racer drawing through the adapter, no GL driver), read as a share of
// a 60 Hz frame (16.7 ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/FirstRide.h"
#include "os/ClockManual.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "sim/BikeBody.h"
#include "sim/ChaseCamera.h"
#include "sim/RaceCamera.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderEntity.h"
#include "base/ConfigRecord.h"
#include "os/ServicesScope.h"
#include "os/WindowScripted.h"
#include "platform/ImageBuffer.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "render/Texture.h"
#include "tools/BikeRide.h"
#include "tools/ByteWriter.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/AiTrack.h"
#include "world/Camera.h"
#include "world/ObjectManager.h"

namespace {

// One computer rider on the demo track, watched by "Main Camera".
struct WatchedRace {
    tools::DemoRace race;
    CameraObject* camera = nullptr;
    bool ok = false;
};

WatchedRace& Watched() {
    static WatchedRace w;
    if (!w.ok && w.race.racers.empty()) {
        static const std::vector<uint8_t> world = tools::BuildDemoTrackWorld();
        if (!tools::StartDemoRace(&w.race, world, false, 1)) return w;
        if (CreateCamera(&w.camera, "Main Camera", UpdateRaceCamera) != 0) return w;
        SetActiveCamera(w.camera);
        w.camera->target = w.race.racers[0];
        ResetRaceCamera();
        w.ok = true;
        // Riding along the track, so the camera has something to follow.
        EnterFastFpu();
        for (int s = 0; s < 300; ++s) UpdateSceneObjects(10);
        LeaveFastFpu();
    }
    return w;
}

void BM_RaceCameraBaseline_BikeStep(benchmark::State& state) {
    WatchedRace& w = Watched();
    if (!w.ok) return state.SkipWithError("the race did not start");
    BikeBody* body = w.race.racers[0]->body;
    EnterFastFpu();
    for (auto _ : state) StepBikeBody(body);
    LeaveFastFpu();
    state.SetLabel("one 5 ms body step");
}
BENCHMARK(BM_RaceCameraBaseline_BikeStep);

void BM_RaceCamera_DirectorStep(benchmark::State& state) {
    WatchedRace& w = Watched();
    if (!w.ok) return state.SkipWithError("the race did not start");
    RaceCamera.mode = static_cast<int32_t>(state.range(0));
    EnterFastFpu();
    for (auto _ : state) UpdateRaceCamera(w.camera->object, 10, w.camera);
    LeaveFastFpu();
    RaceCamera.mode = RACE_CAMERA_TRAILING;
    state.SetLabel("one 10 ms step, with the chase camera's 10 iterations");
}
BENCHMARK(BM_RaceCamera_DirectorStep)->ArgName("mode")->DenseRange(0, 4);

void BM_RaceCamera_ChaseStep(benchmark::State& state) {
    WatchedRace& w = Watched();
    if (!w.ok) return state.SkipWithError("the race did not start");
    ChaseCamera c = RaceChaseCamera;
    Matrix4 m;
    float wobble = 0.0f;
    EnterFastFpu();
    for (auto _ : state) {
        wobble = wobble > 10.0f ? 0.0f : wobble + 0.1f;
        c.goalPosition.x += wobble;
        UpdateChaseCamera(&c, 10);
        benchmark::DoNotOptimize(ConstrainChaseCamera(&c, &m));
    }
    LeaveFastFpu();
    state.SetLabel("10 smoothing iterations and the constraint");
}
BENCHMARK(BM_RaceCamera_ChaseStep);

// The whole frame: the first ride's racers plus four more computer riders.
void BM_FirstRideFrame_8Riders(benchmark::State& state) {
    os::TempFolder folder;
    const std::string path = folder.Path() + "MxValley.wld";
    if (!tools::WriteFileBytes(path, tools::BuildDemoTrackWorld())) return state.SkipWithError("no world file");
    os::ManualClock clock(1000);
    os::RecordingRenderDevice device;
    os::ScriptedWindow window;
    os::Services services;
    services.render = &device;
    services.clock = &clock;
    services.window = &window;
    os::ServicesScope scope(services);
    CreateImageHeap();
    Config = DefaultConfigRecord();
    gRenderState = RenderState{};
    gTextureState = TextureState{};
    InitRenderDeviceAdapter();
    gRenderState.windowedAllowed = 0;
    window.Create({});
    window.focused = true;
    AppState = AppStateRecord{};
    AppState.window = &window;
    AppState.active = 1;
    // A small back buffer: the recording device fills its buffers on every
    // clear, which is the driver's work, not the game's.
    uint8_t primary[16] = {};
    if (StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 160, 120, 16, &window, 0) != 0)
        return state.SkipWithError("the recording display did not start");
    ShutdownObjectManager();
    InitObjectManager(0, 1, 1, 1, -4100.0f, -4100.0f, -2000.0f, 8100.0f, 8100.0f, 7000.0f);
    BuildMathTables();
    if (StartFirstRide(path.c_str(), &gRenderDeviceAdapter) != 0) return state.SkipWithError("the ride did not start");
    std::vector<RiderEntity*> extra;
    for (int32_t i = FirstRide.racerCount; i < 8; ++i) {
        RiderEntityDesc d{};
        d.kind = RIDER_KIND_AI;
        Vec3 at{}, facing{};
        GetStartPosition(i, 8, &at, &facing);
        d.startX = at.x;
        d.startY = at.y;
        d.facing = facing;
        d.riderId = i;
        HandlingSettings h = tools::DefaultHandling(static_cast<float>(i) / 8.0f);
        h.controlScheme = 0;
        uint8_t bytes[HANDLING_BYTES];
        WriteHandlingSettings(h, bytes);
        for (int32_t k = 0; k < HANDLING_WORDS; ++k)
            d.handling[k] = static_cast<int32_t>(static_cast<uint32_t>(bytes[4 * k]) | static_cast<uint32_t>(bytes[4 * k + 1]) << 8 |
                                                 static_cast<uint32_t>(bytes[4 * k + 2]) << 16 |
                                                 static_cast<uint32_t>(bytes[4 * k + 3]) << 24);
        if (RiderEntity* e = CreateRiderEntity(&d)) extra.push_back(e);
    }
    // Past the fly-over and the start: everyone racing.
    RaceCamera.requests[CAMERA_FLAG_VIEW] = 0;
    SetSceneObjectBehaviour(FirstRide.camera->object, UpdateRaceCamera);
    RacePhase = 3;
    for (int f = 0; f < 250; ++f) {
        clock.Advance(17);
        RunFrame();
    }
    for (RiderEntity* e : extra) e->body->beforeStart = 0;
    device.ClearLog();
    uint32_t frames = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        clock.Advance(frames++ % 3 == 2 ? 16 : 17);
        const auto start = std::chrono::steady_clock::now();
        RunFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        device.ClearLog();
        state.ResumeTiming();
    }
    // Per-frame time over the 16.7 ms of a 60 Hz frame.
    if (frames) state.counters["of_16.7ms"] = seconds / frames / (1.0 / 60.0);
    state.SetLabel(std::to_string(FirstRide.racerCount + static_cast<int32_t>(extra.size())) + " riders");
    for (RiderEntity* e : extra) DestroyRiderEntity(e);
    StopFirstRide();
    ShutdownObjectManager();
    ReleaseAllTextureHandles();
    StopRenderDevice();
    gRenderState = RenderState{};
    gTextureState = TextureState{};
    FreeDisplayDeviceLists();
    DestroyImageHeap();
    AppState = AppStateRecord{};
}
BENCHMARK(BM_FirstRideFrame_8Riders)->Unit(benchmark::kMillisecond);

}  // namespace
