// Authenticated sockets: the encrypted framing on hand-made sessions, then the
// peer exchange between two sockets in memory, with a relay that alters
// frames, and the session table's ids, purges and kept sessions.
#include "AuthFixture.h"

#include "BoreaApi/AuthSocket.h"
#include "BoreaApi/LoginMessages.h"
#include "BoreaApi/msg/Auth/TMsgAuth1PeerToPeer.h"
#include "BoreaApi/msg/Comm/TMsgCommStatusReply.h"
#include "base/ByteOrder.h"
#include "tools/AuthBlockWriter.h"
#include "tools/kit/MemorySocket.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace QELAPI;
using authfixture::AuthWorld;
using tools::MemorySocket;

namespace {

using Bytes = std::vector<uint8_t>;

// Each call builds an equal key from the same bytes, so the helpers below can encrypt and decrypt
// for a session without sharing its key object.
QELCrypt::BFSymmetricKey TestKey() {
    const uint8_t k[8] = {1, 3, 5, 7, 9, 11, 13, 15};
    return QELCrypt::BFSymmetricKey(8, k);
}

// Returns a new session with one reference, which the caller must hand on or release. expectedIn
// is the sequence number the next incoming frame should carry; 1 is the first of a session.
AuthSession* MakeSession(uint16_t id, uint16_t expectedIn = 1) {
    auto* s = new AuthSession;
    s->sessionId = id;
    s->key = TestKey();
    s->expectedIn = expectedIn;
    s->lastUse = os::WallSeconds();
    // Seconds without use, counted from lastUse, after which the session table treats the session
    // as stale.
    s->lifetime = 1800;
    return s;
}

// The frames of a stream, split at their 4-byte prefixes.
std::vector<Bytes> Frames(MemorySocket& wire) {
    // All sends are joined first, since one frame may be spread over several sends and one send
    // may hold several frames.
    Bytes all;
    for (const Bytes& b : wire.Sent()) all.insert(all.end(), b.begin(), b.end());
    std::vector<Bytes> out;
    size_t at = 0;
    while (at + 4 <= all.size()) {
        const uint32_t n = ReadU32LE(&all[at]);
        // The prefix counts its own four bytes, so a value below 4 would never move on to the next
        // frame. An unfinished frame at the end is left out of the result.
        if (n < 4 || at + n > all.size()) break;
        out.emplace_back(all.begin() + static_cast<long>(at) + 4, all.begin() + static_cast<long>(at + n));
        at += n;
    }
    return out;
}

// The prefix includes itself: a body of 7 bytes gets the length 11.
Bytes Framed(const Bytes& body) {
    Bytes out(4 + body.size());
    WriteU32LE(out.data(), static_cast<uint32_t>(body.size() + 4));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

Bytes Decrypt(const Bytes& ciphertext) {
    QELCrypt::BFSymmetricKey k = TestKey();
    QELCrypt::CryptResult r = k.Decrypt(ciphertext.data(), static_cast<uint32_t>(ciphertext.size()));
    return Bytes(r.data.get(), r.data.get() + r.length);
}

// Builds a complete frame: header byte, session id low byte first, then the ciphertext. The
// caller's plaintext must already begin with the two-byte sequence number, which lets tests choose
// wrong or missing ones.
Bytes Encrypted(uint8_t header, uint16_t id, const Bytes& plain) {
    QELCrypt::BFSymmetricKey k = TestKey();
    QELCrypt::CryptResult r = k.Encrypt(plain.data(), static_cast<uint32_t>(plain.size()));
    Bytes out = {header, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    out.insert(out.end(), r.data.get(), r.data.get() + r.length);
    return Framed(out);
}

const Bytes kSmall = {5, 2, 0, 1, 0, 'h', 'i'};  // a small message: service 2, type 1

// Receives one message and waits for it. The completion takes a lambda without captures, so the
// result travels through a static variable, and the mutex keeps two callers from mixing theirs.
// The returned message buffer belongs to the caller.
AuthSocket::AuthRecvRawMsgResult Receive(AuthSocket& s, bool acceptPlain = false, int32_t timeout = 500) {
    static std::mutex m;
    static AuthSocket::AuthRecvRawMsgResult seen;
    std::lock_guard<std::mutex> g(m);
    // Cleared first, so an earlier result can't be mistaken for this one.
    seen = {};
    CompletionContainer<AuthSocket::AuthRecvRawMsgResult> c([](AuthSocket::AuthRecvRawMsgResult r) { seen = r; });
    s.AuthRecvRawMsg(nullptr, nullptr, acceptPlain, timeout, false, c);
    return seen;
}

// Copies the message and frees its buffer. The struct is passed by value but its pointer is
// shared, so the caller must not touch r.message afterwards.
Bytes Take(AuthSocket::AuthRecvRawMsgResult r) {
    Bytes out(r.message, r.message + r.length);
    delete[] r.message;
    return out;
}

}  // namespace

class AuthFraming : public ::testing::Test {
protected:
    // Each framing test must leave the kit in a state where it can shut down fully.
    void TearDown() override { EXPECT_TRUE(ShutdownClientKit()); }
};

TEST_F(AuthFraming, EncryptedFramesCarryHeaderIdAndSequence) {
    MemorySocket wire(1);
    // The third argument is false because the wire is a local of the test; the loopback test
    // passes true with sockets made by new. The sixth asks for encryption, and the ninth is true
    // on answering sockets.
    AuthSocket a(nullptr, &wire, false, 4, true, true, false, true, false, 1800, false);
    a.AdoptSession(MakeSession(0x1234));
    ASSERT_TRUE(a.AuthSendRawMsg(static_cast<uint32_t>(kSmall.size()), kSmall.data(), true, 100, false, true, {}));
    ASSERT_TRUE(a.AuthSendRawMsg(static_cast<uint32_t>(kSmall.size()), kSmall.data(), true, 100, false, true, {}));
    // A message with the 8-byte header goes whole behind header byte 2.
    const Bytes whole = {1, 0, 0, 0, 15, 0, 0, 0, 0xF9, 0xFF};
    ASSERT_TRUE(a.AuthSendRawMsg(static_cast<uint32_t>(whole.size()), whole.data(), true, 100, false, true, {}));
    const std::vector<Bytes> frames = Frames(wire);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(frames[i][0], 6);
        EXPECT_EQ(frames[i][1], 0x34);
        EXPECT_EQ(frames[i][2], 0x12);
        // The plaintext is the sequence number, counting from 1, then the small message without
        // its leading 5. The outer header byte 6 stands for that 5, and the receiver puts it back.
        const Bytes expected = {static_cast<uint8_t>(i + 1), 0, 2, 0, 1, 0, 'h', 'i'};
        // Skips the header byte and the two id bytes, which travel unencrypted.
        EXPECT_EQ(Decrypt(Bytes(frames[i].begin() + 3, frames[i].end())), expected);
    }
    EXPECT_EQ(frames[2][0], 2);
    // The sequence runs on across both header kinds, so this message is number 3.
    Bytes third = {3, 0};
    third.insert(third.end(), whole.begin(), whole.end());
    EXPECT_EQ(Decrypt(Bytes(frames[2].begin() + 3, frames[2].end())), third);

    // Without an identity and a session, a message travels as the message socket sends it.
    MemorySocket plainWire(1);
    AuthSocket plain(nullptr, &plainWire, false, 4, true, true, false, true, false, 1800, false);
    // Sends just the five header bytes of the small message; with no session there is no id, no
    // sequence number and no encryption around them.
    EXPECT_TRUE(plain.AuthSendRawMsg(5, kSmall.data(), true, 100, false, true, {}));
    ASSERT_EQ(Frames(plainWire).size(), 1u);
    EXPECT_EQ(Frames(plainWire)[0], Bytes(kSmall.begin(), kSmall.begin() + 5));
}

TEST_F(AuthFraming, StreamSequenceMustFollowAndARepeatClosesTheStream) {
    MemorySocket wire(1);
    AuthSocket b(nullptr, &wire, false, 4, true, true, false, true, false, 1800, false);
    b.AdoptSession(MakeSession(0x1234));
    const Bytes body = {2, 0, 1, 0, 'h', 'i'};
    Bytes first = {1, 0};
    first.insert(first.end(), body.begin(), body.end());
    // Number 1 is what the new session expects, so this frame passes and the next must carry 2.
    wire.Feed(Encrypted(6, 0x1234, first));
    AuthSocket::AuthRecvRawMsgResult r = Receive(b);
    EXPECT_TRUE(r.encrypted);
    EXPECT_EQ(Take(r), kSmall);
    // The same number again: the session is dropped and the stream closed.
    wire.Feed(Encrypted(6, 0x1234, first));
    r = Receive(b);
    EXPECT_EQ(r.message, nullptr);
    EXPECT_TRUE(r.malformed);
    EXPECT_FALSE(wire.IsOpen());
    EXPECT_FALSE(b.IsAuthenticated());
}

TEST_F(AuthFraming, RefusedFrames) {
    struct Row {
        const char* name;
        Bytes frame;
    };
    Bytes one = {1};  // a plaintext too short to hold its sequence number
    // A valid start of a message with the right number, so the row that uses it fails on the
    // session id alone.
    const Bytes seq1 = {1, 0, 2, 0, 1, 0};
    const std::vector<Row> rows = {
        {"short plaintext", Encrypted(6, 0x1234, one)},
        {"other session id", Encrypted(6, 0x4321, seq1)},
        {"garbage ciphertext", Framed({6, 0x34, 0x12, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"header only", Framed({6, 0x34})},
        {"plain on a socket that refuses plain", Framed(kSmall)},
    };
    // Each row needs its own wire and session, since a refusal closes the stream and drops what
    // the socket held.
    for (const Row& row : rows) {
        MemorySocket wire(1);
        AuthSocket b(nullptr, &wire, false, 4, true, true, false, true, false, 1800, false);
        b.AdoptSession(MakeSession(0x1234));
        wire.Feed(row.frame);
        AuthSocket::AuthRecvRawMsgResult r = Receive(b);
        EXPECT_EQ(r.message, nullptr) << row.name;
        EXPECT_TRUE(r.malformed) << row.name;
        EXPECT_FALSE(wire.IsOpen()) << row.name;
    }
    // Plain is taken when the caller accepts it.
    MemorySocket wire(1);
    AuthSocket b(nullptr, &wire, false, 4, true, true, false, true, false, 1800, false);
    b.AdoptSession(MakeSession(0x1234));
    wire.Feed(Framed(kSmall));
    // The same plain frame as in the last row; the only difference is the caller's consent.
    AuthSocket::AuthRecvRawMsgResult r = Receive(b, true);
    EXPECT_FALSE(r.encrypted);
    EXPECT_EQ(Take(r), kSmall);
}

TEST_F(AuthFraming, DatagramsSkipAheadButNeverBackAcrossTheWrap) {
    MemorySocket wire(2);
    AuthSocket b(nullptr, &wire, false, 4, true, true, false, true, false, 1800, false);
    // Starts two below the wrap, so a few datagrams are enough to cross it.
    b.AdoptSession(MakeSession(7, 0xFFFE));
    const auto datagram = [](uint16_t seq) {
        Bytes plain = {static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8), 2, 0, 1, 0, 'h', 'i'};
        Bytes f = Encrypted(6, 7, plain);
        // A datagram is its own frame, so the 4-byte length prefix is cut off.
        return Bytes(f.begin() + 4, f.end());
    };
    struct Step {
        uint16_t seq;
        bool taken;
    };
    // 0xFFFE expected: 0xFFFF passes, 2 passes across the wrap (1 was lost);
    // 2 again is behind: the session is dropped, and nothing more is taken.
    const Step steps[] = {{0xFFFF, true}, {2, true}, {2, false}, {3, false}};
    for (const Step& s : steps) {
        wire.Feed(datagram(s.seq));
        AuthSocket::AuthRecvRawMsgResult r = Receive(b, false, 200);
        EXPECT_EQ(r.message != nullptr, s.taken) << s.seq;
        // A refused datagram leaves a null pointer here, which delete[] accepts.
        delete[] r.message;
    }
    EXPECT_FALSE(b.IsAuthenticated());
    EXPECT_TRUE(wire.IsOpen()) << "a datagram socket only drops what it cannot take";
}

TEST_F(AuthFraming, SessionLostNeverFallsBackToPlain) {
    MemorySocket wire(1);
    // An identity with no servers: it makes the socket one that wants a session, while a new login
    // can't succeed.
    Identity nowhere;
    AuthSocket a(&nowhere, &wire, false, 4, true, true, false, true, false, 1800, false);
    a.AdoptSession(MakeSession(0x1234));
    QELMsg::TMsgCommStatusReply lost(-7, "gone");
    lost.Pack();
    // The reply goes in as plain bytes and the caller does not accept plain, yet it is still
    // recognised as the news that the session is lost and is not handed over as a message.
    wire.Feed(Framed(Bytes(lost.GetHeaderPtr(), lost.GetHeaderPtr() + lost.GetDataLen())));
    AuthSocket::AuthRecvRawMsgResult r = Receive(a);
    EXPECT_TRUE(r.sessionLost);
    EXPECT_EQ(r.message, nullptr);
    EXPECT_FALSE(a.IsAuthenticated());
    // Counted before the send, because the return value alone would not show whether bytes had
    // left.
    const size_t before = wire.SentCount();
    EXPECT_FALSE(a.AuthSendRawMsg(static_cast<uint32_t>(kSmall.size()), kSmall.data(), true, 100, false, true, {}));
    EXPECT_EQ(wire.SentCount(), before) << "nothing goes out in the clear";
    // Shows that the socket does try for a new session and stops at the login, which has no server
    // to go to.
    EXPECT_EQ(a.Authenticate(false, 100, false, {}), LOGIN_NO_SERVER);
}

TEST_F(AuthFraming, AForgedSessionLossCostsARequestOneNewExchangeAndNoPlainText) {
    MemorySocket wire(1);
    Identity nowhere;  // its new exchange fails: no server to log in at
    AuthSocket a(&nowhere, &wire, false, 4, true, true, false, true, false, 1800, false);
    a.AdoptSession(MakeSession(0x1234));
    QELMsg::TMsgCommStatusReply lost(-7, "gone");
    lost.Pack();
    // Queued before the request is sent, so the wait for the reply finds it at once.
    wire.Feed(Framed(Bytes(lost.GetHeaderPtr(), lost.GetHeaderPtr() + lost.GetDataLen())));
    static AuthSocket::AuthRecvRawMsgResult seen;
    CompletionContainer<AuthSocket::AuthRecvRawMsgResult> c([](AuthSocket::AuthRecvRawMsgResult r) { seen = r; });
    EXPECT_EQ(a.AuthSendRawMsgRequest(static_cast<uint32_t>(kSmall.size()), kSmall.data(), nullptr, nullptr, 100, 500,
                                      false, c),
              nullptr);
    EXPECT_TRUE(seen.sessionLost);
    const std::vector<Bytes> frames = Frames(wire);
    // The one frame is the request under the old session. After the loss the new exchange fails at
    // the login, so the repeat has no session to travel under and is not sent.
    ASSERT_EQ(frames.size(), 1u) << "sent once, encrypted, and never again in the clear";
    EXPECT_EQ(frames[0][0], 6);
}

// ---- the exchange ----

namespace {

// Keeps receiving on an answering socket; what reaches the caller is kept.
class Answerer {
public:
    // The first receive starts here and each completion starts the next, so the socket must
    // already be complete and must outlive this object.
    explicit Answerer(AuthSocket& s) : socket_(s) { Next(); }
    ~Answerer() { Stop(); }
    // Returns when no receive is pending, since a late completion would use this object after its
    // end. A second call, as from the destructor after a test has stopped it, finds the work done.
    void Stop() {
        // Set before the close, so the completion that the close brings about doesn't start
        // another receive.
        stopping_ = true;
        socket_.Wrapped()->Close(0, false, {});
        Eventually([&] { return idle_.load(); });
    }
    // Returns a copy under the lock, because completions add messages from another thread while
    // the test looks at them.
    std::vector<Bytes> Messages() {
        std::lock_guard<std::mutex> g(m_);
        return messages_;
    }
    bool Closed() { return closed_; }

private:
    static void OnMessage(AuthSocket::AuthRecvRawMsgResult r, Answerer* self) {
        // The buffer is this function's to free. Results without a message, such as a timeout, add
        // nothing to the list.
        if (r.message) {
            std::lock_guard<std::mutex> g(self->m_);
            self->messages_.emplace_back(r.message, r.message + r.length);
            delete[] r.message;
        }
        // A timeout alone isn't an end: the next receive is started as long as the wire is open
        // and nobody has asked to stop.
        if (r.closed || self->stopping_ || !self->socket_.Wrapped()->IsOpen()) {
            self->closed_ = r.closed;
            // Must stay the last use of self, because Stop may return and the object may be
            // destroyed right after it.
            self->idle_ = true;
            return;
        }
        self->Next();
    }
    void Next() {
        // Cleared before the call. The completion may run before AuthRecvRawMsg returns, and
        // clearing it afterwards would wipe out the idle mark it set.
        idle_ = false;
        // The short timeout makes the completion run at least now and then, so the stop flag is
        // noticed even on a silent wire.
        socket_.AuthRecvRawMsg(nullptr, nullptr, false, 100, true,
                               CompletionContainer<AuthSocket::AuthRecvRawMsgResult>(
                                   new CompletionWithContents<AuthSocket::AuthRecvRawMsgResult, Answerer*>(
                                       OnMessage, this, true)));
    }
    AuthSocket& socket_;
    std::mutex m_;
    std::vector<Bytes> messages_;
    // Atomic, since the test thread and the completion both use them without the lock.
    std::atomic<bool> stopping_{false}, closed_{false}, idle_{false};
};

// Frames from one socket to the other, each passed through a change first.
class Relay {
public:
    using Change = std::function<void(Bytes&)>;
    // The two sockets must not be linked, or frames would also arrive unaltered. Only the
    // direction from the requester to the answerer is changed; answers pass as they are.
    Relay(MemorySocket& requester, MemorySocket& answerer, Change toAnswerer)
        : a_(requester), b_(answerer), change_(std::move(toAnswerer)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                Forward(a_, b_, sentA_, bufA_, change_);
                // A null change becomes an empty function, which Forward tests before calling.
                Forward(b_, a_, sentB_, bufB_, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // Joins before the members go, since the thread uses the buffers and both sockets.
    ~Relay() {
        stop_ = true;
        thread_.join();
    }

private:
    // Sent gives the wire's whole history, so seen remembers how many sends were already taken.
    // Bytes of an incomplete frame wait in the buffer for the next round.
    static void Forward(MemorySocket& from, MemorySocket& to, size_t& seen, Bytes& buffer, const Change& change) {
        const std::vector<Bytes> sent = from.Sent();
        for (; seen < sent.size(); ++seen) buffer.insert(buffer.end(), sent[seen].begin(), sent[seen].end());
        while (buffer.size() >= 4) {
            const uint32_t n = ReadU32LE(buffer.data());
            if (buffer.size() < n) return;
            Bytes body(buffer.begin() + 4, buffer.begin() + n);
            buffer.erase(buffer.begin(), buffer.begin() + n);
            if (change) change(body);
            // Framed anew after the change, so the length prefix fits even if the change made the
            // body longer or shorter.
            to.Feed(Framed(body));
        }
    }
    MemorySocket &a_, &b_;
    Change change_;
    size_t sentA_ = 0, sentB_ = 0;
    Bytes bufA_, bufB_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Gives 0 for what isn't an authentication message. The small message has only 7 bytes, and an
// encrypted frame starts with 6 or 2, so neither reads as service 203.
uint32_t TypeOf(const Bytes& frame) { return frame.size() >= 8 && ReadU32LE(frame.data()) == 203 ? ReadU32LE(&frame[4]) : 0; }

// Counts only what was sent from this wire, which tells the requester's messages from the
// answerer's.
size_t CountType(MemorySocket& wire, uint32_t type) {
    size_t n = 0;
    for (const Bytes& f : Frames(wire)) n += TypeOf(f) == type;
    return n;
}

}  // namespace

class PeerExchange : public AuthWorld {
protected:
    void SetUp() override {
        AuthWorld::SetUp();
        // The table is shared by the whole process; a session kept by an earlier test would let a
        // requester skip the exchange under test.
        ClearSessions();
        requesterId = std::make_unique<Identity>(Make(0));
        answererId = std::make_unique<Identity>(Make(1));
        // Both identities log in first, so each holds a certificate before the exchange and its
        // messages are the only traffic on the wires.
        ASSERT_EQ(requesterId->Authenticate(0, false, 3000, false, {}), 0);
        ASSERT_EQ(answererId->Authenticate(0, false, 3000, false, {}), 0);
    }
    void TearDown() override {
        ClearSessions();
        AuthWorld::TearDown();
    }
    static void ClearSessions() {
        // Acquire and release come in pairs; the table is used only between them.
        AcquireSessionTable()->ClearForTest();
        ReleaseSessionTable();
    }
    std::unique_ptr<AuthSocket> Requester(MemorySocket& wire) {
        // The socket borrows both the identity and the wire, so it must be destroyed before
        // either. Test locals go before the fixture's members, which takes care of the identity.
        return std::make_unique<AuthSocket>(requesterId.get(), &wire, false, 4, true, true, false, true, false, 1800,
                                            false);
    }
    std::unique_ptr<AuthSocket> AnsweringSocket(MemorySocket& wire, bool encrypt = true) {
        // The ninth argument makes this the answering side; encrypt is its own wish, which a
        // requester must match.
        return std::make_unique<AuthSocket>(answererId.get(), &wire, false, 4, true, encrypt, false, true, true, 1800,
                                            false);
    }
    std::unique_ptr<Identity> requesterId, answererId;
};

TEST_F(PeerExchange, BothSidesProveThemselvesAndTalkEncrypted) {
    MemorySocket rw(1), aw(1);
    MemorySocket::Link(rw, aw);
    auto answering = AnsweringSocket(aw);
    // Receiving before the requester starts, so its first message finds someone to answer it.
    Answerer answerer(*answering);
    auto requester = Requester(rw);
    ASSERT_EQ(requester->OpenAndAuthenticate(true, 3000, false, {}), 0);
    EXPECT_TRUE(requester->IsAuthenticated());
    EXPECT_NE(requester->SessionId(), 0);
    // The caller owns the returned certificate, hence the unique_ptr.
    std::unique_ptr<QELAuth::Auth1Certificate> peer(requester->GetPeerCertificate());
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->UserId, 101u);
    // The requester speaks twice, with the request and the second challenge; the first challenge
    // and the completion are the answerer's.
    EXPECT_EQ(CountType(rw, QELMsg::TMsgAuth1Request::TYPE), 1u);
    EXPECT_EQ(CountType(rw, QELMsg::TMsgAuth1Challenge2::TYPE), 1u);

    ASSERT_TRUE(requester->AuthSendRawMsg(static_cast<uint32_t>(kSmall.size()), kSmall.data(), true, 500, false, true, {}));
    // The answerer receives on another thread, so the test has to wait for the message to turn up.
    ASSERT_TRUE(Eventually([&] { return answerer.Messages().size() == 1; }));
    EXPECT_EQ(answerer.Messages()[0], kSmall) << "exchange messages never reach the caller";
    EXPECT_EQ(Frames(rw).back()[0], 6) << "the message went encrypted";
    ASSERT_TRUE(answering->IsAuthenticated());
    std::unique_ptr<QELAuth::Auth1Certificate> requesterCert(answering->GetPeerCertificate());
    ASSERT_TRUE(requesterCert);
    EXPECT_EQ(requesterCert->UserId, 100u);

    // The answer comes back encrypted the other way.
    const Bytes reply = {5, 2, 0, 2, 0, 'o', 'k'};
    ASSERT_TRUE(answering->AuthSendRawMsg(static_cast<uint32_t>(reply.size()), reply.data(), true, 500, false, true, {}));
    // Closes the answering end before the reply is read. The reply was already delivered to the
    // requester's wire and must still be readable there.
    answerer.Stop();
    AuthSocket::AuthRecvRawMsgResult r = Receive(*requester);
    EXPECT_TRUE(r.encrypted);
    EXPECT_EQ(Take(r), reply);
}

TEST_F(PeerExchange, AKeptSessionContinuesWithoutAnExchange) {
    uint16_t id = 0;
    {
        MemorySocket rw(1), aw(1);
        MemorySocket::Link(rw, aw);
        auto answering = AnsweringSocket(aw);
        Answerer answerer(*answering);
        auto requester = Requester(rw);
        ASSERT_EQ(requester->OpenAndAuthenticate(true, 3000, false, {}), 0);
        id = requester->SessionId();
        // Uses up the numbers 1 and 2, so the continued session has a count to carry on from.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(requester->AuthSendRawMsg(static_cast<uint32_t>(kSmall.size()), kSmall.data(), true, 500, false,
                                                  true, {}));
        ASSERT_TRUE(Eventually([&] { return answerer.Messages().size() == 2; }));
        answerer.Stop();
        requester.reset();  // the session is kept for the next socket to this peer
    }
    // Fresh wires, so anything carried over comes from the session table and not from the old
    // sockets.
    MemorySocket rw(1), aw(1);
    MemorySocket::Link(rw, aw);
    auto answering = AnsweringSocket(aw);
    Answerer answerer(*answering);
    auto requester = Requester(rw);
    ASSERT_EQ(requester->OpenAndAuthenticate(true, 3000, false, {}), 0);
    EXPECT_EQ(requester->SessionId(), id);
    // Checked before the first message, while the wire would show nothing but an exchange.
    EXPECT_TRUE(Frames(rw).empty()) << "no exchange message";
    ASSERT_TRUE(requester->AuthSendRawMsg(static_cast<uint32_t>(kSmall.size()), kSmall.data(), true, 500, false, true, {}));
    ASSERT_TRUE(Eventually([&] { return answerer.Messages().size() == 1; }));
    // The third message of the session: number 3.
    const Bytes frame = Frames(rw).at(0);
    // The key was agreed in the exchange, so the fixed test key is no use here. AcquireSession
    // adds a reference, which is released only after the decryption, as the key lives in the
    // session.
    AuthSession* s = requester->AcquireSession();
    ASSERT_TRUE(s);
    QELCrypt::CryptResult plain = s->key.Decrypt(frame.data() + 3, static_cast<uint32_t>(frame.size() - 3));
    ReleaseSessionReference(s);
    // Stops the test before the two bytes of the sequence number are read from too short a result.
    ASSERT_GE(plain.length, 2u);
    EXPECT_EQ(ReadU16LE(plain.data.get()), 3);
    EXPECT_EQ(answerer.Messages()[0], kSmall);
}

TEST_F(PeerExchange, ConcurrentAuthenticateRunsOneExchange) {
    MemorySocket rw(1), aw(1);
    MemorySocket::Link(rw, aw);
    auto answering = AnsweringSocket(aw);
    Answerer answerer(*answering);
    auto requester = Requester(rw);
    // Starts at -1, so a thread that never stored its result can't look like success.
    std::atomic<int32_t> first{-1}, second{-1};
    std::thread t1([&] { first = requester->Authenticate(false, 3000, false, {}); });
    std::thread t2([&] { second = requester->Authenticate(false, 3000, false, {}); });
    t1.join();
    t2.join();
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 0);
    // Whichever call comes second must share the running exchange or find the session ready, and
    // not send a request of its own.
    EXPECT_EQ(CountType(rw, QELMsg::TMsgAuth1Request::TYPE), 1u);
}

TEST_F(PeerExchange, AlteredRequestsCannotDowngradeAnEncryptingAnswerer) {
    struct Row {
        const char* name;
        std::function<void(Bytes&)> change;
    };
    // The offsets count from the start of the message: 8 is AuthMode, 9 is EncryptMode and 10 the
    // low byte of EncryptFlags. The type check leaves the second challenge unaltered.
    const std::vector<Row> rows = {
        {"encrypt mode 0", [](Bytes& f) { if (TypeOf(f) == 50) f[9] = 0; }},
        {"accept-plain bit", [](Bytes& f) { if (TypeOf(f) == 50) f[10] |= 2; }},
        {"mode 3", [](Bytes& f) { if (TypeOf(f) == 50) f[8] = 3; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Left unlinked, so the relay is the only way between them.
        MemorySocket rw(1), aw(1);
        auto answering = AnsweringSocket(aw);
        Answerer answerer(*answering);
        Relay relay(rw, aw, row.change);
        auto requester = Requester(rw);
        // The requester sees the answerer's refusal as its own result, and a fresh pair of sockets
        // is used for each alteration.
        EXPECT_EQ(requester->OpenAndAuthenticate(true, 2000, false, {}), -4);
        EXPECT_FALSE(requester->IsAuthenticated());
        EXPECT_TRUE(Eventually([&] { return !aw.IsOpen(); })) << "the answerer ends a failed exchange";
        EXPECT_FALSE(answering->IsAuthenticated());
    }
}

TEST_F(PeerExchange, AnswererStatusesForcedByHand) {
    std::unique_ptr<QELAuth::Auth1Certificate> own(requesterId->GetCertificate());
    ASSERT_TRUE(own);
    // A real certificate for the last case, so that the missing identity is the only reason for
    // its refusal.
    const Bytes cert = own->GetRaw();
    struct Row {
        const char* name;
        Bytes message;
        int16_t status;
    };
    const std::vector<Row> rows = {
        // A second challenge with no first one before it is no way in.
        {"second challenge first", tools::WriteAuthChallenge2(Bytes(64, 7)), -4},
        {"junk certificate", tools::WriteAuthRequest(2, 1, 0, Bytes(30, 1)), -4},
        {"unknown message", tools::WriteAuthComplete(0, {}, 0), -4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemorySocket aw(1);
        auto answering = AnsweringSocket(aw);
        Answerer answerer(*answering);
        // Fed straight into the answerer's wire, as no requester socket would send such messages.
        aw.Feed(Framed(row.message));
        ASSERT_TRUE(Eventually([&] { return !aw.IsOpen(); }));
        const std::vector<Bytes> out = Frames(aw);
        // The answerer sends one completion with the status and then closes, so the close also
        // tells that the answer is complete.
        ASSERT_EQ(out.size(), 1u);
        QELMsg::TMessage base(static_cast<uint32_t>(out[0].size()), out[0].data());
        QELMsg::TMsgAuth1Complete complete(base);
        EXPECT_EQ(complete.Status, row.status);
        EXPECT_TRUE(answerer.Messages().empty());
    }
    // An answering socket without an identity says so.
    MemorySocket aw(1);
    // No identity, but answering: it must reply with a status of its own and not with silence.
    AuthSocket anonymous(nullptr, &aw, false, 4, true, true, false, true, true, 1800, false);
    Answerer answerer(anonymous);
    aw.Feed(Framed(tools::WriteAuthRequest(2, 1, 0, cert)));
    ASSERT_TRUE(Eventually([&] { return !aw.IsOpen(); }));
    QELMsg::TMessage base(static_cast<uint32_t>(Frames(aw).at(0).size()), Frames(aw).at(0).data());
    EXPECT_EQ(QELMsg::TMsgAuth1Complete(base).Status, -12);
}

TEST_F(PeerExchange, RequesterChecksTheAnswerersCertificateAndExpiry) {
    // The answerer's certificate expires on the servers' clock.
    UseWallClock(1000000);
    // Lifetimes must be set before each login, since the certificate gets its expiry there. The
    // answerer's runs out at 1,001,000 and the requester's at 1,100,000.
    for (auto& s : servers) s->SetCertificateLifetime(1000);
    ASSERT_EQ(answererId->Authenticate(0, false, 3000, false, {}), 0);
    for (auto& s : servers) s->SetCertificateLifetime(100000);
    ASSERT_EQ(requesterId->Authenticate(0, false, 3000, false, {}), 0);
    // At 1,002,000 only the answerer's certificate has expired, so the refusal must come from the
    // requester's check.
    authfixture::WallNow() = 1000000 + 2000;
    MemorySocket rw(1), aw(1);
    MemorySocket::Link(rw, aw);
    auto answering = AnsweringSocket(aw);
    Answerer answerer(*answering);
    auto requester = Requester(rw);
    EXPECT_EQ(requester->OpenAndAuthenticate(true, 3000, false, {}), AUTH_PEER_NOT_ACCEPTED);
    EXPECT_FALSE(requester->IsAuthenticated());
}

TEST_F(PeerExchange, APlainAnswererAgreesToAPlainSession) {
    MemorySocket rw(1), aw(1);
    MemorySocket::Link(rw, aw);
    auto answering = AnsweringSocket(aw, false);
    Answerer answerer(*answering);
    // Encryption is off on both sides here; the alteration test covers a plain request to an
    // answerer that encrypts.
    AuthSocket requester(requesterId.get(), &rw, false, 4, true, false, false, true, false, 1800, false);
    ASSERT_EQ(requester.OpenAndAuthenticate(true, 3000, false, {}), 0);
    ASSERT_TRUE(requester.AuthSendRawMsg(static_cast<uint32_t>(kSmall.size()), kSmall.data(), true, 500, false, true, {}));
    ASSERT_TRUE(Eventually([&] { return answerer.Messages().size() == 1; }));
    // No header byte 6, session id or sequence number is added: the last frame equals the message
    // itself.
    EXPECT_EQ(Frames(rw).back(), kSmall) << "plain on the wire";
}

TEST_F(PeerExchange, ARequesterWithoutCertificateWhoseLoginFailsSendsNothing) {
    Identity stranger(u"zed", u"", u"nope", u"", u"", addresses);
    MemorySocket rw(1);
    AuthSocket requester(&stranger, &rw, false, 4, true, true, false, true, false, 1800, false);
    EXPECT_EQ(requester.OpenAndAuthenticate(true, 3000, false, {}), -1505);
    // The login comes before the first exchange message, so a failed one leaves the wire
    // untouched.
    EXPECT_TRUE(Frames(rw).empty());
}

// ---- the session table ----

TEST(SessionTable, IdsAreUniqueNeverZeroAndSkipLiveOnes) {
    AuthSessionTable* table = AcquireSessionTable();
    // Near the top of the 16-bit range, so 200 sessions are sure to cross the wrap: 0xFFFE,
    // 0xFFFF, then 1 to 198.
    table->SetNextIdForTest(0xFFFE);
    std::vector<AuthSession*> made;
    std::mutex m;
    std::set<uint16_t> ids;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Made with id 0; the table chooses the real one and returns it. The table keeps
                // its own reference, so this one must still be released.
                AuthSession* s = MakeSession(0);
                const uint16_t id = table->AddAccepted(s);
                // Taken after AddAccepted, so the threads meet inside the table without help from
                // this lock, which guards only the set and the vector.
                std::lock_guard<std::mutex> g(m);
                EXPECT_NE(id, 0);
                EXPECT_TRUE(ids.insert(id).second) << id;
                made.push_back(s);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(ids.count(0xFFFE) && ids.count(0xFFFF) && ids.count(1));
    // Round again: every live id is skipped.
    table->SetNextIdForTest(1);
    AuthSession* s = MakeSession(0);
    // Ids 1 to 198 are still held, so the search from 1 ends at 199.
    EXPECT_EQ(table->AddAccepted(s), 199);
    made.push_back(s);
    for (AuthSession* x : made) ReleaseSessionReference(x);
    ReleaseSessionTable();
}

TEST(SessionTable, StaleSessionsArePurgedAndKeptOnesCapped) {
    // A fixed clock, set before the sessions are made, because MakeSession reads it for lastUse.
    authfixture::WallNow() = 5000;
    os::SetWallSecondsSource(authfixture::FixedWall);
    AuthSessionTable* table = AcquireSessionTable();
    // Other tests may have left sessions in the shared table, so the checks compare with this
    // count and not with 0.
    const size_t before = table->AcceptedCount();
    AuthSession* idle = MakeSession(0);
    idle->lifetime = 10;
    table->AddAccepted(idle);
    ReleaseSessionReference(idle);  // only the table holds it now
    EXPECT_EQ(table->AcceptedCount(), before + 1);
    // 11 seconds after the last use, one more than the lifetime of 10. Adding the next session is
    // what triggers the purge, so the count rises by one and not by two.
    authfixture::WallNow() = 5011;
    AuthSession* fresh = MakeSession(0);
    fresh->lastUse = 5011;
    table->AddAccepted(fresh);
    EXPECT_EQ(table->AcceptedCount(), before + 1) << "the idle one went";
    ReleaseSessionReference(fresh);

    Socket::RawAddress peer;
    peer.bytes[0] = 9;
    for (int i = 0; i < 80; ++i) {
        AuthSession* k = MakeSession(static_cast<uint16_t>(i + 1));
        k->lastUse = 5011 + i;
        // The test drops no reference of its own after Keep; the table takes over the one from
        // MakeSession. The last uses run from 5011 to 5090, so the sessions differ in age while
        // none is stale yet.
        table->Keep(peer, k);
    }
    EXPECT_LE(table->KeptCount(), AuthSessionTable::MAX_KEPT);
    // The most recent stays; a stale one is never handed out.
    AuthSession* taken = table->TakeKept(peer, QELAuth::Auth1Certificate());
    ASSERT_TRUE(taken);
    // TakeKept hands its reference to the caller.
    ReleaseSessionReference(taken);
    // The clock reads 10091, while the newest session was last used at 5090: 5001 seconds idle
    // against a lifetime of 1800.
    authfixture::WallNow() = 5011 + 80 + 5000;
    EXPECT_EQ(table->TakeKept(peer, QELAuth::Auth1Certificate()), nullptr);
    // Puts the real clock back, since the source is global and later tests read it.
    os::SetWallSecondsSource(nullptr);
    ReleaseSessionTable();
}

// ---- on loopback ----

namespace {

// -1 means that no result has come yet; atomic, because the completion may run on another thread.
std::atomic<int32_t> gOpenStatus{-1};

class Listener {
public:
    explicit Listener(os::SocketTable& t) : table_(t) {
        os::SockError err;
        handle_ = t.Open(os::SockType::Stream, err);
        t.Bind(handle_, os::MakeSockAddr16(0x0100007Fu, 0), err);
        t.Listen(handle_, 4, err);
        os::SockAddr16 local{};
        t.LocalAddress(handle_, local, err);
        // The port is stored high byte first: the bytes 0x1F and 0x90 give 8080.
        port = static_cast<uint16_t>((local[2] << 8) | local[3]);
    }
    ~Listener() { table_.Close(handle_); }
    // The next connection as a kit stream socket.
    std::unique_ptr<TCPSocket> Accept() {
        os::SocketHandle h = os::NO_SOCKET;
        os::SockAddr16 from{};
        // Polls until a connection is waiting, because the connecting side works on its own time.
        Eventually([&] {
            os::SockError err;
            h = table_.Accept(handle_, &from, err);
            return h != os::NO_SOCKET;
        });
        auto s = std::make_unique<TCPSocket>();
        Socket::RawAddress peer;
        std::memcpy(peer.bytes, from.data(), 16);
        if (!s->AdoptAccepted(h, peer)) return nullptr;
        return s;
    }
    uint16_t port = 0;

private:
    os::SocketTable& table_;
    os::SocketHandle handle_;
};

void NoteOpen(Socket::OpenResult r) { gOpenStatus = r.status; }

}  // namespace

TEST_F(PeerExchange, OnLoopbackTheSecondConnectionReusesTheSession) {
    Listener listener(real);
    const IPSocket::Address server = Loopback(listener.port);
    uint16_t id = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Reset before the open starts, so the wait below can't be satisfied by the first round's
        // result.
        gOpenStatus = -1;
        AuthSocket requester(requesterId.get(), new TCPSocket(&server), true, 4, true, true, false, true, false, 1800,
                             false);
        // Started without waiting: this thread still has to accept the connection and set up the
        // answering side, or the exchange would have no partner.
        requester.OpenAndAuthenticate(true, 3000, true, CompletionContainer<Socket::OpenResult>(NoteOpen));
        std::unique_ptr<TCPSocket> accepted = listener.Accept();
        ASSERT_TRUE(accepted);
        // release hands the socket over for good, matching the true that makes the wrapper its
        // owner.
        AuthSocket answering(answererId.get(), accepted.release(), true, 4, true, true, false, true, true, 1800, false);
        Answerer answerer(answering);
        ASSERT_TRUE(Eventually([&] { return gOpenStatus.load() != -1; }));
        ASSERT_EQ(gOpenStatus.load(), 0);
        // The first round sets the id by an exchange; the second has a new connection and must
        // arrive at the same id from the kept session.
        if (round == 0) id = requester.SessionId();
        EXPECT_EQ(requester.SessionId(), id);
        ASSERT_TRUE(requester.AuthSendRawMsg(static_cast<uint32_t>(kSmall.size()), kSmall.data(), true, 1000, false,
                                             true, {}));
        ASSERT_TRUE(Eventually([&] { return answerer.Messages().size() == 1; }));
        EXPECT_EQ(answerer.Messages()[0], kSmall);
        EXPECT_TRUE(answering.IsAuthenticated());
        answerer.Stop();
    }
}

namespace {
std::atomic<int> gEnded{0};
std::atomic<int32_t> gEndStatus{0};
void NoteEnd(AuthSocket::AuthResult r) {
    // The status is stored before the count, so whoever sees the new count also sees its status.
    gEndStatus = r.status;
    ++gEnded;
}
}  // namespace

TEST_F(PeerExchange, DestroyingASocketEndsItsExchangeAndTellsEveryWaiter) {
    // Global counters keep their values between repeated runs, so the count starts over here.
    gEnded = 0;
    MemorySocket rw(1), aw(1);
    MemorySocket::Link(rw, aw);  // nobody answers on aw
    {
        auto requester = Requester(rw);
        // The second call joins the exchange of the first. Both report a start, only one request
        // goes out, and each completion is owed its own result.
        EXPECT_EQ(requester->Authenticate(false, 5000, true, CompletionContainer<AuthSocket::AuthResult>(NoteEnd)),
                  SOCK_STARTED);
        EXPECT_EQ(requester->Authenticate(false, 5000, true, CompletionContainer<AuthSocket::AuthResult>(NoteEnd)),
                  SOCK_STARTED);
        // Makes sure the exchange is under way, with its request sent, before the socket is
        // destroyed.
        ASSERT_TRUE(Eventually([&] { return CountType(rw, QELMsg::TMsgAuth1Request::TYPE) == 1; }));
    }
    // Checked without waiting: the destructor must have run both completions before it returned.
    EXPECT_EQ(gEnded.load(), 2);
    EXPECT_EQ(gEndStatus.load(), SOCK_CLOSED);
}
