// Small sequential reads and random seeks through a compressed data stream,
// beside the same through a raw one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "os/MessageBox.h"
#include "os/PathsTempFolder.h"
#include "os/Services.h"
#include "platform/DataStream.h"
#include "tools/ByteWriter.h"
#include "tools/CbedWriter.h"

namespace {

constexpr size_t kFileSize = 4u << 20;

struct StreamFiles {
    os::TempFolder tmp;
    std::string packed, raw;
    StreamFiles() {
        std::mt19937 rng(3);
        std::vector<uint8_t> data(kFileSize);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("trackmud"[i % 8]);
        packed = tmp.Path() + "packed.bin";
        raw = tmp.Path() + "raw.bin";
        tools::WriteFileBytes(packed, tools::WriteCbed(data));
        tools::WriteFileBytes(raw, data);
    }
};

const StreamFiles& Files() {
    static const StreamFiles files;
    return files;
}

void SequentialReads(benchmark::State& state, const std::string& path) {
    const uint32_t readSize = static_cast<uint32_t>(state.range(0));
    uint8_t buffer[256];
    for (auto _ : state) {
        DataStream s;
        s.Open(path.c_str(), "rb", 0);
        for (size_t at = 0; at + readSize <= kFileSize; at += readSize) s.Read(buffer, readSize);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_StreamSequentialReadsPacked(benchmark::State& state) { SequentialReads(state, Files().packed); }
void BM_StreamSequentialReadsRaw(benchmark::State& state) { SequentialReads(state, Files().raw); }
BENCHMARK(BM_StreamSequentialReadsPacked)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamSequentialReadsRaw)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

// Random 16-byte reads; range(0) is the span the seeks stay in (a chunk or the file).
void RandomSeeks(benchmark::State& state, const std::string& path) {
    const uint32_t span = static_cast<uint32_t>(state.range(0));
    DataStream s;
    s.Open(path.c_str(), "rb", 0);
    std::mt19937 rng(5);
    uint8_t buffer[16];
    for (auto _ : state) {
        s.Seek(static_cast<int32_t>(rng() % (span - 16)), 0);
        s.Read(buffer, 16);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_StreamRandomSeeksPacked(benchmark::State& state) { RandomSeeks(state, Files().packed); }
void BM_StreamRandomSeeksRaw(benchmark::State& state) { RandomSeeks(state, Files().raw); }
BENCHMARK(BM_StreamRandomSeeksPacked)->Arg(65536)->Arg(kFileSize);
BENCHMARK(BM_StreamRandomSeeksRaw)->Arg(65536)->Arg(kFileSize);

// Sequential 4-byte reads of the packed file beside the raw one, in the same
// iterations: ratio = packed rate / raw rate.
void BM_StreamSequentialPackedVsRaw(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double packedSeconds = 0, rawSeconds = 0;
    uint8_t buffer[4];
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            const auto t0 = Clock::now();
            DataStream s;
            s.Open((which == 0 ? Files().packed : Files().raw).c_str(), "rb", 0);
            for (size_t at = 0; at + 4 <= kFileSize; at += 4) s.Read(buffer, 4);
            benchmark::DoNotOptimize(buffer);
            (which == 0 ? packedSeconds : rawSeconds) += std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    const double bytes = static_cast<double>(kFileSize) * static_cast<double>(state.iterations());
    state.counters["packed_MBps"] = bytes / packedSeconds / 1e6;
    state.counters["raw_MBps"] = bytes / rawSeconds / 1e6;
    state.counters["ratio"] = rawSeconds / packedSeconds;
}
BENCHMARK(BM_StreamSequentialPackedVsRaw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A fresh stream seeks near the end of the packed file: no chunk past the
// first has a known place, so every one on the way is walked over and the
// last is decoded. Beside it, the same seek and read in the raw file.
void BM_StreamFarSeekPackedVsRaw(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    double packedSeconds = 0, rawSeconds = 0;
    uint8_t buffer[16];
    const int32_t target = static_cast<int32_t>(kFileSize - 1000);
    // The walk's "Shouldn't execute" complaint is answered OK, unseen.
    os::RecordingMessageBoxes boxes;
    os::MessageBoxes* const savedBoxes = os::GetServices().messageBoxes;
    os::GetServices().messageBoxes = &boxes;
    for (auto _ : state) {
        boxes.shown.clear();
        for (int which = 0; which < 2; ++which) {
            DataStream s;
            s.Open((which == 0 ? Files().packed : Files().raw).c_str(), "rb", 0);
            const auto t0 = Clock::now();
            if (s.Seek(target, 0) != kStreamOk || s.Read(buffer, 16) != kStreamOk) state.SkipWithError("seek failed");
            benchmark::DoNotOptimize(buffer);
            (which == 0 ? packedSeconds : rawSeconds) += std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    os::GetServices().messageBoxes = savedBoxes;
    const double n = static_cast<double>(state.iterations());
    state.counters["packed_ms"] = packedSeconds * 1e3 / n;
    state.counters["raw_us"] = rawSeconds * 1e6 / n;
    state.counters["ratio"] = packedSeconds / rawSeconds;
}
BENCHMARK(BM_StreamFarSeekPackedVsRaw)->Unit(benchmark::kMillisecond);

}  // namespace
