/*
 * Pins the exact numbers that follow seed 1, their range, and the rule that each thread has a
 * sequence of its own.
 */
#include "os/Rand.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Rand, SeedOneSequenceAndRange) {
    os::SeedRand(1);
    EXPECT_EQ(os::Rand(), 41);
    EXPECT_EQ(os::Rand(), 18467);
    EXPECT_EQ(os::Rand(), 6334);
    EXPECT_EQ(os::Rand(), 26500);
    EXPECT_EQ(os::Rand(), 19169);
    for (int i = 0; i < 100000; ++i) {
        const int v = os::Rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, os::RAND_LIMIT);
    }
}

TEST(Rand, EachThreadStartsFromSeedOne) {
    os::SeedRand(12345);
    os::Rand();
    int first = -1;
    // Seeding and drawing on the main thread must not affect this thread's first value, which is
    // 41 as after SeedRand(1).
    std::thread t([&] { first = os::Rand(); });
    t.join();
    EXPECT_EQ(first, 41);
}
