/*
 * Checks 32-bit millisecond arithmetic across the wrap, the system clock, and a clock that a test
 * moves by hand.
 */
#include "os/Clock.h"
#include "os/ClockManual.h"

#include <gtest/gtest.h>

TEST(Clock, ElapsedIsUnsignedDifferenceAcrossTheWrap) {
    // 0x10 steps reach zero and 0x10 more reach the end, so 0x20.
    EXPECT_EQ(os::ElapsedMs(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(os::ElapsedMs(100u, 137u), 37u);
}

TEST(Clock, SystemClockMovesForwardAndSleeps) {
    os::SystemClock c;
    const uint32_t a = c.NowMs();
    c.Sleep(5);
    EXPECT_GE(os::ElapsedMs(a, c.NowMs()), 4u);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    os::ManualClock c(0xFFFFFFFFu);
    EXPECT_EQ(c.NowMs(), 0xFFFFFFFFu);
    c.Advance(2);
    EXPECT_EQ(c.NowMs(), 1u);
    c.Sleep(10);
    EXPECT_EQ(c.NowMs(), 11u);
    EXPECT_EQ(c.sleeps.size(), 1u);
}
