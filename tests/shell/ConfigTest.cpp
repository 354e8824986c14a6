/*
 * Pins down the stored form of the configuration record: 368 bytes with fixed offsets,
 * little-endian words and a version in the first word. The tests encode a record, change bytes
 * where needed and decode it again. Decoding has two jobs here: it refuses data of the wrong size
 * or version, and it brings stored values back into range, which is tried with chosen values and
 * with pseudo-random bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/shell/SetupTestSupport.h"

namespace {

// Reads a little-endian word byte by byte, so the result does not depend on the host's byte order.
// Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 as a plain
// int would reach the sign bit.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(ConfigRecord, DefaultsAtTheirOffsets) {
    const std::vector<uint8_t> b = Encoded(DefaultConfigRecord());
    ASSERT_EQ(b.size(), 368u);
    const struct {
        size_t at;
        uint32_t value;
    } words[] = {{0, 18},   {4, 0},    {56, 1},   {60, 1},   {64, 1},  {68, 1},   {72, 1},   {140, 640},
                 {144, 480}, {148, 16}, {152, 50}, {156, 50}, {160, 70}, {164, 2},  {168, 1},  {172, 1},
                 {176, 2},   {180, 60}, {184, 100}, {188, 2}, {192, 1},  {196, 0},  {200, 0},  {300, 7},
                 {304, 4},   {308, 10}, {312, 7},  {316, 1},  {320, 1},  {324, 8},  {328, 2},  {332, 0}};
    for (const auto& w : words) EXPECT_EQ(WordAt(b, w.at), w.value) << "offset " << w.at;
    // Three 16-byte identifiers fill offsets 8 to 55, right up to the word at 56. By default only
    // their first byte is set.
    for (size_t guid : {8, 24, 40}) {
        EXPECT_EQ(b[guid], 0xFF) << guid;
        for (size_t i = 1; i < 16; i++) EXPECT_EQ(b[guid + i], 0) << guid;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[204])), "O.Q. Server");
    EXPECT_EQ(b[76], 0);
    EXPECT_EQ(b[336], 0);
}

// Comparing the two encodings covers the whole stored record at once, including fields not named
// here. The last identifier byte is set to catch a copy that stops short.
TEST(ConfigRecord, RoundTripKeepsEveryField) {
    ConfigRecord r = DefaultConfigRecord();
    std::strcpy(r.lastProfile, "Rider One");
    std::strcpy(r.sessionPassword, "s3cret");
    r.reserved172 = 12345;
    r.reserved188 = -7;
    r.eventMode = 2;
    r.soundDeviceGuid[15] = 0xAB;
    ConfigRecord back{};
    const std::vector<uint8_t> b = Encoded(r);
    ASSERT_TRUE(DecodeConfigRecord(b.data(), b.size(), &back));
    EXPECT_EQ(Encoded(back), b);
    EXPECT_STREQ(back.lastProfile, "Rider One");
    EXPECT_EQ(back.reserved172, 12345);
    EXPECT_EQ(back.reserved188, -7);
}

TEST(ConfigRecord, WrongSizeOrVersionIsRefused) {
    std::vector<uint8_t> b = Encoded(DefaultConfigRecord());
    ConfigRecord out = DefaultConfigRecord();
    // 5 differs from the default of 4, so it shows whether a refused load has written to the
    // output.
    out.laps = 5;
    // A real 369-byte buffer, so the length passed below never exceeds the data behind it.
    std::vector<uint8_t> longer = b;
    longer.push_back(0);
    EXPECT_FALSE(DecodeConfigRecord(b.data(), 367, &out));
    EXPECT_FALSE(DecodeConfigRecord(longer.data(), 369, &out));
    b[0] = 17;
    EXPECT_FALSE(DecodeConfigRecord(b.data(), b.size(), &out));
    EXPECT_FALSE(DecodeConfigRecord(nullptr, 368, &out));
    EXPECT_EQ(out.laps, 5);  // untouched
}

// Stored values outside their ranges come back inside them.
TEST(ConfigRecord, LoadClampsEveryIndexAndCount) {
    struct Case {
        const char* what;
        size_t offset;
        int32_t stored;
        int32_t ConfigRecord::*field;
        int32_t expected;
    };
    // Out-of-range values are replaced in different ways. Volumes move to the nearest limit: -3
    // gives 0 and 101 gives 100. Laps and the time limit go to their maximum from either side, so
    // 2 laps become 8 and a limit of 0 becomes 20. A race count of 4 or 41 falls back to 10.
    // Reserved words pass through unchanged.
    const Case cases[] = {
        {"particle detail 5", 176, 5, &ConfigRecord::particleDetail, 2},
        {"particle detail -1", 176, -1, &ConfigRecord::particleDetail, 0},
        {"terrain detail 9", 164, 9, &ConfigRecord::terrainDetail, 2},
        {"texture detail 4", 168, 4, &ConfigRecord::textureDetail, 1},
        {"scene detail 500", 160, 500, &ConfigRecord::sceneDetail, 100},
        {"music -3", 180, -3, &ConfigRecord::musicVolume, 0},
        {"effects 101", 184, 101, &ConfigRecord::effectsVolume, 100},
        {"language 7", 4, 7, &ConfigRecord::language, 0},
        {"laps 2", 304, 2, &ConfigRecord::laps, 8},
        {"laps 9", 304, 9, &ConfigRecord::laps, 8},
        {"laps 5", 304, 5, &ConfigRecord::laps, 5},
        {"race count 41", 308, 41, &ConfigRecord::raceCount, 10},
        {"race count 4", 308, 4, &ConfigRecord::raceCount, 10},
        {"time limit 0", 312, 0, &ConfigRecord::timeLimit, 20},
        {"time limit 21", 312, 21, &ConfigRecord::timeLimit, 20},
        {"time limit 3", 312, 3, &ConfigRecord::timeLimit, 3},
        {"computer riders 40", 300, 40, &ConfigRecord::computerRiders, 7},
        {"lan players 99", 324, 99, &ConfigRecord::lanPlayerLimit, 8},
        {"3D sound 5", 192, 5, &ConfigRecord::sound3D, 1},
        {"colour depth 8", 148, 8, &ConfigRecord::colourDepth, 16},
        {"width 0", 140, 0, &ConfigRecord::screenWidth, 640},
        {"reserved kept", 172, 99, &ConfigRecord::reserved172, 99},
        {"event mode kept", 316, 2, &ConfigRecord::eventMode, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Encoded(DefaultConfigRecord());
        // Writes the value as four little-endian bytes; -3 becomes FD FF FF FF. The cast to
        // unsigned keeps the shift well defined for negative values.
        for (int i = 0; i < 4; i++) b[c.offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.stored) >> (8 * i));
        ConfigRecord r{};
        ASSERT_TRUE(DecodeConfigRecord(b.data(), b.size(), &r)) << c.what;
        EXPECT_EQ(r.*(c.field), c.expected) << c.what;
    }
}

// The 64, 96 and 32 bytes fill each field with no terminator. Loading must give up the last byte
// for one, which leaves lengths of 63, 95 and 31.
TEST(ConfigRecord, LoadTerminatesTheThreeStrings) {
    std::vector<uint8_t> b = Encoded(DefaultConfigRecord());
    std::memset(&b[76], 'p', 64);
    std::memset(&b[204], 's', 96);
    std::memset(&b[336], 'w', 32);
    ConfigRecord r{};
    ASSERT_TRUE(DecodeConfigRecord(b.data(), b.size(), &r));
    EXPECT_EQ(std::strlen(r.lastProfile), 63u);
    EXPECT_EQ(std::strlen(r.sessionName), 95u);
    EXPECT_EQ(std::strlen(r.sessionPassword), 31u);
}

}  // namespace

namespace {

// Whatever else a stored record holds, what comes out of loading is in range.
TEST(ConfigRecord, RandomStoredBytesLoadInRange) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    uint32_t x = 12345;
    for (int round = 0; round < 500; round++) {
        std::vector<uint8_t> b(368);
        for (uint8_t& v : b) {
            x = x * 214013u + 2531011u;
            // Takes bits 16 to 23, because the low bits of such a generator repeat after short
            // periods.
            v = static_cast<uint8_t>(x >> 16);
        }
        // The version word has to be 18, or decoding would refuse the record before any range is
        // applied.
        b[0] = 18;
        b[1] = b[2] = b[3] = 0;
        ConfigRecord r{};
        ASSERT_TRUE(DecodeConfigRecord(b.data(), b.size(), &r));
        EXPECT_GE(r.particleDetail, 0);
        EXPECT_LE(r.particleDetail, 2);
        EXPECT_LE(r.terrainDetail, 2);
        EXPECT_LE(r.textureDetail, 1);
        EXPECT_LE(r.language, 3);
        EXPECT_GE(r.laps, 3);
        EXPECT_LE(r.laps, 8);
        EXPECT_GE(r.timeLimit, 1);
        EXPECT_LE(r.timeLimit, 20);
        EXPECT_GE(r.raceCount, 5);
        EXPECT_LE(r.raceCount, 40);
        EXPECT_LE(r.computerRiders, 7);
        // A length below the array size proves that the terminator lies inside the field.
        EXPECT_LT(std::strlen(r.lastProfile), sizeof(r.lastProfile));
        EXPECT_LT(std::strlen(r.sessionName), sizeof(r.sessionName));
        EXPECT_LT(std::strlen(r.sessionPassword), sizeof(r.sessionPassword));
    }
}

}  // namespace
