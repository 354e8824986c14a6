// The whole load of the demo track: file, chunks, terrain, textures.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ImageBuffer.h"
#include "render/RenderDeviceAdapter.h"
#include "base/ConfigRecord.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// The file is written and registered before the loop, so building the demo track is not part of
// the measured time.
void BM_LoadDemoWorld(benchmark::State& state) {
    CreateImageHeap();
    Config = DefaultConfigRecord();
    const std::string path = "/tmp/trelk_bench_load_" + std::string(tools::kDemoTrackFileName);
    if (!tools::WriteFileBytes(path, tools::BuildDemoTrackWorld())) {
        state.SkipWithError("cannot write the demo track");
        return;
    }
    WorldListEntry entry;
    entry.fileName = path;
    AddWorldListEntry(entry);
    RenderDeviceAdapter adapter;
    UnloadWorld();  // a world left by another benchmark
    for (auto _ : state) {
        if (LoadWorld(path.c_str(), &adapter, nullptr) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        // Unloading is kept off the clock, but it has to happen here so that the next iteration
        // again starts without a world.
        state.PauseTiming();
        UnloadWorld();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadDemoWorld)->Unit(benchmark::kMillisecond);

// The whole load beside a plain read of the same file into memory, timed in
// the same iterations: ratio = load time / read time.
void BM_LoadDemoWorldVsRawRead(benchmark::State& state) {
    CreateImageHeap();
    Config = DefaultConfigRecord();
    const std::string path = "/tmp/trelk_bench_ratio_" + std::string(tools::kDemoTrackFileName);
    if (!tools::WriteFileBytes(path, tools::BuildDemoTrackWorld())) {
        state.SkipWithError("cannot write the demo track");
        return;
    }
    WorldListEntry entry;
    entry.fileName = path;
    AddWorldListEntry(entry);
    RenderDeviceAdapter adapter;
    UnloadWorld();
    using Clock = std::chrono::steady_clock;
    // These sums come from the benchmark's own clock readings. The time the library reports covers
    // the read, the load and the unload together, so take the comparison from the counters.
    double loadSeconds = 0, readSeconds = 0;
    size_t fileBytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        FILE* f = std::fopen(path.c_str(), "rb");
        // Allocating and zero-filling the buffer counts as read time, since it happens between t0
        // and t1. It is freed at the end of the iteration, outside both intervals.
        std::vector<uint8_t> bytes;
        if (f) {
            std::fseek(f, 0, SEEK_END);
            bytes.resize(static_cast<size_t>(std::ftell(f)));
            std::fseek(f, 0, SEEK_SET);
            fileBytes = std::fread(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        // Keeps the compiler from treating the buffer as unused.
        benchmark::DoNotOptimize(bytes.data());
        const auto t1 = Clock::now();
        if (LoadWorld(path.c_str(), &adapter, nullptr) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        const auto t2 = Clock::now();
        // Comes after t2, so it adds to neither sum.
        UnloadWorld();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        loadSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["file_bytes"] = static_cast<double>(fileBytes);
    // Seconds to milliseconds per iteration: 0.5 s over 10 iterations gives 50.
    state.counters["load_ms"] = loadSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["read_ms"] = readSeconds * 1e3 / static_cast<double>(state.iterations());
    // The iteration count cancels out, so the plain sums are enough.
    state.counters["ratio"] = loadSeconds / readSeconds;
}
// Asks for at least two seconds of running, which gives the ratio more iterations to average over.
BENCHMARK(BM_LoadDemoWorldVsRawRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
