/*
 * Checks the little-endian read and write helpers on fixed byte patterns, then the ByteReader that
 * walks a buffer with them. The reader moves forward only on a read that fits; the first one that
 * doesn't marks it overrun, and from then on it returns zeros or empty results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/ByteOrder.h"

namespace {

// Values read from fixed byte patterns, at an odd offset so no alignment is assumed.
TEST(ByteOrderTest, ReadsLittleEndianAtAnyOffset) {
    // The outer bytes are guards: a read at the wrong offset or in the wrong order would bring in
    // 0xEE or 0xFF.
    const uint8_t bytes[] = {0xEE, 0x78, 0x56, 0x34, 0x12, 0xFF};
    EXPECT_EQ(ReadU16LE(bytes + 1), 0x5678u);
    EXPECT_EQ(ReadU32LE(bytes + 1), 0x12345678u);
    EXPECT_EQ(ReadU16LE(bytes + 4), 0xFF12u);
    const uint8_t minusTwo[] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadI32LE(minusTwo), -2);
    const uint8_t high[] = {0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(ReadI32LE(high), INT32_MIN);
    // As a word this is 0x3FC00000: exponent 127 for a factor of 1, and the top fraction bit for
    // the added half.
    const uint8_t oneAndHalf[] = {0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(ReadF32LE(oneAndHalf), 1.5f);
}

TEST(ByteOrderTest, WritesRoundTripThroughReads) {
    uint8_t out[7] = {};
    WriteU16LE(out + 1, 0xBEEF);
    EXPECT_EQ(out[1], 0xEF);
    EXPECT_EQ(out[2], 0xBE);
    WriteU32LE(out + 3, 0xA1B2C3D4u);
    const uint8_t expected[] = {0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(std::memcmp(out + 3, expected, 4), 0);
    EXPECT_EQ(out[0], 0);

    // Compared by bytes because -0.0f == 0.0f. 1e-40f is subnormal and would show a flush to zero.
    for (float f : {0.0f, -0.0f, 1.0f, -3.25f, 1e-40f, 3.4e38f}) {
        uint8_t b[4];
        WriteF32LE(b, f);
        const float back = ReadF32LE(b);
        EXPECT_EQ(std::memcmp(&back, &f, 4), 0) << f;
    }
}

TEST(ByteOrderTest, ReaderTakesValuesInOrder) {
    // The four numbers take 1 + 2 + 4 + 4 = 11 of the 13 bytes, which leaves two for the tail.
    const std::vector<uint8_t> bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xAA, 0xBB};
    ByteReader r(bytes);
    EXPECT_EQ(r.U8(), 0x01);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0x12345678u);
    EXPECT_EQ(r.F32(), 1.0f);
    EXPECT_EQ(r.Remaining(), 2u);
    const auto tail = r.Bytes(2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], 0xAA);
    EXPECT_EQ(r.Remaining(), 0u);
    // Reading exactly to the end is not an overrun.
    EXPECT_FALSE(r.Overrun());
}

// Every kind of read that would pass the end: nothing is read, the position
// stays, and the reader stays overrun even for reads that would fit.
TEST(ByteOrderTest, ReaderReportsOverrunAndStops) {
    const uint8_t bytes[] = {1, 2, 3};
    struct Case {
        const char* name;
        void (*read)(ByteReader&);
    };
    const Case cases[] = {
        {"U32", [](ByteReader& r) { EXPECT_EQ(r.U32(), 0u); }},
        {"I32", [](ByteReader& r) { EXPECT_EQ(r.I32(), 0); }},
        {"F32", [](ByteReader& r) { EXPECT_EQ(r.F32(), 0.0f); }},
        {"Bytes", [](ByteReader& r) { EXPECT_TRUE(r.Bytes(4).empty()); }},
        {"Skip", [](ByteReader& r) { EXPECT_FALSE(r.Skip(4)); }},
        {"HugeCount", [](ByteReader& r) { EXPECT_FALSE(r.Skip(SIZE_MAX)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader r(bytes, sizeof bytes);
        c.read(r);
        EXPECT_TRUE(r.Overrun());
        EXPECT_EQ(r.Position(), 0u);
        // One byte would fit, but the overrun is permanent.
        EXPECT_EQ(r.U8(), 0);
        EXPECT_EQ(r.Position(), 0u);
    }

    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.U16(), 0x0201);
    // One byte is left, and it isn't half consumed: the position stays at 2.
    EXPECT_EQ(r.U16(), 0);
    EXPECT_TRUE(r.Overrun());
    EXPECT_EQ(r.Position(), 2u);

    // A null pointer with length 0 is a valid empty buffer, and taking zero bytes from it
    // succeeds.
    ByteReader empty(nullptr, 0);
    EXPECT_TRUE(empty.Bytes(0).empty());
    EXPECT_FALSE(empty.Overrun());
    EXPECT_EQ(empty.U8(), 0);
    EXPECT_TRUE(empty.Overrun());
}

}  // namespace
