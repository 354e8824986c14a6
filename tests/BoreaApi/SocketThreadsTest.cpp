/*
 * Drives TCP sockets against a loopback peer while completions, blocking calls and shutdown meet
 * on different threads. A test picks a peer mode, opens its sockets, starts the I/O and then waits
 * with Eventually or a join for what the dispatch thread reports. Completion lambdas capture
 * nothing, so they report through function statics, which must be reset before the I/O that can
 * fire them. The ordering test uses Tagged objects instead, which record into the namespace-level
 * counters and the delivery list.
 */
#include "KitTestSupport.h"

#include <memory>
#include <string>
#include <vector>

using namespace QELAPI;

using Threads = KitTest;

namespace {
std::mutex orderLock;
std::vector<int> deliveries;
std::atomic<int> inside{0};
std::atomic<int> overlap{0};

// Completion that detects overlapping calls and records its tag. A lone call raises inside from 0
// to 1; a second one entering before the first leaves sees 2 and bumps overlap. The 1 ms sleep
// widens that window.
struct Tagged : Completion<Socket::TransmitResult> {
    explicit Tagged(int tag) : tag(tag) {}
    void Complete(Socket::TransmitResult) override {
        if (++inside > 1) ++overlap;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --inside;
        Done();
        std::lock_guard<std::mutex> g(orderLock);
        deliveries.push_back(tag);
    }
    int tag;
};
}  // namespace

TEST_F(Threads, CompletionsOneAtATimeInOrder) {
    os::LoopbackPeer peer(os::PeerMode::Collect);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    ASSERT_EQ(s.Open(nullptr, 2000, false, {}), SOCK_OK);
    deliveries.clear();
    overlap = 0;
    // Owns the completions. The containers get raw pointers, so these objects must stay alive
    // until all 20 deliveries are in.
    std::vector<std::unique_ptr<Tagged>> tags;
    for (int i = 0; i < 20; ++i) {
        tags.push_back(std::make_unique<Tagged>(i));
        s.Send(4, "abcd", -1, true, true, CompletionContainer<Socket::TransmitResult>(tags.back().get()));
    }
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> g(orderLock);
        return deliveries.size() == 20;
    }));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(deliveries[i], i);
    EXPECT_EQ(overlap, 0);
}

TEST_F(Threads, BlockingCallFromACompletion) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    static TCPSocket* other;
    TCPSocket s(&a), o(&a);
    // Both statics are set before the asynchronous Open, because its completion may run at once
    // and reads other.
    other = &o;
    static std::atomic<int32_t> result;
    result = -1;
    s.Open(nullptr, 2000, true, CompletionContainer<Socket::OpenResult>([](Socket::OpenResult) {
               // On the dispatch thread: it must pump by itself to finish.
               if (other->Open(nullptr, 2000, false, {}) != SOCK_OK) return;
               other->Write(2, "ok");
               char buf[2];
               // If the inner Open fails, result stays -1 and the wait below runs out; success
               // stores 2, the length of the echoed "ok".
               result = other->Recv(2, buf, 2000, false, {});
           }));
    ASSERT_TRUE(Eventually([&] { return result != -1; }));
    EXPECT_EQ(result, 2);
}

TEST_F(Threads, SocketDeletedInItsOwnCompletion) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    static std::atomic<int> later;
    static std::atomic<bool> deleted;
    later = 0;
    deleted = false;
    // A raw pointer, since the first completion deletes the socket and a smart pointer would
    // delete it again.
    auto* s = new TCPSocket(&a);
    ASSERT_EQ(s->Open(nullptr, 2000, false, {}), SOCK_OK);
    // Two queued receives; the first completion deletes the socket.
    s->Recv(1, nullptr, 2000, true, CompletionContainer<Socket::TransmitResult>([](Socket::TransmitResult r) {
                // The flag is set after the delete returns. A second completion that still reads
                // false has therefore finished before destruction ended.
                delete r.socket;
                deleted = true;
            }));
    s->Recv(1, nullptr, 2000, true,
            CompletionContainer<Socket::TransmitResult>([](Socket::TransmitResult r) {
                EXPECT_TRUE(r.closed);
                EXPECT_FALSE(deleted);  // finished before the socket was gone
                ++later;
            }));
    // One echoed byte satisfies the first receive and leaves the second queued when the socket
    // goes.
    s->Send(1, "a", -1, true, true, {});
    ASSERT_TRUE(Eventually([&] { return deleted.load(); }));
    EXPECT_EQ(later, 1);
}

TEST_F(Threads, ManySocketsFromSeveralThreads) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it; the captured references stay valid
        // until the joins below.
        threads.emplace_back([&, t] {
            std::vector<std::unique_ptr<TCPSocket>> mine;
            for (int i = 0; i < 8; ++i) {
                mine.push_back(std::make_unique<TCPSocket>(&a));
                if (mine.back()->Open(nullptr, 3000, false, {}) != SOCK_OK) return;
            }
            for (int round = 0; round < 5; ++round) {
                for (auto& s : mine) {
                    // Thread 2 in round 3 sends "t2r3", so an echo that strays between threads or
                    // rounds fails the compare.
                    std::string msg = "t";
                    msg += std::to_string(t);
                    msg += 'r';
                    msg += std::to_string(round);
                    if (s->Write(static_cast<int32_t>(msg.size()), msg.data()) != static_cast<int32_t>(msg.size()))
                        return;
                    std::string back(msg.size(), '\0');
                    if (s->Recv(static_cast<int32_t>(back.size()), back.data(), 3000, false, {}) !=
                            static_cast<int32_t>(msg.size()) ||
                        back != msg)
                        return;
                }
            }
            for (auto& s : mine) s->Close(1000, false, {});
            // Reached after all rounds succeed; an early return leaves good below 4.
            ++good;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, 4);
}

TEST_F(Threads, ShutdownMidFlight) {
    os::LoopbackPeer peer(os::PeerMode::Stall);
    IPSocket::Address a = Loopback(peer.Port());
    auto s = std::make_unique<TCPSocket>(&a, true, 4096, 4096);
    ASSERT_EQ(s->Open(nullptr, 2000, false, {}), SOCK_OK);
    std::vector<char> big(8 << 20, 'x');
    std::atomic<int32_t> blockedResult{-1};
    std::thread blocked([&] {
        char buf[4];
        blockedResult = s->Recv(4, buf, -1, false, {});
    });
    static std::atomic<int> asyncEnds;
    asyncEnds = 0;
    s->Send(static_cast<int32_t>(big.size()), big.data(), -1, true, false,
            CompletionContainer<Socket::TransmitResult>([](Socket::TransmitResult r) {
                EXPECT_TRUE(r.closed);
                ++asyncEnds;
            }));
    // Without this wait, shutdown could run before the other thread has entered its receive.
    ASSERT_TRUE(Eventually([&] { return s->IsRecvPending(); }));
    EXPECT_TRUE(ShutdownClientKit());  // closes, delivers, joins
    // Joined before s is reset, because that thread still uses the socket. Its receive is expected
    // to end with 0, distinct from the initial -1.
    blocked.join();
    EXPECT_EQ(blockedResult, 0);
    EXPECT_EQ(asyncEnds, 1);
    s.reset();
}

TEST_F(Threads, ShutdownRefusedOnTheDispatchThread) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    IPSocket::Address a = Loopback(peer.Port());
    TCPSocket s(&a);
    // Three states: -1 not yet run, 0 refused, 1 accepted.
    static std::atomic<int> answer;
    answer = -1;
    s.Open(nullptr, 2000, true,
           CompletionContainer<Socket::OpenResult>([](Socket::OpenResult) { answer = ShutdownClientKit() ? 1 : 0; }));
    ASSERT_TRUE(Eventually([&] { return answer != -1; }));
    EXPECT_EQ(answer, 0);
}
