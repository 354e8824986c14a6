// The peer-authentication exchange of service 203. The requester sends its
// certificate; the answerer proves its own and sends a session key encrypted
// to the requester's key (first challenge); the requester sends the key back
// with a secret of its own encrypted to the answerer's key (second
// challenge); the answerer returns the secret (completion) and both hold the
// session.
#include "BoreaApi/AuthSocket.h"

#include "BoreaApi/LoginMessages.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/msg/Auth/TMsgAuth1PeerToPeer.h"
#include "BoreaApi/msg/Comm/TMsgCommStatusReply.h"
#include "BoreaApi/crypt/Auth1PublicKeyBlock.h"
#include "BoreaApi/crypt/EGKeys.h"
#include "base/ByteOrder.h"
#include "os/Clock.h"
#include "os/WallClock.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace QELAPI {

using QELMsg::TMsgAuth1Challenge1;
using QELMsg::TMsgAuth1Challenge2;
using QELMsg::TMsgAuth1Complete;
using QELMsg::TMsgAuth1Request;

namespace {

// Statuses the answering side sends.
constexpr int16_t ANSWER_REFUSED = -4;
// Sent when no session can come about: the first challenge's key does not encrypt or grows too
// long, memory runs out, or the table has no free id.
constexpr int16_t ANSWER_NO_SESSION = -9;
constexpr int16_t ANSWER_NO_IDENTITY = -12;
// Set as the standing status while a step is worked on, so a missing key block, a missing
// certificate or a key that does not match leaves it as the answer.
constexpr int16_t ANSWER_FAILED = -1501;
// The answering side's "wait" (its meaning is the servers'); skipped while time is left.
constexpr int16_t STATUS_WAIT = -14;

// Pack has to run first, since it lays out the bytes that the pointer and length describe. The
// copy then no longer depends on the message object.
std::vector<uint8_t> Packed(QELMsg::BaseMessage& m) {
    m.Pack();
    return std::vector<uint8_t>(m.GetHeaderPtr(), m.GetHeaderPtr() + m.GetDataLen());
}

// 16-bit length, then the bytes.
std::vector<uint8_t> Framed(const uint8_t* bytes, size_t n, const uint8_t* tail = nullptr, size_t tailLength = 0) {
    std::vector<uint8_t> out;
    out.reserve(2 + n + tailLength);
    // Low byte first, as ReadU16LE expects: an 8-byte key becomes 08 00 followed by the key.
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.insert(out.end(), bytes, bytes + n);
    // The tail carries no length of its own; the reader takes whatever follows the first n bytes
    // as the tail.
    if (tail) out.insert(out.end(), tail, tail + tailLength);
    return out;
}

// Turns a decryption exception into an empty result, which callers test with !plain, so bytes that
// do not decrypt lead to a status rather than an unwinding. A MemoryException is not caught here
// and reaches the caller's own handler.
QELCrypt::CryptResult TryDecrypt(QELCrypt::PrivateKey& key, const uint8_t* data, uint32_t n) {
    try {
        return key.Decrypt(data, n);
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        return {};
    }
}

// Same contract as TryDecrypt: an empty result means the key could not encrypt the data, and
// MemoryException still passes through.
QELCrypt::CryptResult TryEncrypt(QELCrypt::PublicKey& key, const uint8_t* data, uint32_t n) {
    try {
        return key.Encrypt(data, n);
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        return {};
    }
}

// The certificate has not expired on the servers' clock.
bool Current(const QELAuth::Auth1Certificate& c, int64_t clockOffset) {
    // The expiry second itself still counts as valid: with local time 1000 and offset 50, a
    // certificate expiring at 1050 is current, one expiring at 1049 is not.
    return os::WallSeconds() + clockOffset <= static_cast<int64_t>(c.GetExpireTime());
}

// Binds a step function to its record. The record is held as a raw pointer, so it must stay alive
// until the completion has run.
template <typename R, typename D>
CompletionContainer<R> Handler(void (*f)(R, D), D d) {
    return CompletionContainer<R>(new CompletionWithContents<R, D>(f, d, true));
}

}  // namespace

// The state of one requester exchange, handed from completion to completion. One step is
// outstanding at a time, and End deletes the record, so a step must not touch it after calling
// End.
struct AuthSocket::AuthenticationData {
    // Neither the socket nor its identity is owned; the socket's destructor waits for the exchange
    // to end before they go.
    AuthSocket* socket = nullptr;
    Identity* identity = nullptr;
    // A second message socket over the same wrapped connection. It is made without ownership, so
    // deleting the record leaves the connection in place, and it sends the exchange's messages
    // without passing through AuthSocket's encryption.
    std::unique_ptr<TMsgSocket> plain;
    CompletionContainer<AuthResult> done;
    uint64_t deadline = 0;  // monotonic ms; 0: none
    uint8_t authMode = 1;
    uint8_t encryptMode = 1;
    uint16_t encryptFlags = 0;
    // Copies taken in TakeKeysAndOpen, after a possible refresh, so one exchange uses one
    // certificate and key from start to end.
    std::unique_ptr<QELAuth::Auth1Certificate> ownCertificate;
    std::unique_ptr<QELCrypt::EGPrivateKey> ownKey;
    QELAuth::Auth1Certificate peerCertificate;
    // Made before anything is sent, passed to the answerer in the second challenge and compared
    // with what the completion returns.
    QELCrypt::BFSymmetricKey secret;
    // The answerer's choice, taken from the first challenge; it becomes the session's key once the
    // completion has been checked.
    QELCrypt::BFSymmetricKey sessionKey;
};

namespace {

using Data = AuthSocket::AuthenticationData;

// Socket and completion are copied out before the delete, because EndAuthentication runs callbacks
// that may free the socket. The record and its message socket over the connection must be gone by
// then.
void End(Data* d, int32_t status) {
    AuthSocket* socket = d->socket;
    const CompletionContainer<AuthSocket::AuthResult> done = d->done;
    delete d;
    socket->EndAuthentication(status, done);
}

// What is left of the record's time-out (-1: none); 0 once it has run out.
int32_t Remaining(const Data* d) {
    // With a deadline of 5000, a call at 3200 gives 1800 and a call at 5000 or later gives 0. The
    // cap keeps a distant deadline from turning negative, which would read as no time-out.
    if (!d->deadline) return -1;
    const uint64_t now = os::MonotonicMs64();
    return now >= d->deadline ? 0 : static_cast<int32_t>(std::min<uint64_t>(d->deadline - now, 0x7FFFFFFF));
}

// Each receive gets what is left of the whole exchange's time, not a fresh time-out, so a string
// of replies cannot stretch it.
void Receive(Data* d, void (*handler)(TMsgSocket::RecvRawMsgResult, Data*)) {
    d->plain->RecvRawMsg(nullptr, nullptr, Remaining(d), true, Handler(handler, d));
}

// Asynchronous with copy set, as the packed bytes are a local that dies on return. No completion
// is passed: the receive that follows decides how the exchange goes on.
void Send(Data* d, QELMsg::BaseMessage& m) {
    const std::vector<uint8_t> bytes = Packed(m);
    d->plain->SendRawMsg(static_cast<uint32_t>(bytes.size()), bytes.data(), -1, true, true, {});
}

int32_t NoMessage(const TMsgSocket::RecvRawMsgResult& r) { return r.closed ? SOCK_CLOSED : SOCK_TIMED_OUT; }

// The requester's last step. It accepts the completion only if the answerer could decrypt the
// secret, which takes the private key belonging to its certificate, and then builds the session
// from the record and the socket's settings.
void Answered(TMsgSocket::RecvRawMsgResult r, Data* d) {
    // Owns the raw bytes on every path out, including the early returns and the exceptions.
    std::unique_ptr<uint8_t[]> m(r.message);
    if (!m) return End(d, NoMessage(r));
    int32_t status = 0;
    try {
        QELMsg::TMessage base(r.length, m.get());
        if (r.length < 8 || base.GetServiceType() != 203 || base.GetMessageType() != TMsgAuth1Complete::TYPE)
            return End(d, SOCK_BAD_REPLY);
        TMsgAuth1Complete answer(base);
        // The answerer's own status goes to the caller unchanged.
        if (answer.Status != 0) return End(d, answer.Status);
        if (!d->ownKey) return End(d, AUTH_NO_PRIVATE_KEY);
        QELCrypt::CryptResult plain = TryDecrypt(*d->ownKey, answer.GetRawBufPtr(), answer.GetRawBufLen());
        const uint16_t n = d->secret.GetKeyLen();
        // The length is tested before the prefix is read. With an 8-byte secret the plain text
        // must be exactly 10 bytes: 08 00 and the secret.
        if (!plain || plain.length != 2u + n || ReadU16LE(plain.data.get()) != n ||
            !std::equal(d->secret.GetKey(), d->secret.GetKey() + n, plain.data.get() + 2))
            return End(d, AUTH_BAD_ANSWER);
        // Starts with one reference, which AdoptSession passes to the socket.
        auto* s = new (std::nothrow) AuthSession;
        if (!s) return End(d, SOCK_OUT_OF_MEMORY);
        AuthSocket* socket = d->socket;
        // Zero in mode 1, where the answerer registers no id; in mode 2 it is the id that later
        // frames carry.
        s->sessionId = answer.SessionId;
        s->key = d->sessionKey;
        s->peerCertificate = d->peerCertificate;
        s->ownCertificate = *d->ownCertificate;
        s->sequenceNumbers = socket->sequenceNumbers_;
        s->encrypt = socket->encrypt_;
        s->acceptPlain = socket->acceptPlain_;
        s->lastUse = os::WallSeconds();
        s->lifetime = socket->sessionLifetime_;
        // Copied so that Stale can judge expiry later, when the session may sit in the table
        // without a socket or identity.
        s->clockOffset = d->identity->ClockOffset();
        // Lets ReleaseSession put this session in the table for reuse; answerer sessions are found
        // by id instead.
        s->createdByAnswerer = false;
        socket->AdoptSession(s);
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        // The handlers set a status and fall through to the one End below, so the record is ended
        // once on these paths too.
        status = SOCK_TIMED_OUT;
    } catch (const QELCommon::MemoryException&) {
        status = SOCK_OUT_OF_MEMORY;
    }
    End(d, status);
}

// Handles what may come after the request: a status reply asking to wait, a completion that
// refuses, or the first challenge. For a challenge it recovers the session key, checks the
// answerer's certificate and sends the second challenge.
void FirstChallenge(TMsgSocket::RecvRawMsgResult r, Data* d) {
    std::unique_ptr<uint8_t[]> m(r.message);
    if (!m) return End(d, NoMessage(r));
    try {
        QELMsg::TMessage base(r.length, m.get());
        if (r.length < 8) return End(d, SOCK_TIMED_OUT);
        if (base.GetServiceType() == QELMsg::TMsgCommStatusReply::SERVICE &&
            base.GetMessageType() == QELMsg::TMsgCommStatusReply::TYPE) {
            // A wait leaves the request standing, so the same handler simply receives again. Any
            // other status reply ends the exchange as a bad reply.
            QELMsg::TMsgCommStatusReply reply(base);
            // A peer that keeps asking to wait is bounded by the record's time-out.
            if (reply.status == STATUS_WAIT && Remaining(d) != 0) return Receive(d, FirstChallenge);
            if (reply.status == STATUS_WAIT) return End(d, SOCK_TIMED_OUT);
            return End(d, SOCK_BAD_REPLY);
        }
        if (base.GetServiceType() != 203) return End(d, SOCK_BAD_REPLY);
        if (base.GetMessageType() == TMsgAuth1Complete::TYPE) {
            TMsgAuth1Complete complete(base);
            // A completion this early can only be a refusal. One with status 0 would claim success
            // with nothing proved, so it is turned into an error.
            return End(d, complete.Status != 0 ? complete.Status : int32_t{SOCK_BAD_REPLY});
        }
        if (base.GetMessageType() != TMsgAuth1Challenge1::TYPE) return End(d, SOCK_BAD_REPLY);
        TMsgAuth1Challenge1 challenge(base);

        CritSectLock g(d->socket->lock_);
        if (!d->ownKey) return End(d, AUTH_NO_PRIVATE_KEY);
        QELCrypt::CryptResult plain =
            TryDecrypt(*d->ownKey, challenge.GetSecretBlockPtr(), challenge.GetSecretBlockLen());
        // The 16-bit prefix must account for every remaining byte: 10 bytes of plain text must
        // start with 08 00. The check for two bytes comes first, as it guards both the read and
        // the subtraction.
        if (!plain || plain.length < 2 || ReadU16LE(plain.data.get()) != plain.length - 2u)
            return End(d, AUTH_BAD_CHALLENGE);
        const size_t n = plain.length - 2u;
        // A key Blowfish cannot take is the peer's fault, not a crash.
        if (n < QELCrypt::BF_MIN_KEY || n > QELCrypt::BF_MAX_KEY) return End(d, AUTH_BAD_CHALLENGE);
        d->sessionKey.Create(n, plain.data.get() + 2);

        // The certificate is checked before its public key is used below, so the secret is not
        // encrypted to a key that has not passed the check.
        d->peerCertificate = QELAuth::Auth1Certificate(challenge.GetRawBufPtr(), challenge.GetRawBufLen());
        std::unique_ptr<QELAuth::Auth1PublicKeyBlock> block(Identity::GetPublicKeyBlock());
        if (!block) return End(d, LOGIN_BAD_KEY_BLOCK);
        // Three conditions must hold: the certificate parsed to something, the key block verifies
        // it, and it has not expired. The answerer applies the same three to the requester.
        if (d->peerCertificate.GetRawLen() == 0 || !block->VerifyFamilyBuffer(d->peerCertificate) ||
            !Current(d->peerCertificate, d->identity->ClockOffset()))
            return End(d, AUTH_PEER_NOT_ACCEPTED);

        // Proves that the session key was decrypted and adds the secret as the tail. Two 8-byte
        // keys give 18 bytes: 08 00, the session key, the secret.
        std::vector<uint8_t> second =
            Framed(d->sessionKey.GetKey(), d->sessionKey.GetKeyLen(), d->secret.GetKey(), d->secret.GetKeyLen());
        QELCrypt::CryptResult sealed =
            TryEncrypt(d->peerCertificate.PublicKey, second.data(), static_cast<uint32_t>(second.size()));
        // The plain copy of both keys is overwritten before the vector gives its memory back.
        std::fill(second.begin(), second.end(), uint8_t{0});
        if (!sealed) return End(d, AUTH_CHALLENGE_FAILED);
        // The message's buffer length is 16 bits wide; a longer result would be cut by the cast
        // below.
        if (sealed.length > 0xFFFF) return End(d, AUTH_CHALLENGE_FAILED);
        TMsgAuth1Challenge2 reply;
        reply.SetRawBuf(sealed.data.get(), static_cast<uint16_t>(sealed.length), true);
        g.Release();
        Send(d, reply);
        // From here the record belongs to Answered.
        Receive(d, Answered);
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        End(d, SOCK_TIMED_OUT);
    } catch (const QELCommon::MemoryException&) {
        End(d, SOCK_OUT_OF_MEMORY);
    }
}

void SendRequest(Data* d) {
    // TakeKeysAndOpen may have adopted a kept session. The connection is then open and
    // authenticated, and no exchange is needed.
    if (d->socket->IsAuthenticated()) return End(d, SOCK_OK);
    TMsgAuth1Request request;
    request.AuthMode = d->authMode;
    request.EncryptMode = d->encryptMode;
    request.EncryptFlags = d->encryptFlags;
    const auto& raw = d->ownCertificate->GetRaw();
    // The request carries the certificate as raw bytes, so the answerer verifies exactly what was
    // issued.
    request.SetRawBuf(raw.data(), static_cast<uint16_t>(raw.size()), true);
    try {
        Send(d, request);
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        return End(d, SOCK_OUT_OF_MEMORY);
    }
    Receive(d, FirstChallenge);
}

// Runs when the connection had to be opened first; an open failure ends the exchange with the
// open's status.
void Opened(Socket::OpenResult r, Data* d) {
    if (r.status != SOCK_OK) return End(d, r.status);
    SendRequest(d);
}

// Common path for a usable certificate and for a fresh login. It copies the identity's certificate
// and key, tries a kept session, then makes sure the connection is open before SendRequest.
void TakeKeysAndOpen(Data* d) {
    d->ownCertificate.reset(d->identity->GetCertificate());
    d->ownKey.reset(d->identity->GetPrivateKey());
    // Nothing goes out without both: the exchange could not be finished.
    if (!d->ownCertificate || !d->ownKey) return End(d, AUTH_NO_PRIVATE_KEY);
    // Kept sessions are found by peer address and own certificate, and only with session ids can a
    // new connection name an old session. TakeKept hands over its reference, which AdoptSession
    // passes on to the socket.
    if (d->socket->sessionIds_ && !d->socket->IsAuthenticated()) {
        if (AuthSession* kept = d->socket->table_->TakeKept(d->socket->PeerAddress(), *d->ownCertificate))
            d->socket->AdoptSession(kept);
    }
    // An open connection is used as it is; otherwise the open gets the remaining time.
    if (d->plain->IsOpen()) return SendRequest(d);
    d->plain->Open(nullptr, Remaining(d), true, Handler(Opened, d));
}

void Refreshed(Identity::AuthResult r, Data* d) {
    if (r.status != 0) return End(d, r.status);
    TakeKeysAndOpen(d);
}

}  // namespace

// Starts the requester's side. False means that nothing was started and the completion has not
// run, so the caller must end the authentication itself. After true, the result comes through End,
// possibly before this function returns.
bool StartPeerExchange(AuthSocket* socket, int32_t timeout, const CompletionContainer<AuthSocket::AuthResult>& done) {
    auto* d = new (std::nothrow) Data;
    if (!d) return false;
    // Over the same connection with the same length field size, so both message sockets frame
    // alike; false keeps ownership with the AuthSocket.
    d->plain.reset(new (std::nothrow) TMsgSocket(socket->Wrapped(), false, socket->LengthFieldSize(), 65535));
    if (!d->plain) {
        delete d;
        return false;
    }
    try {
        d->secret.Create(8);
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        delete d;
        return false;
    }
    d->socket = socket;
    d->identity = socket->MutableIdentity();
    d->done = done;
    // A negative time-out leaves the deadline at 0, meaning none. A time-out of 0 sets it to now,
    // so Remaining gives 0 at once.
    if (timeout >= 0) d->deadline = os::MonotonicMs64() + static_cast<uint64_t>(timeout);
    {
        CritSectLock g(socket->lock_);
        // Mode 2 asks the answerer for a session id, mode 1 for a session without one.
        d->authMode = socket->sessionIds_ ? 2 : 1;
        d->encryptMode = socket->encrypt_ ? 1 : 0;
        // Bit 0 is inverted: set, it means no sequence numbers. Bit 1 says that plain messages are
        // accepted. Numbers on and plain off give 0; numbers off and plain on give 3, before the
        // top bit is added.
        d->encryptFlags = static_cast<uint16_t>((socket->sequenceNumbers_ ? 0 : 1) | (socket->acceptPlain_ ? 2 : 0) |
                                                (socket->requestFlagBit_ ? 0x8000 : 0));
    }

    std::unique_ptr<QELAuth::Auth1Certificate> certificate(d->identity->GetCertificate());
    bool sameCertificate = true;
    {
        CritSectLock g(socket->lock_);
        if (socket->session_) {
            CritSectLock l(socket->session_->lock);
            // A session made with another certificate than the identity's present one no longer
            // fits; having no certificate now counts as different.
            sameCertificate = certificate && socket->session_->ownCertificate.Compare(*certificate) == 0;
        }
    }
    // All three must hold to skip the login. A missing certificate, a due refresh or a changed
    // certificate goes through Refresh.
    if (certificate && !d->identity->NeedsRefresh() && sameCertificate) {
        TakeKeysAndOpen(d);
        return true;
    }
    // The old session goes before the login, so it is not taken for the result of the new exchange
    // in SendRequest.
    socket->ReleaseSession();
    // The login is bounded by the exchange's own time-out.
    d->identity->Refresh(true, Remaining(d), true, Handler(Refreshed, d));
    // A failed login is still reported, by way of Refreshed and End.
    return true;
}

// ---- answering side ----

namespace {

// Synchronous with a 2000 ms limit: the caller marks the socket authenticated right after it, and
// the completion must have been sent plain by then.
void SendComplete(AuthSocket* socket, TMsgAuth1Complete& complete) {
    const std::vector<uint8_t> bytes = Packed(complete);
    // Through the message socket's own framing: this socket is not authenticated yet.
    socket->TMsgSocket::SendRawMsg(static_cast<uint32_t>(bytes.size()), bytes.data(), 2000, false, true, {});
}

}  // namespace

// Handles one message of the exchange. State carries the requester's certificate and the new key
// from the request to the second challenge. False means keep receiving, true that the connection
// was closed. Every outcome but a sent challenge answers with a completion.
bool AnswerPeerMessage(AuthSocket* socket, AnswerState& state, const uint8_t* message, uint32_t length) {
    TMsgAuth1Complete complete;
    complete.Status = ANSWER_REFUSED;
    // Set when the challenge is the reply, so that no completion follows it.
    bool challengeSent = false;
    try {
        QELMsg::TMessage base(length, message);
        const Identity* identity = socket->GetIdentity();
        if (!identity) {
            complete.Status = ANSWER_NO_IDENTITY;
        } else if (base.GetMessageType() == TMsgAuth1Request::TYPE) {
            // Each request starts the record's exchange afresh.
            state.Reset();
            TMsgAuth1Request request(base);
            // Stored unverified; nothing is encrypted to its key until the checks below have
            // passed.
            state.requester =
                std::make_unique<QELAuth::Auth1Certificate>(request.GetRawBufPtr(), request.GetRawBufLen());
            // Needed again at the second challenge, where mode 2 registers the session in the
            // table.
            state.mode = request.AuthMode;
            const bool modeOk = request.AuthMode == 1 || (request.AuthMode == 2 && socket->sessionIds_);
            // An encrypting answerer never agrees to a plain session: a
            // request altered on the way cannot downgrade it.
            const bool encryptOk = request.EncryptMode == 1 || (request.EncryptMode == 0 && !socket->encrypt_);
            // A requester that wants to accept plain messages is turned down unless this socket
            // accepts them too.
            const bool plainFlagOk = socket->acceptPlain_ || !(request.EncryptFlags & 2);
            if (modeOk && encryptOk && plainFlagOk) {
                state.plainSession = request.EncryptMode == 0;
                // Mirrors the requester's inverted bit 0, so both ends count or neither does.
                state.sequenceNumbers = !(request.EncryptFlags & 1);
                complete.Status = ANSWER_FAILED;
                std::unique_ptr<QELAuth::Auth1PublicKeyBlock> block(Identity::GetPublicKeyBlock());
                if (block) {
                    if (state.requester->GetRawLen() == 0 || !block->VerifyFamilyBuffer(*state.requester) ||
                        !Current(*state.requester, identity->ClockOffset())) {
                        complete.Status = ANSWER_REFUSED;
                    } else {
                        state.key = std::make_unique<QELCrypt::BFSymmetricKey>();
                        // A new key for each accepted request. Framed makes it 10 bytes: 08 00 and
                        // the key.
                        state.key->Create(8);
                        std::vector<uint8_t> first = Framed(state.key->GetKey(), state.key->GetKeyLen());
                        QELCrypt::CryptResult sealed = TryEncrypt(state.requester->PublicKey, first.data(),
                                                                  static_cast<uint32_t>(first.size()));
                        std::unique_ptr<QELAuth::Auth1Certificate> own(identity->GetCertificate());
                        if (!sealed || sealed.length > 0xFFFF) {
                            complete.Status = ANSWER_NO_SESSION;
                        } else if (own) {
                            TMsgAuth1Challenge1 challenge;
                            challenge.SetSecretBlock(sealed.data.get(), static_cast<uint16_t>(sealed.length), true);
                            const auto& raw = own->GetRaw();
                            challenge.SetRawBuf(raw.data(), static_cast<uint16_t>(raw.size()), true);
                            const std::vector<uint8_t> bytes = Packed(challenge);
                            socket->TMsgSocket::SendRawMsg(static_cast<uint32_t>(bytes.size()), bytes.data(), -1,
                                                           true, true, {});
                            // Opens the way for one second challenge; a second one without a new
                            // request finds the flag cleared.
                            state.challengeSent = true;
                            challengeSent = true;
                        }
                    }
                }
            }
        } else if (base.GetMessageType() == TMsgAuth1Challenge2::TYPE && state.challengeSent && state.key &&
                   state.requester) {
            // Only the record that sent the first challenge takes the second:
            // its certificate was checked and its key made here.
            state.challengeSent = false;
            TMsgAuth1Challenge2 challenge(base);
            complete.Status = ANSWER_FAILED;
            // Both are fetched again, as state does not hold them. If either is missing, plain
            // stays empty and the status stays at failed.
            std::unique_ptr<QELCrypt::EGPrivateKey> own(identity->GetPrivateKey());
            std::unique_ptr<QELAuth::Auth1Certificate> ownCertificate(identity->GetCertificate());
            QELCrypt::CryptResult plain;
            if (own && ownCertificate) plain = TryDecrypt(*own, challenge.GetRawBufPtr(), challenge.GetRawBufLen());
            const uint16_t n = state.key->GetKeyLen();
            // The requester must return the same key, followed by at least one byte of secret. In
            // an 18-byte plain text with n = 8, bytes 2 to 9 are the key and bytes 10 to 17 the
            // secret.
            if (plain && plain.length > 2 && ReadU16LE(plain.data.get()) == n && n + 2u < plain.length &&
                std::equal(state.key->GetKey(), state.key->GetKey() + n, plain.data.get() + 2)) {
                const uint8_t* rest = plain.data.get() + 2 + n;
                const size_t restLength = plain.length - 2u - n;
                // The secret goes back with a length of its own, the form Answered compares.
                std::vector<uint8_t> answer = Framed(rest, restLength);
                QELCrypt::CryptResult sealed =
                    TryEncrypt(state.requester->PublicKey, answer.data(), static_cast<uint32_t>(answer.size()));
                // No session is made unless the answer encrypted and fits the 16-bit length; a
                // result that is too long is therefore reported as no session.
                auto* s = sealed && sealed.length <= 0xFFFF ? new (std::nothrow) AuthSession : nullptr;
                if (!sealed) {
                    complete.Status = ANSWER_FAILED;
                } else if (!s) {
                    complete.Status = ANSWER_NO_SESSION;
                } else {
                    s->key = *state.key;
                    s->peerCertificate = *state.requester;
                    s->ownCertificate = *ownCertificate;
                    s->sequenceNumbers = state.sequenceNumbers;
                    s->encrypt = !state.plainSession;
                    // A session without encryption has to accept plain messages, whatever the
                    // socket was set up with.
                    s->acceptPlain = socket->acceptPlain_ || state.plainSession;
                    s->createdByAnswerer = true;
                    s->lastUse = os::WallSeconds();
                    s->lifetime = socket->sessionLifetime_;
                    s->clockOffset = identity->ClockOffset();
                    if (state.mode == 2) {
                        // The table adds a reference of its own, so the session outlives this
                        // connection and another can take it up by id. In mode 1 it lives with the
                        // connection.
                        complete.SessionId = socket->table_->AddAccepted(s);
                        if (complete.SessionId == 0) {
                            // A plain delete is right: on 0 the table took no reference, and the
                            // socket has not adopted the session yet.
                            delete s;
                            s = nullptr;
                            complete.Status = ANSWER_NO_SESSION;
                        }
                    }
                    if (s) {
                        complete.SetRawBuf(sealed.data.get(), static_cast<uint16_t>(sealed.length), true);
                        complete.Status = 0;
                        // Passes the session's first reference to the socket and also sets
                        // authenticated_, which has to be taken back.
                        socket->AdoptSession(s);
                        // Not yet: the completion goes out plain first.
                        socket->authenticated_ = false;
                    }
                }
            }
        }
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
        // Forgets the key and the certificate, so a later second challenge cannot go on from a
        // half-done exchange.
        state.Reset();
        complete.Status = ANSWER_REFUSED;
    } catch (const QELCommon::MemoryException&) {
        state.Reset();
        complete.Status = ANSWER_NO_SESSION;
    }
    if (challengeSent) return false;
    try {
        SendComplete(socket, complete);
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
    }
    if (complete.Status == 0) {
        // From here received messages are decrypted with the session's key.
        socket->authenticated_ = true;
        return false;
    }
    // A failed exchange ends the connection: a peer cannot keep the answerer
    // busy with one attempt after the other.
    state.Reset();
    socket->Close(0, false, {});
    return true;
}

}  // namespace QELAPI
