// The identity's login against the authentication-server fixture, and the
// login messages' readers on their own.
#include "AuthFixture.h"

#include "BoreaApi/LoginMessages.h"
#include "BoreaApi/crypt/Auth1Certificate.h"
#include "BoreaApi/crypt/Auth1PublicKeyBlock.h"
#include "BoreaApi/crypt/BFSymmetricKey.h"
#include "tools/kit/LoginWriter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace QELAPI;
using authfixture::AuthWorld;
using authfixture::Key;
using tools::AuthFault;

namespace {

// The empty subclass gives these tests the suite name Login; servers, addresses and registry store
// come from AuthWorld.
class Login : public AuthWorld {};

// Callbacks may arrive on other threads while the test polls, so both sides take the mutex. The
// order of calls is kept, and one test relies on it.
struct Collected {
    std::mutex m;
    std::vector<std::pair<int, int32_t>> calls;  // (which, status)
};
Collected* gCollected = nullptr;

// A plain function carries no state, so the template argument tells the callers apart and
// gCollected says where to record. The pointer is used unchecked: it must be set before a login is
// started with Note, and its target must outlive the last callback.
template <int Which>
void Note(Identity::AuthResult r) {
    std::lock_guard<std::mutex> g(gCollected->m);
    gCollected->calls.push_back({Which, r.status});
}

std::string PublicHalf(const QELCrypt::EGPrivateKey& k) { return k.PublicKeyBytes(); }

}  // namespace

TEST_F(Login, FetchesTheKeyBlockAndLogsInForACertificate) {
    UseWallClock(1500);
    // The two clocks differ on purpose, by 500, so that a refresh time computed without the offset
    // would come out wrong.
    servers[0]->SetClock([] { return int64_t{1000}; });
    servers[0]->SetCertificateLifetime(3600);
    Identity id = Make(0);
    ASSERT_TRUE(id.NeedsRefresh());
    ASSERT_EQ(id.Authenticate(0, false, 2000, false, {}), 0);
    EXPECT_EQ(servers[0]->KeyBlockRequests(), 1u);
    EXPECT_EQ(servers[0]->LoginRequests(), 1u);
    EXPECT_EQ(servers[1]->LoginRequests(), 0u);

    // The getters hand over objects that the caller has to delete, hence the unique_ptr around
    // each result.
    std::unique_ptr<QELAuth::Auth1Certificate> cert(id.GetCertificate());
    std::unique_ptr<QELCrypt::EGPrivateKey> key(id.GetPrivateKey());
    ASSERT_TRUE(cert && key);
    EXPECT_EQ(cert->UserId, 100u);
    EXPECT_EQ(key->PublicKeyBytes(), PublicHalf(Key(2)));
    // Issued at 1000 on the servers' clock, received at 1500, expiring at 4600.
    EXPECT_EQ(id.ClockOffset(), -500);
    // Expiry at 4600 by the servers is 5100 on the local clock; less a margin of 120 that gives
    // 4980. The check at 4981 below is therefore just past it.
    EXPECT_EQ(id.RefreshTime(), 4600 - (1000 - 1500) - 120);
    EXPECT_FALSE(id.NeedsRefresh());
    authfixture::WallNow() = 4981;
    EXPECT_TRUE(id.NeedsRefresh());
    EXPECT_EQ(id.ServerTexts(), (std::vector<std::u16string>{u"Welcome", u"Ride safe"}));
    // 0xFF: the nickname is the login name.
    EXPECT_EQ(id.Nickname(), u"ann");
    EXPECT_TRUE(id.NicknameFlag());
    std::unique_ptr<QELAuth::Auth1PublicKeyBlock> block(Identity::GetPublicKeyBlock());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->BlockId, 7u);

    // A copy carries the certificate, the key and the clock.
    Identity copy(id);
    std::unique_ptr<QELAuth::Auth1Certificate> copied(copy.GetCertificate());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->Compare(*cert), 0);
    EXPECT_EQ(copy.ClockOffset(), -500);

    // A second login needs no key block; a named nickname comes back as sent.
    Identity bob = Make(1);
    EXPECT_EQ(bob.Authenticate(0, false, 2000, false, {}), 0);
    // The count stays at 1 because the key block is kept for the whole process and not for each
    // identity.
    EXPECT_EQ(servers[0]->KeyBlockRequests(), 1u);
    EXPECT_EQ(bob.Nickname(), u"Speedy");
}

TEST_F(Login, ThreeIdentitiesShareOneKeyBlockRequest) {
    Collected collected;
    gCollected = &collected;
    Identity a = Make(0), b = Make(1), c = Make(2);
    // With the fourth argument true the call returns SOCK_STARTED and the outcome comes through
    // the callback. All three are started without waiting, so they need the key block at about the
    // same time.
    EXPECT_EQ(a.Authenticate(0, false, 3000, true, CompletionContainer<Identity::AuthResult>(Note<0>)), SOCK_STARTED);
    EXPECT_EQ(b.Authenticate(0, false, 3000, true, CompletionContainer<Identity::AuthResult>(Note<1>)), SOCK_STARTED);
    EXPECT_EQ(c.Authenticate(0, false, 3000, true, CompletionContainer<Identity::AuthResult>(Note<2>)), SOCK_STARTED);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> g(collected.m);
        return collected.calls.size() == 3;
    }));
    for (auto& [which, status] : collected.calls) EXPECT_EQ(status, 0) << which;
    EXPECT_EQ(servers[0]->KeyBlockRequests(), 1u);
    EXPECT_EQ(servers[0]->LoginRequests(), 3u);
    // Three recorded callbacks do not by themselves show that the identities are idle, so this is
    // awaited separately before the pointer is cleared and the locals go out of scope.
    ASSERT_TRUE(Eventually([&] { return !a.InProgress() && !b.InProgress() && !c.InProgress(); }));
    gCollected = nullptr;
}

// One fault and its expected outcome. With allServers false, only server 0 misbehaves and the
// others stay able to answer.
struct FaultRow {
    const char* name;
    AuthFault fault;
    bool allServers;
    int32_t status;
    uint32_t answeringServer;  // whose login succeeded, when status is 0
};

// The rows show which faults move a login on. After try next, a stall, a close or a bad block
// length, server 1 is asked and the login succeeds. A refusal, a server's own status or a
// malformed reply ends it at server 0, although server 1 would have answered. When every server
// has the fault, the status names that fault.
const FaultRow kFaults[] = {
    {"try next everywhere", AuthFault::TryNext, true, LOGIN_ALL_REFUSED, 0},
    {"try next once", AuthFault::TryNext, false, 0, 1},
    {"refused", AuthFault::Refuse, false, LOGIN_REFUSED, 0},
    {"server status", AuthFault::ServerStatus, false, -1505, 0},
    {"expired certificate", AuthFault::Expired, false, LOGIN_MALFORMED, 0},
    {"bad signature", AuthFault::BadSignature, false, LOGIN_MALFORMED, 0},
    {"malformed reply", AuthFault::Malformed, false, LOGIN_MALFORMED, 0},
    {"no echo", AuthFault::NoEcho, false, LOGIN_MALFORMED, 0},
    {"wrong echo", AuthFault::WrongEcho, false, LOGIN_MALFORMED, 0},
    {"private key of another", AuthFault::OtherPrivateKey, false, LOGIN_MALFORMED, 0},
    {"stall", AuthFault::Stall, false, 0, 1},
    {"stall everywhere", AuthFault::Stall, true, SOCK_TIMED_OUT, 0},
    {"close", AuthFault::Close, false, 0, 1},
    {"close everywhere", AuthFault::Close, true, SOCK_CLOSED, 0},
    {"block length", AuthFault::BlockLength, false, 0, 1},
    {"block length everywhere", AuthFault::BlockLength, true, LOGIN_BAD_KEY_BLOCK, 0},
    {"block refused everywhere", AuthFault::BlockRefused, true, LOGIN_BAD_KEY_BLOCK_REPLY, 0},
};

TEST_F(Login, EachFaultGivesItsStatusAndInstallsNothing) {
    for (const FaultRow& row : kFaults) {
        SCOPED_TRACE(row.name);
        // The key block and verifier outlive an Identity, so without this reset a block from one
        // row would spare the next its fetch.
        Identity::ResetProcessStateForTest();
        const bool blockFault = row.fault == AuthFault::BlockLength || row.fault == AuthFault::BlockRefused;
        for (int i = 0; i < 3; ++i) {
            // The servers serve all rows, so the previous row's fault is cleared before the new
            // one is set.
            servers[i]->SetFault(AuthFault::None);
            if (i == 0 || row.allServers) servers[i]->SetFault(row.fault);
        }
        // Login faults hit the login alone: the key block is there already.
        if (!blockFault) {
            // The verifier has to go in first, since a block is refused while there is nothing to
            // check it against. Without the block in place, a stall or close could strike the key
            // block request and the row would test something else.
            const std::vector<uint8_t> verifier = authfixture::VerifierBytes();
            Identity::SetVerifierKey(verifier.data(), verifier.size());
            const std::vector<uint8_t> block = servers[0]->KeyBlock();
            ASSERT_EQ(Identity::InstallPublicKeyBlock(block.data(), block.size()), 0);
        }
        // Request counts keep growing from row to row, so only the increase over this snapshot
        // tells who was asked.
        std::vector<uint32_t> before;
        for (auto& s : servers) before.push_back(s->LoginRequests());
        Identity id = Make(0);
        // A stalled server costs the whole time-out, so it is kept short at 400.
        EXPECT_EQ(id.Authenticate(0, false, 400, false, {}), row.status);
        std::unique_ptr<QELAuth::Auth1Certificate> cert(id.GetCertificate());
        std::unique_ptr<QELCrypt::EGPrivateKey> key(id.GetPrivateKey());
        if (row.status == 0) {
            EXPECT_TRUE(cert && key);
            EXPECT_GT(servers[row.answeringServer]->LoginRequests(), before[row.answeringServer]);
        } else {
            EXPECT_FALSE(cert) << "nothing is installed from a failed login";
            EXPECT_FALSE(key);
            EXPECT_TRUE(id.ServerTexts().empty());
        }
        EXPECT_FALSE(id.InProgress());
    }
}

TEST_F(Login, WrongPasswordNoServersAndNoVerifier) {
    Identity wrong(u"ann", u"", u"guess", u"", u"", addresses);
    // The password is judged by server 0 alone; a server's own status is passed through unchanged.
    EXPECT_EQ(wrong.Authenticate(0, false, 2000, false, {}), -1505);
    EXPECT_EQ(servers[1]->LoginRequests(), 0u) << "a server's own refusal ends the login";

    Collected collected;
    gCollected = &collected;
    Identity none = Make(0, {});
    EXPECT_EQ(none.Authenticate(0, false, 100, false, {}), LOGIN_NO_SERVER);
    // With no address to try, the asynchronous form does not start anything: it returns the status
    // and has already run the callback on return, which is why the count is checked without
    // waiting.
    EXPECT_EQ(none.Authenticate(0, false, 100, true, CompletionContainer<Identity::AuthResult>(Note<0>)),
              LOGIN_NO_SERVER);
    ASSERT_EQ(collected.calls.size(), 1u);
    EXPECT_EQ(collected.calls[0].second, LOGIN_NO_SERVER);
    gCollected = nullptr;

    // No verifier in the registry: no key block can be trusted.
    Identity::ResetProcessStateForTest();
    // The reset comes before this because the first login has already brought a verifier into the
    // process; deleting the registry value alone would leave that one in use.
    ASSERT_TRUE(store.DeleteValue(VERIFIER_KEY_PATH, VERIFIER_KEY_VALUE));
    Identity id = Make(0);
    EXPECT_EQ(id.Authenticate(0, false, 2000, false, {}), LOGIN_NO_VERIFIER);
    // A verifier that does not decode changes nothing.
    const uint8_t junk[5] = {0x30, 3, 2, 1, 0};
    Identity::SetVerifierKey(junk, sizeof junk);
    EXPECT_EQ(id.Authenticate(0, false, 2000, false, {}), LOGIN_NO_VERIFIER);
}

TEST_F(Login, JoinersShareTheStatusAndABusyCallIsRefusedAlone) {
    Collected collected;
    gCollected = &collected;
    // The first server stalls: the login takes the time-out, then the second answers.
    servers[0]->SetFault(AuthFault::Stall);
    Identity id = Make(0);
    EXPECT_EQ(id.Authenticate(0, false, 400, true, CompletionContainer<Identity::AuthResult>(Note<0>)), SOCK_STARTED);
    // Same arguments as the running login, so this call joins it and gets its outcome instead of
    // starting a second one.
    EXPECT_EQ(id.Authenticate(0, false, 400, true, CompletionContainer<Identity::AuthResult>(Note<1>)), SOCK_STARTED);
    // A change while one runs: refused at once, to this caller only.
    EXPECT_EQ(id.Authenticate(1, false, 400, true, CompletionContainer<Identity::AuthResult>(Note<2>)), LOGIN_BUSY);
    EXPECT_EQ(id.Authenticate(0, false, u"new", 400, true, CompletionContainer<Identity::AuthResult>(Note<2>)),
              LOGIN_BUSY);
    EXPECT_TRUE(id.InProgress()) << "the refusal leaves the running login alone";
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> g(collected.m);
        return collected.calls.size() == 4;
    }));
    // Both refusals come first, as they are reported while the login is still waiting on the
    // stalled server. Then the starter and the joiner get status 0, in the order in which they
    // called.
    const std::vector<std::pair<int, int32_t>> expected = {{2, LOGIN_BUSY}, {2, LOGIN_BUSY}, {0, 0}, {1, 0}};
    EXPECT_EQ(collected.calls, expected);
    ASSERT_TRUE(Eventually([&] { return !id.InProgress(); }));
    gCollected = nullptr;
}

TEST_F(Login, ANewPasswordReplacesTheOldOnSuccess) {
    Identity id = Make(2);
    ASSERT_EQ(id.Authenticate(0, false, u"fresh", 2000, false, {}), 0);
    EXPECT_EQ(servers[0]->PasswordOf(u"cyd"), u"fresh");
    // The certificate is not due for renewal, so Refresh returns 0 without contacting a server, as
    // the unchanged request count shows.
    EXPECT_EQ(id.Refresh(false, 2000, false, {}), 0) << "fresh enough: nothing to do";
    EXPECT_EQ(servers[0]->LoginRequests(), 1u);
    // The first argument forces a login. The server now holds "fresh", so success means the
    // identity replaced its own stored password too.
    EXPECT_EQ(id.Refresh(true, 2000, false, {}), 0) << "logs in with the new password";
    EXPECT_EQ(servers[0]->LoginRequests(), 2u);
}

TEST_F(Login, AnOlderKeyBlockNeverReplacesANewerOne) {
    // This server signs with Key(0), unlike the forger below with Key(2), and its block carries
    // issue time 0 against 50 for the newer one.
    tools::AuthServer older(real, Key(0), Key(1), 3);
    older.SetKeyBlockIssueTime(0);
    servers[0]->SetKeyBlockIssueTime(50);
    const std::vector<uint8_t> newer = servers[0]->KeyBlock();
    const std::vector<uint8_t> old = older.KeyBlock();
    // A good block is refused as long as no verifier is set; the same bytes are accepted three
    // lines later.
    EXPECT_EQ(Identity::InstallPublicKeyBlock(newer.data(), newer.size()), LOGIN_NO_VERIFIER);
    const std::vector<uint8_t> verifier = authfixture::VerifierBytes();
    Identity::SetVerifierKey(verifier.data(), verifier.size());
    EXPECT_EQ(Identity::InstallPublicKeyBlock(newer.data(), newer.size()), 0);
    EXPECT_EQ(Identity::InstallPublicKeyBlock(old.data(), old.size()), LOGIN_BAD_KEY_BLOCK);
    std::unique_ptr<QELAuth::Auth1PublicKeyBlock> kept(Identity::GetPublicKeyBlock());
    ASSERT_TRUE(kept);
    // Id 7 is the newer block's, so the refused install left the stored one in place.
    EXPECT_EQ(kept->BlockId, 7u);
    // Signed by someone else: refused.
    tools::AuthServer forger(real, Key(2), Key(1));
    const std::vector<uint8_t> forged = forger.KeyBlock();
    EXPECT_EQ(Identity::InstallPublicKeyBlock(forged.data(), forged.size()), LOGIN_BAD_KEY_BLOCK);
}

// ---- the readers on their own ----

namespace {

// Writer and reader must use the same key: it encrypts the secret entries and is also what the
// echo entry has to repeat.
QELCrypt::BFSymmetricKey SessionKey() {
    const uint8_t bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    return QELCrypt::BFSymmetricKey(8, bytes);
}

}  // namespace

TEST(LoginReplyReader, StatusesAndMalformedReplies) {
    QELCrypt::BFSymmetricKey key = SessionKey();
    const tools::LoginEntry echo = tools::KeyEchoEntry(key.GetKey(), key.GetKeyLen());
    struct Row {
        const char* name;
        std::vector<uint8_t> reply;
        int32_t status;
    };
    // A well-formed reply with only its first byte changed from 201, so nothing but the service
    // number can cause the refusal.
    std::vector<uint8_t> wrongService = tools::WriteLoginReply(0, {}, {}, {echo}, key);
    wrongService[0] = 202;
    std::vector<uint8_t> textCut = tools::WriteLoginReply(0, {u"hello"}, {}, {echo}, key);
    // The five letters of "hello" take ten bytes in UTF-16, so a reply of 14 bytes in all breaks
    // off inside the text.
    textCut.resize(14);
    std::vector<uint8_t> lyingTextCount = tools::WriteLoginReply(0, {}, {}, std::vector<uint8_t>{});
    lyingTextCount.push_back(200);
    // Statuses -1 and -4 have results of their own, -1511 is handed on as it came, and -1512 is
    // already out of range. The entry rows keep a valid echo beside the faulty entry, so the fault
    // alone decides. The well-formed row at the end shows that the common parts of these replies
    // are acceptable.
    const std::vector<Row> rows = {
        {"too short", {201, 0, 0, 0, 4, 0, 0}, LOGIN_MALFORMED},
        {"another service", wrongService, LOGIN_MALFORMED},
        {"try next", tools::WriteLoginReply(-1, {}, {}, std::vector<uint8_t>{}), LOGIN_REPLY_TRY_NEXT},
        {"refused", tools::WriteLoginReply(-4, {}, {}, std::vector<uint8_t>{}), LOGIN_REFUSED},
        {"server's own", tools::WriteLoginReply(-1511, {}, {}, std::vector<uint8_t>{}), -1511},
        {"past the server's own", tools::WriteLoginReply(-1512, {}, {}, std::vector<uint8_t>{}), LOGIN_MALFORMED},
        {"another status", tools::WriteLoginReply(3, {}, {}, std::vector<uint8_t>{}), LOGIN_MALFORMED},
        {"text cut short", textCut, LOGIN_MALFORMED},
        {"text count past the end", lyingTextCount, LOGIN_MALFORMED},
        {"zero-length entry", tools::WriteLoginReply(0, {}, {{1, {}}}, {echo}, key), LOGIN_MALFORMED},
        {"unknown clear entry", tools::WriteLoginReply(0, {}, {{2, {1}}}, {echo}, key), LOGIN_MALFORMED},
        {"unknown secret entry", tools::WriteLoginReply(0, {}, {}, {echo, {9, {1}}}, key), LOGIN_MALFORMED},
        {"short nickname", tools::WriteLoginReply(0, {}, {}, {echo, {5, {'1', 0}}}, key), LOGIN_MALFORMED},
        {"no encrypted part", tools::WriteLoginReply(0, {}, {}, std::vector<uint8_t>{}), LOGIN_MALFORMED},
        {"garbage encrypted part", tools::WriteLoginReply(0, {}, {}, std::vector<uint8_t>(16, 0xA5)), LOGIN_MALFORMED},
        {"short echo", tools::WriteLoginReply(0, {}, {}, {{4, {8}}}, key), LOGIN_MALFORMED},
        {"well formed", tools::WriteLoginReply(0, {u"a"}, {}, {echo}, key), 0},
    };
    for (const Row& row : rows) {
        // A new result for each row keeps values read from one reply out of the next.
        LoginReply out;
        EXPECT_EQ(ReadLoginReply(row.reply.data(), static_cast<uint32_t>(row.reply.size()), key, out), row.status)
            << row.name;
    }
    // The nickname entry: '1' and the name, or another flag byte.
    LoginReply out;
    const std::vector<uint8_t> named = tools::WriteLoginReply(0, {}, {}, {tools::NicknameEntry('1', u"Zed")}, key);
    ASSERT_EQ(ReadLoginReply(named.data(), static_cast<uint32_t>(named.size()), key, out), 0);
    // A reply without an echo still reads with status 0 and is only marked as not proven. Turning
    // that into a failure is left to the login, where the "no echo" fault ends in LOGIN_MALFORMED.
    EXPECT_FALSE(out.proven);
    EXPECT_TRUE(out.nicknameFlag);
    EXPECT_EQ(out.nickname, u"Zed");
    const std::vector<uint8_t> unflagged = tools::WriteLoginReply(0, {}, {}, {tools::NicknameEntry('0', u"Q")}, key);
    ASSERT_EQ(ReadLoginReply(unflagged.data(), static_cast<uint32_t>(unflagged.size()), key, out), 0);
    // The same result object held true from the reply before, so the reader has to write the flag
    // and not just set it.
    EXPECT_FALSE(out.nicknameFlag);
}

TEST(LoginReplyReader, KeyBlockReplies) {
    const std::vector<uint8_t> block = {1, 2, 3, 4, 5};
    const uint8_t* at = nullptr;
    uint16_t n = 0;
    // Every call shares the same two outputs, so a later read works on what an earlier one left
    // there.
    const auto read = [&](const std::vector<uint8_t>& m) {
        return ReadKeyBlockReply(m.data(), static_cast<uint32_t>(m.size()), &at, &n);
    };
    EXPECT_EQ(read(tools::WriteKeyBlockReply(0, block)), 0);
    EXPECT_EQ(n, 5);
    // The stated length must match the five bytes exactly: 4 leaves one over and 6 runs past the
    // end, and both are refused.
    EXPECT_EQ(read(tools::WriteKeyBlockReply(0, 4, block)), LOGIN_BAD_KEY_BLOCK);
    EXPECT_EQ(read(tools::WriteKeyBlockReply(0, 6, block)), LOGIN_BAD_KEY_BLOCK);
    EXPECT_EQ(read(tools::WriteKeyBlockReply(-1, block)), LOGIN_BAD_KEY_BLOCK_REPLY);
    // Here 201, the login reply's service number, stands at the front, so the message is refused
    // as the wrong kind of reply.
    EXPECT_EQ(read({201, 0, 0, 0, 2, 0, 0, 0, 0, 0}), LOGIN_BAD_KEY_BLOCK_REPLY);
    // After a refused reply the pointer is null, so the caller cannot go on with a block from an
    // earlier one.
    EXPECT_EQ(at, nullptr);
}

TEST(LoginRequestWriter, BodyLayout) {
    LoginBody body;
    body.blockId = 0x0102;
    body.noCertificate = true;
    body.request = 9;
    // Built, not assigned from a literal: GCC 12 misreads the short assignment's copy.
    body.loginName = std::u16string(u"ab");
    body.password = std::u16string(u"p");
    body.sendNickname = true;
    body.nickname = std::u16string(u"n");
    // Numbers are little-endian, so 0x0102 is written 02 01, followed by the certificate flag and
    // request 9. Each string is a 16-bit count of characters, not bytes, and then its UTF-16
    // units: "ab" is 2, 0, 'a', 0, 'b', 0. Strings left unset still take their two zero bytes, two
    // of them after the login name and one after the password, because the reader finds fields by
    // position. The nickname comes last.
    const std::vector<uint8_t> expected = {0x02, 0x01, 1, 9, 2, 0, 'a', 0, 'b', 0, 0, 0, 0, 0, 1, 0, 'p', 0, 0, 0,
                                           1,    0,    'n', 0};
    EXPECT_EQ(WriteLoginBody(body), expected);
}
