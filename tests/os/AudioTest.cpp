/*
 * Checks that device ids come out the same for the same name and that a volume in hundredths of a
 * decibel becomes a linear gain held between 0 and 1.
 */
#include "os/Audio.h"

#include <gtest/gtest.h>

TEST(Audio, DeviceIdsAreStableAndNeverTheDefault) {
    const os::AudioDeviceId a = os::AudioDeviceIdFromName("Speakers");
    EXPECT_EQ(a, os::AudioDeviceIdFromName("Speakers"));
    EXPECT_NE(a, os::AudioDeviceIdFromName("Speakers 2"));
    EXPECT_FALSE(os::IsDefaultAudioDeviceId(a));
    EXPECT_FALSE(os::IsDefaultAudioDeviceId(os::AudioDeviceIdFromName("")));
    EXPECT_TRUE(os::IsDefaultAudioDeviceId(os::AudioDeviceId{}));
}

TEST(Audio, GainFromHundredthsOfADecibel) {
    EXPECT_FLOAT_EQ(os::GainFromMillibels(0), 1.0f);
    // -2000 is -20 dB, and 10^(-20 / 20) is 0.1.
    EXPECT_NEAR(os::GainFromMillibels(-2000), 0.1f, 1e-6);
    EXPECT_NEAR(os::GainFromMillibels(-600), 0.5012f, 1e-4);
    EXPECT_FLOAT_EQ(os::GainFromMillibels(-10000), 0.0f);
    EXPECT_FLOAT_EQ(os::GainFromMillibels(-20000), 0.0f);
    EXPECT_FLOAT_EQ(os::GainFromMillibels(500), 1.0f);
}
