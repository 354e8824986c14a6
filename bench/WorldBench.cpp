// The whole load of the demo track: file, chunks, terrain, textures.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/ImageBuffer.h"
#include "render/RenderDeviceAdapter.h"
#include "base/ConfigRecord.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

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
        state.PauseTiming();
        UnloadWorld();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadDemoWorld)->Unit(benchmark::kMillisecond);

}  // namespace
