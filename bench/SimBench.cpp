// Bike physics: simulated seconds per real second for 1 and 8 bodies on the
// demo track, one StepBikeBody on flat ground and on the track for player and
// computer bodies, and the ground-surface lookup. The baseline of the run is
// one terrain height query (BM_SimBaseline_TerrainHeight): read the others as
// multiples of it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "tools/BikeRide.h"
#include "tools/FlatWorld.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/GroundMaps.h"
#include "world/Terrain.h"

namespace {

enum class Ground { None, Flat, Track };
Ground sLoaded = Ground::None;

bool Load(Ground g) {
    if (sLoaded == g && TerrainLoaded()) return true;
    sLoaded = Ground::None;
    static std::vector<uint8_t> track, flat;
    if (track.empty()) track = tools::BuildDemoTrackWorld();
    if (flat.empty()) flat = tools::BuildFlatWorld({});
    if (tools::LoadRideWorld(g == Ground::Track ? track : flat) != 0) return false;
    sLoaded = g;
    return true;
}

// Bodies spread along the line, each following it.
struct Field {
    std::vector<std::unique_ptr<tools::Rider>> riders;
    explicit Field(int n, int32_t kind) {
        for (int i = 0; i < n; ++i) {
            auto r = std::make_unique<tools::Rider>();
            float x0, y0, x1, y1;
            tools::DemoTrackCentre(0.12f * static_cast<float>(i), &x0, &y0);
            tools::DemoTrackCentre(0.12f * static_cast<float>(i) + 0.004f, &x1, &y1);
            tools::StartRider(r.get(), x0, y0, {x1 - x0, y1 - y0, 0}, tools::DefaultHandling(0.5f), kind);
            riders.push_back(std::move(r));
        }
    }
    ~Field() {
        for (auto& r : riders) tools::StopRider(r.get());
    }
};

void BM_SimBaseline_TerrainHeight(benchmark::State& state) {
    if (!Load(Ground::Track)) return state.SkipWithError("demo track did not load");
    float x = -1900.0f;
    for (auto _ : state) {
        x = x > 1900.0f ? -1900.0f : x + 3.7f;
        benchmark::DoNotOptimize(GetTerrainHeight(x, 0.37f * x));
    }
}
BENCHMARK(BM_SimBaseline_TerrainHeight);

// One simulated second (200 steps) of every body per iteration; the line
// follower's inputs are worked out once a tenth of a second.
void BM_RideDemoTrack(benchmark::State& state) {
    if (!Load(Ground::Track)) return state.SkipWithError("demo track did not load");
    EnterFastFpu();
    Field field(static_cast<int>(state.range(0)), BODY_PLAYER);
    std::vector<tools::RideInputs> inputs(field.riders.size());
    for (auto _ : state) {
        for (int s = 0; s < 200; ++s) {
            for (size_t i = 0; i < field.riders.size(); ++i) {
                BikeBody& b = field.riders[i]->body;
                if (s % 20 == 0) inputs[i] = tools::FollowDemoLine(b);
                tools::ApplyInputs(&b, inputs[i]);
                StepBikeBody(&b);
            }
        }
    }
    LeaveFastFpu();
    state.counters["sim_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RideDemoTrack)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_StepBikeBody(benchmark::State& state) {
    const bool track = state.range(0) != 0;
    const int32_t kind = state.range(1) != 0 ? BODY_COMPUTER : BODY_PLAYER;
    if (!Load(track ? Ground::Track : Ground::Flat)) return state.SkipWithError("world did not load");
    Field field(1, kind);
    BikeBody& b = field.riders[0]->body;
    if (!track) {
        tools::StopRider(field.riders[0].get());
        tools::StartRider(field.riders[0].get(), -1500.0f, -1900.0f, {0, 1, 0}, tools::DefaultHandling(0.5f), kind);
    }
    int n = 0;
    tools::RideInputs in;
    in.throttle = true;
    for (auto _ : state) {
        if (track && n % 20 == 0) in = tools::FollowDemoLine(b);
        tools::ApplyInputs(&b, in);
        StepBikeBody(&b);
        // Keep the flat ride inside the world: back to the start every 20 s.
        if (!track && ++n % 4000 == 0) {
            const Vec3 start = {-1500.0f, -1900.0f, 0.0f}, facing = {0, 1, 0};
            PlaceBikeBody(&b, &start, &facing, &b.handling);
            b.beforeStart = 0;
        }
        if (track) ++n;
    }
}
BENCHMARK(BM_StepBikeBody)->ArgNames({"track", "computer"})->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

void BM_GetGroundSurfaceAt(benchmark::State& state) {
    if (!Load(Ground::Track)) return state.SkipWithError("demo track did not load");
    float x = -1900.0f;
    for (auto _ : state) {
        x = x > 1900.0f ? -1900.0f : x + 3.7f;
        benchmark::DoNotOptimize(GetGroundSurfaceAt(x, 0.37f * x));
    }
}
BENCHMARK(BM_GetGroundSurfaceAt);

}  // namespace
