/*
 * Runs real TCP sockets against loopback peers, with a fault injector between the engine and the
 * system calls. The test groups are aliases of one fixture, whose teardown shuts the engine down
 * and expects no socket to be left, so sockets live as locals inside the test bodies. Completions
 * are functions without captures and report through file-level or static variables, which must be
 * set before an operation starts. Blocking calls are checked directly after they return,
 * asynchronous ones by polling with Eventually.
 */
#include "KitTestSupport.h"

#include "BoreaApi/WSSocketOps.h"

#include <string>
#include <vector>

using namespace QELAPI;

namespace {

// The fields are atomic because a completion may run on another thread than the test that polls
// them.
struct OpenBox {
    std::atomic<int> calls{0};
    std::atomic<int32_t> status{-1};
    std::atomic<std::thread::id*> thread{nullptr};
};

OpenBox* openBox = nullptr;
void OnOpen(Socket::OpenResult r) {
    // The status is stored before the count goes up, so a test that sees calls == 1 also sees the
    // final status.
    openBox->status = r.status;
    ++openBox->calls;
}

}  // namespace

using Start = KitTest;

TEST_F(Start, TwoRacingStartsMakeOneRecord) {
    SocketEngine* seen[8] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own array slot. The captured reference names the array element, so it
    // stays valid after the loop step ends.
    for (auto& s : seen) threads.emplace_back([&s] { s = GetWinsock(); });
    for (auto& t : threads) t.join();
    // All racers must get the same engine, whichever of them made it.
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0]->lib.version, os::SOCKET_TABLE_VERSION);
}

TEST_F(Start, AnotherVersionFailsEveryOperationAtOnce) {
    // Has to come before the first GetWinsock, so that the engine is made against the other
    // version.
    faulty.SetVersion(0x0202);
    ASSERT_NE(GetWinsock(), nullptr);
    // The engine object still exists after the failed start; version 0 marks it as unusable.
    EXPECT_EQ(GetWinsock()->lib.version, 0u);
    os::LoopbackPeer peer(os::PeerMode::Echo);
    TCPSocket s;
    IPSocket::Address a = Loopback(peer.Port());
    EXPECT_EQ(s.Open(&a, 1000, false, {}), SOCK_ENGINE_FAILED);
    Socket::TransmitResult got{};
    // A lambda without captures can reach a static but not a local, hence the pointer to the local
    // result.
    static Socket::TransmitResult* sink;
    sink = &got;
    CompletionContainer<Socket::TransmitResult> c([](Socket::TransmitResult r) { *sink = r; });
    char buf[4] = {};
    // Although asynchronous, the call runs its completion before it returns, so the result is read
    // without waiting.
    EXPECT_EQ(s.Send(4, "abcd", 1000, true, false, c), 0);
    EXPECT_TRUE(got.closed);
    // Cleared so that the next check cannot pass on the result of the send.
    got = {};
    EXPECT_EQ(s.Recv(4, buf, 1000, true, c), 0);
    EXPECT_TRUE(got.closed);
    // The failure comes before any system socket is requested.
    EXPECT_EQ(faulty.Calls(os::SockCall::Open), 0);
}

TEST_F(Start, StopWithoutStartDoesNothing) {
    EXPECT_FALSE(StopWinsock());
    EXPECT_EQ(GetWinsockIfMade(), nullptr);
}

TEST_F(Start, ExpiredOperationsSortFirst) {
    ASSERT_NE(GetWinsock(), nullptr);
    // Serves only as the owner of the three operations, which are compared here without being
    // started.
    TCPSocket s;
    WSSocket::OpenOp late(&s, false, 60000, {});
    WSSocket::OpenOp expired(&s, false, 0, {});
    WSSocket::OpenOp never(&s, false, -1, {});
    expired.deadline = 1;  // long past
    EXPECT_TRUE(LessTimeLeftOp(&expired, &late));
    EXPECT_FALSE(LessTimeLeftOp(&late, &expired));
    // A time-out of -1 means no deadline, and such an operation sorts behind each one that has a
    // deadline.
    EXPECT_TRUE(LessTimeLeftOp(&late, &never));
}

TEST_F(Start, ShutdownAllowsARestart) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    for (int round = 0; round < 2; ++round) {
        {
            // The inner scope destroys the socket before the shutdown, which must find none alive.
            TCPSocket s(&a);
            // Without an address, the one given to the constructor is used.
            EXPECT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
            EXPECT_EQ(s.Write(3, "abc"), 3);
            char back[3];
            EXPECT_EQ(s.Read(3, back), 3);
        }
        // The second round has to build a fresh engine. The fixture's teardown then shuts down
        // once more with nothing running and still expects true.
        EXPECT_TRUE(ShutdownClientKit());
        EXPECT_EQ(GetWinsockIfMade(), nullptr);
    }
}

using Open = KitTest;

TEST_F(Open, BlockingOpenAgainAndElsewhere) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    os::LoopbackPeer other(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port()), b = Loopback(other.Port());
    TCPSocket s;
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.Open(&a, 2000, false, {}), SOCK_OK);
    EXPECT_TRUE(s.IsOpen());
    EXPECT_TRUE(s.IsSendOpen());
    EXPECT_TRUE(s.IsRecvOpen());
    // Remembers how many system sockets were made, to show that opening again to the same address
    // succeeds without making another.
    const int opens = faulty.Calls(os::SockCall::Open);
    EXPECT_EQ(s.Open(&a, 2000, false, {}), SOCK_OK);
    EXPECT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    EXPECT_EQ(faulty.Calls(os::SockCall::Open), opens);
    // A connected socket is not moved to a new address; the caller gets an error instead.
    EXPECT_EQ(s.Open(&b, 2000, false, {}), SOCK_OTHER_ADDRESS);
    // These two bytes are the port. They are combined because one alone may be zero: port 49152 is
    // 0xC000.
    EXPECT_NE(s.LocalAddress().bytes[2] | s.LocalAddress().bytes[3], 0);
}

TEST_F(Open, Failures) {
    struct Case {
        const char* name;
        std::function<void(os::FaultySocketTable&)> arrange;
        uint16_t port;
        int32_t timeout;
        int32_t expected;
    };
    // A port where connecting is refused, for the one failure that needs no injected fault and no
    // bad address.
    const uint16_t refused = os::LoopbackPeer::RefusedPort();
    os::LoopbackPeer peer(os::PeerMode::Echo);
    const Case cases[] = {
        {"refused", [](auto&) {}, refused, 2000, SOCK_REFUSED},
        {"port 0", [](auto&) {}, 0, 2000, SOCK_BAD_ADDRESS},
        {"no socket", [](auto& f) { f.FailCall(os::SockCall::Open, 1, os::SockError::NoBufs); }, peer.Port(), 2000,
         SOCK_NO_SOCKET},
        {"option", [](auto& f) { f.FailCall(os::SockCall::SetBufferSizes, 1, os::SockError::Invalid); }, peer.Port(),
         2000, SOCK_OPTION_FAILED},
        {"unreachable", [](auto& f) { f.FailCall(os::SockCall::Connect, 1, os::SockError::NetUnreach); },
         peer.Port(), 2000, SOCK_REFUSED},
        {"other connect error", [](auto& f) { f.FailCall(os::SockCall::Connect, 1, os::SockError::Other); },
         peer.Port(), 2000, SOCK_ENGINE_FAILED},
        {"time-out", [](auto& f) { f.HangConnects(true); }, peer.Port(), 150, SOCK_TIMED_OUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(faulty);
        // A new socket for each case, so no state carries over from the failure before.
        TCPSocket s;
        IPSocket::Address a = Loopback(c.port);
        OpenBox box;
        openBox = &box;
        // Each failure, even one found before connecting, returns its status and also reports it
        // exactly once through the completion, before Open returns.
        EXPECT_EQ(s.Open(&a, c.timeout, false, CompletionContainer<Socket::OpenResult>(OnOpen)), c.expected);
        EXPECT_EQ(box.calls, 1);
        EXPECT_EQ(box.status, c.expected);
        EXPECT_FALSE(s.IsOpen());
        // A failed open must also give its system handle back.
        EXPECT_EQ(s.handle, os::NO_SOCKET);
        // Hanging is a mode that lasts until switched off, so it is reset here for whatever opens
        // next.
        faulty.HangConnects(false);
    }
    // An address of all ones is the broadcast address, to which TCP cannot connect; it is refused
    // although its port is valid.
    IPSocket::Address allOnes(0xFFFFFFFFu, 80);
    TCPSocket s;
    EXPECT_EQ(s.Open(&allOnes, 100, false, {}), SOCK_BAD_ADDRESS);
}

TEST_F(Open, AsyncOpenDeliversOnTheDispatchThread) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s;
    OpenBox box;
    openBox = &box;
    // A loopback connection can complete within the call, so both answers are right. The
    // completion is expected in either case.
    const int32_t st = s.Open(&a, 2000, true, CompletionContainer<Socket::OpenResult>(OnOpen));
    EXPECT_TRUE(st == SOCK_STARTED || st == SOCK_OK);
    ASSERT_TRUE(Eventually([&] { return box.calls == 1; }));
    EXPECT_EQ(box.status, SOCK_OK);
}

TEST_F(Open, ClosedWhileConnecting) {
    // Keeps the connection pending, so that the close below is certain to meet an unfinished open.
    faulty.HangConnects(true);
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s;
    OpenBox box;
    openBox = &box;
    EXPECT_EQ(s.Open(&a, 5000, true, CompletionContainer<Socket::OpenResult>(OnOpen)), SOCK_STARTED);
    // Closing ends the pending open with SOCK_CLOSED, long before its own 5 s run out.
    s.Close(0, false, {});
    ASSERT_TRUE(Eventually([&] { return box.calls == 1; }));
    EXPECT_EQ(box.status, SOCK_CLOSED);
}

TEST_F(Open, SecondOpenWhileConnectingJoinsTheFirst) {
    faulty.HangConnects(true);
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s;
    OpenBox box;
    openBox = &box;
    // These 200 ms decide both opens: the second joins this attempt and ends with it, whatever
    // time-out it brings itself.
    EXPECT_EQ(s.Open(&a, 200, true, CompletionContainer<Socket::OpenResult>(OnOpen)), SOCK_STARTED);
    // Not 0 before the connection exists: it ends with the first open.
    EXPECT_EQ(s.Open(&a, 5000, false, {}), SOCK_TIMED_OUT);
    ASSERT_TRUE(Eventually([&] { return box.calls == 1; }));
    EXPECT_EQ(box.status, SOCK_TIMED_OUT);
}

using Transfer = KitTest;

namespace {
// Collects results from completions that may run on another thread, so both the callback and
// Count() take the mutex.
struct TransmitBox {
    std::mutex m;
    std::vector<Socket::TransmitResult> results;
    std::vector<std::string> data;
    size_t Count() {
        std::lock_guard<std::mutex> g(m);
        return results.size();
    }
};
TransmitBox* tbox = nullptr;
void OnTransmit(Socket::TransmitResult r) {
    std::lock_guard<std::mutex> g(tbox->m);
    tbox->results.push_back(r);
    // The bytes are copied while the callback runs. A null buffer adds an empty string, which
    // keeps both vectors at the same index.
    tbox->data.emplace_back(r.buffer ? std::string(static_cast<char*>(r.buffer), r.transmitted) : "");
}
// The results go to whatever tbox points at when the completion runs, so a test sets it before
// starting an operation.
CompletionContainer<Socket::TransmitResult> ToBox() { return CompletionContainer<Socket::TransmitResult>(OnTransmit); }
}  // namespace

TEST_F(Transfer, SendAndReceiveBlockingAndAsync) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    TransmitBox box;
    tbox = &box;
    // The blocking send has run its completion by the time it returns, so the box is read at once.
    EXPECT_EQ(s.Send(5, "hello", -1, false, false, ToBox()), 5);
    ASSERT_EQ(box.Count(), 1u);
    EXPECT_EQ(box.results[0].transmitted, 5);
    EXPECT_FALSE(box.results[0].closed);
    char buf[5];
    EXPECT_EQ(s.Recv(5, buf, 2000, false, {}), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");

    // Asynchronous, with a buffer of the kit's own and a copied send.
    std::string text = "world";
    // Started before anything was sent, so it cannot be satisfied yet: it returns 0 and stays
    // pending until the echo arrives.
    EXPECT_EQ(s.Recv(5, nullptr, 2000, true, ToBox()), 0);
    EXPECT_TRUE(s.IsRecvPending());
    s.Send(5, text.data(), -1, true, true, ToBox());
    // Overwrites the source at once. The echo must still read "world", which shows that the send
    // took its own copy.
    text = "XXXXX";
    // One result from the blocking send above and two from the asynchronous pair.
    ASSERT_TRUE(Eventually([&] { return box.Count() == 3; }));
    std::lock_guard<std::mutex> g(box.m);
    bool sawRecv = false;
    // Skips the first result. The other two may arrive in either order, so both are searched.
    for (size_t i = 1; i < 3; ++i) {
        if (box.results[i].transmitted == 5 && box.data[i] == "world") sawRecv = true;
    }
    EXPECT_TRUE(sawRecv);
}

TEST_F(Transfer, ZeroLengthSendEndsAtOnceClosed) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    TransmitBox box;
    tbox = &box;
    EXPECT_EQ(s.Send(0, "", -1, false, false, ToBox()), 0);
    ASSERT_EQ(box.Count(), 1u);
    // A length of 0 is reported as closed although the connection is up, so the flag alone does
    // not prove that the peer has gone.
    EXPECT_TRUE(box.results[0].closed);
}

TEST_F(Transfer, CappedSendsStillDeliverEverything) {
    // Each system send takes at most 3 bytes, so 1000 bytes need at least 334 of them and the
    // engine has to continue from the right offset every time.
    faulty.CapSends(3);
    os::LoopbackPeer peer(os::PeerMode::Collect);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    std::string text(1000, '\0');
    // A running alphabet makes lost, repeated or swapped pieces visible in the comparison.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(s.Send(1000, text.data(), 3000, false, false, {}), 1000);
    // The send returns once the system has taken the bytes; the peer may still be reading them.
    ASSERT_TRUE(peer.WaitReceived(1000));
    EXPECT_EQ(peer.Received(), text);
}

TEST_F(Transfer, StalledPeerTimesTheSendOut) {
    os::LoopbackPeer peer(os::PeerMode::Stall);
    IPSocket::Address a = Loopback(peer.Port());
    // Small socket buffers, so that a peer that does not read soon blocks the sender.
    TCPSocket s(&a, true, 4096, 4096);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    // 8 MiB, far more than the buffers on both sides are meant to absorb.
    std::vector<char> big(8 << 20, 'x');
    TransmitBox box;
    tbox = &box;
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t sent = s.Send(static_cast<int32_t>(big.size()), big.data(), 200, false, false, ToBox());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_LT(sent, static_cast<int32_t>(big.size()));
    // Checked against 150 rather than 200 ms to leave room for timer inaccuracy.
    EXPECT_GE(ms.count(), 150);
    ASSERT_EQ(box.Count(), 1u);
    // A time-out is told apart from a lost connection: closed stays false and the count says how
    // much went out.
    EXPECT_FALSE(box.results[0].closed);
    EXPECT_EQ(box.results[0].transmitted, sent);
}

TEST_F(Transfer, ResetPeerClosesTheSocket) {
    os::LoopbackPeer peer(os::PeerMode::Reset);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    // The peer resets the connection at once, so this open races with the reset and may end either
    // way.
    const int32_t opened = s.Open(nullptr, 2000, false, {});
    if (opened != SOCK_OK) {
        // The reset came before the pump saw the connection made.
        EXPECT_EQ(opened, SOCK_REFUSED);
        EXPECT_EQ(s.handle, os::NO_SOCKET);
        return;
    }
    ASSERT_TRUE(Eventually([&] { return peer.Accepted() == 1; }));
    TransmitBox box;
    tbox = &box;
    char buf[4];
    // The reset ends the receive early with 0 and closes the whole socket, not just the receiving
    // side.
    EXPECT_EQ(s.Recv(4, buf, 2000, false, ToBox()), 0);
    ASSERT_EQ(box.Count(), 1u);
    EXPECT_FALSE(s.IsOpen());
    // Sending afterwards reports the closed direction.
    box.results.clear();
    EXPECT_EQ(s.Send(4, "abcd", 1000, false, false, ToBox()), 0);
    ASSERT_EQ(box.Count(), 1u);
    EXPECT_TRUE(box.results[0].closed);
}

TEST_F(Transfer, ReceiveWithTimeOutZeroNeverQueues) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    TransmitBox box;
    tbox = &box;
    char buf[8];
    // A time-out of 0 takes what has already arrived and returns. Nothing was sent, so the result
    // is 0 bytes, and closed stays false because the connection is still up.
    EXPECT_EQ(s.Recv(8, buf, 0, false, ToBox()), 0);
    EXPECT_FALSE(s.IsRecvPending());
    ASSERT_EQ(box.Count(), 1u);
    EXPECT_EQ(box.results[0].transmitted, 0);
    EXPECT_FALSE(box.results[0].closed);
}

TEST_F(Transfer, ReceiveTimesOutWithWhatArrived) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    EXPECT_EQ(s.Write(3, "abc"), 3);
    char buf[8];
    // Asks for more than will come, so it waits the full 300 ms and then hands over the 3 bytes
    // instead of dropping them.
    EXPECT_EQ(s.Recv(8, buf, 300, false, {}), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_F(Transfer, HalfClosedPeerEndsReceivingAndFullyCloses) {
    os::LoopbackPeer peer(os::PeerMode::HalfClose, "hi");
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);  // full close on receive close
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    // Static because the lambda below has no captures, and set to 0 at run time so that a repeated
    // run starts afresh.
    static std::atomic<int> closes;
    closes = 0;
    s.CatchClose(CompletionContainer<Socket::Result>([](Socket::Result) { ++closes; }), false);
    char buf[8];
    // Takes exactly the two bytes the peer sent, so the next receive meets nothing but the end of
    // the stream.
    EXPECT_EQ(s.Recv(2, buf, 2000, false, {}), 2);
    EXPECT_EQ(s.Recv(8, buf, 2000, false, {}), 0);
    EXPECT_FALSE(s.IsOpen());
    // The close catcher may run on another thread after Recv has returned, hence the wait.
    ASSERT_TRUE(Eventually([&] { return closes == 1; }));
}

TEST_F(Transfer, HalfClosedPeerWithoutFullCloseKeepsSending) {
    os::LoopbackPeer peer(os::PeerMode::HalfClose, "hi");
    IPSocket::Address a = Loopback(peer.Port());
    // With the flag false, the end of the peer's data closes only the receiving direction.
    TCPSocket s(&a, false, 8192, 8192);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    char buf[8];
    EXPECT_EQ(s.Recv(2, buf, 2000, false, {}), 2);
    EXPECT_EQ(s.Recv(8, buf, 2000, false, {}), 0);
    EXPECT_FALSE(s.IsRecvOpen());
    EXPECT_TRUE(s.IsSendOpen());
    // Sending must still work after the peer has finished its own side.
    EXPECT_EQ(s.Write(4, "more"), 4);
    ASSERT_TRUE(peer.WaitReceived(4));
}

TEST_F(Transfer, InjectedErrors) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    {
        TCPSocket s(&a);
        ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
        // Armed only after the connection is up, so the fault hits the send under test.
        faulty.FailCall(os::SockCall::Send, 1, os::SockError::ConnReset);
        TransmitBox box;
        tbox = &box;
        EXPECT_EQ(s.Send(4, "abcd", 1000, false, false, ToBox()), 0);
        ASSERT_EQ(box.Count(), 1u);
        EXPECT_TRUE(box.results[0].closed);
        // A reset seen while sending closes both directions, as one seen while receiving does.
        EXPECT_FALSE(s.IsOpen());
    }
    {
        // A failing poll is retried; the operation still ends.
        TCPSocket s(&a);
        ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
        // Two failures in a row, to show that the engine keeps polling after more than one.
        faulty.FailCall(os::SockCall::Poll, 1, os::SockError::Other);
        faulty.FailCall(os::SockCall::Poll, 2, os::SockError::Other);
        char buf[3];
        EXPECT_EQ(s.Write(3, "xyz"), 3);
        EXPECT_EQ(s.Recv(3, buf, 3000, false, {}), 3);
    }
}

using Closing = KitTest;

TEST_F(Closing, IdleAfterSendsAndCut) {
    os::LoopbackPeer peer(os::PeerMode::Collect);
    IPSocket::Address a = Loopback(peer.Port());
    {
        TCPSocket s(&a);
        ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
        // With nothing queued, the blocking close has finished when it returns, and the handle is
        // already released.
        s.Close(2000, false, {});
        EXPECT_FALSE(s.IsOpen());
        EXPECT_EQ(s.handle, os::NO_SOCKET);
    }
    {
        // A graceful close lets queued sends out first.
        // A peer of its own: the first connection's close must not end the wait
        // for this one's bytes.
        os::LoopbackPeer sink(os::PeerMode::Collect);
        IPSocket::Address c = Loopback(sink.Port());
        // With at most 1000 bytes per system send, 200000 bytes need at least 200 of them, so data
        // is still queued when the close is requested.
        faulty.CapSends(1000);
        TCPSocket s(&c);
        ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
        std::string big(200000, 'q');
        s.Send(static_cast<int32_t>(big.size()), big.data(), -1, true, true, {});
        EXPECT_TRUE(s.IsSendPending());
        static std::atomic<int> closed;
        closed = 0;
        // The 30 s are only an upper bound; the close finishes as soon as the queue is empty.
        s.Close(30000, true, CompletionContainer<Socket::Result>([](Socket::Result) { ++closed; }));
        ASSERT_TRUE(Eventually([&] { return closed == 1; }));
        ASSERT_TRUE(sink.WaitReceived(big.size()));
        faulty.CapSends(0);
    }
    {
        // A cut (time-out 0) ends queued sends as closed.
        os::LoopbackPeer stall(os::PeerMode::Stall);
        IPSocket::Address b = Loopback(stall.Port());
        TCPSocket s(&b, true, 4096, 4096);
        ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
        TransmitBox box;
        tbox = &box;
        std::vector<char> big(8 << 20, 'x');
        // The data is not copied here, so the vector must live until the completion has run; the
        // wait below sees to that.
        s.Send(static_cast<int32_t>(big.size()), big.data(), -1, true, false, ToBox());
        // With -1 the send would never time out, so only this cut can end it.
        s.Close(0, false, {});
        ASSERT_TRUE(Eventually([&] { return box.Count() == 1; }));
        EXPECT_TRUE(box.results[0].closed);
    }
}

TEST_F(Closing, CloseSendTwiceRestartsTheTimeOut) {
    os::LoopbackPeer stall(os::PeerMode::Stall);
    IPSocket::Address b = Loopback(stall.Port());
    TCPSocket s(&b, true, 4096, 4096);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    std::vector<char> big(8 << 20, 'x');
    // Has no time-out and a peer that does not read, so only the time-out of CloseSend can end it.
    s.Send(static_cast<int32_t>(big.size()), big.data(), -1, true, false, {});
    static std::atomic<int> ends;
    ends = 0;
    CompletionContainer<Socket::Result> count([](Socket::Result) { ++ends; });
    s.CloseSend(100000, true, count);
    // The second call replaces the 100 s with 100 ms, without which the wait below would run out.
    // Both completions fire, so two ends are expected.
    s.CloseSend(100, true, count);
    ASSERT_TRUE(Eventually([&] { return ends == 2; }));
    EXPECT_FALSE(s.IsSendOpen());
}

using Catchers = KitTest;

TEST_F(Catchers, PersistentReceiveCatcherFiresPerArrival) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    static std::atomic<int> fired;
    static std::string got;
    fired = 0;
    got.clear();
    s.CatchRecvable(CompletionContainer<Socket::Result>([](Socket::Result r) {
                        char buf[16];
                        // Runs inside the callback, so the time-out is 0: it takes what is there
                        // without waiting for the buffer to fill.
                        const int32_t n = r.socket->Recv(16, buf, 0, false, {});
                        // Appended before the counter goes up, so the test reads the text only
                        // after seeing the count that covers it.
                        got.append(buf, n);
                        ++fired;
                    }),
                    true);
    EXPECT_EQ(s.Write(2, "ab"), 2);
    // Waiting between the writes keeps the two arrivals apart; together they could be delivered as
    // one event.
    ASSERT_TRUE(Eventually([&] { return fired == 1; }));
    EXPECT_EQ(s.Write(2, "cd"), 2);
    ASSERT_TRUE(Eventually([&] { return fired == 2; }));
    EXPECT_EQ(got, "abcd");
}

TEST_F(Catchers, CallbackReplacingCatchers) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    static std::atomic<int> first, second;
    first = second = 0;
    // Static, so that the first catcher's lambda can name it without a capture.
    static CompletionContainer<Socket::Result> secondC([](Socket::Result r) {
        char buf[16];
        r.socket->Recv(16, buf, 0, false, {});
        ++second;
    });
    // The catcher installs its own successor while it is running, so the engine must cope with the
    // stored completion changing under the call.
    s.CatchRecvable(CompletionContainer<Socket::Result>([](Socket::Result r) {
                        char buf[16];
                        // Takes the byte out before the replacement, so "a" is not left for the
                        // new catcher.
                        r.socket->Recv(16, buf, 0, false, {});
                        r.socket->CatchRecvable(secondC, true);  // replaces the running catcher
                        r.socket->CatchClose({}, false);
                        ++first;
                    }),
                    true);
    EXPECT_EQ(s.Write(1, "a"), 1);
    ASSERT_TRUE(Eventually([&] { return first == 1; }));
    EXPECT_EQ(s.Write(1, "b"), 1);
    ASSERT_TRUE(Eventually([&] { return second == 1; }));
    // The first catcher was persistent, yet it must not run for "b" once it has been replaced.
    EXPECT_EQ(first, 1);
}
