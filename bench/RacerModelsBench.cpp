// The racer models: eight racers posed and drawn on an adapter that only
// transforms (the device's work left out), against the same racers' bodies
// stepped for one 16.7 ms frame; the live blend against clip playback; and
// loading the shared set against reading its files. Read each first line as
// a multiple of its baseline; "frame_share" is the drawing's share of a
// 60 Hz frame on this machine.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/BikeModel.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderControllers.h"
#include "sim/RiderModel.h"
#include "sim/RiderSkeleton.h"
#include "tools/DemoRace.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/ObjectManager.h"

namespace {

// Draw and state calls report success (0) without reaching a device, while the vertex transform
// inherited from RenderDeviceAdapter still runs, so that is the part of drawing that gets timed.
class TransformOnlyAdapter : public RenderDeviceAdapter {
public:
    TransformOnlyAdapter() {
        SetIdentityMatrix4(&identity_);
        // The base class is given a pointer to this object's own member, so the adapter must stay
        // where it was built: a copied or moved one would still point at the old matrix.
        viewProjection = &identity_;
    }
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t indexCount, const uint16_t*,
                                 uint32_t) override {
        triangles += indexCount / 3;
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
    int32_t SetTexture(int32_t) override { return 0; }
    int64_t triangles = 0;

private:
    Matrix4 identity_;
};

// The constructor runs in dependent steps: write the data file, cache it, load the shared assets
// from it, then start the race. The first step that fails returns and leaves ok false, which every
// benchmark tests before touching the racers.
struct Fixture {
    os::TempFolder folder;
    std::string file;
    TransformOnlyAdapter adapter;
    tools::DemoRace race;
    RenderContext context{};
    Matrix4 screen{};
    bool ok = false;
    Fixture() {
        BuildMathTables();
        CreateImageHeap();
        tools::DemoDataFile data;
        tools::AddDemoSkins(data);
        tools::AddDemoMenuArt(data);
        tools::AddDemoBike(data);
        tools::AddDemoRider(data);
        if (!tools::WriteDemoDataFile(folder.Path(), data)) return;
        file = folder.Path() + tools::kDemoDataFileName;
        // The two calls report success differently: MakeLoadCache returns 1 and
        // LoadSharedRacerAssets returns 0.
        if (MakeLoadCache(file.c_str()) != 1 || LoadSharedRacerAssets(&adapter) != 0) return;
        // Static, so the world's bytes outlive this constructor just as the race does.
        static const std::vector<uint8_t> world = tools::BuildDemoTrackWorld();
        if (!tools::StartDemoRace(&race, world, false, 8)) return;
        // A zero normal takes the position out of the plane equation, so every point gets the same
        // answer from each plane and where a racer stands cannot change the clipping result.
        for (FrustumPlane& p : context.planes) p = {{0.0f, 0.0f, 0.0f}, 1.0f};
        SetIdentityMatrix4(&screen);
        // The context points into this fixture (screen here, adapter below), so the fixture must
        // not be moved.
        context.screenMatrix = &screen;
        context.viewportWidth = 640;
        context.viewportHeight = 480;
        context.adapter = &adapter;
        // Near the racers, so every one is posed.
        context.position = {race.racers[0]->body->centre.x, race.racers[0]->body->centre.y, 0.0f};
        for (RiderEntity* e : race.racers) e->model->localPlayer = 1;
        ok = true;
    }
};

// Built on the first call, before a timed loop starts, and shared by all the benchmarks here.
// State carries over: bodies moved by the stepping baseline are drawn later from where they ended
// up.
Fixture& Get() {
    static Fixture f;
    return f;
}

// One iteration is 4 steps of 8 bodies, 32 StepBikeBody calls. As 16.7 / 5 is about 3.3, four
// steps is the upper end of what a frame needs.
void BM_RacerFrameBaseline_StepBodies(benchmark::State& state) {
    Fixture& f = Get();
    if (!f.ok) return state.SkipWithError("no fixture");
    EnterFastFpu();
    // A 16.7 ms frame: three or four 5 ms steps of every body.
    for (auto _ : state)
        for (int s = 0; s < 4; ++s)
            for (RiderEntity* e : f.race.racers) StepBikeBody(e->body);
    LeaveFastFpu();
}
BENCHMARK(BM_RacerFrameBaseline_StepBodies)->Unit(benchmark::kMicrosecond);

void BM_RacerFrame_PoseAndDraw8(benchmark::State& state) {
    Fixture& f = Get();
    if (!f.ok) return state.SkipWithError("no fixture");
    for (auto _ : state)
        for (RiderEntity* e : f.race.racers) DrawRiderEntity(e->object, &f.context);
    // The rate flag gives 0.0167 * iterations / time and the invert flag turns it over, leaving
    // the time per iteration divided by 16.7 ms. Drawing that takes 1.67 ms shows as 0.1.
    state.counters["frame_share"] =
        benchmark::Counter(0.0167, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RacerFrame_PoseAndDraw8)->Unit(benchmark::kMicrosecond);

void BM_RiderPoseBaseline_Clip(benchmark::State& state) {
    Fixture& f = Get();
    if (!f.ok) return state.SkipWithError("no fixture");
    RiderModelInstance m{};
    m.livePose = 1;
    for (auto _ : state) {
        // Starting the clip again in each iteration and then fixing its time makes every pass pose
        // the same instant. The cost of StartRiderClip is therefore part of this baseline.
        StartRiderClip(&m, 24);
        m.clipTime = 1234;
        PoseRiderModel(&m);
    }
}
BENCHMARK(BM_RiderPoseBaseline_Clip);

void BM_RiderPose_LiveBlend(benchmark::State& state) {
    Fixture& f = Get();
    if (!f.ok) return state.SkipWithError("no fixture");
    // No clip is started here, so the pose comes from the four blend values, which stay the same
    // through the run.
    RiderModelInstance m{};
    m.livePose = 1;
    m.pose[0] = 0.3f;
    m.pose[1] = -0.4f;
    m.pose[2] = 0.5f;
    m.pose[3] = 0.6f;
    for (auto _ : state) PoseRiderModel(&m);
}
BENCHMARK(BM_RiderPose_LiveBlend);

void BM_RacerAssetsBaseline_ReadFiles(benchmark::State& state) {
    Fixture& f = Get();
    if (!f.ok) return state.SkipWithError("no fixture");
    const char* files[] = {"RIDER\\Rider.jm5", "RIDER\\NODE01.dmp", "RIDER\\BONE02.dmp", "BIKES\\Body125.JM5",
                           "BIKES\\Body250.JM5", "BIKES\\Body500.JM5", "BIKES\\Wheel.JM5", "BIKES\\rearfrks.JM5",
                           "BIKES\\handleb.JM5", "BIKES\\forks.JM5", "ZADA\\ainode.JM5", "dirarow\\arrow.JM5"};
    for (auto _ : state)
        for (const char* name : files) {
            uint32_t size = 0;
            void* data = LoadFile(name, nullptr, &size);
            benchmark::DoNotOptimize(data);
            // The caller owns the buffer LoadFile returns. Freeing it inside the loop keeps memory
            // level and counts the release in the baseline.
            std::free(data);
        }
}
BENCHMARK(BM_RacerAssetsBaseline_ReadFiles)->Unit(benchmark::kMillisecond);

void BM_RacerAssets_Load(benchmark::State& state) {
    Fixture& f = Get();
    if (!f.ok) return state.SkipWithError("no fixture");
    // The racers keep their instances; their work frame is the new mesh's
    // once they are drawn again.
    for (auto _ : state) LoadSharedRacerAssets(&f.adapter);
}
BENCHMARK(BM_RacerAssets_Load)->Unit(benchmark::kMillisecond);

}  // namespace
