/*
 * Runs the POSIX socket table against real loopback sockets: address parsing, connecting without
 * blocking, sending to a closed peer and waking a poll. Connecting takes two steps, a Connect that
 * may still be in progress and then a Poll for writing, after which ConnectResult gives the
 * outcome. The last test wraps the table in one that injects failures and answers from its own
 * host list.
 */
#include "os/LoopbackPeer.h"
#include "os/SocketTable.h"
#include "os/SocketTableFaulty.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <thread>

TEST(SocketTable, DottedTextByTheClassicRules) {
    os::PosixSocketTable t;
    struct Case {
        const char* text;
        uint32_t hostOrder;
    };
    // With fewer than four parts, the last one fills the remaining bytes: 10.1.2 becomes 0A, 01,
    // 0002. A single number is the whole address. Text that does not parse gives 0xFFFFFFFF.
    const Case cases[] = {
        {"1.2.3.4", 0x01020304u}, {"127.1", 0x7F000001u}, {"10.1.2", 0x0A010002u}, {"0x7f.1", 0x7F000001u},
        {"16909060", 0x01020304u}, {"1.2.3.4.5", 0xFFFFFFFFu}, {"", 0xFFFFFFFFu}, {"1.2.3.256", 0xFFFFFFFFu},
        {"123456789012", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) EXPECT_EQ(ntohl(t.ParseDotted(c.text)), c.hostOrder) << c.text;
    uint32_t ip = 0;
    EXPECT_TRUE(t.Resolve("localhost", ip));
    EXPECT_EQ(ntohl(ip) >> 24, 127u);
}

TEST(SocketTable, ConnectInProgressThenSoError) {
    os::PosixSocketTable t;
    os::LoopbackPeer peer(os::PeerMode::Echo);
    struct Case {
        uint16_t port;
        os::SockError result;
    };
    const Case cases[] = {{peer.Port(), os::SockError::None}, {os::LoopbackPeer::RefusedPort(), os::SockError::ConnRefused}};
    for (const Case& c : cases) {
        os::SockError err;
        const os::SocketHandle s = t.Open(os::SockType::Stream, err);
        ASSERT_NE(s, os::NO_SOCKET);
        const bool at = t.Connect(s, os::MakeSockAddr16(htonl(INADDR_LOOPBACK), c.port), err);
        // On loopback the connect may succeed or be refused at once, and then there is nothing to
        // wait for.
        if (!at && err != os::SockError::ConnRefused) {
            EXPECT_EQ(err, os::SockError::InProgress);
            os::PollEntry e;
            e.handle = s;
            e.wantWrite = true;
            ASSERT_EQ(t.Poll(&e, 1, os::PEER_WATCHDOG_MS, err), 1);
            // A socket also becomes writable when its connect fails, so Poll only tells that the
            // attempt is over.
            EXPECT_EQ(t.ConnectResult(s), c.result);
        }
        t.Close(s);
    }
}

TEST(SocketTable, SendToAClosedPeerReportsInsteadOfRaisingSigpipe) {
    os::PosixSocketTable t;
    os::LoopbackPeer peer(os::PeerMode::Reset);
    os::SockError err;
    const os::SocketHandle s = t.Open(os::SockType::Stream, err);
    if (!t.Connect(s, peer.Address(), err)) {
        os::PollEntry e;
        e.handle = s;
        e.wantWrite = true;
        t.Poll(&e, 1, os::PEER_WATCHDOG_MS, err);
    }
    // Gives the peer time to reset the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    long n = 0;
    // A send can succeed just by reaching the kernel's buffer before the reset is noticed, so it
    // is repeated until one fails.
    for (int i = 0; i < 50 && n >= 0; ++i) n = t.Send(s, "x", 1, err);
    EXPECT_LT(n, 0);  // still running: no SIGPIPE
    t.Close(s);
}

TEST(SocketTable, WakerWakesPoll) {
    os::PosixSocketTable t;
    os::SockError err;
    const os::SocketHandle w = t.MakeWaker(err);
    ASSERT_NE(w, os::NO_SOCKET);
    os::PollEntry e;
    e.handle = w;
    e.wantRead = true;
    EXPECT_EQ(t.Poll(&e, 1, 0, err), 0);
    // Two wakes before one Drain: the drain must clear both, or the last Poll would still find the
    // handle readable.
    t.Wake(w);
    t.Wake(w);
    EXPECT_EQ(t.Poll(&e, 1, 1000, err), 1);
    EXPECT_TRUE(e.readable);
    t.Drain(w);
    EXPECT_EQ(t.Poll(&e, 1, 0, err), 0);
    t.Close(w);
}

TEST(SocketTable, FaultsHitTheNthCallOnly) {
    os::PosixSocketTable real;
    os::FaultySocketTable f(real);
    // Calls are counted from 1 for the named kind, so the first and third Open reach the real
    // table.
    f.FailCall(os::SockCall::Open, 2, os::SockError::NoBufs);
    os::SockError err;
    const os::SocketHandle a = f.Open(os::SockType::Stream, err);
    EXPECT_NE(a, os::NO_SOCKET);
    EXPECT_EQ(f.Open(os::SockType::Stream, err), os::NO_SOCKET);
    EXPECT_EQ(err, os::SockError::NoBufs);
    const os::SocketHandle c = f.Open(os::SockType::Stream, err);
    EXPECT_NE(c, os::NO_SOCKET);
    f.Close(a);
    f.Close(c);
    f.SetVersion(0x0202);
    EXPECT_EQ(f.Version(), 0x0202u);
    f.AddHost("fake", 0x01020304u);
    uint32_t ip = 0;
    EXPECT_TRUE(f.Resolve("fake", ip));
    EXPECT_EQ(ip, 0x01020304u);
    EXPECT_FALSE(f.Resolve("localhost", ip));  // a list given: only its names
}
