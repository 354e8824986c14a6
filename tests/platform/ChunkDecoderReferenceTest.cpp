// The game's chunk decoder against the first, plain one: the same bytes and the
// same verdict on every fuzz seed, on the demo data file, and on damaged and
// random chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "os/PathsTempFolder.h"
#include "base/ByteOrder.h"
#include "platform/ChunkDecoder.h"
#include "tests/platform/ReferenceChunkDecoder.h"
#include "tools/CbedWriter.h"
#include "tools/FuzzSeeds.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoScene.h"

namespace {

constexpr uint32_t kCbedMagic = 0x44454243;   // "CBED" read as a little-endian word

struct Outcome {
    int32_t status;
    std::vector<uint8_t> bytes;   // the U bytes, when the status is 0
};

// Each decoder writes into a block of exactly the chunk's size, so a write
// past what it may fill shows under the address checks.
Outcome Decode(int32_t (*decode)(const uint8_t*, uint32_t, uint8_t*), const uint8_t* packed, uint32_t size) {
    const uint32_t u = size >= 4 ? ReadU32LE(packed) : 0;
    std::vector<uint8_t> out(u <= kChunkSize && u > 0 ? u : 1);
    Outcome o{decode(packed, size, out.data()), {}};
    if (o.status == 0) o.bytes.assign(out.begin(), out.begin() + u);
    return o;
}

// Compares both decoders on one chunk; true when the chunk decoded.
bool Compare(const uint8_t* data, size_t size, const std::string& what) {
    if (size > kMaxPackedChunk + 64 || (size >= 4 && ReadU32LE(data) > kChunkSize)) return false;
    // Copies of exactly the bytes given, so neither reads past them.
    const std::vector<uint8_t> packed(data, data + size);
    const Outcome fast = Decode(DecodeChunk, packed.data(), static_cast<uint32_t>(size));
    const Outcome slow = Decode(reference::DecodeChunk, packed.data(), static_cast<uint32_t>(size));
    EXPECT_EQ(fast.status, slow.status) << what;
    EXPECT_TRUE(fast.bytes == slow.bytes) << what;
    return slow.status == 0;
}

// Every chunk of every compressed image found anywhere in the bytes; returns
// the number of chunks that decoded.
int CompareImagesIn(const std::vector<uint8_t>& bytes, const std::string& what) {
    int decoded = 0;
    for (size_t at = 0; at + 24 <= bytes.size(); ++at) {
        if (ReadU32LE(bytes.data() + at + 8) != kCbedMagic) continue;
        const uint32_t chunks = ReadU32LE(bytes.data() + at + 12);
        uint64_t c = at + 24 + 4ull * chunks;
        for (uint32_t k = 0; k < chunks && c + 12 <= bytes.size(); ++k) {
            const uint32_t p = ReadU32LE(bytes.data() + c + 4);
            if (c + 12 + p > bytes.size()) break;
            decoded += Compare(bytes.data() + c + 12, p, what + " chunk " + std::to_string(k)) ? 1 : 0;
            c += 12 + p;
        }
    }
    return decoded;
}

TEST(ChunkDecoderReference, EverySeedDecodesAlike) {
    int decoded = 0, seeds = 0;
    for (const tools::FuzzSeedSet& set : tools::BuildFuzzSeeds()) {
        for (const tools::FuzzSeed& seed : set.seeds) {
            const std::string what = set.target + "/" + seed.name;
            if (set.target == "fuzz_chunk_decoder") {
                ++seeds;
                decoded += Compare(seed.bytes.data(), seed.bytes.size(), what) ? 1 : 0;
            } else {
                decoded += CompareImagesIn(seed.bytes, what);
            }
        }
    }
    EXPECT_GT(seeds, 20);
    EXPECT_GT(decoded, seeds);   // the compressed images of the other targets count too
}

TEST(ChunkDecoderReference, DemoDataFileDecodesAlike) {
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddLanguageTexts(data);
    ASSERT_TRUE(tools::WriteDemoTracks(tmp.Path(), data));
    tools::AddDemoScenePictures(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    std::ifstream in(tmp.Path() + tools::kDemoDataFileName, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    EXPECT_GT(CompareImagesIn(file, "demo data file"), 10);
}

// Damage of every kind the fuzzer makes: flipped bits, cut ends, changed
// sizes. Both decoders must agree on the verdict and, when they accept, the bytes.
TEST(ChunkDecoderReference, DamagedChunksGetTheSameVerdict) {
    std::mt19937 rng(21);
    std::vector<std::vector<uint8_t>> valid;
    for (const tools::FuzzSeedSet& set : tools::BuildFuzzSeeds())
        if (set.target == "fuzz_chunk_decoder")
            for (const tools::FuzzSeed& seed : set.seeds) valid.push_back(seed.bytes);
    ASSERT_FALSE(valid.empty());
    int accepted = 0;
    for (int n = 0; n < 1500; ++n) {
        std::vector<uint8_t> p = valid[rng() % valid.size()];
        switch (n % 4) {
            case 0:
                for (int k = 0; k < 1 + static_cast<int>(rng() % 4); ++k)
                    if (p.size() > 8) p[8 + rng() % (p.size() - 8)] ^= static_cast<uint8_t>(1u << (rng() % 8));
                break;
            case 1: p.resize(8 + rng() % (p.size() - 7)); break;
            case 2: WriteU32LE(p.data(), rng() % (kChunkSize + 1)); break;
            default:
                // A stretch of random bytes inside a valid stream.
                for (size_t k = 8 + rng() % (p.size() - 7), e = std::min(p.size(), k + 16); k < e; ++k)
                    p[k] = static_cast<uint8_t>(rng());
                break;
        }
        accepted += Compare(p.data(), p.size(), "damaged " + std::to_string(n)) ? 1 : 0;
    }
    EXPECT_GT(accepted, 0);
    for (int n = 0; n < 300; ++n) {
        std::vector<uint8_t> p(8 + rng() % 2000);
        for (auto& b : p) b = static_cast<uint8_t>(rng());
        WriteU32LE(p.data(), rng() % 4096);
        Compare(p.data(), p.size(), "random " + std::to_string(n));
    }
}

// Long literal runs over a skewed alphabet: many exchanges, the weight limit
// reached several times in one chunk, and escapes all the way to 256 symbols.
TEST(ChunkDecoderReference, ModelLimitsDecodeAlike) {
    std::mt19937 rng(8);
    for (int kind = 0; kind < 4; ++kind) {
        std::vector<uint8_t> data(kChunkSize);
        for (size_t i = 0; i < data.size(); ++i) {
            const uint32_t r = rng();
            data[i] = kind == 0   ? static_cast<uint8_t>(r)
                      : kind == 1 ? static_cast<uint8_t>((r % 256) & (rng() % 256))
                      : kind == 2 ? static_cast<uint8_t>(i < 30000 ? r % 4 : r)
                                  : static_cast<uint8_t>(r % 3 == 0 ? r >> 8 : i / 700);
        }
        for (bool literals : {false, true}) {
            const std::vector<uint8_t> chunk = tools::PackChunk(data.data(), kChunkSize, literals);
            ASSERT_FALSE(chunk.empty());
            EXPECT_TRUE(Compare(chunk.data(), chunk.size(), "kind " + std::to_string(kind)));
            const Outcome o = Decode(DecodeChunk, chunk.data(), static_cast<uint32_t>(chunk.size()));
            EXPECT_TRUE(o.bytes == data) << kind;
        }
    }
}

// The model operations on their own, step by step against the reference's.
TEST(ChunkDecoderReference, ModelsMatchNodeForNode) {
    HuffmanModel fast;
    reference::HuffmanModel slow;
    ResetHuffmanModel(fast);
    reference::ResetHuffmanModel(slow);
    std::mt19937 rng(4);
    for (int n = 0; n < 80000; ++n) {
        const int s = n < 70000 ? static_cast<int>((rng() % 256) & (rng() % 256)) : static_cast<int>(rng() % 256);
        if (slow.leafOf[s] < 0) {
            ASSERT_TRUE(AddHuffmanLeaf(fast, s));
            ASSERT_TRUE(reference::AddHuffmanLeaf(slow, s));
        }
        ASSERT_TRUE(UpdateHuffmanModel(fast, s));
        ASSERT_TRUE(reference::UpdateHuffmanModel(slow, s));
        if (n % 997 != 0 && n < 79990) continue;
        ASSERT_EQ(fast.nodeCount, slow.nodeCount);
        for (int i = 0; i < slow.nodeCount; ++i) {
            const HuffmanNode& a = fast.nodes[i];
            const reference::HuffmanNode& b = slow.nodes[i];
            ASSERT_TRUE(a.weight == b.weight && a.parent == b.parent && a.IsLeaf() == (b.isLeaf != 0) &&
                        (a.IsLeaf() ? a.Symbol() : a.value) == b.value)
                << "step " << n << " node " << i;
            // The first node of each weight is known.
            const int lead = fast.firstOfWeight[a.weight];
            ASSERT_TRUE(lead <= i && fast.nodes[lead].weight == a.weight);
            ASSERT_TRUE(lead == 0 || fast.nodes[lead - 1].weight > a.weight);
        }
    }
}

}  // namespace
