// Sessions of the game over transports in one process (sessions in memory):
// hosting and joining fill every player table, the join request brings the
// host's race settings, chat reaches everyone, host messages reach the
// clients and a second session cannot be opened over the first.
#include "net/NetSession.h"

#include "base/ConfigRecord.h"
#include "net/DPlayTransport.h"
#include "os/SessionFake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// Time for the transport that skips most of a wait: Sleep(1000) moves NowMs on by the full 1000 ms
// but holds the thread for about 2 ms, so timeouts run out quickly while other threads still get
// to run.
class FastClock final : public os::Clock {
public:
    uint32_t NowMs() override { return static_cast<uint32_t>(os::MonotonicMs64()) + skipped_.load(); }
    void Sleep(uint32_t ms) override {
        skipped_ += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    // Atomic because one thread may move the time in Sleep while another reads it; the sum with
    // the real clock wraps modulo 2^32.
    std::atomic<uint32_t> skipped_{0};
};

// One machine of the game. The transport is given pointers to the service and the clock, the
// session pointers to the transport and the config, so what is pointed to is declared first and
// the destructor takes things down in the opposite order: session, transport, then the rest.
struct Player {
    Player(os::FakeSessionNetwork& net, uint32_t address) {
        service = net.MakeSession(address);
        transport = std::make_unique<DPlayTransport>(service.get(), &clock);
        session = std::make_unique<NetGameSession>(transport.get(), &config);
        // Unlike the host's 5 and 7 set later, so a client that shows 5 laps must have received
        // them.
        config.laps = 3;
        config.timeLimit = 10;
    }
    ~Player() {
        session->ShutdownNetSession();
        session.reset();
        transport.reset();
    }
    // Counts the other players only: a machine's own entry stays at inUse 0, so three machines in
    // one session give 2 on each.
    int32_t InUse() {
        NetPlayerInfo* t = session->LockPlayerTable();
        int32_t n = 0;
        for (int32_t p = 0; p < NET_PLAYERS; ++p) n += t[p].inUse;
        session->UnlockPlayerTable();
        return n;
    }
    // Slots count from 1, table entries from 0. The name is copied out before the unlock, because
    // the table may change afterwards.
    std::string Name(int32_t slot) {
        NetPlayerInfo* t = session->LockPlayerTable();
        std::string n = t[slot - 1].name;
        session->UnlockPlayerTable();
        return n;
    }
    FastClock clock;
    ConfigRecord config{};
    std::unique_ptr<os::SessionService> service;
    std::unique_ptr<DPlayTransport> transport;
    std::unique_ptr<NetGameSession> session;
};

// Runs each player's main-thread step until the condition holds (3 s at most).
bool Until(std::initializer_list<Player*> players, const std::function<bool()>& done) {
    for (int i = 0; i < 600; ++i) {
        // The condition is tested after the queued messages ran, so their effects count in the
        // same round. An empty player list runs no queue and tests only what the receiving side
        // does by itself.
        for (Player* p : players) p->session->RunQueuedNetMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// One number marks all three fields: 20 gives bike skin 20, rider skin 21 and setup[0] 20, so a
// check can tell whose settings arrived.
NetPlayerSettings Settings(uint32_t skin) {
    NetPlayerSettings s;
    s.bikeSkinId = skin;
    s.riderSkinId = skin + 1;
    s.setup[0] = static_cast<uint8_t>(skin);
    return s;
}

int32_t Join(Player& p, const char* name, uint32_t skin) {
    const uint32_t addresses[4] = {1, 0, 0, 0};
    return p.session->JoinGame(name, Settings(skin), os::SessionGuid{}, addresses, nullptr);
}

}  // namespace

TEST(NetGameSession, HostAndTwoClientsFillTheirTablesAndGetTheHostsSettings) {
    // Declared before the players, so it is destroyed after their sessions have shut down.
    os::FakeSessionNetwork net;
    Player host(net, 1), a(net, 2), b(net, 3);
    for (Player* p : {&host, &a, &b}) ASSERT_EQ(p->session->InitNetSession(0), 0);
    host.config.laps = 5;
    host.config.timeLimit = 7;
    host.config.eventMode = 2;
    host.session->netTrackId = 1001;
    ASSERT_EQ(host.session->HostGame("Hosty", Settings(10), "Mem", 8, nullptr), 0);
    EXPECT_EQ(host.session->GetNetSessionState(), 2);
    EXPECT_EQ(host.session->HostGame("Again", Settings(10), "Mem", 8, nullptr), -1) << "a session is open";
    ASSERT_EQ(Join(a, "Alpha", 20), 0);
    ASSERT_EQ(Join(b, "Bravo", 30), 0);
    EXPECT_EQ(a.session->GetLocalSlot(), 2);
    EXPECT_EQ(b.session->GetLocalSlot(), 3);
    EXPECT_EQ(a.session->GetNetSessionState(), 1);
    EXPECT_EQ(Join(a, "Alpha", 20), -1) << "joined already";

    ASSERT_TRUE(Until({&host, &a, &b}, [&] { return host.InUse() == 2 && a.InUse() == 2 && b.InUse() == 2; }));
    EXPECT_EQ(host.Name(2), "Alpha");
    EXPECT_EQ(a.Name(1), "Hosty");
    EXPECT_EQ(a.Name(3), "Bravo");
    EXPECT_EQ(b.Name(2), "Alpha");
    EXPECT_EQ(a.Name(2), "Alpha") << "the own entry keeps the own name";
    {
        // Bravo's own table: entry 0 is the host with skin 10, entry 1 is Alpha with rider skin 20
        // + 1, and entry 2 is Bravo itself, not in use.
        NetPlayerInfo* t = b.session->LockPlayerTable();
        EXPECT_EQ(t[0].settings.bikeSkinId, 10u);
        EXPECT_EQ(t[1].settings.riderSkinId, 21u);
        EXPECT_EQ(t[2].inUse, 0);
        b.session->UnlockPlayerTable();
    }
    // Each join request is answered with the host's race settings.
    ASSERT_TRUE(Until({&host, &a, &b}, [&] { return a.config.laps == 5 && b.config.laps == 5; }));
    EXPECT_EQ(a.config.timeLimit, 7);
    EXPECT_EQ(b.config.eventMode, 2);
    EXPECT_EQ(a.session->netTrackId.load(), 1001u);

    // A new bike choice reaches the others as player data.
    EXPECT_EQ(a.session->PublishPlayerSettings(Settings(44)), 0);
    ASSERT_TRUE(Until({&host, &b}, [&] {
        NetPlayerInfo* t = b.session->LockPlayerTable();
        const bool seen = t[1].settings.bikeSkinId == 44;
        b.session->UnlockPlayerTable();
        return seen;
    }));
}

TEST(NetGameSession, ChatStartReadyAndPauseTravelBetweenThem) {
    os::FakeSessionNetwork net;
    Player host(net, 1), a(net, 2), b(net, 3);
    for (Player* p : {&host, &a, &b}) ASSERT_EQ(p->session->InitNetSession(0), 0);
    ASSERT_EQ(host.session->HostGame("Hosty", Settings(1), "Mem", 8, nullptr), 0);
    ASSERT_EQ(Join(a, "Alpha", 2), 0);
    ASSERT_EQ(Join(b, "Bravo", 3), 0);
    ASSERT_TRUE(Until({&host, &a, &b}, [&] { return host.InUse() == 2 && a.InUse() == 2 && b.InUse() == 2; }));

    const char text[] = "go go go";
    // 14 bytes: total size, type, sender slot 2, 0, then the text length 9, which counts the
    // terminating zero; the text starts at byte 5.
    uint8_t chat[5 + sizeof text] = {static_cast<uint8_t>(5 + sizeof text), GM_CHAT, 2, 0, sizeof text};
    std::memcpy(chat + 5, text, sizeof text);
    ASSERT_EQ(a.session->SendGameMessage(chat, sizeof chat, 0, 1), 0);
    a.session->HandleGameMessage(chat, sizeof chat, a.session->GetLocalSlot());  // the lobby shows its own line
    for (Player* p : {&host, &a, &b}) {
        ASSERT_TRUE(Until({p}, [&] {
            ChatLines lines;
            p->session->CopyChatLines(&lines);
            // The newest line is last: the text, and above it the sender's name line, compared
            // from its second character.
            return std::strcmp(lines.lines[CHAT_LINES - 1], text) == 0 &&
                   std::strcmp(lines.lines[CHAT_LINES - 2] + 1, "- Alpha -") == 0;
        }));
    }

    const uint8_t start[4] = {4, GM_START_RACE, 1, 0};
    ASSERT_EQ(host.session->SendGameMessage(start, sizeof start, 0, 1), 0);
    // No main-thread step runs here, so the flags must be set as the message is received.
    ASSERT_TRUE(Until({}, [&] { return a.session->startRequested.load() && b.session->startRequested.load(); }));
    // A client's start means nothing to the others.
    b.session->startRequested = 0;
    // Names slot 1 as its sender although it comes from slot 2.
    const uint8_t forged[4] = {4, GM_START_RACE, 1, 0};
    a.session->SendGameMessage(forged, sizeof forged, 0, 1);
    const uint8_t ready[4] = {4, GM_READY, 2, 0};
    ASSERT_EQ(a.session->SendGameMessage(ready, sizeof ready, 1, 1), 0);
    // readyFlags counts from 0, so slot 2 is entry 1.
    ASSERT_TRUE(Until({}, [&] { return host.session->readyFlags[1].load() != 0; }));
    EXPECT_EQ(b.session->startRequested.load(), 0);

    uint8_t paused[8] = {8, GM_PLAYER_PAUSED, 3, 0, 1, 0, 0, 0};
    b.session->SendGameMessage(paused, sizeof paused, 0, 1);
    ASSERT_TRUE(Until({}, [&] { return host.session->IsPlayerPending() && a.session->IsPlayerPending(); }));
    EXPECT_EQ(b.session->IsPlayerPending(), 0) << "its own pause does not count";

    // Shutting down with the receive thread busy: the session ends cleanly and can open again.
    EXPECT_EQ(a.session->ShutdownNetSession(), 0);
    EXPECT_EQ(a.session->GetNetSessionState(), 0);
    EXPECT_EQ(a.session->IsNetSessionInitialised(), 0);
    // The host's count drops from 2 to 1 without its main-thread step; the same client can then
    // initialise and join again, which brings it back to 2.
    ASSERT_TRUE(Until({}, [&] { return host.InUse() == 1; }));
    ASSERT_EQ(a.session->InitNetSession(0), 0);
    ASSERT_EQ(Join(a, "Alpha", 2), 0);
    ASSERT_TRUE(Until({&host}, [&] { return host.InUse() == 2; }));
}
