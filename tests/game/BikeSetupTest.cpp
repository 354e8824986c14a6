/*
 * Checks how a rider's bike choice becomes the setup numbers and engine class, how a profile fills
 * that choice, and how a setup is stored as bytes and read back. The choice is the global
 * BikeChoice: the tests write it directly or through the profile, and ComputeBikeSetup then reads
 * it. Out-of-range input is expected to be replaced or held to its limits.
 */
#include "game/BikeSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/Profile.h"

namespace {

TEST(BikeSetupTest, ChoicesGiveSetupAndEngineClass) {
    // A choice lists option0, option1, the preset and four custom values. With preset 4 the fourth
    // custom value picks the class: 32 still gives 0, 33 and 65 give 1, 66 gives 2. It is held to
    // its range first, so 200 counts as 100.
    const struct {
        BikeChoiceRecord choice;
        int32_t engineClass;
        float v1, v2, v3, v4;  // setup numbers before the scale
        int32_t option0, option1;
    } cases[] = {
        {{0, 2, 0, {1, 2, 3, 4}}, 0, 64, 48, 25, 12, 0, 2},   // presets ignore the custom values
        {{1, 1, 1, {0, 0, 0, 0}}, 1, 23, 41, 39, 21, 1, 1},
        {{2, 0, 2, {0, 0, 0, 0}}, 2, 11, 36, 59, 44, 2, 0},
        {{1, 1, 3, {0, 0, 0, 0}}, 2, 100, 100, 100, 100, 1, 1},
        {{1, 1, 4, {5, 6, 7, 32}}, 0, 5, 6, 7, 32, 1, 1},
        {{1, 1, 4, {5, 6, 7, 33}}, 1, 5, 6, 7, 33, 1, 1},
        {{1, 1, 4, {5, 6, 7, 65}}, 1, 5, 6, 7, 65, 1, 1},
        {{1, 1, 4, {5, 6, 7, 66}}, 2, 5, 6, 7, 66, 1, 1},
        // Bad input: presets outside 0-4 as 1, options outside 0-2 as 1, custom held to 0-100.
        {{3, -1, 5, {0, 0, 0, 0}}, 1, 23, 41, 39, 21, 1, 1},
        {{1, 1, -7, {0, 0, 0, 0}}, 1, 23, 41, 39, 21, 1, 1},
        {{1, 1, 4, {-5, 1000, 50, 200}}, 2, 0, 100, 50, 100, 1, 1},
    };
    for (const auto& c : cases) {
        BikeChoice = c.choice;
        BikeSetup s;
        EXPECT_EQ(c.engineClass, ComputeBikeSetup(s)) << c.choice.preset << " " << c.choice.custom[3];
        EXPECT_EQ(c.option0, s.option0);
        EXPECT_EQ(c.option1, s.option1);
        EXPECT_EQ(c.v1 * BIKE_SETUP_SCALE, s.value1);
        EXPECT_EQ(c.v2 * BIKE_SETUP_SCALE, s.value2);
        EXPECT_EQ(c.v3 * BIKE_SETUP_SCALE, s.value3);
        EXPECT_EQ(c.v4 * BIKE_SETUP_SCALE, s.value4);
    }
    // Preset 3 puts every value at 100, which scales to exactly the largest value allowed.
    BikeChoice = {1, 1, 3, {0, 0, 0, 0}};
    BikeSetup special;
    ComputeBikeSetup(special);
    EXPECT_FLOAT_EQ(1.001f, special.value1);
    EXPECT_EQ(BIKE_SETUP_VALUE_MAX, special.value1);
}

TEST(BikeSetupTest, TheProfileFillsTheChoice) {
    ProfileRecord p;
    InitProfile(p);
    SetProfileOption(p, 0, 2);
    SetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE, 4.0f);
    // Value 24 feeds custom[0] and 27 feeds custom[3]. Fractions are cut, so 12.9 gives 12, and
    // NaN gives 0, which also leads to class 0 below. The 10 in custom[1] comes from InitProfile.
    SetProfileValue(p, 24, 12.9f);
    SetProfileValue(p, 27, std::numeric_limits<float>::quiet_NaN());
    FillBikeChoiceFromProfile(p);
    EXPECT_EQ(2, BikeChoice.option0);
    EXPECT_EQ(1, BikeChoice.option1);
    EXPECT_EQ(4, BikeChoice.preset);
    EXPECT_EQ(12, BikeChoice.custom[0]);
    EXPECT_EQ(10, BikeChoice.custom[1]);
    EXPECT_EQ(0, BikeChoice.custom[3]);
    BikeSetup s;
    EXPECT_EQ(0, ComputeBikeSetup(s));
}

TEST(BikeSetupTest, StoredFormRoundTripsAndPeersCannotSendNonsense) {
    // The floats stand in the order value4, value2, value3, value1. 0.125f has the bits 3E000000,
    // stored lowest byte first after the four bytes of option0.
    const BikeSetup s = {2, 0.125f, 0.5f, 1.001f, 0.0f, 0};
    uint8_t bytes[BIKE_SETUP_SIZE];
    EncodeBikeSetup(s, bytes);
    const uint8_t expectStart[] = {2, 0, 0, 0, 0x00, 0x00, 0x00, 0x3E};
    EXPECT_EQ(0, std::memcmp(expectStart, bytes, sizeof expectStart));
    BikeSetup back = {};
    ASSERT_TRUE(DecodeBikeSetup(bytes, back));
    EXPECT_EQ(s.option0, back.option0);
    EXPECT_EQ(s.value4, back.value4);
    EXPECT_EQ(s.value2, back.value2);
    EXPECT_EQ(s.value3, back.value3);
    EXPECT_EQ(s.value1, back.value1);
    EXPECT_EQ(s.option1, back.option1);

    // Decoding succeeds with repaired fields: both options become 1, NaN and -3 become 0, infinity
    // becomes the maximum, and the valid 0.5 stays.
    const BikeSetup bad = {9, std::numeric_limits<float>::quiet_NaN(), -3.0f, std::numeric_limits<float>::infinity(),
                           0.5f, -4};
    EncodeBikeSetup(bad, bytes);
    ASSERT_TRUE(DecodeBikeSetup(bytes, back));
    EXPECT_EQ(1, back.option0);
    EXPECT_EQ(1, back.option1);
    EXPECT_EQ(0.0f, back.value4);
    EXPECT_EQ(0.0f, back.value2);
    EXPECT_EQ(BIKE_SETUP_VALUE_MAX, back.value3);
    EXPECT_EQ(0.5f, back.value1);
    // Two options and four floats of four bytes each need 24 bytes, so 23 are refused.
    EXPECT_FALSE(DecodeBikeSetup(std::span<const uint8_t>(bytes, 23), back));
}

}  // namespace
