/*
 * Checks the free session functions with no session open, and the 100 ms send tick, which falls
 * due only when a clock step reaches or passes a multiple of 100.
 */
#include "net/NetSession.h"

#include <gtest/gtest.h>

TEST(NetSession, WithoutASessionEverythingSaysNone) {
    EXPECT_EQ(GetNetSessionState(), 0);
    EXPECT_EQ(IsPlayerPending(), 0);
    EXPECT_EQ(ShutdownNetSession(), 0);
    EXPECT_EQ(ShutdownNetSession(), 0);  // safe to repeat
    EXPECT_EQ(GetNetTickPeriod(), 100u);
}

TEST(NetSession, ClockRaisesSendDueWhenAStepCrossesATick) {
    const uint32_t start = GetNetClock();
    // Totals of 10, 90 and 99 stay short of a tick; 100 raises the flag, 110 lowers it, 310 and
    // 400 raise it again.
    struct Step {
        uint32_t ms;
        int32_t due;
    } steps[] = {{10, 0}, {80, 0}, {9, 0}, {1, 1}, {10, 0}, {200, 1}, {90, 1}};
    uint32_t total = 0;
    // Bring the phase to a tick boundary first.
    const uint32_t phase = (start % 100 == 0) ? 0 : 100 - start % 100;
    if (phase) AdvanceNetClock(phase);
    for (const Step& s : steps) {
        AdvanceNetClock(s.ms);
        total += s.ms;
        EXPECT_EQ(IsNetSendDue(), s.due) << total;
    }
    EXPECT_EQ(GetNetClock(), start + phase + total);
}
