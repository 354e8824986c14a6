// Chunk decoding throughput beside zlib's inflate and a plain copy, all over
// the same 16 MiB of mixed content (MB/s of unpacked output).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/ChunkDecoder.h"
#include "platform/DataStream.h"
#include "tools/CbedWriter.h"

namespace {

constexpr size_t kCorpusSize = 16u << 20;

// Text, random bytes, zeros and ramps in pieces of 8 KiB to 200 KiB.
std::vector<uint8_t> MixedCorpus(size_t n) {
    static const char* words[] = {"the ", "rider ", "jumps ", "over ", "a ", "ramp ", "and ", "lands\r\n", "mud ", "track "};
    // A fixed seed gives the same corpus on every run, so the figures of separate runs can be
    // compared.
    std::mt19937 rng(7);
    std::vector<uint8_t> out;
    out.reserve(n);
    while (out.size() < n) {
        // Lengths run from 8192 to 208191, and one kind of content holds for the whole piece.
        const size_t piece = 8192 + rng() % 200000;
        const uint32_t kind = rng() % 4;
        for (size_t i = 0; i < piece; ++i) {
            switch (kind) {
                case 0: {
                    const char* w = words[rng() % 10];
                    while (*w) out.push_back(static_cast<uint8_t>(*w++));
                    // With the loop's own ++i, a word counts as 5 steps whatever its length. The
                    // ten words average 4.9 bytes, so a text piece comes out near its planned
                    // size, not exactly at it.
                    i += 4;
                    break;
                }
                case 1: out.push_back(static_cast<uint8_t>(rng())); break;
                case 2: out.push_back(0); break;
                // A rising ramp whose every 256-byte row starts one higher than the last: i = 0
                // gives 0, i = 256 gives 257, stored as 1. The rows are therefore not plain
                // repeats of each other.
                default: out.push_back(static_cast<uint8_t>(i + i / 256)); break;
            }
        }
    }
    // The last piece usually runs past n; the cut makes the size exact, which the output buffers
    // and byte counts below rely on.
    out.resize(n);
    return out;
}

// The order of the members matters: plain must be declared before cbed, whose initialiser reads
// it, and the constructor body then needs both.
struct Corpus {
    std::vector<uint8_t> plain = MixedCorpus(kCorpusSize);
    std::vector<uint8_t> cbed = tools::WriteCbed(plain);
    std::vector<uint8_t> deflated;
    std::vector<size_t> chunkStarts;   // offsets of each chunk's packed bytes

    // Deflates the plain bytes, then walks the packed image to find its chunks. The count is at
    // offset 12, and the first chunk follows 24 bytes and one 4-byte entry per chunk. Each chunk
    // has a 12-byte prefix whose second word is the length of what follows. With 3 chunks the
    // first prefix is at 36 and its data at 48.
    Corpus() {
        // compressBound gives the worst case, so compress2 has room enough; it then stores the
        // real length in size, and the second resize trims to that.
        uLongf size = compressBound(static_cast<uLong>(plain.size()));
        deflated.resize(size);
        compress2(deflated.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 6);
        deflated.resize(size);
        const uint32_t chunks = Word(12);
        size_t at = 24 + 4ull * chunks;
        for (uint32_t k = 0; k < chunks; ++k) {
            chunkStarts.push_back(at + 12);
            at += 12 + Word(at + 4);
        }
    }
    // Reads a little-endian word: bytes 1, 2, 0, 0 give 513. The top byte is widened to unsigned
    // first, because a byte of 128 or more shifted by 24 would not fit a signed int.
    uint32_t Word(size_t at) const {
        return cbed[at] | cbed[at + 1] << 8 | cbed[at + 2] << 16 | static_cast<uint32_t>(cbed[at + 3]) << 24;
    }
};

// Built on the first call and shared by the benchmarks after that. Callers fetch it before their
// timed loop, so building it is not measured.
const Corpus& GetCorpus() {
    static const Corpus corpus;
    return corpus;
}

void BM_DecodeChunk(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    std::vector<uint8_t> out(kCorpusSize);
    for (auto _ : state) {
        size_t place = 0;
        for (size_t at : c.chunkStarts) {
            // The chunk's data opens with two words: u, its unpacked size, moves the output place
            // on, and p is the length handed to the decoder.
            const uint32_t u = c.Word(at), p = c.Word(at + 4);
            // SkipWithError does not leave the function: the remaining chunks of this pass still
            // run, and the outer loop then ends.
            if (DecodeChunk(c.cbed.data() + at, p, out.data() + place) != 0) state.SkipWithError("damaged");
            place += u;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCorpusSize));
    state.counters["packed_ratio"] = static_cast<double>(c.cbed.size()) / kCorpusSize;
}
BENCHMARK(BM_DecodeChunk)->Unit(benchmark::kMillisecond);

void BM_UnpackMemoryImage(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    for (auto _ : state) {
        uint32_t size = 0;
        uint8_t* out = UnpackMemoryImage(c.cbed.data(), static_cast<uint32_t>(c.cbed.size()), &size);
        benchmark::DoNotOptimize(out);
        // The image comes back in a buffer that the caller frees, so this benchmark's time
        // includes allocation and release, unlike BM_DecodeChunk, which reuses one buffer.
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCorpusSize));
}
BENCHMARK(BM_UnpackMemoryImage)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    std::vector<uint8_t> out(kCorpusSize);
    for (auto _ : state) {
        // Must be set again on every pass: uncompress reads it as the room available and
        // overwrites it with the length produced.
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, c.deflated.data(), static_cast<uLong>(c.deflated.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCorpusSize));
    state.counters["packed_ratio"] = static_cast<double>(c.deflated.size()) / kCorpusSize;
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Both decoders over the corpus in each iteration, so the ratio holds for one
// machine state: ratio = DecodeChunk's output rate / inflate's.
void BM_DecodeChunkVsInflate(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    std::vector<uint8_t> out(kCorpusSize);
    using Clock = std::chrono::steady_clock;
    double decodeSeconds = 0, inflateSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        size_t place = 0;
        for (size_t at : c.chunkStarts) {
            const uint32_t u = c.Word(at), p = c.Word(at + 4);
            if (DecodeChunk(c.cbed.data() + at, p, out.data() + place) != 0) state.SkipWithError("damaged");
            place += u;
        }
        benchmark::DoNotOptimize(out.data());
        // One clock reading ends the decode span and starts the inflate span, so no time falls
        // between the two.
        const auto t1 = Clock::now();
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, c.deflated.data(), static_cast<uLong>(c.deflated.size())) != Z_OK)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
        const auto t2 = Clock::now();
        decodeSeconds += std::chrono::duration<double>(t1 - t0).count();
        inflateSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double bytes = static_cast<double>(kCorpusSize) * static_cast<double>(state.iterations());
    state.counters["decode_MBps"] = bytes / decodeSeconds / 1e6;
    state.counters["inflate_MBps"] = bytes / inflateSeconds / 1e6;
    // Both sides produce the same number of bytes, so the ratio of rates is the inverse ratio of
    // times: 0.01 s of decoding against 0.04 s of inflating gives 4.
    state.counters["ratio"] = inflateSeconds / decodeSeconds;
}
BENCHMARK(BM_DecodeChunkVsInflate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Memcpy(benchmark::State& state) {
    const Corpus& c = GetCorpus();
    std::vector<uint8_t> out(kCorpusSize);
    for (auto _ : state) {
        std::memcpy(out.data(), c.plain.data(), kCorpusSize);
        benchmark::DoNotOptimize(out.data());
        // Makes the copied bytes count as observed, so the compiler cannot drop the memcpy as a
        // dead store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCorpusSize));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
