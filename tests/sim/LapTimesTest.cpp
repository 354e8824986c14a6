// Lap times, best laps, the race clock and the lap messages of network play.
#include <gtest/gtest.h>

#include <cstring>

#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "net/NetSession.h"
#include "net/NetSession.h"
#include "sim/BikeBody.h"
#include "sim/LapTimes.h"
#include "sim/RiderEntity.h"

namespace {

// The entity points at the body inside the same object, so a Racer must stay where it was built: a
// copy would still have its entity refer to the body of the first one.
struct Racer {
    BikeBody body{};
    RiderEntity entity{};
    explicit Racer(int32_t kind) {
        entity.body = &body;
        body.kind = kind;
        ResetLapTimes(&entity);
    }
};

// Lays out a lap message by hand: byte 0 is the length, byte 1 the type, byte 2 the sender, and
// from byte 4 four little-endian words hold the lap index, best time, lap time and place. Byte 0
// follows the size asked for, so a 19-byte message agrees with its own length and fails only for
// being the wrong size. Below 20 bytes the words stay zero. The size must be at least 2, since the
// first two bytes are written unchecked.
std::vector<uint8_t> LapMessage(uint8_t sender, uint32_t lap, uint32_t best, uint32_t time, uint32_t place,
                                size_t size = GM_LAP_TIME_BYTES) {
    std::vector<uint8_t> m(size, 0);
    m[0] = static_cast<uint8_t>(size);
    m[1] = GM_LAP_TIME;
    if (size > 2) m[2] = sender;
    if (size >= 20) {
        WriteU32LE(m.data() + 4, lap);
        WriteU32LE(m.data() + 8, best);
        WriteU32LE(m.data() + 12, time);
        WriteU32LE(m.data() + 16, place);
    }
    return m;
}

class LapTimesTest : public ::testing::Test {
protected:
    // Config and the race clock are global, so each test starts again from three laps in event
    // mode 1 with the clock at zero.
    void SetUp() override {
        Config = DefaultConfigRecord();
        Config.laps = 3;
        Config.eventMode = 1;
        ResetRaceClock();
    }
    // A session left running would turn the next test into network play, and messages left in the
    // outbox would upset its counts.
    void TearDown() override {
        StopFakeNetSession();
        FakeNetOutbox().clear();
    }
};

TEST_F(LapTimesTest, TheFirstLapIsBestAndOnlyAStrictlyFasterOneReplacesIt) {
    Racer r(BODY_PLAYER);
    const uint32_t laps[] = {61000, 59000, 59000, 60000};
    // The best after each lap: 61000 stands because it is the first, 59000 beats it, and neither
    // the equal 59000 nor the slower 60000 changes it.
    const int32_t bests[] = {61000, 59000, 59000, 59000};
    for (int i = 0; i < 4; ++i) {
        // The time comes in two parts, as it does from separate steps, so the first lap must add
        // up to 60500 + 500 = 61000.
        AddLapTime(&r.entity, laps[i] - 500);
        AddLapTime(&r.entity, 500);
        CompleteLap(&r.entity);
        EXPECT_EQ(r.entity.bestLap, bests[i]) << "lap " << i + 1;
        EXPECT_EQ(r.entity.lapTimes[i], static_cast<int32_t>(laps[i]));
    }
    // Config.laps is 3, yet the fourth lap is recorded too: the settings decide when a racer is
    // done, not how many laps are kept.
    EXPECT_EQ(r.entity.lapIndex, 4);
}

TEST_F(LapTimesTest, NothingIsRecordedPastTheNinthLap) {
    Racer r(BODY_PLAYER);
    for (int i = 0; i < MAX_LAPS; ++i) {
        AddLapTime(&r.entity, 1000);
        CompleteLap(&r.entity);
    }
    ASSERT_EQ(r.entity.lapIndex, MAX_LAPS);
    // There is no slot left for this time. Had it been written over the last lap or added to it,
    // the loop below would find 5 or 1005 in place of 1000.
    AddLapTime(&r.entity, 5);
    CompleteLap(&r.entity);
    EXPECT_EQ(r.entity.lapIndex, MAX_LAPS);
    for (int32_t t : r.entity.lapTimes) EXPECT_EQ(t, 1000);
}

TEST_F(LapTimesTest, TheRaceClockAddsAndResets) {
    AddRaceClock(10);
    AddRaceClock(202);
    EXPECT_EQ(GetRaceClock(), 212u);
    ResetRaceClock();
    EXPECT_EQ(GetRaceClock(), 0u);
}

TEST_F(LapTimesTest, InNetworkPlayALocalLapGoesOutFiveTimesAndARemoteRacersOwnLapDoesNothing) {
    // The last argument, 3, is the number that byte 2 of each message must carry as its sender.
    StartFakeNetSession(1, NET_TICK_LAN_MS, 3);
    FakeNetOutbox().clear();
    Racer local(BODY_PLAYER), remote(BODY_PASSIVE);
    local.entity.place = 2;
    AddLapTime(&local.entity, 65432);
    CompleteLap(&local.entity);
    ASSERT_EQ(FakeNetOutbox().size(), 5u);
    for (const FakeNetOutboxEntry& e : FakeNetOutbox()) {
        ASSERT_EQ(e.bytes.size(), GM_LAP_TIME_BYTES);
        EXPECT_EQ(e.bytes[0], GM_LAP_TIME_BYTES);
        EXPECT_EQ(e.bytes[1], GM_LAP_TIME);
        EXPECT_EQ(e.bytes[2], 3);
        // The message names the index of the lap just finished, 0, and not the count after it, 1.
        // As this is the only lap so far, best and lap time are the same 65432.
        EXPECT_EQ(ReadU32LE(e.bytes.data() + 4), 0u);
        EXPECT_EQ(ReadU32LE(e.bytes.data() + 8), 65432u);
        EXPECT_EQ(ReadU32LE(e.bytes.data() + 12), 65432u);
        EXPECT_EQ(ReadU32LE(e.bytes.data() + 16), 2u);
    }
    // The first copy is guaranteed, so a lost datagram loses no lap.
    for (size_t i = 0; i < FakeNetOutbox().size(); ++i) EXPECT_EQ(FakeNetOutbox()[i].guaranteed, i == 0 ? 1 : 0) << i;
    EXPECT_EQ(local.entity.finishPlace, 0) << "one lap of three";
    FakeNetOutbox().clear();
    // A remote racer's laps are counted from its messages. If CompleteLap counted them here as
    // well, one crossing of the line would give two laps, and this machine would announce a lap
    // that is not its own.
    AddLapTime(&remote.entity, 1000);
    CompleteLap(&remote.entity);
    EXPECT_EQ(remote.entity.lapIndex, 0);
    EXPECT_TRUE(FakeNetOutbox().empty());
    // At the ninth lap nothing goes out.
    local.entity.lapIndex = MAX_LAPS;
    CompleteLap(&local.entity);
    EXPECT_TRUE(FakeNetOutbox().empty());
}

// The last lap's message tells the others the place; the racer keeps that
// place, whatever its position says once it is over the line.
TEST_F(LapTimesTest, InNetworkPlayAFinishKeepsThePlaceItsMessageClaimed) {
    StartFakeNetSession(1, NET_TICK_LAN_MS, 2);
    FakeNetOutbox().clear();
    Config.eventMode = 1;
    Config.laps = 3;
    Racer local(BODY_PLAYER);
    // Two of the three laps are done, so the next CompleteLap is the finish and fixes finishPlace
    // from place.
    local.entity.lapIndex = 2;
    local.entity.place = 3;
    AddLapTime(&local.entity, 50000);
    CompleteLap(&local.entity);
    ASSERT_EQ(FakeNetOutbox().size(), 5u);
    EXPECT_EQ(ReadU32LE(FakeNetOutbox()[0].bytes.data() + 16), 3u);
    EXPECT_EQ(local.entity.finishPlace, 3);
    local.entity.place = 1;  // past a rider whose own finish is still on its way
    EXPECT_EQ(local.entity.finishPlace, 3);
    // In a race to the course points one lap is the whole run.
    FakeNetOutbox().clear();
    Config.eventMode = 2;
    // Config.laps is still 3 and this racer starts at lap 0, so it is the event mode alone that
    // makes its first lap the finish.
    Racer grid(BODY_PLAYER);
    grid.entity.place = 2;
    AddLapTime(&grid.entity, 90000);
    CompleteLap(&grid.entity);
    EXPECT_EQ(grid.entity.finishPlace, 2);
    Config.eventMode = 1;
}

// One table: what a received lap message does to a remote racer.
TEST_F(LapTimesTest, ReceivedLapMessages) {
    StartFakeNetSession(1, NET_TICK_LAN_MS, 1);
    // The result is -1 only for a message of the wrong size. A lap index out of range or a
    // repeated lap is ignored with 0. Each racer starts with bestLap at 0, so a 0 there afterwards
    // shows that the message was not taken.
    struct Case {
        const char* what;
        // These two differ when a racer's state overtakes its message. With startLap 1 and
        // reported 0 the message for lap 0 is still news: it sets the best time but leaves
        // lapIndex at 1. With both at 1 it is a repeat and even the best time stays 0.
        int32_t startLap, reported;  // the lap index (its states set it too), the laps told by message
        std::vector<uint8_t> message;
        int32_t result, lapIndex, bestLap, finishPlace;
    } cases[] = {
        {"a first lap", 0, 0, LapMessage(2, 0, 60000, 60000, 3), 0, 1, 60000, 0},
        {"19 bytes", 0, 0, LapMessage(2, 0, 60000, 60000, 3, 19), -1, 0, 0, 0},
        {"21 bytes", 0, 0, LapMessage(2, 0, 60000, 60000, 3, 21), -1, 0, 0, 0},
        {"lap index 9", 0, 0, LapMessage(2, 9, 60000, 60000, 3), 0, 0, 0, 0},
        {"a late copy of an earlier lap", 2, 2, LapMessage(2, 0, 61000, 61000, 3), 0, 2, 0, 0},
        {"the same lap again", 1, 1, LapMessage(2, 0, 60000, 60000, 3), 0, 1, 0, 0},
        {"the last lap gives the final place", 2, 2, LapMessage(2, 2, 58000, 58000, 4), 0, 3, 58000, 4},
        // The racer's state from just after the line came before the message.
        {"a lap its state told first", 1, 0, LapMessage(2, 0, 60000, 60000, 3), 0, 1, 60000, 0},
        {"a finish its state told first", 3, 2, LapMessage(2, 2, 58000, 58000, 4), 0, 3, 58000, 4},
    };
    for (const Case& c : cases) {
        Racer r(BODY_PASSIVE);
        r.entity.lapIndex = c.startLap;
        r.entity.reportedLaps = c.reported;
        r.entity.place = 4;
        EXPECT_EQ(ApplyLapMessage(&r.entity, c.message.data(), c.message.size()), c.result) << c.what;
        EXPECT_EQ(r.entity.lapIndex, c.lapIndex) << c.what;
        EXPECT_EQ(r.entity.bestLap, c.bestLap) << c.what;
        EXPECT_EQ(r.entity.finishPlace, c.finishPlace) << c.what;
    }
    // Five copies of one lap count once.
    Racer r(BODY_PASSIVE);
    const std::vector<uint8_t> m = LapMessage(2, 0, 60000, 60000, 3);
    // The first copy brings lapIndex to 1, and the other four name lap 0 again and are dropped.
    for (int i = 0; i < 5; ++i) ApplyLapMessage(&r.entity, m.data(), m.size());
    EXPECT_EQ(r.entity.lapIndex, 1);
    // A local racer, or single play, is never changed by a message.
    Racer local(BODY_PLAYER);
    EXPECT_EQ(ApplyLapMessage(&local.entity, m.data(), m.size()), 0);
    EXPECT_EQ(local.entity.lapIndex, 0);
    StopFakeNetSession();
    EXPECT_EQ(ApplyLapMessage(&r.entity, m.data(), m.size()), 0);
}

TEST_F(LapTimesTest, TheCarriedPlaceIsHeldToOneToEight) {
    struct Case {
        uint32_t sent;
        // 0xFFFFFFFF has to count as a large number: read as signed it would be -1 and end up as
        // place 1 instead of 8.
        int32_t place;
    } cases[] = {{0, 1}, {1, 1}, {5, 5}, {8, 8}, {9, 8}, {99, 8}, {0xFFFFFFFFu, 8}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> m = LapMessage(2, 0, 1, 1, c.sent);
        EXPECT_EQ(LapMessagePlace(m.data(), m.size()), c.place) << c.sent;
    }
    // Twelve bytes end before the place word at byte 16. The answer 0 lies outside 1 to 8, so it
    // cannot be mistaken for a real place.
    const std::vector<uint8_t> shortOne = LapMessage(2, 0, 1, 1, 3, 12);
    EXPECT_EQ(LapMessagePlace(shortOne.data(), shortOne.size()), 0);
}

TEST_F(LapTimesTest, DoneAfterTheSettingsLapsOrOneLapInEventModeTwo) {
    Racer r(BODY_PLAYER);
    r.entity.lapIndex = 2;
    EXPECT_FALSE(RacerLapsDone(&r.entity));
    r.entity.lapIndex = 3;
    EXPECT_TRUE(RacerLapsDone(&r.entity));
    Config.eventMode = 2;
    // One lap is enough here although the settings still ask for three.
    r.entity.lapIndex = 1;
    EXPECT_TRUE(RacerLapsDone(&r.entity));
}

}  // namespace
