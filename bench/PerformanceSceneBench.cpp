// The performance test's rider, one frame of the test at a time, on an
// adapter that only transforms (the card's work left out): its controller's
// 10 ms slice on the menu world against drawing it. The test counts the
// triangles the card draws in ten seconds, so the processor's share of a
// frame holds the count down on a fast card: "sim_ratio_to_draw" is the
// slice's time as a multiple of the drawing's, "triangles_per_frame" what
// one frame adds to the count.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "game/PerformanceScene.h"
#include "game/PreviewRider.h"
#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "tools/BikeRide.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoMenuWorld.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "world/ObjectManager.h"
#include "world/World.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

class CountingAdapter : public RenderDeviceAdapter {
public:
    CountingAdapter() {
        SetIdentityMatrix4(&identity_);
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

void BM_PerformanceRiderFrame_SliceVsDraw(benchmark::State& state) {
    BuildMathTables();
    CreateImageHeap();
    os::TempFolder folder;
    tools::DemoDataFile data;
    tools::AddDemoSkins(data);
    tools::AddDemoMenuArt(data);
    tools::AddDemoBike(data);
    tools::AddDemoRider(data);
    CountingAdapter adapter;
    if (!tools::WriteDemoDataFile(folder.Path(), data) ||
        MakeLoadCache((folder.Path() + tools::kDemoDataFileName).c_str()) != 1 ||
        LoadSharedRacerAssets(&adapter) != 0)
        return state.SkipWithError("no racer models");
    if (InitObjectManager(0, 1, 1, 1, -4100.0f, -4100.0f, -2000.0f, 8100.0f, 8100.0f, 7000.0f) != 0 ||
        tools::LoadRideWorld(tools::BuildMenuWorld()) != 0)
        return state.SkipWithError("no menu world");
    RiderEntity* rider = CreatePreviewRider(0, 0);
    if (!rider) return state.SkipWithError("no rider");
    RenderContext context{};
    Matrix4 screen;
    SetIdentityMatrix4(&screen);
    for (FrustumPlane& p : context.planes) p = {{0.0f, 0.0f, 0.0f}, 1.0f};
    context.screenMatrix = &screen;
    context.viewportWidth = 640;
    context.viewportHeight = 480;
    context.adapter = &adapter;
    Matrix4 placement;
    SetTranslationMatrix4(&placement, 0.0f, PERFORMANCE_RIDER_DISTANCE, PERFORMANCE_RIDER_HEIGHT);
    double slice = 0.0, draw = 0.0;
    EnterFastFpu();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        AdvancePreviewRider(rider, 10, placement);
        const auto t1 = Clock::now();
        DrawPreviewRider(rider, &context);
        const auto t2 = Clock::now();
        slice += Seconds(t0, t1);
        draw += Seconds(t1, t2);
    }
    LeaveFastFpu();
    const double frames = static_cast<double>(state.iterations());
    state.counters["sim_ratio_to_draw"] = draw > 0.0 ? slice / draw : 0.0;
    state.counters["triangles_per_frame"] = frames > 0.0 ? static_cast<double>(adapter.triangles) / frames : 0.0;
    DestroyPreviewRider(rider);
    UnloadWorld();
    ShutdownObjectManager();
    FreeSharedRacerAssets();
    FreeLoadCache();
}
BENCHMARK(BM_PerformanceRiderFrame_SliceVsDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
