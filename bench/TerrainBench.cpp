// Terrain height queries and the terrain's CPU time per frame on the demo track.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "world/Camera.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "base/ConfigRecord.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/WorldList.h"

namespace {

// Transforms for real, draws nothing: the terrain's own cost.
class SilentAdapter : public RenderDeviceAdapter {
public:
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t, const uint16_t*, uint32_t) override {
        return 0;
    }
    int32_t SetTexture(int32_t) override { return 0; }
    int32_t SetTableTexture(TextureTable*, int32_t) override { return 0; }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
};

// Its address also marks ownership: LoadDemo compares Terrain.adapter with it to tell whether the
// loaded terrain was loaded from here.
SilentAdapter sAdapter;

// The library may call a benchmark function several times while it settles on an iteration count,
// so a terrain already loaded with this adapter is reused.
bool LoadDemo() {
    if (TerrainLoaded() && Terrain.adapter == &sAdapter) return true;
    static bool written = false;
    const std::string path = "/tmp/trelk_bench_" + std::string(tools::kDemoTrackFileName);
    // Done once per process: later calls find the file on disk and the entry already in the world
    // list.
    if (!written) {
        CreateImageHeap();
        Config = DefaultConfigRecord();
        if (!tools::WriteFileBytes(path, tools::BuildDemoTrackWorld())) return false;
        WorldListEntry entry;
        entry.fileName = path;
        AddWorldListEntry(entry);
        written = true;
    }
    return LoadWorld(path.c_str(), &sAdapter, nullptr) == 0 && TerrainLoaded();
}

void BM_GetTerrainHeight(benchmark::State& state) {
    if (!LoadDemo()) {
        state.SkipWithError("demo track did not load");
        return;
    }
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 1024; ++i) {
        // Scatters the points without a random generator, so each run asks for the same ones. Both
        // coordinates lie in -1900 to 1999; i = 6 gives 4398 % 3900 = 498, so x = -1402, and y =
        // 482.
        points.push_back({-1900.0f + static_cast<float>((i * 733) % 3900), -1900.0f + static_cast<float>((i * 397) % 3900)});
    }
    size_t k = 0;
    for (auto _ : state) {
        // The mask wraps the index because the number of points, 1024, is a power of two.
        const auto& p = points[k++ & 1023];
        benchmark::DoNotOptimize(GetTerrainHeight(p.first, p.second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetTerrainHeight);

void BM_GetTerrainHeightExact(benchmark::State& state) {
    if (!LoadDemo()) {
        state.SkipWithError("demo track did not load");
        return;
    }
    float x = -1900.0f;
    for (auto _ : state) {
        // Walks a slanted line in steps of 3.7 and restarts once x has passed 1900, so y = 0.37x
        // stays within about 705 of zero.
        x = x > 1900.0f ? -1900.0f : x + 3.7f;
        benchmark::DoNotOptimize(GetTerrainHeightExact(x, 0.37f * x));
    }
}
BENCHMARK(BM_GetTerrainHeightExact);

// One frame of terrain from a rider's view along the loop (range 0) or from
// high above the valley (range 1).
void BM_RenderTerrainFrame(benchmark::State& state) {
    if (!LoadDemo()) {
        state.SkipWithError("demo track did not load");
        return;
    }
    BuildMathTables();
    // The camera is created after this call and destroyed before ShutdownObjectManager; keep that
    // nesting.
    InitObjectManager(0, 8, 8, 2, -2500, -2500, -500, 2700, 2700, 1500);
    SetViewportSize(640, 480);
    CameraObject* camera = nullptr;
    CreateCamera(&camera, "Bench Camera", nullptr);
    SetActiveCamera(camera);
    float x0, y0, x1, y1;
    tools::DemoTrackCentre(0.1f, &x0, &y0);
    tools::DemoTrackCentre(0.12f, &x1, &y1);
    if (state.range(0) == 0) {
        // The eye is 3 units above the ground at one point of the loop, looking at a spot 2 units
        // above the ground a little further along.
        PointCameraAt(camera, {x0, y0, GetTerrainHeight(x0, y0) + 3.0f}, {x1, y1, GetTerrainHeight(x1, y1) + 2.0f});
    } else {
        // Looks down at a shallow angle: 650 units of drop over 2100 of distance, about 17
        // degrees.
        PointCameraAt(camera, {100.0f, -1900.0f, 650.0f}, {100.0f, 200.0f, 0.0f});
    }
    RenderContext context{};
    context.adapter = &sAdapter;
    // Must follow the camera setup, since the adapter takes the screen matrix from this context on
    // the next line. The view then stays fixed for all frames.
    UpdateViewMatrix(&context);
    sAdapter.viewProjection = context.screenMatrix;
    int64_t patches = 0;
    for (auto _ : state) {
        RenderTerrain(&context);
        patches += TerrainStats.patchesDrawn;
    }
    // kAvgIterations divides the sum by the iteration count, so the report shows patches per
    // frame.
    state.counters["patches"] = benchmark::Counter(static_cast<double>(patches), benchmark::Counter::kAvgIterations);
    DestroyCamera(camera);
    ShutdownObjectManager();
}
BENCHMARK(BM_RenderTerrainFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
