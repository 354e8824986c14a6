#include "net/DPlayTransport.h"

#include "base/ByteOrder.h"
#include "net/RiderStateSlots.h"
#include "os/SessionEnet.h"
#include "os/SessionFaultRelay.h"
#include "tests/net/TransportFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using nettest::Payload;
using nettest::Peer;

namespace {
constexpr uint16_t kPort = 28500;
}

// 20% loss, duplicates, reordering and 150 ms of delay between a client and
// the host: guaranteed messages arrive once each and in order, the newest
// rider state is the one kept, and a client that vanishes is dropped once it
// has been silent for a minute.
TEST(TransportFaults, GuaranteedMessagesSurviveABadLinkAndAVanishedPeerIsDropped) {
    Peer host(111, kPort), a(113, kPort);
    os::RelayFaults faults;
    faults.seed = 37;
    faults.lossPercent = 20;
    faults.duplicatePercent = 10;
    faults.reorderPercent = 10;
    faults.delayMs = 150;
    os::SessionFaultRelay relay(os::LoopbackAddress(112), kPort, os::LoopbackAddress(111), kPort, faults);
    ASSERT_TRUE(relay.Ok());
    const auto d = Payload(1);
    ASSERT_EQ(host.transport->CreateTransportSession("Bad link", "Hosty", d.data(), 56, ""), 0);
    const uint32_t addr[4] = {os::LoopbackAddress(112), 0, 0, 0};
    // On a link this bad a join can run out of its time on a loaded machine;
    // what is tested here comes after it, so the client tries again as a player would.
    int32_t joined = -1;
    for (int attempt = 0; attempt < 3 && joined != 0; ++attempt)
        joined = a.transport->JoinTransportSession(os::SessionGuid{}, addr, "Far", d.data(), 56, 0, "", kPort);
    ASSERT_EQ(joined, 0);
    // Slot 2 unless a timed-out attempt left its half-made player there first.
    const int32_t slot = a.transport->GetLocalSlot();
    EXPECT_GE(slot, 2);

    constexpr uint32_t kCount = 60;
    for (uint32_t i = 0; i < kCount; ++i) {
        uint8_t m[8] = {8, 13, 2, 0};
        WriteU32LE(m + 4, i);
        ASSERT_EQ(a.transport->SendGameMessage(m, 1, 1), 0);
        uint8_t s[12] = {12, 19, 2, 0};  // unguaranteed: some may be lost
        WriteU32LE(s + 4, i);
        a.transport->SendGameMessage(s, 1, 0);
    }
    for (int i = 0; i < 1000 && host.Count(13) < kCount; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto got = host.OfType(13);
    ASSERT_EQ(got.size(), kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(ReadU32LE(got[i].bytes.data() + 4), i);
        EXPECT_EQ(got[i].slot, slot);
    }
    EXPECT_GT(relay.Dropped(), 0u);

    // The unguaranteed states come as they come, some late, some twice: the
    // slot table keeps the newest, so what the game reads only ever moves on.
    RiderStateSlotTable states;
    const uint8_t state[NET_RIDER_STATE_WORDS * 4] = {};
    uint32_t newest = 0, lastRead = 0;
    size_t late = 0;
    for (const auto& m : host.OfType(19)) {
        const uint32_t clock = ReadU32LE(m.bytes.data() + 4) + 1;
        late += clock <= newest ? 1 : 0;
        newest = std::max(newest, clock);
        states.Store(m.slot, clock, state);
        uint8_t out[sizeof state];
        const uint32_t read = states.Read(m.slot - 1, out, sizeof out);
        if (read == 0) continue;
        EXPECT_GT(read, lastRead) << "an older state read after a newer one";
        lastRead = read;
    }
    EXPECT_EQ(lastRead, newest);
    RecordProperty("late_or_repeated_states", static_cast<int>(late));

    relay.Vanish();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host.clock.Skip(61000);
    host.transport->Nudge();
    ASSERT_TRUE(host.WaitFor(GM_SYS_PLAYER_LEFT));
    // Every silent player goes, a half-made one from a timed-out join too:
    // the host ends alone, and the vanished client's slot was among those left.
    for (int i = 0; i < 500 && host.transport->PlayerCount() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host.transport->PlayerCount(), 1);
    bool left = false;
    for (const auto& m : host.OfType(GM_SYS_PLAYER_LEFT)) left = left || ReadU32LE(m.bytes.data() + 4) == static_cast<uint32_t>(slot);
    EXPECT_TRUE(left);
}
