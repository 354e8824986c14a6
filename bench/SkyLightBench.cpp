// The sky and the light maps on the demo track, each beside its baseline in
// the same run: the sky's CPU time per frame against the terrain's, a light
// map sample against a ground surface lookup, and the terrain lighting pass
// against the whole world load. Read the ratios of each pair.

#include <benchmark/benchmark.h>

#include <vector>

#include "base/ConfigRecord.h"
#include "platform/ImageBuffer.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/Camera.h"
#include "world/GroundMaps.h"
#include "world/LightMaps.h"
#include "world/ObjectManager.h"
#include "world/Sky.h"
#include "world/Terrain.h"
#include "world/WorldList.h"

namespace {

// Builds the vertices for real, draws nothing.
class QuietAdapter : public RenderDeviceAdapter {
public:
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t, const uint16_t*, uint32_t) override {
        return 0;
    }
    int32_t SetTexture(int32_t) override { return 0; }
    int32_t SetTableTexture(TextureTable*, int32_t) override { return 0; }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
};

QuietAdapter sQuiet;
const std::string& DemoPath() {
    static const std::string path = "/tmp/trelk_skybench_" + std::string(tools::kDemoTrackFileName);
    return path;
}

bool LoadDemo() {
    static bool written = false;
    if (!written) {
        CreateImageHeap();
        Config = DefaultConfigRecord();
        if (!tools::WriteFileBytes(DemoPath(), tools::BuildDemoTrackWorld())) return false;
        WorldListEntry entry;
        entry.fileName = DemoPath();
        AddWorldListEntry(entry);
        written = true;
    }
    if (TerrainLoaded() && Terrain.adapter == &sQuiet) return true;
    UnloadWorld();
    return LoadWorld(DemoPath().c_str(), &sQuiet, nullptr) == 0 && TerrainLoaded();
}

// Arg 0: the terrain (the baseline); 1: the sky, from the same camera.
void BM_SkyAgainstTerrainFrame(benchmark::State& state) {
    if (!LoadDemo()) {
        state.SkipWithError("demo track did not load");
        return;
    }
    BuildMathTables();
    InitObjectManager(0, 8, 8, 2, -2500, -2500, -500, 2700, 2700, 1500);
    SetViewportSize(640, 480);
    CameraObject* camera = nullptr;
    CreateCamera(&camera, "Bench Camera", nullptr);
    SetActiveCamera(camera);
    float x0, y0, x1, y1;
    tools::DemoTrackCentre(0.1f, &x0, &y0);
    tools::DemoTrackCentre(0.12f, &x1, &y1);
    PointCameraAt(camera, {x0, y0, GetTerrainHeight(x0, y0) + 3.0f}, {x1, y1, GetTerrainHeight(x1, y1) + 2.0f});
    RenderContext context{};
    context.adapter = &sQuiet;
    UpdateViewMatrix(&context);
    sQuiet.viewProjection = context.screenMatrix;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            RenderTerrain(&context);
        } else {
            RenderSky(&context, &sQuiet);
        }
        benchmark::ClobberMemory();
    }
    DestroyCamera(camera);
    ShutdownObjectManager();
}
BENCHMARK(BM_SkyAgainstTerrainFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0: the ground surface lookup (the baseline); 1: the racers' light map.
void BM_LightMapAgainstSurface(benchmark::State& state) {
    if (!LoadDemo()) {
        state.SkipWithError("demo track did not load");
        return;
    }
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 1024; ++i) {
        points.push_back({-1900.0f + static_cast<float>((i * 733) % 3900), -1900.0f + static_cast<float>((i * 397) % 3900)});
    }
    size_t k = 0;
    const bool light = state.range(0) == 1;
    for (auto _ : state) {
        const auto& p = points[k++ & 1023];
        benchmark::DoNotOptimize(light ? SampleLightMap(p.first, p.second) : GetGroundSurfaceAt(p.first, p.second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LightMapAgainstSurface)->Arg(0)->Arg(1);

// Arg 0: the whole world load (the baseline); 1: the terrain lighting pass alone.
void BM_TerrainLightingAgainstLoad(benchmark::State& state) {
    if (!LoadDemo()) {
        state.SkipWithError("demo track did not load");
        return;
    }
    for (auto _ : state) {
        if (state.range(0) == 0) {
            UnloadWorld();
            benchmark::DoNotOptimize(LoadWorld(DemoPath().c_str(), &sQuiet, nullptr));
        } else {
            ApplyTerrainLightMap();
        }
    }
}
BENCHMARK(BM_TerrainLightingAgainstLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
