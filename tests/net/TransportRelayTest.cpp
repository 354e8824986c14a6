// How the host carries messages between clients over real sessions: a
// message to every slot leaves its client once and the host forwards one copy
// to each other machine; to one slot, one copy; the host's own sends are not
// relayed. Counted by the host's session. And a jittery link that loses
// nothing loses no unguaranteed message either.
#include "net/DPlayTransport.h"

#include "base/ByteOrder.h"
#include "os/SessionEnet.h"
#include "os/SessionFaultRelay.h"
#include "tests/net/TransportFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using nettest::Payload;
using nettest::Peer;

namespace {

uint16_t TestPort() { return static_cast<uint16_t>(30000 + 2 * (std::random_device{}() % 1000)); }

std::vector<uint8_t> Message(uint8_t type, size_t size) {
    std::vector<uint8_t> m(size, 0x5A);
    m[0] = static_cast<uint8_t>(size);
    m[1] = type;
    m[2] = 0;
    m[3] = 0;
    return m;
}

}  // namespace

TEST(TransportRelay, TheHostFansOutOneCopyOfAClientsMessagePerMachine) {
    const uint16_t port = TestPort();
    Peer host(61, port), a(62, port), b(63, port), c(64, port);
    const auto d = Payload(1);
    ASSERT_EQ(host.transport->CreateTransportSession("Relay", "Hosty", d.data(), 56, ""), 0);
    const uint32_t addr[4] = {os::LoopbackAddress(61), 0, 0, 0};
    for (Peer* p : {&a, &b, &c})
        ASSERT_EQ(p->transport->JoinTransportSession(os::SessionGuid{}, addr, "Joiner", d.data(), 56, 0, "", port), 0);
    // Every client holds every slot before the sends.
    for (Peer* p : {&a, &b, &c}) {
        bool all = false;
        for (int i = 0; i < 300 && !all; ++i) {
            all = true;
            for (int32_t s = 1; s <= 4; ++s) {
                TransportPlayer r;
                all = all && p->transport->ReadRecord(s, &r) && r.playerId != 0;
            }
            if (!all) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(all);
    }

    struct Case {
        const char* what;
        Peer* from;
        int32_t slot;
        int32_t guaranteed;
        uint8_t type;
        uint64_t taken, relayed;  // by the host
        std::vector<Peer*> receivers;
        int32_t senderSlot;
    };
    const Case cases[] = {
        {"a client to everyone, guaranteed", &a, 0, 1, 30, 1, 2, {&host, &b, &c}, 2},
        {"a client to everyone, unguaranteed", &b, 0, 0, 31, 1, 2, {&host, &a, &c}, 3},
        {"a client to one other client", &c, 2, 1, 32, 1, 1, {&a}, 4},
        {"a client to the host", &a, 1, 1, 33, 1, 0, {&host}, 2},
        {"the host to everyone", &host, 0, 1, 34, 0, 0, {&a, &b, &c}, 1},
    };
    for (const Case& k : cases) {
        const os::SessionStats before = host.service->Stats();
        const auto m = Message(k.type, 40);
        ASSERT_EQ(k.from->transport->SendGameMessage(m.data(), k.slot, k.guaranteed), 0) << k.what;
        for (Peer* r : k.receivers) {
            ASSERT_TRUE(r->WaitFor(k.type)) << k.what;
            EXPECT_EQ(r->OfType(k.type)[0].slot, k.senderSlot) << k.what;
            EXPECT_EQ(r->OfType(k.type)[0].bytes, m) << k.what;
        }
        // A guaranteed marker to everyone behind it: once it is everywhere, any stray copy would be too.
        const auto marker = Message(static_cast<uint8_t>(k.type + 20), 8);
        ASSERT_EQ(k.from->transport->SendGameMessage(marker.data(), 0, 1), 0);
        for (Peer* p : {&host, &a, &b, &c}) {
            if (p != k.from) {
                ASSERT_TRUE(p->WaitFor(static_cast<uint8_t>(k.type + 20))) << k.what;
            }
        }
        for (Peer* p : {&host, &a, &b, &c}) {
            const bool wanted = std::find(k.receivers.begin(), k.receivers.end(), p) != k.receivers.end();
            EXPECT_EQ(p->Count(k.type), wanted ? 1u : 0u) << k.what;
        }
        const os::SessionStats after = host.service->Stats();
        const bool fromHost = k.from == &host;
        // The marker went to everyone: one taken and two forwarded from a client, none from the host.
        EXPECT_EQ(after.taken - before.taken, k.taken + (fromHost ? 0 : 1)) << k.what;
        EXPECT_EQ(after.relayed - before.relayed, k.relayed + (fromHost ? 0 : 2)) << k.what;
    }
    const os::SessionStats s = host.service->Stats();
    EXPECT_GE(s.sendQueueHigh, 1u);
    EXPECT_GE(s.eventQueueHigh, 1u);
}

// A link that loses nothing but whose round trip jitters (datagrams held back
// behind later ones, on top of a delay): every unguaranteed message still
// arrives, none is dropped by the sender for the jitter.
TEST(TransportRelay, AJitteryLinkThatLosesNothingDeliversEveryUnguaranteedMessage) {
    const uint16_t port = TestPort();
    Peer host(71, port), a(73, port);
    os::RelayFaults faults;
    faults.seed = 11;
    faults.reorderPercent = 40;
    faults.delayMs = 15;
    os::SessionFaultRelay relay(os::LoopbackAddress(72), port, os::LoopbackAddress(71), port, faults);
    ASSERT_TRUE(relay.Ok());
    const auto d = Payload(1);
    ASSERT_EQ(host.transport->CreateTransportSession("Jitter", "Hosty", d.data(), 56, ""), 0);
    const uint32_t addr[4] = {os::LoopbackAddress(72), 0, 0, 0};
    ASSERT_EQ(a.transport->JoinTransportSession(os::SessionGuid{}, addr, "Near", d.data(), 56, 0, "", port), 0);

    // Guaranteed messages in between keep the round trip measured as it jitters.
    constexpr uint32_t kCount = 300;
    for (uint32_t i = 0; i < kCount; ++i) {
        uint8_t s[12] = {12, 19, 2, 0};
        WriteU32LE(s + 4, i);
        ASSERT_EQ(a.transport->SendGameMessage(s, 1, 0), 0);
        uint8_t m[8] = {8, 13, 2, 0};
        WriteU32LE(m + 4, i);
        ASSERT_EQ(a.transport->SendGameMessage(m, 1, 1), 0);
        // Bursts and pauses: what is held back in a pause waits for the next burst.
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 10 == 9 ? 80 : 2));
    }
    ASSERT_TRUE(host.WaitFor(13, kCount));
    for (int i = 0; i < 300 && host.Count(19) < kCount; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(host.Count(19), kCount);
    EXPECT_EQ(relay.Dropped(), 0u);
}
