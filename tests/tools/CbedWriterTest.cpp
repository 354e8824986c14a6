/*
 * Packs generated data with WriteCbed, walks the image's headers by hand, then unpacks it with the
 * platform's own reader and compares the bytes. ExpectRoundTrip does this for most tests, calling
 * ExpectWellFormed before unpacking, so a layout error shows apart from a decoding error. The
 * generators range from zeros, which pack very small, to random bytes, which hardly pack at all,
 * and use fixed seeds so that a failure repeats.
 */
#include "tools/CbedWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/ChunkDecoder.h"
#include "platform/DataStream.h"

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before the shift: as an int, a byte of 0x80 or more would run into
    // the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// Words are picked with % from a fixed mt19937, whose sequence the standard defines, and not
// through a distribution, whose results may differ between libraries. A shorter text is always the
// beginning of a longer one.
std::vector<uint8_t> Text(size_t n) {
    static const char* words[] = {"the ", "rider ", "jumps ", "over ", "a ", "ramp ", "and ", "lands\r\n", "mud ", "track "};
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < n) s += words[rng() % 10];
    return std::vector<uint8_t>(s.begin(), s.begin() + static_cast<long>(n));
}

std::vector<uint8_t> Random(size_t n, uint32_t seed = 2) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> v(n);
    // Each run of 256 starts one higher (v[255] is 255, v[256] is 1), so bytes 256 apart never
    // match.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i + i / 256);
    return v;
}

// Text, random bytes, zeros and ramps in 8 KiB to 200 KiB pieces.
std::vector<uint8_t> Mixed(size_t n) {
    std::vector<uint8_t> out;
    std::mt19937 rng(7);
    while (out.size() < n) {
        const size_t piece = 8192 + rng() % 200000;
        std::vector<uint8_t> part;
        switch (rng() % 4) {
            case 0: part = Text(piece); break;
            case 1: part = Random(piece, static_cast<uint32_t>(rng())); break;
            case 2: part = Zeros(piece); break;
            default: part = Ramp(piece); break;
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    // The last piece usually runs past n and is cut here.
    out.resize(n);
    return out;
}

// Every chunk's sizes agree with the header and the packed size limit.
void ExpectWellFormed(const std::vector<uint8_t>& image, size_t size, bool recorded) {
    ASSERT_GE(image.size(), 24u);
    EXPECT_EQ(Le32(image, 4), size);
    EXPECT_EQ(Le32(image, 8), kCbedMagic);
    const uint32_t chunks = Le32(image, 12);
    // Rounds up: 65537 bytes make 2 chunks, and empty data make none, leaving a bare 24-byte
    // header.
    EXPECT_EQ(chunks, (size + 65535) / 65536);
    EXPECT_EQ(Le32(image, 16), 65536u);
    size_t at = 24 + 4 * chunks;
    for (uint32_t k = 0; k < chunks; ++k) {
        ASSERT_LE(at + 12, image.size());
        // The table keeps its room even when offsets are not recorded; its entries are then zero.
        EXPECT_EQ(Le32(image, 24 + 4 * k), recorded ? at : 0u);
        const uint32_t u = Le32(image, at), p = Le32(image, at + 4);
        EXPECT_EQ(u, k + 1 < chunks ? 65536u : size - 65536ull * k);
        EXPECT_LE(p, kMaxPackedChunk);
        // The packed bytes open with both sizes again, and p counts those eight bytes, so the next
        // chunk starts 12 + p further on.
        EXPECT_EQ(Le32(image, at + 12), u);
        EXPECT_EQ(Le32(image, at + 16), p);
        at += 12 + p;
    }
    EXPECT_EQ(at, image.size());
}

void ExpectRoundTrip(const std::vector<uint8_t>& data, const tools::CbedOptions& options = {}) {
    const std::vector<uint8_t> image = tools::WriteCbed(data, options);
    ExpectWellFormed(image, data.size(), options.recordOffsets);
    // A value no case has as its size, so the reader must set it, even to 0 for empty data.
    uint32_t size = 0xDEAD;
    uint8_t* out = UnpackMemoryImage(image.data(), static_cast<uint32_t>(image.size()), &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out));
    // The unpacked block belongs to the caller and is released with free.
    std::free(out);
}

TEST(CbedWriter, RoundTripsEveryKindOfContent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"zeros", Zeros(300000)},
        {"text", Text(200000)},
        {"random", Random(200000)},
        {"ramp", Ramp(150000)},
        {"one byte", Zeros(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoundTrip(c.data);
        ExpectRoundTrip(c.data, {.recordOffsets = false, .literalsOnly = true});
    }
}

TEST(CbedWriter, ChunkBoundaries) {
    for (size_t n : {size_t{0}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{131072}, size_t{131073}}) {
        SCOPED_TRACE(n);
        ExpectRoundTrip(Text(n));
    }
}

TEST(CbedWriter, PacksCompressibleDataSmall) {
    // A mebibyte is 16 chunks, so this allows about 1250 bytes a chunk, headers included.
    EXPECT_LT(tools::WriteCbed(Zeros(1 << 20)).size(), 20000u);
    EXPECT_LT(tools::WriteCbed(Text(1 << 20)).size(), (1u << 20) / 3);
}

TEST(CbedWriter, RandomChunksStayWithinTheLimit) {
    // Incompressible data fall back to literal runs, which always fit.
    const std::vector<uint8_t> data = Random(65536, 99);
    const std::vector<uint8_t> packed = tools::PackChunk(data.data(), 65536);
    ASSERT_FALSE(packed.empty());
    EXPECT_LE(packed.size(), kMaxPackedChunk);
    // An empty result means refusal: one byte more than a chunk holds is not packed.
    EXPECT_EQ(tools::PackChunk(data.data(), 65537).size(), 0u);
}

TEST(CbedWriter, SixteenMebibytesOfMixedContent) {
    ExpectRoundTrip(Mixed(16u << 20));
}

}  // namespace
