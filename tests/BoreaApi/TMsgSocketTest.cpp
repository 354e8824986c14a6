#include "KitTestSupport.h"

#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/TMsgSocket.h"
#include "BoreaApi/msg/Comm/TMsgCommStatusReply.h"
#include "os/PathsTempFolder.h"

#include <memory>
#include <string>

using namespace QELAPI;

namespace {

class MsgSocket : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        QELEventLog::SetFolder(dir.Path());
    }
    // A message socket on a fresh stream to the peer, opened.
    std::unique_ptr<TMsgSocket> Connect(os::LoopbackPeer& peer, uint8_t prefix = 2) {
        // The socket is given a pointer to this member, which outlives Connect; a local would be
        // gone once it returned.
        address = Loopback(peer.Port());
        auto s = std::make_unique<TMsgSocket>(new TCPSocket(&address), true, prefix);
        EXPECT_EQ(s->Open(nullptr, 2000, false, {}), SOCK_OK);
        return s;
    }
    // Takes the bytes from the return value and the malformed flag from the completion. It relies
    // on the completion having run when RecvRawMsg returns, since last is static and would
    // otherwise hold an earlier call's result.
    std::string Recv(TMsgSocket& s, bool* malformed = nullptr, int32_t timeout = 2000) {
        static TMsgSocket::RecvRawMsgResult last;
        CompletionContainer<TMsgSocket::RecvRawMsgResult> c([](TMsgSocket::RecvRawMsgResult r) { last = r; });
        uint32_t len = 0;
        uint8_t* m = s.RecvRawMsg(nullptr, &len, timeout, false, c);
        if (malformed) *malformed = last.malformed;
        std::string text = m ? std::string(reinterpret_cast<char*>(m), len) : "<none>";
        // The received buffer belongs to the caller; deleting null after a failed receive does
        // nothing.
        delete[] m;
        return text;
    }
    os::TempFolder dir;
    IPSocket::Address address;
};

bool SendText(TMsgSocket& s, const std::string& t) {
    return s.SendRawMsg(static_cast<uint32_t>(t.size()), reinterpret_cast<const uint8_t*>(t.data()), 2000, false,
                        false, {});
}

}  // namespace

TEST_F(MsgSocket, FramesTravelWhole) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    auto s = Connect(peer);
    EXPECT_TRUE(SendText(*s, "hello"));
    ASSERT_TRUE(peer.WaitReceived(7));
    // 2 prefix bytes + 5 body bytes = 7. The explicit length is needed because the string holds a
    // zero byte.
    EXPECT_EQ(peer.Received(), std::string("\x07\x00hello", 7));
    EXPECT_EQ(Recv(*s), "hello");
    // Two frames in one arrival come out one by one.
    EXPECT_TRUE(SendText(*s, "a"));
    EXPECT_TRUE(SendText(*s, "bc"));
    EXPECT_EQ(Recv(*s), "a");
    EXPECT_EQ(Recv(*s), "bc");
    EXPECT_EQ(s->GetType(), 1);
}

TEST_F(MsgSocket, SizesThePrefixCannotCountAreRefused) {
    os::LoopbackPeer peer(os::PeerMode::Collect);
    auto s = Connect(peer, 1);
    EXPECT_FALSE(SendText(*s, std::string(255, 'x')));  // 256 with its prefix
    // 254 + 1 = 255 is the largest total a one-byte prefix can hold.
    EXPECT_TRUE(SendText(*s, std::string(254, 'x')));
    auto wide = Connect(peer, 4);
    // 65536 + 4 would fit a four-byte count, so this refusal comes from a limit on the message
    // size, not from the prefix width.
    EXPECT_FALSE(SendText(*wide, std::string(65536, 'y')));
    ASSERT_TRUE(peer.WaitReceived(255));
    EXPECT_EQ(static_cast<uint8_t>(peer.Received()[0]), 255);
}

TEST_F(MsgSocket, BaseMessagesAndRequests) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    auto s = Connect(peer);
    QELMsg::TMsgCommStatusReply reply(-7, "session lost");
    EXPECT_TRUE(s->SendBaseMsg(&reply, 2000, false, false, {}));
    std::unique_ptr<QELMsg::BaseMessage> back(s->RecvBaseMsg(nullptr, 2000, false, {}));
    ASSERT_NE(back, nullptr);
    // Braces matter: with parentheses the line would declare a function taking a pointer named
    // back.
    QELMsg::TMsgCommStatusReply read{QELMsg::TMessage(*back)};
    EXPECT_EQ(read.status, -7);
    EXPECT_EQ(read.text, "session lost");

    const std::string req = "ping";
    uint32_t len = 0;
    // The echo peer returns the request frame itself, so the answer equals the question.
    uint8_t* answer = s->SendRawMsgRequest(4, reinterpret_cast<const uint8_t*>(req.data()), nullptr, &len, 0, 2000,
                                           false, false, {});
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), len), "ping");
    delete[] answer;
}

TEST_F(MsgSocket, AsyncReceiveOnTheDispatchThread) {
    os::LoopbackPeer peer(os::PeerMode::Echo);
    auto s = Connect(peer);
    static std::atomic<int> got;
    static std::string text;
    got = 0;
    s->RecvRawMsg(nullptr, nullptr, 2000, true, CompletionContainer<TMsgSocket::RecvRawMsgResult>([](TMsgSocket::RecvRawMsgResult r) {
                      text.assign(reinterpret_cast<char*>(r.message), r.length);
                      // In the asynchronous form the completion owns the buffer. text is filled
                      // before got is raised, so the waiting thread reads it complete.
                      delete[] r.message;
                      ++got;
                  }));
    EXPECT_TRUE(SendText(*s, "late"));
    ASSERT_TRUE(Eventually([&] { return got == 1; }));
    EXPECT_EQ(text, "late");
}

TEST_F(MsgSocket, MalformedFramesAreFlaggedNotTimedOut) {
    struct Case {
        const char* name;
        std::string greeting;
        std::string expected;
        bool malformed;
        bool staysOpen;
    };
    // A prefix of 2 is a bare prefix with no body, which is not malformed; 1 cannot even cover the
    // prefix; 0x10 announces 16 bytes where 4 come. "ab" is a separate literal because \x00ab
    // would read as one hex escape.
    const Case cases[] = {
        {"empty frame", std::string("\x02\x00", 2), "<none>", false, true},
        {"prefix below its size", std::string("\x01\x00", 2), "<none>", true, false},
        {"short body", std::string("\x10\x00" "ab", 4), "<none>", true, false},
        {"whole", std::string("\x04\x00" "ok", 4), "ok", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::LoopbackPeer peer(os::PeerMode::HalfClose, c.greeting);
        auto s = Connect(peer);
        bool malformed = false;
        // Wait for the greeting first, so the half-close does not decide the case.
        ASSERT_TRUE(Eventually([&] { return s->GetNumBytesAvailable() >= static_cast<int32_t>(c.greeting.size()); }));
        EXPECT_EQ(Recv(*s, &malformed), c.expected);
        EXPECT_EQ(malformed, c.malformed);
        if (!c.staysOpen) {
            // After a bad length the start of the next frame cannot be found, so the connection is
            // expected to be given up.
            EXPECT_FALSE(s->IsSendOpen());
        }
    }
    // Nothing arriving is a time-out, not a bad frame.
    os::LoopbackPeer quiet(os::PeerMode::Collect);
    auto s = Connect(quiet);
    // Starts true, so the false below has to come from the receive.
    bool malformed = true;
    EXPECT_EQ(Recv(*s, &malformed, 100), "<none>");
    EXPECT_FALSE(malformed);
}

TEST_F(MsgSocket, PlainBytesAreRefused) {
    os::LoopbackPeer peer(os::PeerMode::Collect);
    auto s = Connect(peer);
    static Socket::TransmitResult seen;
    CompletionContainer<Socket::TransmitResult> c([](Socket::TransmitResult r) { seen = r; });
    // Unframed bytes would be read by the other side as a length prefix. The completion still
    // runs, and closed stays false to tell a refusal from a lost connection.
    EXPECT_EQ(s->Send(3, "abc", 1000, false, false, c), 0);
    EXPECT_EQ(seen.socket, s.get());
    EXPECT_EQ(seen.transmitted, 0);
    EXPECT_FALSE(seen.closed);
}
