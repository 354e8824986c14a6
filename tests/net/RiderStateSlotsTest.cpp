// Received rider states: newest kept, damaged messages dropped, never a torn
// copy while the receive side writes; racer messages wait for the main thread.
#include "net/RiderStateSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "net/NetSession.h"
#include "base/ByteOrder.h"

namespace {

// Builds a valid 152-byte message: size, type, sender slot and 0, the clock little-endian at byte
// 4, then 144 state bytes all equal to fill. 152 still fits the one-byte size.
std::vector<uint8_t> StateMessage(uint8_t sender, uint32_t clock, uint8_t fill) {
    std::vector<uint8_t> m(8 + NET_RIDER_STATE_BYTES, fill);
    m[0] = static_cast<uint8_t>(m.size());
    m[1] = GM_RIDER_STATE;
    m[2] = sender;
    m[3] = 0;
    WriteU32LE(m.data() + 4, clock);
    return m;
}

class RiderStateSlotsTest : public ::testing::Test {
protected:
    void SetUp() override { StartFakeNetSession(1, 100, 2); }
    void TearDown() override {
        // Cleared so that a handler set by one test cannot run in the next.
        SetRacerMessageHandler(nullptr);
        StopFakeNetSession();
    }
};

TEST_F(RiderStateSlotsTest, NewestStateIsReadOnceAndOlderOnesAreDropped) {
    uint8_t out[NET_RIDER_STATE_BYTES];
    // A result of 0 means there is no unread state; otherwise it is the state's clock. The
    // reader's index is the sender slot minus 1, so sender 3 is read at 2.
    EXPECT_EQ(ReadRiderState(2, out, sizeof out), 0u);
    auto m = StateMessage(3, 500, 0xAB);
    ReceiveGameMessage(m.data(), m.size());
    EXPECT_EQ(ReadRiderState(2, out, sizeof out), 500u);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[143], 0xAB);
    EXPECT_EQ(ReadRiderState(2, out, sizeof out), 0u) << "nothing new";
    auto older = StateMessage(3, 400, 0x11);
    // State 500 was read already, yet its clock still counts: 400 is dropped for being older.
    ReceiveGameMessage(older.data(), older.size());
    EXPECT_EQ(ReadRiderState(2, out, sizeof out), 0u) << "a reordered older state";
    auto newer = StateMessage(3, 600, 0x22);
    ReceiveGameMessage(newer.data(), newer.size());
    EXPECT_EQ(ReadRiderState(2, out, sizeof out), 600u);
    EXPECT_EQ(out[10], 0x22);
}

TEST_F(RiderStateSlotsTest, DamagedMessagesAndBadSlotsChangeNothing) {
    std::vector<std::vector<uint8_t>> bad;
    auto m = StateMessage(1, 100, 1);
    // Each case damages one thing: here 151 bytes against a size byte of 152, next a size byte of
    // 100 that matches the length but leaves only 92 bytes of state.
    auto shortSize = m;
    shortSize.pop_back();
    bad.push_back(shortSize);                 // size byte disagrees
    auto wrongSize = m;
    wrongSize.resize(100);
    wrongSize[0] = 100;
    bad.push_back(wrongSize);                 // not 144 bytes of state
    // Just below and just above the valid senders 1 to 8, and the largest byte value.
    for (uint8_t sender : {0, 9, 255}) {
        auto s = m;
        s[2] = sender;
        bad.push_back(s);
    }
    bad.push_back({});
    // Its size byte is right, but it ends before the fourth header byte.
    bad.push_back({3, GM_STUNT_SCORE, 1});
    for (const auto& b : bad) ReceiveGameMessage(b.data(), b.size());
    uint8_t out[NET_RIDER_STATE_BYTES];
    for (int slot = 0; slot < NET_RIDER_SLOTS; ++slot) EXPECT_EQ(ReadRiderState(slot, out, sizeof out), 0u);
    EXPECT_EQ(ReadRiderState(-1, out, sizeof out), 0u);
    EXPECT_EQ(ReadRiderState(8, out, sizeof out), 0u);
    EXPECT_EQ(ReadRiderState(0, out, 10), 0u);
}

TEST_F(RiderStateSlotsTest, SentStatesCarryTheClockAndClearSendDue) {
    // 150 ms is more than one 100 ms tick, so a tick is crossed wherever the clock stands.
    AdvanceNetClock(150);
    ASSERT_EQ(IsNetSendDue(), 1);
    uint8_t payload[NET_RIDER_STATE_BYTES] = {};
    payload[5] = 7;
    EXPECT_EQ(SendRiderState(0, payload, sizeof payload), 0);
    EXPECT_EQ(IsNetSendDue(), 0);
    ASSERT_EQ(FakeNetOutbox().size(), 1u);
    const auto& m = FakeNetOutbox()[0].bytes;
    EXPECT_EQ(m.size(), 152u);
    EXPECT_EQ(m[0], 152);
    EXPECT_EQ(m[1], GM_RIDER_STATE);
    EXPECT_EQ(m[2], 2);
    EXPECT_EQ(ReadU32LE(m.data() + 4), GetNetClock());
    EXPECT_EQ(m[8 + 5], 7);
    EXPECT_EQ(SendRiderState(0, payload, 100), -1);
}

TEST_F(RiderStateSlotsTest, RacerMessagesRunOnTheMainThreadOnly) {
    // Static so that the handler, a lambda without captures, can reach it; cleared because it
    // outlives a run of the test.
    static std::vector<int32_t> scores;
    scores.clear();
    SetRacerMessageHandler([](const uint8_t* m, size_t) { scores.push_back(ReadI32LE(m + 4)); });
    std::thread receiver([] {
        for (int32_t v = 1; v <= 3; ++v) {
            uint8_t m[8] = {8, GM_STUNT_SCORE, 4, 0};
            WriteU32LE(m + 4, static_cast<uint32_t>(v * 10));
            ReceiveGameMessage(m, sizeof m);
        }
    });
    // After the join all three messages have been received, so an empty list shows they were
    // queued and not run.
    receiver.join();
    EXPECT_TRUE(scores.empty());
    RunQueuedRacerMessages();
    EXPECT_EQ(scores, (std::vector<int32_t>{10, 20, 30}));
}

// One thread stores states whose every byte is the clock's low byte; the
// main thread reads as fast as it can. No copy may mix two states.
TEST_F(RiderStateSlotsTest, TwoThreadsNeverTearAState) {
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (uint32_t clock = 1; clock <= 20000; ++clock) {
            // The cast keeps the low byte: clock 300 fills the state with 44.
            auto m = StateMessage(5, clock, static_cast<uint8_t>(clock));
            ReceiveGameMessage(m.data(), m.size());
        }
        done = true;
    });
    uint8_t out[NET_RIDER_STATE_BYTES];
    uint32_t last = 0;
    int reads = 0;
    // If the writer finishes before the first read, the loop goes on until the last state has been
    // read.
    while (!done.load() || reads == 0) {
        const uint32_t clock = ReadRiderState(4, out, sizeof out);
        if (clock == 0) continue;
        ++reads;
        ASSERT_GT(clock, last);
        last = clock;
        for (uint32_t i = 0; i < NET_RIDER_STATE_BYTES; ++i)
            ASSERT_EQ(out[i], static_cast<uint8_t>(clock)) << "torn at byte " << i << " of state " << clock;
    }
    receiver.join();
    EXPECT_GT(reads, 0);
}

}  // namespace
