// The peer-authentication messages: exact bytes, refusals, and views that
// stay valid past the message they came from.
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Auth/TMsgAuth1PeerToPeer.h"
#include "os/PathsTempFolder.h"
#include "tools/AuthBlockWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace QELMsg;

namespace {

// Drops the first 8 bytes, the service and type numbers, so the expected vectors hold just the
// fields. The message must be packed first, because the bytes come from its buffer.
std::vector<uint8_t> Body(const TRawMsg& m) {
    return std::vector<uint8_t>(m.GetHeaderPtr() + 8, m.GetHeaderPtr() + m.GetDataLen());
}

// Takes a whole message with its 8-byte header, as the writer functions produce it; the size
// passed on counts that header.
TMessage Received(const std::vector<uint8_t>& bytes) {
    return TMessage(static_cast<uint32_t>(bytes.size()), bytes.data());
}

// Catches BadMsgException alone, so another kind of exception still fails the test. A call that
// returns normally yields no text, and the search for the expected words then fails too.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (BadMsgException& e) {
        // Set inside the handler, because the exception is destroyed as soon as the handler ends.
        e.SetLogOnDestruction(false);
        return e.Detail().str();
    }
    return "";
}

std::vector<uint8_t> V(const AuthBytes& b) { return b.ToVector(); }

class AuthMessages : public ::testing::Test {
protected:
    // Runs before each test body, so what a test logs lands in its own temporary folder, which
    // goes away with the fixture object.
    void SetUp() override { QELCommon::QELEventLog::SetFolder(dir.Path()); }
    os::TempFolder dir;
};

}  // namespace

TEST_F(AuthMessages, PackedBytes) {
    TMsgAuth1Request r;
    r.Pack();
    EXPECT_EQ(r.GetServiceType(), 203u);
    EXPECT_EQ(r.GetMessageType(), 50u);
    // The defaults are AuthMode 1, EncryptMode 0, two bytes of flags and a two-byte raw length of
    // 0.
    EXPECT_EQ(Body(r), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));

    TMsgAuth1Complete ok;
    ok.Pack();
    EXPECT_EQ(Body(ok), (std::vector<uint8_t>{0, 0, 0, 0})) << "status 0, session 0: ends after the raw buffer";

    TMsgAuth1Complete failed;
    failed.Status = -5;
    failed.ErrorTexts = {"a", "bc"};
    const uint8_t raw[] = {9, 9};
    failed.SetRawBuf(raw, 2, true);
    failed.Pack();
    // -5 is 0xFFFB, low byte first. A negative status puts the texts in place of the raw buffer:
    // count 2, then each text behind its two-byte length. The bytes 9, 9 set above therefore don't
    // appear.
    EXPECT_EQ(Body(failed), (std::vector<uint8_t>{0xFB, 0xFF, 2, 0, 1, 0, 0x61, 2, 0, 0x62, 0x63}));

    TMsgAuth1Challenge1 empty;
    empty.Pack();
    // Two zero lengths of two bytes each: the secret block, then the raw buffer.
    EXPECT_EQ(Body(empty), (std::vector<uint8_t>{0, 0, 0, 0}));

    // Each message matches the independent writer.
    const std::vector<uint8_t> cert = {1, 2, 3}, secret = {4, 5};
    TMsgAuth1Request req;
    req.AuthMode = 2;
    req.EncryptMode = 1;
    // The two bytes differ, so a swapped byte order would show in the comparison.
    req.EncryptFlags = 0x0102;
    req.SetRawBuf(cert.data(), 3, false);
    req.Pack();
    const std::vector<uint8_t> reqBytes(req.GetHeaderPtr(), req.GetHeaderPtr() + req.GetDataLen());
    EXPECT_EQ(reqBytes, tools::WriteAuthRequest(2, 1, 0x0102, cert));
    TMsgAuth1Challenge1 c1;
    c1.SetSecretBlock(secret.data(), 2, true);
    c1.SetRawBuf(cert.data(), 3, true);
    c1.Pack();
    EXPECT_EQ(std::vector<uint8_t>(c1.GetHeaderPtr(), c1.GetHeaderPtr() + c1.GetDataLen()),
              tools::WriteAuthChallenge1(secret, cert));
    TMsgAuth1Complete done;
    done.SetRawBuf(cert.data(), 3, true);
    done.SessionId = 0x1234;
    done.Pack();
    EXPECT_EQ(std::vector<uint8_t>(done.GetHeaderPtr(), done.GetHeaderPtr() + done.GetDataLen()),
              tools::WriteAuthComplete(0, cert, 0x1234));
}

TEST_F(AuthMessages, UnpackFromTheWriter) {
    const std::vector<uint8_t> cert = {7, 7, 7, 7}, secret = {1, 2, 3};
    // The received message is a temporary that is gone after this statement, so the checks below
    // also need r to hold its own bytes.
    const TMsgAuth1Request r(Received(tools::WriteAuthRequest(1, 2, 3, cert)));
    EXPECT_EQ(r.AuthMode, 1);
    EXPECT_EQ(r.EncryptMode, 2);
    EXPECT_EQ(r.EncryptFlags, 3);
    EXPECT_EQ(V(r.GetRawBuf()), cert);

    const TMsgAuth1Challenge1 c1(Received(tools::WriteAuthChallenge1(secret, cert)));
    EXPECT_EQ(V(c1.GetSecretBlock()), secret);
    EXPECT_EQ(V(c1.GetRawBuf()), cert);
    const TMsgAuth1Challenge1 noSecret(Received(tools::WriteAuthChallenge1({}, cert)));
    EXPECT_EQ(noSecret.GetSecretBlockPtr(), nullptr);
    EXPECT_EQ(noSecret.GetSecretBlockLen(), 0);

    const TMsgAuth1Challenge2 c2(Received(tools::WriteAuthChallenge2(secret)));
    EXPECT_EQ(V(c2.GetRawBuf()), secret);

    const TMsgAuth1Complete plain(Received(tools::WriteAuthComplete(0, cert, 0)));
    EXPECT_EQ(plain.SessionId, 0);
    EXPECT_EQ(V(plain.GetRawBuf()), cert);
    const TMsgAuth1Complete session(Received(tools::WriteAuthComplete(3, cert, 77)));
    EXPECT_EQ(session.Status, 3);
    EXPECT_EQ(session.SessionId, 77);
    // With a negative status the texts are read instead of a raw buffer and a session id, which
    // stay 0. The empty second text must still count as an entry.
    const TMsgAuth1Complete failed(Received(tools::WriteAuthComplete(-14, {}, 0, {"busy", ""})));
    EXPECT_EQ(failed.Status, -14);
    EXPECT_EQ(failed.ErrorTexts, (std::vector<std::string>{"busy", ""}));
    EXPECT_EQ(failed.GetRawBufLen(), 0);
    EXPECT_EQ(failed.SessionId, 0);
}

TEST_F(AuthMessages, RefusedMessages) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<void(const TMessage&)> unpack;
        const char* text;
    };
    // Unpacking happens in the constructor, so building a local object is enough to provoke the
    // refusal.
    auto asChallenge1 = [](const TMessage& m) { TMsgAuth1Challenge1 c(m); };
    auto asRequest = [](const TMessage& m) { TMsgAuth1Request c(m); };
    auto asComplete = [](const TMessage& m) { TMsgAuth1Complete c(m); };
    auto asChallenge2 = [](const TMessage& m) { TMsgAuth1Challenge2 c(m); };
    std::vector<uint8_t> otherService = tools::WriteAuthRequest(1, 0, 0, {});
    // Byte 0 is the low byte of the service number, so 203 becomes 204 and the rest of the message
    // stays valid.
    otherService[0] = 204;
    std::vector<uint8_t> lyingCount = tools::WriteAuthComplete(-1, {}, 0, {"x"});
    lyingCount[10] = 0xFF;  // 65535 texts in a few bytes
    std::vector<uint8_t> cutRaw = tools::WriteAuthChallenge2({1, 2, 3});
    // The length still says 3, but only two bytes follow it.
    cutRaw.pop_back();
    // Wrong service or type must be refused by name, before fields are read; short input must stop
    // at the end of the message. The nine-byte request holds its AuthMode and nothing after it.
    const std::vector<Case> cases = {
        {"type 52 as Challenge1", tools::WriteAuthChallenge2({}), asChallenge1, "Not a Auth1Challenge1 message."},
        {"service 204", otherService, asRequest, "Not a Auth1Request message."},
        {"type 50 as Complete", tools::WriteAuthRequest(1, 0, 0, {}), asComplete, "Not a Auth1Complete message."},
        {"type 53 as Challenge2", tools::WriteAuthComplete(0, {}, 0), asChallenge2, "Not a Auth1Challenge2 message."},
        {"raw buffer cut", cutRaw, asChallenge2, "Attempt to read past end of message!"},
        {"text count past the end", lyingCount, asComplete, "Attempt to read past end of message!"},
        {"request without fields", std::vector<uint8_t>{203, 0, 0, 0, 50, 0, 0, 0, 1}, asRequest,
         "Attempt to read past end of message!"},
        {"header only", std::vector<uint8_t>{203, 0, 0, 0, 53, 0, 0, 0}, asComplete,
         "Attempt to read past end of message!"},
    };
    for (const Case& c : cases) {
        // Built outside Thrown, so an exception from the plain message itself would not pass for
        // the expected refusal.
        const TMessage m = Received(c.bytes);
        EXPECT_NE(Thrown([&] { c.unpack(m); }).find(c.text), std::string::npos) << c.what;
    }
}

TEST_F(AuthMessages, ViewsStayValidPastTheirMessage) {
    // 300 needs both bytes of the length field (0x012C), so a length cut to one byte would show.
    const std::vector<uint8_t> cert(300, 0xC3), secret(40, 0x5E);
    AuthBytes kept, keptSecret;
    {
        auto received = std::make_unique<TMessage>(Received(tools::WriteAuthChallenge1(secret, cert)));
        auto c1 = std::make_unique<TMsgAuth1Challenge1>(*received);
        // The source goes before the views are taken, so they can't lean on its buffer.
        received.reset();
        kept = c1->GetRawBuf();
        keptSecret = c1->GetSecretBlock();
        // Writing to the message afterwards must not change what the views show.
        c1->SetRawBuf(nullptr, 0, true);
        // Packing again with an empty raw buffer rewrites the message while the views are still
        // held.
        c1->Pack();
        c1.reset();
    }
    EXPECT_EQ(V(kept), cert);
    EXPECT_EQ(V(keptSecret), secret);

    // A copy holds its bytes without the original or the caller's array.
    std::unique_ptr<TMsgAuth1Request> copy;
    {
        std::vector<uint8_t> caller = {1, 2, 3};
        TMsgAuth1Request r;
        r.SetRawBuf(caller.data(), 3, false);
        copy.reset(r.Duplicate());
        // Overwrites the array after the copy was made; a copy still pointing at it would show
        // zeros below.
        caller.assign(3, 0);
    }
    EXPECT_EQ(V(copy->GetRawBuf()), (std::vector<uint8_t>{1, 2, 3}));
    copy->Pack();
    EXPECT_EQ(Body(*copy), (std::vector<uint8_t>{1, 0, 0, 0, 3, 0, 1, 2, 3}));

    // Round trip through a copy of the message.
    TMsgAuth1Complete done;
    done.Status = 0;
    done.SessionId = 9;
    done.SetRawBuf(cert.data(), static_cast<uint16_t>(cert.size()), true);
    done.Pack();
    // The cast selects the constructor that unpacks a message, so the packed bytes are parsed
    // again. The next line uses the copy constructor instead, which must carry over the session id
    // and the raw buffer.
    const TMsgAuth1Complete back(static_cast<const TMessage&>(done));
    const TMsgAuth1Complete again(back);
    EXPECT_EQ(again.SessionId, 9);
    EXPECT_EQ(V(again.GetRawBuf()), cert);
}
