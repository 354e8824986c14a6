/*
 * Runs several transports against each other in one process, each peer on its own loopback
 * address, and checks what they report. A host opens a session and clients join it by address; the
 * outcome is then read from the events a peer has gathered, by type, and from its transport's
 * player table. Slots follow the order of the joins, starting with 1 for the host. Events arrive
 * in their own time, so checks wait or poll first. Silence is produced by skipping one peer's
 * clock, while the last test waits in real time.
 */
#include "net/DPlayTransport.h"

#include "base/ByteOrder.h"
#include "os/SessionEnet.h"
#include "tests/net/TransportFixture.h"

#include <gtest/gtest.h>

#include <cstring>

using nettest::Payload;
using nettest::Peer;

namespace {

// One port serves all peers because each has its own loopback address. The tests keep to separate
// address ranges (11 to 13, 21 to 23 and so on), so a new test needs unused ones.
constexpr uint16_t kPort = 28400;

int32_t Host(Peer& p, const char* password = "") {
    const auto d = Payload(0x11);
    return p.transport->CreateTransportSession("Race night", "Hosty", d.data(), 56, password);
}

// Fills just the first of the four addresses and picks no session instance, so the join goes by
// address and port. hostByte belongs to the host being joined, not to the joiner; fill marks this
// client's payload.
int32_t JoinAt(Peer& p, uint8_t hostByte, uint8_t fill, const char* password = "", uint16_t port = kPort) {
    const auto d = Payload(fill);
    const uint32_t addr[4] = {os::LoopbackAddress(hostByte), 0, 0, 0};
    return p.transport->JoinTransportSession(os::SessionGuid{}, addr, "Joiner", d.data(), 56, 0, password, port);
}

// Builds a message behind a four-byte header. Sends that give no length pass a bare pointer, so
// byte 0 is where the size travels: size must fit in a byte (at most 255) and be at least 4 for
// the header writes to stay inside.
std::vector<uint8_t> Message(uint8_t type, uint8_t senderByte, size_t size) {
    std::vector<uint8_t> m(size, 0xAB);
    m[0] = static_cast<uint8_t>(size);
    m[1] = type;
    m[2] = senderByte;
    m[3] = 0;
    return m;
}

}  // namespace

TEST(Transport, HostAssignsSlotsAndEveryoneLearnsThePlayers) {
    Peer host(11, kPort), a(12, kPort), b(13, kPort);
    ASSERT_EQ(Host(host), 0);
    EXPECT_EQ(host.transport->GetLocalSlot(), 1);
    ASSERT_EQ(JoinAt(a, 11, 0x22), 0);
    EXPECT_EQ(a.transport->GetLocalSlot(), 2);
    ASSERT_EQ(JoinAt(b, 11, 0x33), 0);
    EXPECT_EQ(b.transport->GetLocalSlot(), 3);

    // The host saw both joins; the first client learns of the second.
    ASSERT_TRUE(host.WaitFor(GM_SYS_PLAYER_JOINED, 2));
    // A client also gets joined events for the host and for itself, so its third one shows that
    // the second client is in. The host gets none for itself, hence 2 above.
    ASSERT_TRUE(a.WaitFor(GM_SYS_PLAYER_JOINED, 3));
    auto joins = host.OfType(GM_SYS_PLAYER_JOINED);
    EXPECT_EQ(ReadU32LE(joins[0].bytes.data() + 4), 2u);
    EXPECT_EQ(ReadU32LE(joins[1].bytes.data() + 4), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(joins[0].bytes.data() + JOINED_NAME_OFFSET), "Joiner");
    EXPECT_EQ(ReadU32LE(joins[0].bytes.data() + JOINED_LENGTH_OFFSET), 56u);
    EXPECT_EQ(joins[0].bytes[JOINED_PAYLOAD_OFFSET], 0x22);
    // The late joiner enumerated the host and the first client at their slots.
    auto bj = b.OfType(GM_SYS_PLAYER_JOINED);
    std::vector<uint32_t> slots;
    for (auto& j : bj) slots.push_back(ReadU32LE(j.bytes.data() + 4));
    EXPECT_NE(std::find(slots.begin(), slots.end(), 1u), slots.end());
    EXPECT_NE(std::find(slots.begin(), slots.end(), 2u), slots.end());

    // Every table holds the same players at the same slots.
    for (Peer* p : {&host, &a, &b}) {
        for (int32_t s = 1; s <= 3; ++s) {
            TransportPlayer r;
            // Tables may fill in behind the join calls. An empty slot still reads successfully,
            // with player id 0, so the read is repeated for up to 2 s (200 times 10 ms).
            for (int i = 0; i < 200; ++i) {
                ASSERT_TRUE(p->transport->ReadRecord(s, &r));
                if (r.playerId) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_NE(r.playerId, 0u) << "slot " << s;
            // The payloads were filled with 0x11, 0x22 and 0x33, yet byte 0 of the records must
            // read 1, 2 and 3: in the table that byte is the slot.
            EXPECT_EQ(r.data[0], s);
            EXPECT_EQ(p->transport->FindSlotByPlayerId(r.playerId), s);
        }
        EXPECT_EQ(p->transport->PlayerCount(), 3);
    }

    // Player data travels with its slot byte and arrives as a local event.
    const auto newer = Payload(0x44);
    ASSERT_EQ(a.transport->PublishPlayerData(newer.data(), 56), 0);
    ASSERT_TRUE(b.WaitFor(GM_SYS_PLAYER_DATA));
    bool seen = false;
    for (auto& d : b.OfType(GM_SYS_PLAYER_DATA))
        seen = seen || (ReadU32LE(d.bytes.data() + 4) == 2 && d.bytes[DATA_PAYLOAD_OFFSET] == 0x44);
    // WaitFor goes by type alone and may have been satisfied by another data event, so keep
    // looking for the one with slot 2 and the new fill.
    for (int i = 0; i < 200 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (auto& d : b.OfType(GM_SYS_PLAYER_DATA))
            seen = seen || (ReadU32LE(d.bytes.data() + 4) == 2 && d.bytes[DATA_PAYLOAD_OFFSET] == 0x44);
    }
    EXPECT_TRUE(seen);

    // A client leaving reaches everyone as a left event for its slot.
    a.transport->LeaveTransportSession();
    ASSERT_TRUE(host.WaitFor(GM_SYS_PLAYER_LEFT));
    ASSERT_TRUE(b.WaitFor(GM_SYS_PLAYER_LEFT));
    EXPECT_EQ(ReadU32LE(b.OfType(GM_SYS_PLAYER_LEFT)[0].bytes.data() + 4), 2u);
    EXPECT_EQ(a.transport->GetLocalSlot(), 0);
}

TEST(Transport, MessagesReachTheirReceiversWithTheTransportsSlot) {
    Peer host(21, kPort), a(22, kPort), b(23, kPort);
    ASSERT_EQ(Host(host), 0);
    ASSERT_EQ(JoinAt(a, 21, 2), 0);
    ASSERT_EQ(JoinAt(b, 21, 3), 0);
    // Wait until the clients know of each other, so that a missing message below cannot be blamed
    // on an unfinished join.
    ASSERT_TRUE(a.WaitFor(GM_SYS_PLAYER_JOINED, 3));

    // Client 2 claims to be slot 3 in its sender byte: receivers still see slot 2.
    const auto chat = Message(13, 3, 40);
    // Slot 0 addresses everyone but the sender: host and b get the chat, and a sees no copy of its
    // own.
    ASSERT_EQ(a.transport->SendGameMessage(chat.data(), 0, 1), 0);
    ASSERT_TRUE(host.WaitFor(13));
    ASSERT_TRUE(b.WaitFor(13));
    EXPECT_EQ(host.OfType(13)[0].slot, 2);
    EXPECT_EQ(b.OfType(13)[0].slot, 2);
    // The bytes arrive untouched, false sender byte included; the true slot is reported beside
    // them.
    EXPECT_EQ(host.OfType(13)[0].bytes, chat);
    EXPECT_EQ(a.Count(13), 0u);

    // To one slot only.
    const auto one = Message(20, 1, 12);
    ASSERT_EQ(host.transport->SendGameMessage(one.data(), 3, 1), 0);
    ASSERT_TRUE(b.WaitFor(20));
    EXPECT_EQ(b.OfType(20)[0].slot, 1);

    // Refusals, all on one table: sender, message, what must not happen.
    struct Case {
        const char* what;
        Peer* from;
        std::vector<uint8_t> message;
        int32_t slot;
    };
    // If b took this message at its word, it would move from slot 3 to slot 5, which the local
    // slot check below would show.
    std::vector<uint8_t> slotGift = Message(GM_SYS_PLAYER_CREATED, 1, 8);
    WriteU32LE(slotGift.data() + 4, 5);
    const Case cases[] = {
        {"a client handing out slots", &a, slotGift, 3},
        {"a client revoking a slot", &a, Message(GM_SLOT_REVOKED, 1, 8), 3},
        {"a forged join", &a, Message(GM_SYS_PLAYER_JOINED, 1, 40), 0},
        {"a forged leave", &a, Message(GM_SYS_PLAYER_LEFT, 1, 8), 0},
        {"forged data", &a, Message(GM_SYS_PLAYER_DATA, 1, 20), 0},
        {"a forged session loss", &a, Message(GM_SYS_SESSION_LOST, 1, 4), 0},
    };
    // The sends themselves report success, so a refusal shows only in what the receivers did or
    // did not do.
    for (const Case& c : cases) EXPECT_EQ(c.from->transport->SendGameMessage(c.message.data(), c.slot, 1), 0) << c.what;
    // A reliable marker behind them: once it is there, the refused ones would be too.
    const auto marker = Message(21, 2, 8);
    a.transport->SendGameMessage(marker.data(), 0, 1);
    ASSERT_TRUE(b.WaitFor(21));
    ASSERT_TRUE(host.WaitFor(21));
    EXPECT_EQ(b.transport->GetLocalSlot(), 3);
    EXPECT_EQ(b.Count(GM_SYS_PLAYER_LEFT) + host.Count(GM_SYS_PLAYER_LEFT), 0u);
    EXPECT_EQ(b.Count(GM_SYS_SESSION_LOST), 0u);
    EXPECT_EQ(b.Count(GM_SYS_PLAYER_JOINED), 3u);  // host, first client, itself
    TransportPlayer r;
    // Byte 1 still holds the fill that this client joined with; byte 0 is the slot.
    ASSERT_TRUE(b.transport->ReadRecord(2, &r));
    EXPECT_EQ(r.data[1], 2);  // no forged data

    // Nothing over the receive buffer leaves; a bad slot is refused.
    std::vector<uint8_t> big(600, 0);
    big[1] = 40;
    EXPECT_EQ(a.transport->SendGameMessage(big.data(), 0, 1, 600), -1);
    // Peers have eight slots by default, as the discovery test reads back, so 9 is out of range.
    EXPECT_EQ(a.transport->SendGameMessage(chat.data(), 9, 1), -1);
}

TEST(Transport, PasswordFullSessionAndOpenSessionsAreRefused) {
    // The third argument limits the session to two players, the host included.
    Peer host(31, kPort, 2), a(32, kPort, 2), b(33, kPort, 2);
    ASSERT_EQ(Host(host, "secret"), 0);
    EXPECT_EQ(Host(host, "secret"), -1);  // already hosting
    EXPECT_EQ(JoinAt(a, 31, 2, "wrong"), -1);
    EXPECT_EQ(a.transport->GetLocalSlot(), 0);
    // The refused attempt must leave the transport able to join on the next try.
    ASSERT_EQ(JoinAt(a, 31, 2, "secret"), 0);
    EXPECT_EQ(JoinAt(a, 31, 2, "secret"), -1);  // already joined
    EXPECT_EQ(Host(a), -1);
    EXPECT_EQ(JoinAt(b, 31, 3, "secret"), -1);  // two of two
    // Only records 1 and 2 exist.
    TransportPlayer r;
    // Past the end of the table the read itself fails, unlike an empty slot, which reads as player
    // id 0.
    EXPECT_FALSE(host.transport->ReadRecord(3, &r));
}

TEST(Transport, SendingAloneSendsNothing) {
    Peer host(41, kPort);
    const auto m = Message(13, 1, 12);
    EXPECT_EQ(host.transport->SendGameMessage(m.data(), 0, 1), -1);  // no session yet
    ASSERT_EQ(Host(host), 0);
    // Having nobody to send to is not an error once a session exists, with either delivery flag.
    EXPECT_EQ(host.transport->SendGameMessage(m.data(), 0, 1), 0);
    EXPECT_EQ(host.transport->SendGameMessage(m.data(), 0, 0), 0);
}

TEST(Transport, PingsEveryTenSecondsAndSilentPlayersAreDropped) {
    Peer host(51, kPort), a(52, kPort), b(53, kPort);
    ASSERT_EQ(Host(host), 0);
    ASSERT_EQ(JoinAt(a, 51, 2), 0);
    ASSERT_EQ(JoinAt(b, 51, 3), 0);

    // Only the host's clock moves, by exactly one ping interval; Nudge follows each skip to prompt
    // the transport.
    host.clock.Skip(10000);
    host.transport->Nudge();
    ASSERT_TRUE(a.WaitFor(GM_PING));
    const auto ping = a.OfType(GM_PING)[0];
    EXPECT_EQ(ping.bytes.size(), 12u);
    // The sender byte is 0 in a ping, yet the reported slot is still the host's.
    EXPECT_EQ(ping.bytes[2], 0);
    EXPECT_EQ(ping.slot, 1);

    // The host's clock passes a minute: both clients are silent to it (their
    // clocks did not move, so they did not ping). The host drops them; each
    // learns its own player is gone.
    host.clock.Skip(61000);
    host.transport->Nudge();
    ASSERT_TRUE(host.WaitFor(GM_SYS_PLAYER_LEFT, 2));
    // A dropped client sees the loss of its session rather than a left event for itself.
    ASSERT_TRUE(a.WaitFor(GM_SYS_SESSION_LOST));
    EXPECT_EQ(a.transport->GetLocalSlot(), 0);
    EXPECT_EQ(host.transport->PlayerCount(), 1);
}

TEST(Transport, AClientWhoseHostFallsSilentEndsAtSlotZero) {
    Peer host(61, kPort), a(62, kPort);
    ASSERT_EQ(Host(host), 0);
    ASSERT_EQ(JoinAt(a, 61, 2), 0);
    // The host's clock stays put, so no ping from it interrupts the silence that this client
    // measures.
    a.clock.Skip(50000);
    a.transport->Nudge();
    // Gives a wrong early drop time to show before the slot is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(a.transport->GetLocalSlot(), 2);  // 50 s: still there
    // 50 s and 11 s add up to 61 s, just over the minute.
    a.clock.Skip(11000);
    a.transport->Nudge();
    for (int i = 0; i < 300 && a.transport->GetLocalSlot() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(a.transport->GetLocalSlot(), 0);
    // The host's clock never moved, so this event comes from the client's departure and not from
    // the host's own time-out.
    ASSERT_TRUE(host.WaitFor(GM_SYS_PLAYER_LEFT));
}

TEST(Transport, HostLeavingLosesTheSession) {
    Peer host(71, kPort), a(72, kPort);
    ASSERT_EQ(Host(host), 0);
    ASSERT_EQ(JoinAt(a, 71, 2), 0);
    host.transport->LeaveTransportSession();
    ASSERT_TRUE(a.WaitFor(GM_SYS_SESSION_LOST));
    EXPECT_EQ(a.transport->GetLocalSlot(), 0);
    // The transport is ready for the next session.
    a.transport->LeaveTransportSession();
    // The same two transports are used again, and slots start over: the client gets 2 once more.
    ASSERT_EQ(Host(host), 0);
    ASSERT_EQ(JoinAt(a, 71, 2), 0);
    EXPECT_EQ(a.transport->GetLocalSlot(), 2);
}

TEST(Transport, DiscoveryFindsTwoHostsOnOneMachine) {
    Peer h1(81, kPort), h2(82, kPort);
    ASSERT_EQ(Host(h1), 0);
    ASSERT_EQ(h2.transport->CreateTransportSession("Second night", "Other", nullptr, 0, "pw"), 0);
    os::SessionNetSettings s;
    s.discoveryPort = kPort + 1;
    s.discoveryTargets = {os::LoopbackAddress(81), os::LoopbackAddress(82)};
    // The browser holds plain pointers to the service and the clock, so both are declared before
    // it and outlive it.
    auto service = os::MakeEnetSession(s);
    nettest::SkipClock clock;
    DPlayTransport browser(service.get(), &clock);
    ASSERT_EQ(browser.InitTransport(nullptr, 8, nettest::kApp), 0);
    browser.SetEnumerationWindow(300);
    std::mutex m;
    std::vector<LanGameEntry> found;
    int ends = 0;
    // The callback gets one entry per game, then null to mark the end. Entries are copied under
    // the lock, so nothing depends on the pointer after the callback returns.
    ASSERT_EQ(browser.EnumerateGames(
                  [&](const LanGameEntry* e) {
                      std::lock_guard lock(m);
                      if (e)
                          found.push_back(*e);
                      else
                          ++ends;
                  },
                  0),
              0);
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard lock(m);
            if (ends) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // From here on, ends and found are read without the lock, which relies on no callback running
    // after the stop.
    browser.StopGameEnumeration();
    ASSERT_EQ(ends, 1);
    ASSERT_EQ(found.size(), 2u);
    // Answers may come in either order; sorting by name puts "Race night" first.
    std::sort(found.begin(), found.end(), [](auto& x, auto& y) { return std::strcmp(x.name, y.name) < 0; });
    EXPECT_STREQ(found[0].name, "Race night");
    EXPECT_EQ(found[0].passwordRequired, 0);
    EXPECT_EQ(found[0].players, 1u);
    EXPECT_EQ(found[0].maxPlayers, 8u);
    EXPECT_EQ(found[0].hostAddresses[0], os::LoopbackAddress(81));
    EXPECT_STREQ(found[1].name, "Second night");
    EXPECT_EQ(found[1].passwordRequired, 1);

    // A browser joins what it found, at the address it came from.
    Peer a(83, kPort);
    const auto d = Payload(5);
    ASSERT_EQ(a.transport->JoinTransportSession(found[0].instance, found[0].hostAddresses, "Finder", d.data(), 56, 0,
                                                "", found[0].port),
              0);
    EXPECT_EQ(a.transport->GetLocalSlot(), 2);
    // Another session's instance is not this one.
    Peer c(84, kPort);
    // The address is right but the instance belongs to the other host, so the join must fail.
    EXPECT_EQ(c.transport->JoinTransportSession(found[1].instance, found[0].hostAddresses, "Wrong", d.data(), 56, 0,
                                                "", found[0].port),
              -1);
}

TEST(Transport, JoinTriesEachAddressInTurn) {
    Peer host(93, kPort), a(94, kPort);
    ASSERT_EQ(Host(host), 0);
    const auto d = Payload(7);
    // Nobody listens at the first two addresses; the host is the third, and 0 leaves the last
    // entry unused.
    const uint32_t addr[4] = {os::LoopbackAddress(91), os::LoopbackAddress(92), os::LoopbackAddress(93), 0};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(a.transport->JoinTransportSession(os::SessionGuid{}, addr, "Far", d.data(), 56, 1, "", kPort), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // Two empty addresses at 5 s each make 10 s; the bound leaves half a second for timer slack.
    EXPECT_GE(took, std::chrono::milliseconds(9500));  // 5 s for each empty address
    EXPECT_EQ(a.transport->GetLocalSlot(), 2);
}
