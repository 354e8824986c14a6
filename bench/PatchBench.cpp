// The patch program's file work: summing a 64 MiB file beside only reading
// it, and the atomic replacement of a game-sized program beside a plain write.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "os/FileReplace.h"
#include "os/PathsTempFolder.h"
#include "patch/SumFileWords.h"
#include "tools/ByteWriter.h"

namespace {

constexpr size_t kSumFileSize = 64u << 20;
constexpr size_t kProgramSize = 24u << 20;

struct PatchFiles {
    os::TempFolder tmp;
    std::string big = tmp.Path() + "big.bin";
    std::string program = tmp.Path() + "Trelk2000";
    std::vector<uint8_t> payload;
    PatchFiles() {
        std::mt19937 rng(11);
        std::vector<uint8_t> data(kSumFileSize);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        tools::WriteFileBytes(big, data);
        payload.assign(data.begin(), data.begin() + kProgramSize);
        tools::WriteFileBytes(program, std::vector<uint8_t>(data.begin() + 7, data.begin() + 7 + kProgramSize));
    }
};

const PatchFiles& Files() {
    static const PatchFiles files;
    return files;
}

void BM_PatchSumFileWords(benchmark::State& state) {
    Files();  // made outside the timing
    for (auto _ : state) {
        uint32_t sum = 0;
        patch::SumFileWords(Files().big, &sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSumFileSize));
}
BENCHMARK(BM_PatchSumFileWords)->Unit(benchmark::kMillisecond);

// Baseline: the same reads, the bytes untouched.
void BM_PatchReadFileOnly(benchmark::State& state) {
    Files();
    for (auto _ : state) {
        size_t total = 0;
        os::ReadFileChunks(Files().big, kSumFileSize, [&](const uint8_t*, size_t n) {
            total += n;
            return true;
        });
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSumFileSize));
}
BENCHMARK(BM_PatchReadFileOnly)->Unit(benchmark::kMillisecond);

// Temporary, sync, mode, rename, folder sync, and the read-back check.
void BM_PatchReplaceAtomically(benchmark::State& state) {
    os::PosixFileSystem fs;
    const PatchFiles& f = Files();
    const uint32_t want = patch::SumWords(f.payload);
    for (auto _ : state) {
        const os::ReplaceStatus s = os::ReplaceFileAtomically(fs, f.program, f.payload, [&](const std::string& t) {
            uint32_t sum = 0;
            return patch::SumFileWords(t, &sum) == os::FileReadStatus::Ok && sum == want;
        });
        if (s != os::ReplaceStatus::Ok) state.SkipWithError("replacement failed");
    }
}
BENCHMARK(BM_PatchReplaceAtomically)->Unit(benchmark::kMillisecond);

// Baseline: writing the same bytes over the file in place, unsynced.
void BM_PatchWriteInPlace(benchmark::State& state) {
    const PatchFiles& f = Files();
    for (auto _ : state) tools::WriteFileBytes(f.program, f.payload);
}
BENCHMARK(BM_PatchWriteInPlace)->Unit(benchmark::kMillisecond);

}  // namespace
