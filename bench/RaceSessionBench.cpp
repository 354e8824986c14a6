// The race session on the demo data set (the data file and MxValley from the
// tracks folder beside the program), drawn into the recording device.
// - A race frame of 16 ms with the player and seven computer riders racing:
//   the frame loop's steps, the world, the riders, effects and the HUD. The
//   "frame_share" counter is the game's processor time over a 60 Hz frame
//   (16.7 ms) without the time spent inside the recording device (it fills
//   its buffers and copies every draw into its log), which "device_share"
//   gives; the goal is 0.05 or less.
// - RaceLoad and RaceUnload of the race, each beside LoadWorld and
//   UnloadWorld of the same world alone in the same iteration: the
//   "per_load_world" counter is the race's load time over the world's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/BikeSetup.h"
#include "game/GameFlow.h"
#include "game/GameMain.h"
#include "game/RaceSession.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/Paths.h"
#include "os/Process.h"
#include "os/RecordingRenderDevice.h"
#include "os/Services.h"
#include "os/WindowScripted.h"
#include "platform/ImageBuffer.h"
#include "platform/Input.h"
#include "platform/LoadCache.h"
#include "render/DisplayLists.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/PlayerInput.h"
#include "sim/LapTimes.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderEntity.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/ObjectManager.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// The budget the shares are measured against. A measured frame advances the game by 16 ms, but its
// cost is divided by this slightly longer 16.7 ms.
constexpr double kFrameSeconds = 1.0 / 60.0;
// Goes to both Config.computerRiders and RaceLoad, so the two stay equal; with the one local
// entrant it makes eight racers.
constexpr uint32_t kComputers = 7;

// Steers toward the bike's target point with two keys, from the 2D cross product of forward and
// the direction to the target. If forward has unit length in x and y, cross / len is the sine of
// the angle between them, and its sign tells the side. With forward (1, 0) and a target 100 ahead
// and 5 along y, cross is 5, len about 100.1 and sine about 0.05, so key 203 goes down.
void FollowLine(const BikeBody& b, os::ScriptedInputSource& input) {
    const float dx = b.targetPoint.x - b.centre.x, dy = b.targetPoint.y - b.centre.y;
    const float cross = b.forward.x * dy - b.forward.y * dx;
    // The small addend keeps the division defined when the target sits on the centre; cross is
    // then 0, so sine is 0 too and both steering keys are released.
    const float len = FastSqrt(dx * dx + dy * dy) + 1e-6f;
    const float sine = cross / len;
    input.PressKey(54);
    // Between -0.04 and 0.04 neither steering key is held, so a small error does not make the bike
    // weave. Each key is released whenever its own test fails, which stops last frame's key from
    // sticking and keeps the two from being held together.
    if (sine > 0.04f) input.PressKey(203);
    else input.ReleaseKey(203);
    if (sine < -0.04f) input.PressKey(205);
    else input.ReleaseKey(205);
}

// The recording device behind a proxy that adds up the time spent inside it
// (filling its buffers, copying the draws into its log), so the frame's
// share can be given without the fake device's own work.
class TimedDevice final : public os::RenderDevice {
public:
    // The device is borrowed: it must outlive every call made through the proxy, and its owner
    // deletes it.
    explicit TimedDevice(os::RecordingRenderDevice* d) : d_(d) {}
    double seconds = 0.0;

    // Adds its own lifetime to the total when it goes out of scope. The clock starts in the
    // default initialiser of t0, so writing Span{seconds} is enough to begin timing.
    struct Span {
        double& total;
        std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
        ~Span() { total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }
    };
// The return expression is evaluated before span_ is destroyed, so the whole device call falls
// inside the measured time, and the same text serves void methods. It expands to two statements
// and declares a local, so it needs a function body to itself.
#define TIMED(call) \
    Span span_{seconds}; \
    return d_->call
    // From here on each override passes its arguments straight to the device and hands back its
    // result. The device knows nothing of the proxy, so calls it makes on itself are not counted
    // twice. A new method in os::RenderDevice needs a forwarder here as well, or its time would be
    // missing from the total.
    bool EnumerateDrivers(std::vector<os::DriverInfo>& out) override { TIMED(EnumerateDrivers(out)); }
    os::DisplayModeDesc GetDesktopMode() override { TIMED(GetDesktopMode()); }
    int32_t OpenDriver(const os::Guid* g) override { TIMED(OpenDriver(g)); }
    int32_t SetCooperativeLevel(os::Window* w, bool f) override { TIMED(SetCooperativeLevel(w, f)); }
    int32_t FindDevice(const os::Guid& g, os::DeviceInfo& out) override { TIMED(FindDevice(g, out)); }
    std::vector<os::ZBufferFormat> EnumZBufferFormats(const os::Guid& g) override { TIMED(EnumZBufferFormats(g)); }
    int32_t SetDisplayMode(const os::DisplayModeDesc& m) override { TIMED(SetDisplayMode(m)); }
    os::DisplayModeDesc GetDisplayMode() override { TIMED(GetDisplayMode()); }
    void GetWindowClientSize(uint32_t& w, uint32_t& h) override { TIMED(GetWindowClientSize(w, h)); }
    int32_t CreatePrimarySurface(bool f) override { TIMED(CreatePrimarySurface(f)); }
    int32_t CreateClipper() override { TIMED(CreateClipper()); }
    int32_t CreateBackBuffer(uint32_t w, uint32_t h) override { TIMED(CreateBackBuffer(w, h)); }
    int32_t CreateDepthBuffer(const os::ZBufferFormat& f) override { TIMED(CreateDepthBuffer(f)); }
    int32_t CreateDevice3D(const os::Guid& g) override { TIMED(CreateDevice3D(g)); }
    int32_t CreateViewport() override { TIMED(CreateViewport()); }
    void ReleaseViewport() override { TIMED(ReleaseViewport()); }
    uint32_t ReleaseDevice3D() override { TIMED(ReleaseDevice3D()); }
    void ReleaseBackBuffer() override { TIMED(ReleaseBackBuffer()); }
    void ReleaseDepthBuffer() override { TIMED(ReleaseDepthBuffer()); }
    void ReleasePrimarySurface() override { TIMED(ReleasePrimarySurface()); }
    void ReleaseClipper() override { TIMED(ReleaseClipper()); }
    void ReleaseDriver() override { TIMED(ReleaseDriver()); }
    bool HasDepthBuffer() override { TIMED(HasDepthBuffer()); }
    int32_t Present(const os::Rect& r, bool v) override { TIMED(Present(r, v)); }
    void SetLostSwitch(bool on) override { TIMED(SetLostSwitch(on)); }
    bool IsPrimaryLost() override { TIMED(IsPrimaryLost()); }
    int32_t RestorePrimary() override { TIMED(RestorePrimary()); }
    bool IsDepthBufferLost() override { TIMED(IsDepthBufferLost()); }
    int32_t RestoreDepthBuffer() override { TIMED(RestoreDepthBuffer()); }
    int32_t BeginScene() override { TIMED(BeginScene()); }
    int32_t EndScene() override { TIMED(EndScene()); }
    int32_t SetViewport(const os::Rect& r) override { TIMED(SetViewport(r)); }
    os::Rect GetViewport() override { TIMED(GetViewport()); }
    int32_t Clear(const os::Rect& r, uint32_t f, uint32_t c, float z) override { TIMED(Clear(r, f, c, z)); }
    int32_t SetRenderState(uint32_t s, uint32_t v) override { TIMED(SetRenderState(s, v)); }
    uint32_t GetRenderState(uint32_t s) override { TIMED(GetRenderState(s)); }
    int32_t DrawIndexed(uint32_t p, const os::TLVertex* v, uint32_t vc, const uint16_t* i, uint32_t ic,
                        uint32_t f) override {
        TIMED(DrawIndexed(p, v, vc, i, ic, f));
    }
    // Returns the device's own list by reference, so the proxy adds no copy to either share.
    const std::vector<os::TextureFormatInfo>& EnumTextureFormats() override { TIMED(EnumTextureFormats()); }
    os::TextureId CreateTexture(const os::TextureDesc& d) override { TIMED(CreateTexture(d)); }
    void DestroyTexture(os::TextureId id) override { TIMED(DestroyTexture(id)); }
    int32_t LockTexture(os::TextureId id, uint32_t l, os::TextureLock& out) override { TIMED(LockTexture(id, l, out)); }
    int32_t UnlockTexture(os::TextureId id, uint32_t l) override { TIMED(UnlockTexture(id, l)); }
    int32_t UploadTexture(os::TextureId id, uint32_t l, const uint16_t* t, uint32_t p) override {
        TIMED(UploadTexture(id, l, t, p));
    }
    int32_t SetTexture(uint32_t s, os::TextureId id) override { TIMED(SetTexture(s, id)); }
    bool IsTextureLost(os::TextureId id) override { TIMED(IsTextureLost(id)); }
    os::SurfaceId CreateSurface(uint32_t w, uint32_t h) override { TIMED(CreateSurface(w, h)); }
    void DestroySurface(os::SurfaceId id) override { TIMED(DestroySurface(id)); }
    int32_t LockSurface(os::SurfaceId id, os::SurfaceLock& out) override { TIMED(LockSurface(id, out)); }
    int32_t UnlockSurface(os::SurfaceId id) override { TIMED(UnlockSurface(id)); }
    bool IsSurfaceLost(os::SurfaceId id) override { TIMED(IsSurfaceLost(id)); }
    int32_t RestoreSurface(os::SurfaceId id) override { TIMED(RestoreSurface(id)); }
    int32_t BlitSurface(os::SurfaceId s, const os::Rect* sr, os::SurfaceId d, const os::Rect* dr) override {
        TIMED(BlitSurface(s, sr, d, dr));
    }
    int32_t CaptureFrontToSurface(os::SurfaceId d) override { TIMED(CaptureFrontToSurface(d)); }
    int32_t ReadColour(const os::Rect& r, uint32_t* out) override { TIMED(ReadColour(r, out)); }
    int32_t ReadDepth(const os::Rect& r, float* out) override { TIMED(ReadDepth(r, out)); }
    int32_t CaptureFrame(std::vector<uint32_t>& out, uint32_t& w, uint32_t& h) override { TIMED(CaptureFrame(out, w, h)); }
    uint32_t FramesPresented() override { TIMED(FramesPresented()); }
#undef TIMED

private:
    os::RecordingRenderDevice* d_;
};

// The program's surroundings as start-up leaves them, on the recording device.
struct Rig {
    // Time moves only when Frame1 advances this clock, so the game's steps do not depend on how
    // fast the machine runs the benchmark.
    os::ManualClock clock{5000};
    os::ScriptedInputSource input;
    os::HostPathResolver paths;
    os::RecordingRenderDevice* device = new os::RecordingRenderDevice();
    // Declared after device because its initialiser reads that pointer; members are initialised in
    // declaration order.
    TimedDevice timed{device};
    os::ScriptedWindow* window = new os::ScriptedWindow();
    std::string folder;
    WorldListEntry* world = nullptr;
    // Set at the very end of the constructor. It stays false after any early return, and callers
    // must test it before Load, which needs world to be set.
    bool ready = false;

    // Brings the subsystems up in dependency order: services first, then the render device, the
    // load cache, the object manager, input and the world list. A failed step returns early, which
    // still counts as a finished constructor, so the destructor runs on a partly built rig.
    Rig() {
        folder = os::ExecutableFolder();
        // File names are appended directly to the folder below, so it has to end in a slash.
        if (!folder.empty() && folder.back() != '/') folder += '/';
        BuildMathTables();
        os::Services& s = os::GetServices();
        // The services hold plain pointers into this object, so a Rig must stay at one address
        // while they are installed; the destructor clears them.
        s.clock = &clock;
        s.input = &input;
        s.render = &timed;
        s.window = window;
        paths.SetCurrentFolder(folder);
        s.paths = &paths;
        // Copies at most one byte less than the array holds and leaves the last byte alone, so a
        // folder that fills it relies on that byte already being zero.
        std::strncpy(AppState.programFolder, folder.c_str(), sizeof AppState.programFolder - 1);
        CreateImageHeap();
        Config = DefaultConfigRecord();
        InitRenderDeviceAdapter();
        EnumerateDisplayDevices(nullptr);
        window->Create({});
        window->focused = true;
        uint8_t primary[16] = {};
        if (StartRenderDevice(primary, os::kHardwareDeviceGuid.bytes.data(), 640, 480, 16, window, 0) != 0) return;
        if (InitQuadBatch(&gRenderDeviceAdapter, 256) != 0) return;
        // Success is 1 here, while the neighbouring calls report it as 0.
        if (MakeLoadCache((folder + "Trelk2000.dat").c_str()) != 1) return;
        if (InitObjectManager(0, 1, 1, 1, -4100.0f, -4100.0f, -2000.0f, 8100.0f, 8100.0f, 7000.0f) != 0) return;
        AppState.window = window;
        AppState.active = 1;
        InitInput(nullptr, window);
        SetInputActive(1);
        Frame = DefaultFrameCalls();
        LoadRacerResources(nullptr);
        BuildWorldList((folder + "Tracks.dat").c_str(), (folder + "Tracks/").c_str(), &gRenderDeviceAdapter);
        world = FindWorldById(tools::kDemoTrackId);
        Config.laps = 8;
        Config.computerRiders = static_cast<int32_t>(kComputers);
        Config.eventMode = 1;
        BikeChoice = {1, 1, 1, {10, 10, 10, 10}};
        ready = world != nullptr;
    }
    // Undoes the set-up roughly in reverse. The frame benchmark leaves its race loaded, so the
    // race is unloaded here, before the world list and racer resources it was built from. The
    // services are cleared after the shutdown calls that may need them, and the window and device
    // are deleted last because the services and the proxy point at them.
    ~Rig() {
        if (RaceSession.adapter || RacePhase) RaceUnload(nullptr);
        ReleaseControllerDevice();
        FreeWorldList(&gRenderDeviceAdapter);
        FreeRacerResources();
        ShutdownObjectManager();
        ReleaseInput();
        FreeQuadBatch();
        FreeLoadCache();
        StopRenderDevice();
        FreeDisplayDeviceLists();
        DestroyImageHeap();
        AppState = AppStateRecord{};
        os::GetServices() = os::Services{};
        delete window;
        delete device;
    }
    // Loads the race and returns 0 on success. Setting the seed and the entrant anew each time
    // gives repeated loads the same starting input, so their times can be compared.
    int32_t Load() {
        NextRaceSeed = 77;
        FillLocalEntrant(0, nullptr);
        return RaceLoad(&gRenderDeviceAdapter, world, EntrantTable, 1, kComputers);
    }
    // Runs one game frame of ms simulated milliseconds. The keys are set before RunFrame so that
    // this frame's input can see them, and steering is skipped while the player's slot or its body
    // is empty.
    void Frame1(uint32_t ms) {
        if (RiderEntity* p = RaceSession.racers[RaceSession.playerRacer]; p && p->body) FollowLine(*p->body, input);
        clock.Advance(ms);
        RunFrame();
        // ClearLog is called on the device directly, past the proxy, so its time has to be added
        // by hand. Clearing each frame keeps the log from growing through the run.
        TimedDevice::Span span{timed.seconds};
        device->ClearLog();
    }
};

void BM_RaceFrameEightRiders(benchmark::State& state) {
    auto rig = std::make_unique<Rig>();
    if (!rig->ready || rig->Load() != 0) return state.SkipWithError("the demo data set or its race did not load");
    // The fly-over cut short by a key, the countdown, and five seconds of racing.
    for (int f = 0; f < 20000 && !(RacePhase == RACE_PHASE_RACING && GetRaceClock() > 5000); ++f) {
        // Pressed before the sixth frame and released before the seventh, so the key is down for
        // exactly one frame.
        if (f == 5) rig->input.PressKey(57);
        if (f == 6) rig->input.ReleaseKey(57);
        rig->Frame1(16);
    }
    // The loop gives up after 20000 frames, 320 simulated seconds. Without this test a race stuck
    // in an earlier phase would be timed as if it were racing.
    if (RacePhase != RACE_PHASE_RACING) return state.SkipWithError("the race did not start");
    // Counts the filled slots, so the label shows how many racers were really present.
    uint32_t racers = 0;
    for (RiderEntity* r : RaceSession.racers) racers += r ? 1 : 0;
    double seconds = 0.0;
    // Loading and the warm-up frames have already added device time. Both sums must cover the same
    // frames, or the subtraction below would be wrong.
    rig->timed.seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rig->Frame1(16);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // The game's share leaves out the time spent inside the recording device.
    state.counters["frame_share"] =
        benchmark::Counter((seconds - rig->timed.seconds) / kFrameSeconds, benchmark::Counter::kAvgIterations);
    // kAvgIterations divides by the number of frames. With 1000 frames taking 2.0 s, 1.5 s of it
    // in the device, this gives 1.5 * 60 / 1000 = 0.09 and frame_share gives 0.5 * 60 / 1000 =
    // 0.03.
    state.counters["device_share"] = benchmark::Counter(rig->timed.seconds / kFrameSeconds, benchmark::Counter::kAvgIterations);
    state.SetLabel(std::to_string(racers) + " racers, 16 ms frames, recording device");
}
BENCHMARK(BM_RaceFrameEightRiders)->Unit(benchmark::kMillisecond);

void BM_RaceLoadBesideLoadWorld(benchmark::State& state) {
    auto rig = std::make_unique<Rig>();
    if (!rig->ready) return state.SkipWithError("the demo data set did not load");
    double race = 0.0, world = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const int32_t loaded = rig->Load();
        // Unloading is part of the measured time. It comes before the result is tested, so a
        // failed load is also unloaded, and LoadWorld below starts with no race loaded.
        RaceUnload(nullptr);
        auto t1 = std::chrono::steady_clock::now();
        race += std::chrono::duration<double>(t1 - t0).count();
        // The library needs the loop to be left after SkipWithError, hence the return.
        if (loaded != 0) return state.SkipWithError("the race did not load");
        t0 = std::chrono::steady_clock::now();
        const int32_t alone = LoadWorld(rig->world->fileName.c_str(), &gRenderDeviceAdapter, nullptr);
        UnloadWorld();
        t1 = std::chrono::steady_clock::now();
        world += std::chrono::duration<double>(t1 - t0).count();
        if (alone != 0) return state.SkipWithError("the world did not load");
        // Clears the log after both times are taken, so neither sum includes it.
        rig->device->ClearLog();
    }
    state.counters["race_load_ms"] = benchmark::Counter(race * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["load_world_ms"] = benchmark::Counter(world * 1000.0, benchmark::Counter::kAvgIterations);
    // Both totals cover the same iterations, so the count cancels and no averaging is needed: 3.0
    // s against 2.0 s gives 1.5.
    state.counters["per_load_world"] = race / world;
    state.SetLabel("MxValley, 1 player and 7 computer riders");
}
BENCHMARK(BM_RaceLoadBesideLoadWorld)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
