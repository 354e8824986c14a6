/*
 * Checks chunk decoding at two levels: whole packed chunks go through DecodeChunk, and the
 * adaptive Huffman model beneath it is driven directly. Apart from a few literal arrays and random
 * bytes, chunks are built with ChunkTokenWriter, whose Finish takes the unpacked size to claim, so
 * a test can make that size disagree with the tokens. Damaged chunks must give kDamaged. The model
 * tests add a leaf before a symbol's first update and let ExpectModelSound inspect the node array.
 * DecodeChunk draws on the same model pool as AllocHuffmanModel, so a test that takes models must
 * hand them back.
 */
#include "platform/ChunkDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/CbedWriter.h"

namespace {

constexpr int32_t kDamaged = static_cast<int32_t>(0x8123F6FDu);
using tools::ChunkTokenWriter;

// Failure gives an empty string, the same as an empty chunk; status tells them apart. The 0xEE
// fill makes bytes that were claimed but not written stand out.
std::string Decode(const std::vector<uint8_t>& packed, int32_t* status = nullptr) {
    std::vector<uint8_t> out(kChunkSize, 0xEE);
    const int32_t s = DecodeChunk(packed.data(), static_cast<uint32_t>(packed.size()), out.data());
    if (status) *status = s;
    const uint32_t u = packed.size() >= 4 ? ChunkUnpackedSize(packed.data()) : 0;
    return s == 0 ? std::string(out.begin(), out.begin() + u) : std::string();
}

// Checks the shape every model must keep: weights never rise with the index,
// internal weights are the sums of their children, links agree both ways.
void ExpectModelSound(const HuffmanModel& m) {
    ASSERT_GE(m.nodeCount, 3);
    EXPECT_EQ(m.nodes[0].parent, -1);
    for (int i = 0; i + 1 < m.nodeCount; ++i) EXPECT_GE(m.nodes[i].weight, m.nodes[i + 1].weight) << i;
    for (int i = 0; i < m.nodeCount; ++i) {
        const HuffmanNode& n = m.nodes[i];
        if (n.IsLeaf()) {
            EXPECT_EQ(m.leafOf[n.Symbol()], i);
        } else {
            // An internal node's value is the index of its first child, with the second right
            // behind it. Both must lie in range before the lines below index with them.
            ASSERT_GT(n.value, i);
            ASSERT_LT(n.value + 1, m.nodeCount);
            EXPECT_EQ(m.nodes[n.value].parent, i);
            EXPECT_EQ(m.nodes[n.value + 1].parent, i);
            EXPECT_EQ(n.weight, m.nodes[n.value].weight + m.nodes[n.value + 1].weight) << i;
        }
    }
}

TEST(ChunkDecoder, DecodesTheReferenceChunk) {
    // U is 0x0F = 15 and P is 0x18 = 24, which counts the whole array with its eight size bytes.
    // The copy of 9 from 3 back is longer than its distance, so it reads bytes it has just
    // written.
    const std::vector<uint8_t> packed = {0x0F, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x11, 0x16, 0x80, 0x81,
                                         0x70, 0x02, 0x63, 0x88, 0xE7, 0x8D, 0x37, 0x2C, 0x00, 0x00, 0x00, 0x7A};
    EXPECT_EQ(Decode(packed), "abcabcabcabcxyz");
    // Our writer produces the very same bytes for the same tokens.
    ChunkTokenWriter w;
    w.LiteralRun(reinterpret_cast<const uint8_t*>("abc"), 3);
    w.Copy(9, 3);
    w.LiteralRun(reinterpret_cast<const uint8_t*>("xyz"), 3);
    EXPECT_EQ(w.Finish(15), packed);
}

TEST(ChunkDecoder, TokensDecodeAsWritten) {
    struct Case {
        const char* name;
        void (*write)(ChunkTokenWriter&);
        std::string expected;
    };
    // Copy takes a length, then a distance. In the first row 5 bytes from 1 back turn one q into
    // six; in the last, 200 are asked for but Finish claims 10, so 9 follow the z.
    const Case cases[] = {
        {"distance 1 repeats the last byte",
         [](ChunkTokenWriter& w) {
             w.LiteralRun(reinterpret_cast<const uint8_t*>("q"), 1);
             w.Copy(5, 1);
         },
         "qqqqqq"},
        {"empty literal run is skipped",
         [](ChunkTokenWriter& w) {
             w.LiteralRun(nullptr, 0);
             w.LiteralRun(reinterpret_cast<const uint8_t*>("ab"), 2);
             w.LiteralRun(nullptr, 0);
             w.Copy(2, 2);
         },
         "abab"},
        {"code 2 with its raw bit, both values",
         [](ChunkTokenWriter& w) {
             w.LiteralRun(reinterpret_cast<const uint8_t*>("abc"), 3);
             w.Copy(2, 2);   // "bc"
             w.Copy(1, 3);   // "c"
         },
         "abcbcc"},
        {"a last copy passing the end is cut",
         [](ChunkTokenWriter& w) {
             w.LiteralRun(reinterpret_cast<const uint8_t*>("z"), 1);
             w.Copy(200, 1);
         },
         std::string(10, 'z')},
    };
    for (const Case& c : cases) {
        ChunkTokenWriter w;
        c.write(w);
        EXPECT_EQ(Decode(w.Finish(static_cast<uint32_t>(c.expected.size()))), c.expected) << c.name;
    }
}

TEST(ChunkDecoder, DistanceCodeSixteenReachesFarBack) {
    std::vector<uint8_t> data(65536);
    std::mt19937 rng(5);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    ChunkTokenWriter w;
    // 257 runs of 255 make 65535 bytes, so the copy from 65535 back picks up the very first byte.
    for (size_t at = 0; at < 65535; at += 255) w.LiteralRun(data.data() + at, std::min<uint32_t>(255, 65535 - at));
    w.Copy(1, 65535);   // code 16 and 15 raw bits
    // The code is the bit length of the distance: 2 and 3 need two bits, 32768 and 65535 need
    // sixteen.
    EXPECT_EQ(tools::DistanceCode(65535), 16u);
    EXPECT_EQ(tools::DistanceCode(2), 2u);
    EXPECT_EQ(tools::DistanceCode(3), 2u);
    EXPECT_EQ(tools::DistanceCode(32768), 16u);
    data[65535] = data[0];
    EXPECT_TRUE(Decode(w.Finish(static_cast<uint32_t>(data.size()))) == std::string(data.begin(), data.end()));
}

TEST(ChunkDecoder, FirstNewSymbolCostsEscapeAndEightBits) {
    HuffmanModel m;
    ResetHuffmanModel(m);
    // Words are stored low byte first and read from the top bit, so 0xB0 comes first: its leading
    // 1 reaches the escape, and the next eight bits are the symbol.
    const std::vector<uint8_t> stream = {0x00, 0x00, 0x00, 0xB0};   // word 0xB0000000: 1, 0110 0000
    BitReader r;
    CreateBitReader(r, stream.data(), stream.size());
    EXPECT_EQ(DecodeHuffmanSymbol(m, r), 0x60);
    EXPECT_EQ(r.bitsRead, 9u);
    EXPECT_EQ(m.nodeCount, 5);
    EXPECT_EQ(m.leafOf[0x60], 4);
}

TEST(ChunkDecoder, RootReachingTheLimitRebuildsWithHalvedWeights) {
    HuffmanModel m;
    ResetHuffmanModel(m);
    std::mt19937 rng(9);
    for (int s = 0; s < 40; ++s) ASSERT_TRUE(AddHuffmanLeaf(m, s) && UpdateHuffmanModel(m, s));
    // With the 40 updates above this makes 32766, each adding 1 to a root that starts at 2. The
    // division favours low symbols, so the weights come out uneven.
    for (int n = 40; n < 32766; ++n) ASSERT_TRUE(UpdateHuffmanModel(m, static_cast<int>(rng() % 40) / (1 + rng() % 3)));
    EXPECT_EQ(m.nodes[0].weight, 32768u);
    ExpectModelSound(m);
    std::vector<uint32_t> before(kHuffmanSymbols, 0);
    for (int i = 0; i < m.nodeCount; ++i)
        if (m.nodes[i].IsLeaf()) before[m.nodes[i].Symbol()] = m.nodes[i].weight;

    ASSERT_TRUE(UpdateHuffmanModel(m, 7));
    ExpectModelSound(m);
    for (int i = 0; i < m.nodeCount; ++i) {
        if (!m.nodes[i].IsLeaf()) continue;
        const int s = m.nodes[i].Symbol();
        // The rebuild halves first, rounding up so that a weight of 1 does not drop to 0, and then
        // the update counts symbol 7. A weight of 5 becomes 3, or 4 for symbol 7.
        EXPECT_EQ(m.nodes[i].weight, ((before[s] + 1) >> 1) + (s == 7 ? 1u : 0u)) << s;
    }
    EXPECT_LT(m.nodes[0].weight, 17000u);
}

TEST(ChunkDecoder, ModelStaysSoundThroughManyUpdates) {
    HuffmanModel m;
    ResetHuffmanModel(m);
    std::mt19937 rng(3);
    for (int n = 0; n < 100000; ++n) {
        // The AND favours symbols with few set bits: 0 comes up about one time in ten, 255 about
        // once in 65536. So many updates also take the root past its limit, and rebuilt models get
        // checked too.
        const int s = static_cast<int>(rng() % 256) & static_cast<int>(rng() % 256);
        if (m.leafOf[s] < 0) {
            ASSERT_TRUE(AddHuffmanLeaf(m, s));
        }
        ASSERT_TRUE(UpdateHuffmanModel(m, s));
        if (n % 9973 == 0) ExpectModelSound(m);
    }
    ExpectModelSound(m);
}

std::vector<uint8_t> WithUnpackedSize(std::vector<uint8_t> packed, uint32_t u) {
    for (int i = 0; i < 4; ++i) packed[i] = static_cast<uint8_t>(u >> (8 * i));
    return packed;
}

TEST(ChunkDecoder, MalformedChunksAreRejected) {
    struct Case {
        const char* name;
        std::vector<uint8_t> packed;
    };
    std::vector<Case> cases;
    const uint8_t abc[] = {'a', 'b', 'c'};
    {
        ChunkTokenWriter w;
        w.LiteralRun(abc, 3);
        w.Copy(9, 3);
        // The tokens give 3 + 9 = 12 bytes, so a U of 40 asks for too much. Cut to 8 bytes, the
        // chunk has its two sizes and nothing to decode.
        std::vector<uint8_t> p = w.Finish(12);
        cases.push_back({"more bytes asked than the stream holds", WithUnpackedSize(p, 40)});
        p.resize(8);
        cases.push_back({"no stream at all", WithUnpackedSize(p, 12)});
        cases.push_back({"shorter than U and P", {0x01, 0x00, 0x00}});
    }
    {
        ChunkTokenWriter w;
        for (int run = 0; run < 2; ++run) {
            // A token is a length and then a distance code, where 0 means a literal run. The last
            // argument below writes x as a new symbol even when it already has a leaf; the 510
            // bytes agree with U, so the escapes are what is wrong.
            w.Symbol(ChunkTokenWriter::kLengths, 255);
            w.Symbol(ChunkTokenWriter::kLengths, 0);
            for (int n = 0; n < 255; ++n) w.Symbol(ChunkTokenWriter::kLiterals, 'x', true);
        }
        cases.push_back({"escape flood", w.Finish(510)});
    }
    {
        ChunkTokenWriter w;
        w.LiteralRun(abc, 3);
        w.Symbol(ChunkTokenWriter::kLengths, 3);
        w.Symbol(ChunkTokenWriter::kLengths, 17);
        w.Bits(0, 16);
        cases.push_back({"distance code 17", w.Finish(6)});
    }
    {
        ChunkTokenWriter w;
        w.LiteralRun(abc, 3);
        w.Copy(3, 4);
        cases.push_back({"distance before the chunk start", w.Finish(6)});
    }
    {
        ChunkTokenWriter w;
        w.Copy(3, 1);
        cases.push_back({"copy as the first token", w.Finish(3)});
    }
    {
        ChunkTokenWriter w;
        w.LiteralRun(abc, 3);
        cases.push_back({"U above a chunk", WithUnpackedSize(w.Finish(3), kChunkSize + 1)});
    }
    {
        ChunkTokenWriter w;
        w.Symbol(ChunkTokenWriter::kLengths, 256);
        w.Symbol(ChunkTokenWriter::kLengths, 0);
        cases.push_back({"the unused symbol as a length", w.Finish(3)});
    }
    {
        ChunkTokenWriter w;
        // Empty runs are legal but yield nothing, so the one byte claimed never comes and decoding
        // cannot end by reaching U.
        for (int n = 0; n < 5000; ++n) w.LiteralRun(nullptr, 0);
        cases.push_back({"nothing but empty runs", w.Finish(1)});
    }
    for (const Case& c : cases) {
        int32_t status = 0;
        std::vector<uint8_t> out(kChunkSize);
        status = DecodeChunk(c.packed.data(), static_cast<uint32_t>(c.packed.size()), out.data());
        EXPECT_EQ(status, kDamaged) << c.name;
    }
}

TEST(ChunkDecoder, RandomBytesNeverReachOutside) {
    std::mt19937 rng(11);
    std::vector<uint8_t> out(kChunkSize);
    for (int n = 0; n < 300; ++n) {
        std::vector<uint8_t> packed(8 + rng() % 600);
        for (auto& b : packed) b = static_cast<uint8_t>(rng());
        // U is kept within a chunk so that it is not itself the reason for a rejection.
        const uint32_t u = rng() % (kChunkSize + 1);
        packed = WithUnpackedSize(packed, u);
        const int32_t s = DecodeChunk(packed.data(), static_cast<uint32_t>(packed.size()), out.data());
        EXPECT_TRUE(s == 0 || s == kDamaged);
    }
}

TEST(ChunkDecoder, PoolHandsOutSixteenModels) {
    HuffmanModel* taken[16];
    for (auto& m : taken) ASSERT_NE(m = AllocHuffmanModel(), nullptr);
    EXPECT_EQ(AllocHuffmanModel(), nullptr);
    // U = 1, P = 12 and four stream bytes. DecodeChunk needs models of its own, and running out
    // gives the same status as damage.
    const std::vector<uint8_t> packed = {0x01, 0, 0, 0, 0x0C, 0, 0, 0, 0, 0, 0, 0x80};
    std::vector<uint8_t> out(kChunkSize);
    EXPECT_EQ(DecodeChunk(packed.data(), 12, out.data()), kDamaged);   // no models left
    for (auto* m : taken) FreeHuffmanModel(m);
    tools::ChunkTokenWriter w;
    w.LiteralRun(reinterpret_cast<const uint8_t*>("k"), 1);
    EXPECT_EQ(Decode(w.Finish(1)), "k");
}

}  // namespace
