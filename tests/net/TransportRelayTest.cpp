// How the host carries messages between clients over real sessions: a
// message to every slot leaves its client once and the host forwards one copy
// to each other machine; to one slot, one copy; the host's own sends are not
// relayed. Counted by the host's session.
#include "net/DPlayTransport.h"

#include "os/SessionEnet.h"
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
