// The transport on sessions in memory: the same rules without sockets, and
// faults the wire cannot be told to make (a lost slot message).
#include "net/DPlayTransport.h"

#include "base/ByteOrder.h"
#include "os/SessionFake.h"
#include "tests/net/TransportFixture.h"

#include <gtest/gtest.h>

namespace {

// Sleeping moves the clock at once, so a join that waits for its slot ends quickly.
class FastClock final : public os::Clock {
public:
    uint32_t NowMs() override { return static_cast<uint32_t>(os::MonotonicMs64()) + skipped_.load(); }
    void Sleep(uint32_t ms) override {
        skipped_ += ms;
        // The short real wait lets the other threads run while the clock leaps ahead.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    std::atomic<uint32_t> skipped_{0};
};

// One transport with a record of what its handler was given. The handler captures this, so a peer
// must stay where it was built; clock and service are declared before the transport, which is
// given pointers to both.
struct FakePeer {
    FakePeer(os::FakeSessionNetwork& net, uint32_t address, int32_t slots = 8) {
        service = net.MakeSession(address);
        transport = std::make_unique<DPlayTransport>(service.get(), &clock);
        transport->InitTransport(
            [this](const uint8_t* m, uint32_t len, int32_t slot) {
                std::lock_guard lock(mutex);
                // The bytes are copied, as the record is read long after the handler has returned.
                seen.push_back({std::vector<uint8_t>(m, m + len), slot});
            },
            slots, nettest::kApp);
    }
    // The receive thread stops before what its handler writes goes.
    ~FakePeer() { transport->ShutdownTransport(); }
    // Precondition: every recorded message has at least two bytes, as the type is byte 1.
    size_t Count(uint8_t type) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (auto& r : seen) n += r.bytes[1] == type;
        return n;
    }
    bool WaitFor(uint8_t type, size_t n = 1) {
        // Up to 300 waits of 5 ms, 1.5 s in all. Messages seen earlier count too, and the count is
        // taken once more after the last wait.
        for (int i = 0; i < 300 && Count(type) < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Count(type) >= n;
    }
    FastClock clock;
    std::unique_ptr<os::SessionService> service;
    std::unique_ptr<DPlayTransport> transport;
    std::mutex mutex;
    std::vector<nettest::Received> seen;
};

const auto kData = nettest::Payload(9);

int32_t Join(FakePeer& p, uint32_t address) {
    const uint32_t addr[4] = {address, 0, 0, 0};
    return p.transport->JoinTransportSession(os::SessionGuid{}, addr, "Joiner", kData.data(), 56, 0, "");
}

}  // namespace

TEST(TransportFake, HostsJoinsAndRelaysInMemory) {
    os::FakeSessionNetwork net;
    FakePeer host(net, 1), a(net, 2), b(net, 3);
    ASSERT_EQ(host.transport->CreateTransportSession("Mem", "Hosty", kData.data(), 56, ""), 0);
    ASSERT_EQ(Join(a, 1), 0);
    ASSERT_EQ(Join(b, 1), 0);
    EXPECT_EQ(a.transport->GetLocalSlot(), 2);
    EXPECT_EQ(b.transport->GetLocalSlot(), 3);
    // Three joined messages, as many as there are players, before anything is sent.
    ASSERT_TRUE(a.WaitFor(GM_SYS_PLAYER_JOINED, 3));
    // Byte 2 claims slot 7, but a's handler is told 3, b's real slot: the slot comes from the
    // transport and not from the message.
    uint8_t m[8] = {8, 40, 7, 0};
    ASSERT_EQ(b.transport->SendGameMessage(m, 0, 1), 0);
    ASSERT_TRUE(a.WaitFor(40));
    ASSERT_TRUE(host.WaitFor(40));
    std::lock_guard lock(a.mutex);
    for (auto& r : a.seen) {
        if (r.bytes[1] == 40) {
            EXPECT_EQ(r.slot, 3);
        }
    }
}

TEST(TransportFake, AJoinWhoseSlotMessageIsLostFails) {
    os::FakeSessionNetwork net;
    // Set before anyone joins, so the message that assigns a's slot never arrives; the join then
    // waits until its time on FastClock has run out.
    net.SetDropFilter([](auto, auto, const std::vector<uint8_t>& b) { return b[1] == GM_SYS_PLAYER_CREATED; });
    FakePeer host(net, 1), a(net, 2);
    ASSERT_EQ(host.transport->CreateTransportSession("Mem", "Hosty", kData.data(), 56, ""), 0);
    EXPECT_EQ(Join(a, 1), -1);
    EXPECT_EQ(a.transport->GetLocalSlot(), 0);
    // A failed join leaves no slot and closes the session.
    EXPECT_FALSE(a.service->IsOpen());
    // The host saw the player come and go.
    ASSERT_TRUE(host.WaitFor(GM_SYS_PLAYER_LEFT));
}

TEST(TransportFake, ALaterSlotMessageLeavesTheSlotAlone) {
    os::FakeSessionNetwork net;
    FakePeer host(net, 1), a(net, 2);
    ASSERT_EQ(host.transport->CreateTransportSession("Mem", "Hosty", kData.data(), 56, ""), 0);
    ASSERT_EQ(Join(a, 1), 0);
    // 9 lies beyond the 8 slots, 0 is no slot and 3 is possible but not a's; none may replace the
    // 2 from the join.
    for (uint32_t slot : {9u, 0u, 3u}) {
        uint8_t m[8] = {8, GM_SYS_PLAYER_CREATED, 1, 0};
        WriteU32LE(m + 4, slot);
        host.transport->SendGameMessage(m, 2, 1);
    }
    // Guaranteed and sent last, so by the time it arrives the three messages before it have been
    // handled.
    uint8_t marker[8] = {8, 41, 1, 0};
    host.transport->SendGameMessage(marker, 2, 1);
    ASSERT_TRUE(a.WaitFor(41));
    EXPECT_EQ(a.transport->GetLocalSlot(), 2);
    // The host may take the slot back.
    uint8_t revoke[8] = {8, GM_SLOT_REVOKED, 1, 0};
    host.transport->SendGameMessage(revoke, 2, 1);
    for (int i = 0; i < 300 && a.transport->GetLocalSlot() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(a.transport->GetLocalSlot(), 0);
}

TEST(TransportFake, DiscoveryListsTheHostedSessions) {
    os::FakeSessionNetwork net;
    FakePeer h1(net, 1), h2(net, 2), browser(net, 3);
    ASSERT_EQ(h1.transport->CreateTransportSession("One", "A", kData.data(), 56, ""), 0);
    ASSERT_EQ(h2.transport->CreateTransportSession("Two", "B", kData.data(), 56, "pw"), 0);
    std::mutex m;
    std::vector<std::string> names;
    bool ended = false;
    // The callback gets one entry per session and then null for the end. It shares names and ended
    // with this thread, hence the lock.
    ASSERT_EQ(browser.transport->EnumerateGames(
                  [&](const LanGameEntry* e) {
                      std::lock_guard lock(m);
                      if (e)
                          names.push_back(e->name);
                      else
                          ended = true;
                  },
                  0),
              0);
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard lock(m);
            if (ended) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stopped before names is sorted and compared without the lock.
    browser.transport->StopGameEnumeration();
    EXPECT_TRUE(ended);
    // The hosts may answer in either order; the one with a password is listed too.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(browser.transport->EnumerateGames(nullptr, 1), -1);  // the internet half is not here
}

TEST(TransportFake, DataWithoutItsSlotByteIsAnEmptyPayload) {
    os::FakeSessionNetwork net;
    FakePeer host(net, 1);
    ASSERT_EQ(host.transport->CreateTransportSession("Mem", "Hosty", kData.data(), 56, ""), 0);
    // A peer that speaks the session but not the game: its data is a bare byte, then nothing.
    auto raw = net.MakeSession(5);
    ASSERT_EQ(raw->Join(1, 0, os::SessionGuid{}, "", 100), os::SESSION_OK);
    // {0} is the bare byte; an id of 0 would mean failure.
    const os::SessionPlayerId id = raw->CreatePlayer("Raw", {0});
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(host.WaitFor(GM_SYS_PLAYER_JOINED));
    ASSERT_EQ(raw->SetPlayerData(id, {}), os::SESSION_OK);
    ASSERT_TRUE(host.WaitFor(GM_SYS_PLAYER_DATA));
    std::lock_guard lock(host.mutex);
    for (auto& r : host.seen) {
        if (r.bytes[1] != GM_SYS_PLAYER_DATA) continue;
        // Nothing follows the fixed part, which still names slot 2 and a length of 0.
        ASSERT_EQ(r.bytes.size(), DATA_PAYLOAD_OFFSET);
        EXPECT_EQ(ReadU32LE(r.bytes.data() + 4), 2u);
        EXPECT_EQ(ReadU32LE(r.bytes.data() + DATA_LENGTH_OFFSET), 0u);
    }
}
