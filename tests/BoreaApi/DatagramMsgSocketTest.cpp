/*
 * Runs TMsgSocket over in-memory wires to check plain datagrams and the numbered requests and
 * replies built on them, then AuthSocket on stream wires. A request frame is byte 14, a 16-bit id
 * with the low byte first, a time-out byte and the body; a reply frame is byte 13, the id and the
 * body. Some tests link two wires and let a server thread answer, others read what a single wire
 * sent and feed it frames by hand. Asynchronous requests report through completions, so the tests
 * poll for the outcome with Eventually. A wire is declared before the socket that uses it, so that
 * it is destroyed later.
 */
#include "KitTestSupport.h"

#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/TMsgSocket.h"
#include "BoreaApi/msg/Comm/TMsgCommStatusReply.h"
#include "os/PathsTempFolder.h"
#include "tools/kit/MemorySocket.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>

using namespace QELAPI;
using tools::MemorySocket;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A stem and a number, appended: GCC 12 misreads a literal put in front of a temporary string.
std::string Numbered(const char* stem, int n) {
    std::string s(stem);
    s += std::to_string(n);
    return s;
}

class DatagramSocket : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        QELEventLog::SetFolder(dir.Path());
        MemorySocket::Link(clientWire, serverWire);
    }
    // The server thread uses the socket, the lock and the list of this fixture, so it has to be
    // joined before they are destroyed. A std::thread destroyed while still joinable would also
    // end the process.
    void TearDown() override {
        StopServer();
        KitTest::TearDown();
    }
    // The server answers every numbered request with "re:" and the request.
    void StartServer() {
        server = std::make_unique<TMsgSocket>(&serverWire, false, 0, 65535);
        serving = std::thread([this] {
            while (!stop) {
                uint16_t id = 0;
                uint32_t n = 0;
                // The 20 ms time-out bounds how long the loop can go without looking at stop, so
                // the join in StopServer does not hang when no request comes. A null result simply
                // leads back to that check.
                uint8_t* m = server->ReliableRecvRawMsg(&id, nullptr, &n, 20, false, {});
                if (!m) continue;
                std::string text(reinterpret_cast<char*>(m), n);
                delete[] m;
                {
                    // The request is recorded before its reply goes out, so a test that has
                    // received the reply will find the text in delivered. The lock is let go
                    // before sending.
                    std::lock_guard<std::mutex> g(seenLock);
                    delivered.push_back(text);
                }
                const std::string reply = "re:" + text;
                server->ReliableSendRawMsg(id, static_cast<uint32_t>(reply.size()),
                                           reinterpret_cast<const uint8_t*>(reply.data()), 1000, false, false, {});
            }
        });
    }
    // The order matters: set the flag, wait for the thread, then destroy the socket the thread was
    // using. It also works when StartServer was not called, as the thread is then not joinable and
    // the pointer is null.
    void StopServer() {
        stop = true;
        if (serving.joinable()) serving.join();
        server.reset();
    }
    std::string Request(TMsgSocket& s, const std::string& text, uint32_t retry = 100, int32_t timeout = 3000) {
        uint32_t n = 0;
        uint8_t* r = s.SendRawMsgRequest(static_cast<uint32_t>(text.size()),
                                         reinterpret_cast<const uint8_t*>(text.data()), nullptr, &n, retry, timeout,
                                         false, true, {});
        std::string out = r ? std::string(reinterpret_cast<char*>(r), n) : "<none>";
        delete[] r;
        return out;
    }

    os::TempFolder dir;
    MemorySocket clientWire{2}, serverWire{2};
    std::unique_ptr<TMsgSocket> server;
    std::thread serving;
    std::atomic<bool> stop{false};
    std::mutex seenLock;
    std::vector<std::string> delivered;
};

TEST_F(DatagramSocket, MessagesTravelWithoutPrefix) {
    TMsgSocket client(&clientWire, false, 0, 65535);
    TMsgSocket peer(&serverWire, false, 0, 65535);
    EXPECT_EQ(client.GetType(), 2);
    const std::string text = "hello";
    EXPECT_TRUE(client.SendRawMsg(5, reinterpret_cast<const uint8_t*>(text.data()), 100, false, false, {}));
    // A datagram keeps its own boundaries, so the bytes on the wire are the text alone, with no
    // length in front as in the stream frames of PlainAuthSocket.
    EXPECT_EQ(clientWire.Sent().back(), B("hello"));
    uint32_t n = 0;
    uint8_t* m = peer.RecvRawMsg(nullptr, &n, 500, false, {});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m), n), "hello");
    delete[] m;
    // Nothing within the time-out: no message.
    EXPECT_EQ(peer.RecvRawMsg(nullptr, &n, 10, false, {}), nullptr);
}

TEST_F(DatagramSocket, RequestFramesCarryIdAndTimeoutByte) {
    MemorySocket silent(2);
    // The expected byte is the whole seconds plus one, held at 255: 2500 gives 2 + 1 = 3, 999
    // gives 0 + 1 = 1, and 300000 would give 301 and becomes 255. A time-out of -1 is sent as 255
    // too.
    struct Row {
        int32_t timeout;
        uint8_t byte;
    } rows[] = {{-1, 255}, {2500, 3}, {0, 1}, {300000, 255}, {999, 1}, {1000, 2}};
    TMsgSocket s(&silent, false, 0, 65535);
    uint16_t expectId = 1;
    for (const Row& r : rows) {
        const size_t before = silent.SentCount();
        // The retry period of 100000 ms keeps repeats out of the test, so each row adds one frame
        // and the index taken before the call finds it.
        s.SendRawMsgRequest(2, reinterpret_cast<const uint8_t*>("ab"), nullptr, nullptr, 100000, r.timeout, true,
                            true, {});
        ASSERT_TRUE(Eventually([&] { return silent.SentCount() > before; }));
        const Bytes f = silent.Sent()[before];
        // One type byte, two id bytes, one time-out byte and the two bytes of "ab" make six.
        ASSERT_EQ(f.size(), 6u);
        EXPECT_EQ(f[0], 14);
        EXPECT_EQ(f[1] | (f[2] << 8), expectId) << r.timeout;
        EXPECT_EQ(f[3], r.byte) << r.timeout;
        EXPECT_EQ(f[4], 'a');
        ++expectId;
    }
    // The requests still waiting end when the socket goes, as closed.
}

TEST_F(DatagramSocket, DestructorFinishesWaitingRequests) {
    MemorySocket silent(2);
    // Declared outside the block so that it is still there when the destructor of the socket runs
    // the completions. The count is read straight after the block, so the destructor has to finish
    // all three before it returns.
    std::atomic<int> closed{0};
    {
        TMsgSocket s(&silent, false, 0, 65535);
        for (int i = 0; i < 3; ++i)
            s.SendRawMsgRequest(1, reinterpret_cast<const uint8_t*>("x"), nullptr, nullptr, 100, -1, true, true,
                                CompletionContainer<TMsgSocket::RecvRawMsgResult>(
                                    new CompletionWithContents<TMsgSocket::RecvRawMsgResult, std::atomic<int>*>(
                                        [](TMsgSocket::RecvRawMsgResult r, std::atomic<int>* n) {
                                            // A request ended by the socket's destruction has
                                            // closed set and no message, so there is no buffer to
                                            // delete here.
                                            if (r.closed && !r.message) ++*n;
                                        },
                                        &closed, true)));
        EXPECT_EQ(s.PendingRequests(), 3u);
    }
    EXPECT_EQ(closed.load(), 3);
}

TEST_F(DatagramSocket, RequestAndReply) {
    StartServer();
    TMsgSocket client(&clientWire, false, 0, 65535);
    EXPECT_EQ(Request(client, "one"), "re:one");
    EXPECT_EQ(Request(client, "two"), "re:two");
    EXPECT_EQ(client.PendingRequests(), 0u);
}

TEST_F(DatagramSocket, HalfTheDatagramsLostEveryRequestAnsweredOnce) {
    clientWire.SetLoss(0.5, 7);
    serverWire.SetLoss(0.5, 8);
    StartServer();
    TMsgSocket client(&clientWire, false, 0, 65535);
    // With half the datagrams lost each way, one try gets through with a chance of about 0.5 x 0.5
    // = 0.25. A repeat each 100 ms for 4000 ms gives some 40 tries, so a request fails with a
    // chance of about 0.75 to the 40th, or 0.00001.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Request(client, Numbered("m", i), 100, 4000), Numbered("re:m", i));
    std::lock_guard<std::mutex> g(seenLock);
    // The eight texts differ, so a set smaller than the list means that one request was handed
    // over more than once. When a reply is lost, the repeated request must be answered without
    // reaching the application again.
    std::set<std::string> unique(delivered.begin(), delivered.end());
    EXPECT_EQ(unique.size(), delivered.size()) << "a repeated request reached the application twice";
    EXPECT_EQ(unique.size(), 8u);
}

TEST_F(DatagramSocket, DuplicatesAnsweredFromTheCache) {
    clientWire.SetDuplicate(true);
    StartServer();
    TMsgSocket client(&clientWire, false, 0, 65535);
    EXPECT_EQ(Request(client, "dup"), "re:dup");
    // Two frames on the server's wire against one delivered request show that the repeated request
    // was answered by sending the stored reply again.
    ASSERT_TRUE(Eventually([&] { return serverWire.SentCount() >= 2; }));
    std::lock_guard<std::mutex> g(seenLock);
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(DatagramSocket, UnknownReplyIdsAreDroppedAndTheLoopGoesOn) {
    MemorySocket wire(2);
    TMsgSocket s(&wire, false, 0, 65535);
    std::atomic<bool> got{false};
    static std::string reply;
    s.SendRawMsgRequest(1, reinterpret_cast<const uint8_t*>("q"), nullptr, nullptr, 100, 3000, true, true,
                        CompletionContainer<TMsgSocket::RecvRawMsgResult>(new CompletionWithContents<
                                                                          TMsgSocket::RecvRawMsgResult,
                                                                          std::atomic<bool>*>(
                            [](TMsgSocket::RecvRawMsgResult r, std::atomic<bool>* flag) {
                                // The text is stored before the flag is set, so the test thread,
                                // which reads reply after seeing the flag, gets the finished
                                // string. The completion owns the message buffer and has to delete
                                // it.
                                reply = r.message ? std::string(reinterpret_cast<char*>(r.message), r.length) : "";
                                delete[] r.message;
                                *flag = true;
                            },
                            &got, true)));
    wire.Feed({13, 0x99, 0x00, 'n', 'o'});  // nobody's id
    wire.Feed({13});                        // too short
    // A new socket numbers its first request 1, so this frame matches the waiting request. Its
    // arrival shows that the two frames before it neither stopped the receive loop nor completed
    // the request.
    wire.Feed({13, 1, 0, 'o', 'k'});
    ASSERT_TRUE(Eventually([&] { return got.load(); }));
    EXPECT_EQ(reply, "ok");
}

TEST_F(DatagramSocket, ZeroRetryPeriodIsHeldAtTheMinimum) {
    MemorySocket silent(2);
    TMsgSocket s(&silent, false, 0, 65535);
    // Nothing answers on this wire, so the request runs for its full 450 ms and the number of
    // frames shows how often it was repeated. A period of 0 taken literally would resend without a
    // pause.
    EXPECT_EQ(Request(s, "z", 0, 450), "<none>");
    // 450 ms at 100 ms apart: the first send and at most five again.
    EXPECT_LE(silent.SentCount(), 6u);
    // At 100 ms apart about five sends fit, at 0, 100, 200, 300 and 400 ms. Asking for three
    // proves that repeats happen and leaves room for a slow machine.
    EXPECT_GE(silent.SentCount(), 3u);
}

TEST_F(DatagramSocket, RequestFromACompletion) {
    StartServer();
    TMsgSocket client(&clientWire, false, 0, 65535);
    struct Chain {
        TMsgSocket* socket;
        std::atomic<int> replies{0};
    } chain{&client};
    // The lambda has no captures, so its state travels in the Chain pointer, which the second
    // request's completion receives as well.
    auto first = [](TMsgSocket::RecvRawMsgResult r, Chain* c) {
        if (r.message) ++c->replies;
        delete[] r.message;
        // A new request from inside a completion must not wait on this thread.
        c->socket->SendRawMsgRequest(
            2, reinterpret_cast<const uint8_t*>("b2"), nullptr, nullptr, 100, 3000, true, true,
            CompletionContainer<TMsgSocket::RecvRawMsgResult>(
                new CompletionWithContents<TMsgSocket::RecvRawMsgResult, Chain*>(
                    [](TMsgSocket::RecvRawMsgResult r2, Chain* c2) {
                        if (r2.message) ++c2->replies;
                        delete[] r2.message;
                    },
                    c, true)));
    };
    client.SendRawMsgRequest(2, reinterpret_cast<const uint8_t*>("a1"), nullptr, nullptr, 100, 3000, true, true,
                             CompletionContainer<TMsgSocket::RecvRawMsgResult>(
                                 new CompletionWithContents<TMsgSocket::RecvRawMsgResult, Chain*>(first, &chain, true)));
    // The count reaches 2 after the completion of a1 has sent b2 and the completion of b2 has run.
    // If the first blocked the thread that takes in replies, it would stay at 1.
    ASSERT_TRUE(Eventually([&] { return chain.replies.load() == 2; }));
}

TEST_F(DatagramSocket, IdsWrapPastZero) {
    MemorySocket silent(2);
    TMsgSocket s(&silent, false, 0, 65535);
    // Ids are 16 bits wide and 0 stands for a datagram without an id, so the number after 65535
    // has to be 1.
    s.SetNextRequestIdForTest(65535);
    for (int i = 0; i < 2; ++i)
        s.SendRawMsgRequest(1, reinterpret_cast<const uint8_t*>("w"), nullptr, nullptr, 100000, 5000, true, true, {});
    ASSERT_TRUE(Eventually([&] { return silent.SentCount() >= 2; }));
    const auto sent = silent.Sent();
    EXPECT_EQ(sent[0][1] | (sent[0][2] << 8), 65535);
    EXPECT_EQ(sent[1][1] | (sent[1][2] << 8), 1);
}

TEST_F(DatagramSocket, ReplyCacheIsCapped) {
    MemorySocket wire(2);
    TMsgSocket s(&wire, false, 0, 65535);
    // Each round brings a new id and answers it, so 100 more replies are made than the cache may
    // hold. The frame has room for two id bytes, so the check of got against id needs the cap plus
    // 100 to stay within 65535.
    for (uint32_t id = 1; id <= TMsgSocket::REPLY_CACHE_CAP + 100; ++id) {
        wire.Feed({14, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 255, 'r'});
        uint16_t got = 0;
        uint8_t* m = s.ReliableRecvRawMsg(&got, nullptr, nullptr, 500, false, {});
        ASSERT_NE(m, nullptr);
        delete[] m;
        ASSERT_EQ(got, id);
        s.ReliableSendRawMsg(got, 1, reinterpret_cast<const uint8_t*>("k"), 100, false, false, {});
    }
    EXPECT_LE(s.CachedReplies(), TMsgSocket::REPLY_CACHE_CAP);
    // A plain datagram is handed over as it is, with id 0.
    wire.Feed({1, 2, 3});
    // Starts at 7 so that the 0 found afterwards must have been written by the call.
    uint16_t got = 7;
    uint32_t n = 0;
    uint8_t* m = s.ReliableRecvRawMsg(&got, nullptr, &n, 500, false, {});
    EXPECT_EQ(got, 0);
    EXPECT_EQ(n, 3u);
    delete[] m;
}

TEST_F(DatagramSocket, ReplyFrameAndRefusals) {
    MemorySocket wire(2);
    TMsgSocket s(&wire, false, 0, 65535);
    // Id 0 is what a plain datagram reports, so there is no request to answer and the send is
    // refused.
    EXPECT_FALSE(s.ReliableSendRawMsg(0, 1, reinterpret_cast<const uint8_t*>("x"), 100, false, false, {}));
    EXPECT_TRUE(s.ReliableSendRawMsg(0x1234, 2, reinterpret_cast<const uint8_t*>("hi"), 100, false, false, {}));
    // The id 0x1234 travels low byte first, as 0x34 and then 0x12.
    EXPECT_EQ(wire.Sent().back(), (Bytes{13, 0x34, 0x12, 'h', 'i'}));
    std::string big(65536, 'x');
    // 65536 bytes is one more than the 65535 given to the constructor.
    EXPECT_FALSE(s.SendRawMsg(65536, reinterpret_cast<const uint8_t*>(big.data()), 100, false, false, {}));
}

TEST_F(DatagramSocket, BaseMessageRequest) {
    MemorySocket wire(2);
    TMsgSocket s(&wire, false, 0, 65535);
    QELMsg::TMsgCommStatusReply request(3, "t");
    std::atomic<bool> got{false};
    static int32_t status = 0;
    s.SendBaseMsgRequest(&request, nullptr, 100, 3000, true, true,
                         CompletionContainer<TMsgSocket::RecvBaseMsgResult>(
                             new CompletionWithContents<TMsgSocket::RecvBaseMsgResult, std::atomic<bool>*>(
                                 [](TMsgSocket::RecvBaseMsgResult r, std::atomic<bool>* flag) {
                                     std::unique_ptr<QELMsg::BaseMessage> m(r.message);
                                     // The received message is read again as a status reply to get
                                     // at its status field. The unique_ptr frees the message when
                                     // the lambda ends, and status is written before the flag that
                                     // the test waits for.
                                     if (m) status = QELMsg::TMsgCommStatusReply(static_cast<QELMsg::TMessage&>(*m)).status;
                                     *flag = true;
                                 },
                                 &got, true)));
    ASSERT_TRUE(Eventually([&] { return wire.SentCount() >= 1; }));
    Bytes frame = wire.Sent()[0];
    ASSERT_GT(frame.size(), 4u);
    EXPECT_EQ(frame[0], 14);
    QELMsg::TMsgCommStatusReply answer(-7, "gone");
    answer.Pack();
    // The id bytes are copied from the request just sent, low byte first, so the reply finds the
    // waiting request whatever its number. The packed message, header included, follows as the
    // body.
    Bytes reply{13, frame[1], frame[2]};
    reply.insert(reply.end(), answer.GetHeaderPtr(), answer.GetHeaderPtr() + answer.GetDataLen());
    wire.Feed(reply);
    ASSERT_TRUE(Eventually([&] { return got.load(); }));
    EXPECT_EQ(status, -7);
}

}  // namespace

#include "BoreaApi/AuthSocket.h"
#include "BoreaApi/LoginMessages.h"

namespace {

TEST_F(DatagramSocket, PlainAuthSocket) {
    MemorySocket wire(1);
    AuthSocket plain(nullptr, &wire, false, 4, true, true, false, true, false, 1800, false);
    EXPECT_EQ(plain.OpenAndAuthenticate(true, 100, false, {}), 0);
    EXPECT_TRUE(wire.IsOpen());
    // Nothing to prove: Authenticate itself says so, the open does not mind.
    EXPECT_EQ(plain.Authenticate(false, 100, false, {}), AUTH_NO_IDENTITY);
    // An identity that cannot log in anywhere: refused, and closed.
    Identity nowhere;
    // This second socket works on the same wire as the first, so its failed login closes the wire
    // that the first one had opened.
    AuthSocket proving(&nowhere, &wire, false, 4, true, true, false, true, false, 1800, false);
    EXPECT_EQ(proving.OpenAndAuthenticate(true, 100, false, {}), LOGIN_NO_SERVER);
    EXPECT_FALSE(wire.IsOpen());
    // Encrypted header bytes cannot be read without a session: the stream closes.
    for (uint8_t header : {2, 4, 6, 8, 12}) {
        MemorySocket s(1);
        AuthSocket a(nullptr, &s, false, 4, true, true, false, true, false, 1800, false);
        a.OpenAndAuthenticate(true, 100, false, {});
        // The length is four bytes, low byte first, and counts itself: 4 + 1 header byte + 2 more
        // bytes = 7.
        s.Feed({7, 0, 0, 0, header, 1, 2});
        static AuthSocket::AuthRecvRawMsgResult seen;
        CompletionContainer<AuthSocket::AuthRecvRawMsgResult> c([](AuthSocket::AuthRecvRawMsgResult r) { seen = r; });
        EXPECT_EQ(a.AuthRecvRawMsg(nullptr, nullptr, false, 100, false, c), nullptr);
        EXPECT_TRUE(seen.malformed) << int(header);
        EXPECT_FALSE(s.IsOpen()) << int(header);
    }
    // A -7 status reply is session lost only with the switch on.
    QELMsg::TMsgCommStatusReply lost(-7, "gone");
    lost.Pack();
    std::vector<uint8_t> frame{0, 0, 0, 0};
    frame.insert(frame.end(), lost.GetHeaderPtr(), lost.GetHeaderPtr() + lost.GetDataLen());
    // The length includes its own four bytes. Setting just the lowest one is enough as long as the
    // whole frame is shorter than 256 bytes.
    frame[0] = static_cast<uint8_t>(frame.size());
    for (bool on : {false, true}) {
        MemorySocket s(1);
        AuthSocket a(nullptr, &s, false, 4, true, true, false, true, false, 1800, false);
        AuthSocket::SetReadStatusMinus7AsSessionLost(on);
        s.Feed(frame);
        static AuthSocket::AuthRecvRawMsgResult seen;
        CompletionContainer<AuthSocket::AuthRecvRawMsgResult> c([](AuthSocket::AuthRecvRawMsgResult r) { seen = r; });
        uint8_t* m = a.AuthRecvRawMsg(nullptr, nullptr, false, 100, false, c);
        EXPECT_EQ(seen.sessionLost, on);
        // With the switch off the status reply is handed over like an ordinary message, and the
        // caller must delete it. With it on the caller gets null, which delete[] accepts.
        EXPECT_EQ(m != nullptr, !on);
        delete[] m;
    }
    // The switch is static and shared by AuthSocket objects, so leaving it on would change later
    // tests in the same process.
    AuthSocket::SetReadStatusMinus7AsSessionLost(false);
}

}  // namespace
