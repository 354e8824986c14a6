/*
 * Sends and receives messages over a wrapped socket, encrypting them under a session shared with
 * the peer. Authenticate runs one exchange at a time and lets later callers join it; the result
 * arrives in EndAuthentication. Sends number, encrypt and frame a message under the session's
 * lock, and HandleRecv undoes this, or answers the peer's exchange itself. Locks nest in one
 * order: the socket's, the table's, the session's. Synchronous calls run the asynchronous path and
 * wait for an event, and the destructor waits until exchanges and receives have let go of the
 * socket.
 */
#include "BoreaApi/AuthSocket.h"

#include "BoreaApi/IPSocket.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/SocketEngine.h"
#include "BoreaApi/WSSocketOps.h"
#include "base/ByteOrder.h"
#include "os/WallClock.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace QELAPI {

// When true, a session-lost reply is recognized even on a socket that is not authenticated; see
// HandleRecv.
std::atomic<bool> AuthSocket::minus7IsSessionLost_{false};

namespace {

// Waits through the engine when one exists, otherwise on the event alone. An event that is already
// set skips the engine.
void WaitOn(EventHolder& event) {
    // Never makes the engine: a destructor after the kit's end waits plainly.
    SocketEngine* e = event.IsSet() ? nullptr : GetWinsockIfMade();
    if (e)
        WaitForOperation(*e, event);
    else
        event.Wait();
}

bool IsEncryptedHeader(uint8_t b) { return b == 2 || b == 4 || b == 6 || b == 8 || b == 12; }

// Ten bytes are needed: two 32-bit numbers and a 16-bit status. The match is 01 00 00 00, 0F 00 00
// 00, F9 FF, the last being -7 with the low byte first.
bool IsSessionLostReply(const uint8_t* m, uint32_t n) {
    if (n < 10) return false;
    return ReadU32LE(m) == 1 && ReadU32LE(m + 4) == 15 && static_cast<int16_t>(ReadU16LE(m + 8)) == -7;
}

template <typename R, typename D>
CompletionContainer<R> Handler(void (*f)(R, D), D d) {
    return CompletionContainer<R>(new CompletionWithContents<R, D>(f, d, true));
}

// Wakes a synchronous caller after the caller's own container ran.
template <typename R>
struct SyncWake : Completion<R> {
    // Both pointers refer to locals of the waiting call, which stays in its frame until the event
    // is set.
    SyncWake(const CompletionContainer<R>& c, R* out, EventHolder* ev) : Completion<R>(true), caller(c), out(out), ev(ev) {}
    void Complete(R r) override {
        caller.Complete(r);
        *out = r;
        // Copied out because Done may free this completion. Set comes last: once the waiter runs,
        // its result and event go out of scope.
        EventHolder* e = ev;
        this->Done();
        e->Set();
    }
    CompletionContainer<R> caller;
    R* out;
    EventHolder* ev;
};

}  // namespace

// A socket that does not encrypt has to accept plain messages, whatever acceptPlain says. The
// identity is copied, so the caller's may go away, and a reference to the session table is taken.
AuthSocket::AuthSocket(const Identity* identity, Socket* wrapped, bool ownsWrapped, uint8_t lengthFieldSize,
                       bool sessionIds, bool encrypt, bool acceptPlain, bool sequenceNumbers, bool acceptSessions,
                       uint32_t sessionLifetimeSeconds, bool requestFlagBit)
    : TMsgSocket(wrapped, ownsWrapped, lengthFieldSize, 65535),
      sessionLifetime_(sessionLifetimeSeconds),
      sequenceNumbers_(sequenceNumbers),
      encrypt_(encrypt),
      acceptPlain_(acceptPlain || !encrypt),
      acceptSessions_(acceptSessions),
      requestFlagBit_(requestFlagBit),
      sessionIds_(sessionIds),
      table_(AcquireSessionTable()),
      identity_(identity ? new Identity(*identity) : nullptr) {
    // Stands in until TakePeerAddress finds the wrapped socket's real address.
    peerAddress_ = IPSocket::Address(0xFFFFFFFFu, 0);
}

namespace {
// The socket whose authentication completions this thread is running now.
thread_local const AuthSocket* tEnding = nullptr;
}  // namespace

// Ends the work that still points to this socket, in order: the exchange, the receives, the
// callers that joined an exchange, the session and the table.
AuthSocket::~AuthSocket() {
    bool running = false;
    {
        CritSectLock g(lock_);
        running = authenticating_;
    }
    if (running && tEnding != this) {
        // The exchange ends at once on a closed connection; it refers to this socket.
        if (Wrapped()) Wrapped()->Close(0, false, {});
    }
    // Inside one of its own authentication callbacks the socket must not wait, as
    // EndAuthentication sets the event only after those callbacks return.
    if (tEnding != this) WaitOn(*idle_);
    // A receive still under way refers to this socket: it ends as closed first.
    bool receiving = false;
    {
        CritSectLock g(lock_);
        receiving = receives_ > 0;
    }
    if (receiving && Wrapped()) {
        Wrapped()->Close(0, false, {});
        // Deliver sets this event once the last receive has let go of the socket.
        WaitOn(*receivesIdle_);
    }
    std::deque<CompletionContainer<AuthResult>> waiters;
    {
        CritSectLock g(lock_);
        // Moved out under the lock and completed outside it, so a callback can use the socket's
        // lock freely.
        waiters.swap(waiting_);
    }
    // Nobody is left waiting for a socket that is gone.
    for (auto& c : waiters) c.Complete({SOCK_CLOSED, this});
    // Must come before the table is released, since the session may be kept there.
    ReleaseSession();
    ReleaseSessionTable();
    // The wrapped socket is the message socket's to delete, once.
}

Socket::RawAddress AuthSocket::PeerAddress() {
    CritSectLock g(lock_);
    return peerAddress_;
}

// Works only for a WSSocket; with another wrapped socket the address stays as it was. The engine's
// lock and the socket's are taken one after the other, not nested.
void AuthSocket::TakePeerAddress() {
    auto* ws = dynamic_cast<WSSocket*>(Wrapped());
    if (!ws) return;
    RawAddress a;
    if (SocketEngine* e = GetWinsockIfMade()) {
        CritSectLock k(e->kitLock);
        a = ws->address;
    } else {
        a = ws->address;
    }
    CritSectLock g(lock_);
    peerAddress_ = a;
}

bool AuthSocket::IsAuthenticated() {
    CritSectLock g(lock_);
    return authenticated_;
}

bool AuthSocket::IsAuthenticating() {
    CritSectLock g(lock_);
    return authenticating_;
}

uint16_t AuthSocket::SessionId() {
    CritSectLock g(lock_);
    if (!session_) return 0;
    CritSectLock s(session_->lock);
    return session_->sessionId;
}

// The caller gets a reference of its own and must release it; null when there is no session.
AuthSession* AuthSocket::AcquireSession() {
    CritSectLock g(lock_);
    if (session_) AddSessionReference(session_);
    return session_;
}

QELAuth::Auth1Certificate* AuthSocket::GetPeerCertificate() {
    CritSectLock g(lock_);
    if (!session_) return nullptr;
    CritSectLock s(session_->lock);
    // A copy the caller owns, so it stays valid after the session has gone.
    return new QELAuth::Auth1Certificate(session_->peerCertificate);
}

// Takes over the caller's reference to s. The session's settings replace the socket's, because
// they are what the two sides agreed on.
void AuthSocket::AdoptSession(AuthSession* s) {
    AuthSession* old = nullptr;
    {
        CritSectLock g(lock_);
        if (session_ != s) old = session_;
        session_ = s;
        authenticated_ = true;
        CritSectLock l(s->lock);
        sequenceNumbers_ = s->sequenceNumbers;
        encrypt_ = s->encrypt;
        acceptPlain_ = s->acceptPlain;
        sessionKey_ = s->key;
    }
    // Released after the locks, as this may destroy the old session.
    if (old) ReleaseSessionReference(old);
}

// Gives up the socket's reference. A last reference either moves the session into the table or
// destroys it; other holders keep it alive otherwise.
void AuthSocket::ReleaseSession() {
    AuthSession* s = nullptr;
    RawAddress peer;
    {
        CritSectLock g(lock_);
        s = session_;
        // Cleared under the lock first, so two calls at once cannot give up the same reference.
        session_ = nullptr;
        authenticated_ = false;
        peer = peerAddress_;
    }
    if (!s) return;
    bool last = false, keep = false;
    {
        CritSectLock l(s->lock);
        last = --s->references <= 0;
        // Kept only when a later connection could use it: made as requester, not marked bad, and
        // with session ids, since the id is how the peer finds it again.
        keep = last && !s->createdByAnswerer && !s->bad && sessionIds_;
        // The count had dropped to 0; this one reference now belongs to the table.
        if (keep) s->references = 1;
    }
    // The table's lock is never taken inside a session's.
    if (keep)
        table_->Keep(peer, s);
    else if (last)
        delete s;
}

void AuthSocket::DropSession() {
    {
        CritSectLock g(lock_);
        if (session_) {
            CritSectLock l(session_->lock);
            // Marked before the release, so ReleaseSession does not store a session whose counters
            // no longer agree with the peer's.
            session_->bad = true;
        }
    }
    ReleaseSession();
}

// ---- authentication ----

namespace {

// State of one OpenAndAuthenticate call, deleted by OpenFinish after the caller has been told.
struct OpenStep {
    AuthSocket* socket;
    bool authenticate;
    int32_t timeout;
    CompletionContainer<Socket::OpenResult> caller;
};

void OpenFinish(OpenStep* d, int32_t status) {
    d->caller.Complete({d->socket, status});
    delete d;
}

void OpenAuthDone(AuthSocket::AuthResult r, OpenStep* d) {
    // An open connection without the wanted authentication is not left behind.
    if (r.status != SOCK_OK) d->socket->Close(0, false, {});
    OpenFinish(d, r.status);
}

// Authentication starts only after a successful open and only if it was asked for.
void OpenOpened(Socket::OpenResult r, OpenStep* d) {
    if (r.status != SOCK_OK || !d->authenticate) return OpenFinish(d, r.status);
    // Without an identity there is nothing to prove: the open is the whole step.
    if (!d->socket->GetIdentity()) return OpenFinish(d, SOCK_OK);
    d->socket->Authenticate(false, d->timeout, true, Handler(OpenAuthDone, d));
}

}  // namespace

int32_t AuthSocket::OpenAndAuthenticate(bool authenticate, int32_t timeout, bool async,
                                        const CompletionContainer<OpenResult>& done) {
    if (!Wrapped()) {
        done.Complete({this, AUTH_NO_SOCKET});
        return AUTH_NO_SOCKET;
    }
    // Without session ids a session cannot be named on another connection, so the old one is
    // dropped before opening.
    if (!sessionIds_ && authenticate) ReleaseSession();
    auto* d = new (std::nothrow) OpenStep{this, authenticate, timeout, done};
    if (!d) {
        done.Complete({this, SOCK_OUT_OF_MEMORY});
        return SOCK_OUT_OF_MEMORY;
    }
    if (async) {
        Open(nullptr, timeout, true, Handler(OpenOpened, d));
        return SOCK_STARTED;
    }
    EventHolder finished(false);
    OpenResult result{this, SOCK_STARTED};
    // Put in place before Open starts, since the open may complete before the call returns.
    d->caller = CompletionContainer<OpenResult>(new SyncWake<OpenResult>(done, &result, &finished));
    Open(nullptr, timeout, true, Handler(OpenOpened, d));
    WaitOn(finished);
    // Holds the final status by now, written by SyncWake before it set the event.
    return result.status;
}

// Starts an exchange, joins the one under way or returns at once if the socket is authenticated.
// The completion runs in each case, also when the result is known immediately. force drops an
// existing session first.
int32_t AuthSocket::Authenticate(bool force, int32_t timeout, bool async, const CompletionContainer<AuthResult>& done) {
    if (!Wrapped()) {
        done.Complete({AUTH_NO_SOCKET, this});
        return AUTH_NO_SOCKET;
    }
    if (!identity_) {
        // Nothing was proved: not a success.
        done.Complete({AUTH_NO_IDENTITY, this});
        return AUTH_NO_IDENTITY;
    }
    // Done before the socket's lock is taken, as it takes the engine's lock. The address is needed
    // to look up and to store kept sessions.
    TakePeerAddress();
    CritSectLock g(lock_);
    if (authenticated_ && !force) {
        g.Release();
        done.Complete({SOCK_OK, this});
        return SOCK_OK;
    }
    // One exchange serves all callers: later ones queue their completion and get the same status,
    // and their own time-out and force have no effect.
    if (authenticating_) {
        waiting_.push_back(done);
        g.Release();
        if (async) return SOCK_STARTED;
        // Waits with no lock held: the exchange needs the socket lock to end.
        WaitOn(*idle_);
        CritSectLock again(lock_);
        // Stored by EndAuthentication before it set the event.
        return lastStatus_;
    }
    authenticating_ = true;
    // Reset in the same locked step that sets the flag, so a caller that joins cannot find the
    // event still set from an earlier exchange.
    idle_->Reset();
    const bool dropFirst = force && authenticated_;
    g.Release();
    // Outside the lock, because the release may go on to the table. Without it SendRequest would
    // find the socket authenticated and end at once.
    if (dropFirst) ReleaseSession();

    AuthResult result{SOCK_STARTED, this};
    EventHolder finished(false);
    CompletionContainer<AuthResult> container = done;
    if (!async) container = CompletionContainer<AuthResult>(new SyncWake<AuthResult>(done, &result, &finished));
    if (!StartPeerExchange(this, timeout, container)) {
        // Nothing was started, so the exchange is ended here; that also tells the callers that
        // joined in the meantime.
        EndAuthentication(SOCK_OUT_OF_MEMORY, container);
        if (!async) return SOCK_OUT_OF_MEMORY;
    }
    // The exchange may have ended already and its callback freed the socket, so no member is
    // touched from here on.
    if (async) return SOCK_STARTED;
    WaitOn(finished);
    return result.status;
}

// The one way out of an exchange, successful or not. The flag, the queue and the status change
// together under the lock; then the starter's completion runs, followed by those of the callers
// that joined.
void AuthSocket::EndAuthentication(int32_t status, const CompletionContainer<AuthResult>& caller) {
    std::deque<CompletionContainer<AuthResult>> moved;
    {
        CritSectLock g(lock_);
        authenticating_ = false;
        moved.swap(waiting_);
        lastStatus_ = status;
    }
    // A shared copy keeps the event alive if a callback destroys the socket.
    const std::shared_ptr<EventHolder> idle = idle_;
    // Saved and restored, as a callback can end another socket's exchange on the same thread.
    const AuthSocket* outer = tEnding;
    tEnding = this;
    caller.Complete({status, this});
    for (auto& c : moved) c.Complete({status, this});
    tEnding = outer;
    // Last, and through the shared event: the socket may be gone by now.
    idle->Set();
}

// ---- sending ----

namespace {

// Remembers the caller's own message and length, since the layer below reports those of the
// encrypted frame.
struct SendStep {
    AuthSocket* socket;
    const uint8_t* message;
    uint32_t length;
    bool encrypted;
    CompletionContainer<AuthSocket::AuthSendRawMsgResult> caller;
};

void SendDone(TMsgSocket::SendRawMsgResult r, SendStep* d) {
    d->caller.Complete({d->socket, d->message, d->length, r.closed, r.success, d->encrypted});
    delete d;
}

}  // namespace

// Sends plain or encrypted. An encrypted frame is a header byte, the 16-bit session id if ids are
// used, and the encrypted body, which starts with a 16-bit sequence number if numbers are used.
// Most failures run the completion and return false before anything reaches the message socket.
bool AuthSocket::AuthSendRawMsg(uint32_t length, const uint8_t* message, bool encrypt, int32_t timeout, bool async,
                                bool copy, const CompletionContainer<AuthSendRawMsgResult>& done) {
    AuthSession* s = nullptr;
    bool authed = false, wantEncrypt = false;
    {
        CritSectLock g(lock_);
        authed = authenticated_;
        wantEncrypt = encrypt && encrypt_;
        if (authed && session_) {
            s = session_;
            // Keeps the session alive after the socket's lock is released, even if another thread
            // drops it.
            AddSessionReference(s);
        }
    }
    // Gives back the session reference, if one was taken, before the caller is told.
    auto fail = [&](bool encrypted) {
        if (s) ReleaseSessionReference(s);
        done.Complete({this, message, length, false, false, encrypted});
        return false;
    };
    if (!authed || !wantEncrypt) {
        // A requester that proves an identity and encrypts never falls back
        // to plain because its session was lost: that would be a downgrade.
        // (Whether an answering side serves plain callers is its own choice.)
        if (!authed && wantEncrypt && identity_ && !acceptSessions_) return fail(false);
        auto* d = new (std::nothrow) SendStep{this, message, length, false, done};
        if (!d) return fail(false);
        if (s) ReleaseSessionReference(s);
        // Names the base class, since the virtual call would come back here through the override.
        return TMsgSocket::SendRawMsg(length, message, timeout, async, copy, Handler(SendDone, d));
    }
    if (!message || length == 0 || !s) return fail(true);
    const uint8_t first = message[0];
    // A message starting with 3, 5 or 7 has that byte folded into the header. One starting with 5
    // gets header 6 and loses its first byte; the receiver puts 5 back. Other messages go whole
    // under header 2.
    const bool small = first == 3 || first == 5 || first == 7;
    const uint8_t header = small ? static_cast<uint8_t>(first + 1) : 2;
    const uint32_t skip = small ? 1 : 0;

    // Held from taking the number until the frame is handed over.
    CritSectLock sl(s->lock);
    if (s->key.GetKeyLen() == 0) {
        sl.Release();
        return fail(true);
    }
    s->lastUse = os::WallSeconds();
    std::vector<uint8_t> plain;
    plain.reserve(length + 2);
    uint16_t seq = 0;
    if (sequenceNumbers_) {
        // A message of 10 bytes starting with 5, with number 7, gives 07 00 and the other 9 bytes:
        // 11 bytes to encrypt. The counter is 16 bits wide and wraps to 0 after 65535.
        seq = s->nextOut++;
        plain.push_back(static_cast<uint8_t>(seq));
        plain.push_back(static_cast<uint8_t>(seq >> 8));
    }
    plain.insert(plain.end(), message + skip, message + length);
    QELCrypt::CryptResult sealed;
    try {
        sealed = s->key.Encrypt(plain.data(), static_cast<uint32_t>(plain.size()));
    } catch (QELCommon::QELException& e) {
        e.SetLogOnDestruction(false);
    }
    // Allocated before the frame goes out, so that a failure here can still take the number back.
    auto* d = sealed ? new (std::nothrow) SendStep{this, message, length, true, done} : nullptr;
    if (!d) {
        // The number goes back, so the sequence stays without gaps.
        if (sequenceNumbers_) --s->nextOut;
        sl.Release();
        return fail(true);
    }
    // Three bytes on top cover the longest prefix, the header and the id. An id of 0x0102 goes out
    // as 02 01.
    std::vector<uint8_t> frame;
    frame.reserve(3 + sealed.length);
    frame.push_back(header);
    if (sessionIds_) {
        frame.push_back(static_cast<uint8_t>(s->sessionId));
        frame.push_back(static_cast<uint8_t>(s->sessionId >> 8));
    }
    frame.insert(frame.end(), sealed.data.get(), sealed.data.get() + sealed.length);
    // Sent under the session's lock, so frames leave in sequence order.
    const bool ok = TMsgSocket::SendRawMsg(static_cast<uint32_t>(frame.size()), frame.data(), timeout, async, true,
                                           Handler(SendDone, d));
    sl.Release();
    // After unlocking, because the last release destroys the session together with its lock.
    ReleaseSessionReference(s);
    return ok;
}

bool AuthSocket::AuthSendBaseMsg(QELMsg::BaseMessage* message, bool encrypt, int32_t timeout, bool async, bool copy,
                                 const CompletionContainer<AuthSendBaseMsgResult>& done) {
    // Puts the message object into the result in place of the raw bytes and length.
    struct Forward : Completion<AuthSendRawMsgResult> {
        Forward(QELMsg::BaseMessage* m, const CompletionContainer<AuthSendBaseMsgResult>& c)
            : Completion(true), message(m), caller(c) {}
        void Complete(AuthSendRawMsgResult r) override {
            caller.Complete({r.socket, message, r.closed, r.success, r.encrypted});
            Done();
        }
        QELMsg::BaseMessage* message;
        CompletionContainer<AuthSendBaseMsgResult> caller;
    };
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    try {
        if (message) {
            // Packing may throw; both exception types end as a failed send with no bytes, so the
            // completion still runs.
            message->Pack();
            bytes = message->GetHeaderPtr();
            length = message->GetDataLen();
        }
    } catch (const QELCommon::QELException&) {
        bytes = nullptr;
    } catch (const QELCommon::MemoryException&) {
        bytes = nullptr;
    }
    if (!bytes) {
        done.Complete({this, message, false, false, false});
        return false;
    }
    return AuthSendRawMsg(length, bytes, encrypt && encrypt_, timeout, async, copy,
                          CompletionContainer<AuthSendRawMsgResult>(new Forward(message, done)));
}

// Overrides the message socket's send, so code that knows only the base class gets encryption too.
// Reduce drops the encrypted flag, which the base result lacks.
bool AuthSocket::SendRawMsg(uint32_t length, const uint8_t* message, int32_t timeout, bool async, bool copy,
                            const CompletionContainer<SendRawMsgResult>& done) {
    struct Reduce : Completion<AuthSendRawMsgResult> {
        explicit Reduce(const CompletionContainer<SendRawMsgResult>& c) : Completion(true), caller(c) {}
        void Complete(AuthSendRawMsgResult r) override {
            caller.Complete({r.socket, r.message, r.length, r.closed, r.success});
            Done();
        }
        CompletionContainer<SendRawMsgResult> caller;
    };
    return AuthSendRawMsg(length, message, encrypt_, timeout, async, copy,
                          CompletionContainer<AuthSendRawMsgResult>(new Reduce(done)));
}

bool AuthSocket::SendBaseMsg(QELMsg::BaseMessage* message, int32_t timeout, bool async, bool copy,
                             const CompletionContainer<SendBaseMsgResult>& done) {
    struct Reduce : Completion<AuthSendBaseMsgResult> {
        explicit Reduce(const CompletionContainer<SendBaseMsgResult>& c) : Completion(true), caller(c) {}
        void Complete(AuthSendBaseMsgResult r) override {
            caller.Complete({r.socket, r.message, r.closed, r.success});
            Done();
        }
        CompletionContainer<SendBaseMsgResult> caller;
    };
    // The base-class entry for message objects follows the socket's own encryption setting.
    return AuthSendBaseMsg(message, encrypt_, timeout, async, copy,
                           CompletionContainer<AuthSendBaseMsgResult>(new Reduce(done)));
}

// ---- receiving ----

struct AuthSocket::RecvData {
    AuthSocket* socket = nullptr;
    uint8_t** messageOut = nullptr;
    uint32_t* lengthOut = nullptr;
    bool acceptPlain = false;
    int32_t timeout = -1;
    // Decides who frees the record: Deliver when asynchronous, the waiting caller otherwise.
    bool async = false;
    CompletionContainer<AuthRecvRawMsgResult> caller;
    AuthRecvRawMsgResult result;
    EventHolder finished{false};
    // Lives as long as the record. The request and the second challenge of a peer's exchange must
    // therefore arrive within one receive call, which HandleRecv ensures by receiving again on the
    // same record.
    AnswerState answer;
};

namespace {

// Ends a receive exactly once: fills the caller's pointers, counts the receive out, runs the
// completion and then frees the record or wakes the waiter.
void Deliver(AuthSocket::RecvData* d, AuthSocket::AuthRecvRawMsgResult r) {
    if (d->messageOut) *d->messageOut = r.message;
    if (d->lengthOut) *d->lengthOut = r.length;
    // Stored for the synchronous path, which reads it after waking.
    d->result = r;
    {
        // Before the caller hears of it: the caller may free the socket.
        AuthSocket* s = d->socket;
        CritSectLock g(s->lock_);
        if (--s->receives_ == 0) s->receivesIdle_->Set();
    }
    d->caller.Complete(r);
    if (d->async)
        delete d;
    else
        d->finished.Set();
}

void OnRecv(TMsgSocket::RecvRawMsgResult r, AuthSocket::RecvData* d) { d->socket->HandleRecv(d, r); }

}  // namespace

// The base-class receive delivers raw frames; a virtual call would end up in this class's own
// receive again.
void AuthSocket::IssueRecv(RecvData* d) {
    TMsgSocket::RecvRawMsg(nullptr, nullptr, d->timeout, true, Handler(OnRecv, d));
}

// Sorts one received frame: none at all, part of a peer's exchange, a session-lost reply, or a
// message to decrypt. The raw bytes are freed here or handed to DecryptMessage.
void AuthSocket::HandleRecv(RecvData* d, RecvRawMsgResult r) {
    if (!r.message) return Deliver(d, {this, nullptr, 0, r.closed, false, false, r.malformed});
    bool authed = false;
    {
        CritSectLock g(lock_);
        authed = authenticated_;
        // Only an answering stream socket that is not authenticated takes this path. Four bytes
        // are checked before the service number is read.
        if (!authed && acceptSessions_ && r.length >= 4 && ReadU32LE(r.message) == 203 && GetType() == 1) {
            // The peer exchange, answered here; its messages never reach the caller.
            const bool closed = AnswerPeerMessage(this, d->answer, r.message, r.length);
            delete[] r.message;
            g.Release();
            // The answerer has closed the connection after a failed exchange, so the caller sees
            // it as closed.
            if (closed) return Deliver(d, {this, nullptr, 0, true, false, false, false});
            return IssueRecv(d);
        }
    }
    if ((authed || minus7IsSessionLost_) && IsSessionLostReply(r.message, r.length)) {
        delete[] r.message;
        {
            CritSectLock g(lock_);
            // The session object stays with the socket; clearing the flag is what lets the next
            // Authenticate run an exchange.
            authenticated_ = false;
        }
        return Deliver(d, {this, nullptr, 0, false, false, true, false});
    }
    uint8_t* plain = nullptr;
    uint32_t plainLength = 0;
    bool encrypted = false;
    if (!DecryptMessage(d->acceptPlain, r.message, r.length, &plain, &plainLength, &encrypted)) {
        // A stream that carried an unreadable frame cannot be trusted further.
        if (GetType() == 1) Close(0, false, {});
        return Deliver(d, {this, nullptr, 0, r.closed, encrypted, false, true});
    }
    // Ownership of the plain bytes passes to the caller.
    Deliver(d, {this, plain, plainLength, r.closed, encrypted, false, false});
}

// Takes ownership of raw and on success hands out bytes to be freed with delete[]. It finds the
// session, checks the sequence number and rebuilds the message. False means that the frame cannot
// be used; encrypted is still set, so the caller can tell which kind it was.
bool AuthSocket::DecryptMessage(bool acceptPlain, uint8_t* raw, uint32_t length, uint8_t** plainOut,
                                uint32_t* plainLength, bool* encrypted) {
    std::unique_ptr<uint8_t[]> owned(raw);
    *plainOut = nullptr;
    *plainLength = 0;
    *encrypted = false;
    if (!raw || length == 0) return false;
    const uint8_t header = raw[0];
    if (!IsEncryptedHeader(header)) {
        // On an authenticated, encrypting socket a plain message is refused unless this receive
        // allows it. Before authentication plain messages pass.
        CritSectLock g(lock_);
        // A session agreed without encryption carries plain messages.
        if (authenticated_ && !acceptPlain && encrypt_) return false;
        *plainOut = owned.release();
        *plainLength = length;
        return true;
    }
    *encrypted = true;
    // A frame needs the header and two more bytes. This also covers the read of the id at offset
    // 1; length is at least 1 here, so the subtraction cannot wrap.
    if (length - 1 < 2) return false;
    uint32_t at = 1;
    AuthSession* s = nullptr;
    {
        CritSectLock g(lock_);
        if (sessionIds_) {
            const uint16_t id = ReadU16LE(raw + 1);
            at = 3;
            // An authenticated socket accepts frames of its own session only. A socket not yet
            // authenticated may look the id up in the table.
            if (authenticated_) {
                if (!session_) return false;
                CritSectLock l(session_->lock);
                if (session_->sessionId != id) return false;
                s = session_;
                // Counted directly, as the session's lock is already held.
                ++s->references;
            } else if (acceptSessions_) {
                s = table_->FindAccepted(id);
                if (!s) return false;
            }
        }
        // Reached without session ids, where the connection alone determines the session.
        if (!s && session_) {
            s = session_;
            AddSessionReference(s);
        }
        if (!s) return false;
        if (!session_) {
            // A new connection of a known session takes it up.
            session_ = s;
            // A second reference: this one is the socket's, the one from the lookup serves this
            // call.
            AddSessionReference(s);
            authenticated_ = true;
            CritSectLock l(s->lock);
            sequenceNumbers_ = s->sequenceNumbers;
            encrypt_ = s->encrypt;
            acceptPlain_ = s->acceptPlain;
            sessionKey_ = s->key;
        } else if (session_ != s) {
            // The frame names another session than the one the socket holds; a connection does not
            // switch sessions.
            g.Release();
            ReleaseSessionReference(s);
            return false;
        }
    }
    // Declared before the session's lock is taken, so on every return the lock is released first
    // and the reference after it.
    struct Ref {
        AuthSession* s;
        ~Ref() { ReleaseSessionReference(s); }
    } ref{s};
    bool sequenceError = false;
    std::vector<uint8_t> out;
    {
        CritSectLock l(s->lock);
        // A session agreed as plain refuses encrypted frames, and without a key there is nothing
        // to decrypt with.
        if (!encrypt_ || s->key.GetKeyLen() == 0) return false;
        QELCrypt::CryptResult plain;
        // A frame that ends right after the id has an empty body, so there is nothing to decrypt.
        if (length > at) {
            try {
                plain = s->key.Decrypt(raw + at, length - at);
            } catch (QELCommon::QELException& e) {
                e.SetLogOnDestruction(false);
                return false;
            }
            if (!plain) return false;
        }
        const uint8_t* body = plain.data.get();
        uint32_t bodyLength = plain.length;
        if (sequenceNumbers_) {
            // Too short to hold a number counts as a sequence error, just like a wrong number.
            if (bodyLength < 2) {
                sequenceError = true;
            } else {
                const uint16_t seq = ReadU16LE(body);
                // Datagrams may skip ahead (losses) but never go back; the
                // comparison is serial, so the counter may wrap.
                const bool ok = GetType() == 2 ? static_cast<int16_t>(seq - s->expectedIn) >= 0 : seq == s->expectedIn;
                if (ok) {
                    // Moves past the accepted number. For datagrams with 5 expected, 9 is taken
                    // and 10 comes next; a late 7 gives -3 and fails. Across the wrap, 2 after an
                    // expected 65535 gives 3 and passes.
                    s->expectedIn = static_cast<uint16_t>(seq + 1);
                    body += 2;
                    bodyLength -= 2;
                } else {
                    sequenceError = true;
                }
            }
            if (sequenceError) s->bad = true;
        }
        if (!sequenceError) {
            // Restores the first byte that the sender folded into the header: 6 becomes 5. Header
            // 2 has nothing to restore.
            if (header == 4 || header == 6 || header == 8) out.push_back(static_cast<uint8_t>(header - 1));
            if (bodyLength) out.insert(out.end(), body, body + bodyLength);
        }
    }
    if (sequenceError) {
        // Called after the session's lock is free, since DropSession takes the socket's lock first
        // and then the session's.
        DropSession();
        return false;
    }
    // An encrypted frame must yield at least one byte; the caller treats an empty one as
    // malformed.
    if (out.empty()) return false;
    auto* bytes = new (std::nothrow) uint8_t[out.size()];
    if (!bytes) return false;
    std::memcpy(bytes, out.data(), out.size());
    *plainOut = bytes;
    *plainLength = static_cast<uint32_t>(out.size());
    return true;
}

uint8_t* AuthSocket::AuthRecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, bool acceptPlain, int32_t timeout,
                                    bool async, const CompletionContainer<AuthRecvRawMsgResult>& done) {
    // Cleared first, so the caller's variables are defined on each failure path.
    if (messageOut) *messageOut = nullptr;
    if (lengthOut) *lengthOut = 0;
    auto* d = new (std::nothrow) RecvData;
    if (d) {
        d->socket = this;
        d->messageOut = messageOut;
        d->lengthOut = lengthOut;
        d->acceptPlain = acceptPlain;
        d->timeout = timeout;
        d->async = async;
        d->caller = done;
    }
    if (!d) {
        done.Complete({this, nullptr, 0, false, false, false, false});
        return nullptr;
    }
    {
        CritSectLock g(lock_);
        // The first receive under way resets the event and the last one sets it; the destructor
        // waits for it.
        if (receives_++ == 0) receivesIdle_->Reset();
    }
    IssueRecv(d);
    if (async) return nullptr;
    WaitOn(d->finished);
    // Read before the delete. The caller owns the returned bytes, which are the same ones its
    // completion and messageOut received.
    uint8_t* result = d->result.message;
    delete d;
    return result;
}

uint8_t* AuthSocket::RecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, int32_t timeout, bool async,
                                const CompletionContainer<RecvRawMsgResult>& done) {
    // Drops the encrypted and session-lost flags, which the base result has no place for; a lost
    // session shows up there as a missing message.
    struct Reduce : Completion<AuthRecvRawMsgResult> {
        explicit Reduce(const CompletionContainer<RecvRawMsgResult>& c) : Completion(true), caller(c) {}
        void Complete(AuthRecvRawMsgResult r) override {
            caller.Complete({r.socket, r.message, r.length, r.closed, r.malformed});
            Done();
        }
        CompletionContainer<RecvRawMsgResult> caller;
    };
    bool acceptPlain = false;
    {
        // The setting can change when a session is adopted, so it is read under the lock for each
        // receive.
        CritSectLock g(lock_);
        acceptPlain = acceptPlain_;
    }
    return AuthRecvRawMsg(messageOut, lengthOut, acceptPlain, timeout, async,
                          CompletionContainer<AuthRecvRawMsgResult>(new Reduce(done)));
}

QELMsg::BaseMessage* AuthSocket::AuthRecvBaseMsg(QELMsg::BaseMessage** messageOut, bool acceptPlain, int32_t timeout,
                                                 bool async, const CompletionContainer<AuthRecvBaseMsgResult>& done) {
    if (messageOut) *messageOut = nullptr;
    struct Build : Completion<AuthRecvRawMsgResult> {
        Build(QELMsg::BaseMessage** out, const CompletionContainer<AuthRecvBaseMsgResult>& c,
              QELMsg::BaseMessage** sync)
            : Completion(true), out(out), caller(c), sync(sync) {}
        void Complete(AuthRecvRawMsgResult r) override {
            // Builds a message object from the bytes; the raw bytes are freed right afterwards,
            // whether or not that worked.
            QELMsg::BaseMessage* m = QELMsg::CreateMessageFromRaw(r.message, r.length);
            // Bytes that arrived intact but make no message are reported as malformed too.
            const bool bad = r.malformed || (r.message && !m);
            delete[] r.message;
            if (out) *out = m;
            if (sync) *sync = m;
            caller.Complete({r.socket, m, r.closed, r.encrypted, r.sessionLost, bad});
            Done();
        }
        QELMsg::BaseMessage** out;
        CompletionContainer<AuthRecvBaseMsgResult> caller;
        QELMsg::BaseMessage** sync;
    };
    QELMsg::BaseMessage* result = nullptr;
    // An asynchronous call passes no pointer to the local result, as this frame may be gone when
    // the message arrives.
    AuthRecvRawMsg(nullptr, nullptr, acceptPlain, timeout, async,
                   CompletionContainer<AuthRecvRawMsgResult>(new Build(messageOut, done, async ? nullptr : &result)));
    return result;
}

QELMsg::BaseMessage* AuthSocket::RecvBaseMsg(QELMsg::BaseMessage** messageOut, int32_t timeout, bool async,
                                             const CompletionContainer<RecvBaseMsgResult>& done) {
    struct Reduce : Completion<AuthRecvBaseMsgResult> {
        explicit Reduce(const CompletionContainer<RecvBaseMsgResult>& c) : Completion(true), caller(c) {}
        void Complete(AuthRecvBaseMsgResult r) override {
            caller.Complete({r.socket, r.message, r.closed, r.malformed});
            Done();
        }
        CompletionContainer<RecvBaseMsgResult> caller;
    };
    // Same choice as in RecvRawMsg: the socket's own setting decides whether plain messages are
    // allowed.
    bool acceptPlain = false;
    {
        CritSectLock g(lock_);
        acceptPlain = acceptPlain_;
    }
    return AuthRecvBaseMsg(messageOut, acceptPlain, timeout, async,
                           CompletionContainer<AuthRecvBaseMsgResult>(new Reduce(done)));
}

// ---- requests ----

namespace {

struct RequestStep {
    AuthSocket* socket = nullptr;
    // A copy of the request, because it may be sent a second time after a new exchange, when the
    // caller's buffer may be gone.
    std::vector<uint8_t> request;
    uint8_t** replyOut = nullptr;
    uint32_t* replyLengthOut = nullptr;
    uint32_t retryPeriod = 0;
    int32_t timeout = -1;
    bool async = false;
    // Limits a request to one new exchange; a second session-lost reply ends it.
    bool reauthenticated = false;
    CompletionContainer<AuthSocket::AuthRecvRawMsgResult> caller;
    AuthSocket::AuthRecvRawMsgResult result;
    EventHolder finished{false};
};

// Fills the outputs, tells the caller, then frees the record or wakes the waiter, in the same
// order as Deliver.
void RequestFinish(RequestStep* d, AuthSocket::AuthRecvRawMsgResult r) {
    if (d->replyOut) *d->replyOut = r.message;
    if (d->replyLengthOut) *d->replyLengthOut = r.length;
    d->result = r;
    d->caller.Complete(r);
    if (d->async)
        delete d;
    else
        d->finished.Set();
}

void RequestSend(RequestStep* d);

void RequestReauthenticated(AuthSocket::AuthResult r, RequestStep* d) {
    // A failed new exchange is reported as a lost session, not with its own status.
    if (r.status != SOCK_OK) return RequestFinish(d, {d->socket, nullptr, 0, false, false, true, false});
    RequestSend(d);
}

// Passes a reply on, or, if the session was lost, closes, authenticates again and sends the same
// request once more.
void RequestReplied(AuthSocket::AuthRecvRawMsgResult r, RequestStep* d) {
    if (r.sessionLost) {
        // A status reply anyone on the path could forge: one new exchange per request.
        if (d->reauthenticated) return RequestFinish(d, {d->socket, nullptr, 0, false, false, true, false});
        d->reauthenticated = true;
        // The exchange opens the connection again, because TakeKeysAndOpen opens one that is not
        // open. HandleRecv has already cleared authenticated_, so Authenticate does not return
        // early.
        d->socket->Close(-1, false, {});
        d->socket->Authenticate(false, static_cast<int32_t>(d->retryPeriod), true,
                                Handler(RequestReauthenticated, d));
        return;
    }
    RequestFinish(d, r);
}

// Used for the first try and for the repeat. The send copies its bytes and has no completion; the
// receive that follows carries the result on to RequestReplied.
void RequestSend(RequestStep* d) {
    d->socket->AuthSendRawMsg(static_cast<uint32_t>(d->request.size()), d->request.data(), true, d->timeout, true, true,
                              {});
    bool acceptPlain = false;
    {
        // Read after authentication, since the session adopted there may have changed it.
        CritSectLock g(d->socket->lock_);
        acceptPlain = d->socket->acceptPlain_;
    }
    d->socket->AuthRecvRawMsg(nullptr, nullptr, acceptPlain, d->timeout, true, Handler(RequestReplied, d));
}

void AuthRequestOpened(Socket::OpenResult r, RequestStep* d) {
    // Covers both a failed open and a failed authentication, as OpenAndAuthenticate reports them
    // alike; the caller sees closed and session lost.
    if (r.status != SOCK_OK) return RequestFinish(d, {d->socket, nullptr, 0, true, false, true, false});
    RequestSend(d);
}

}  // namespace

// Opens, authenticates, sends and receives as one chain of steps over a RequestStep. The reply
// bytes go to replyOut, to the completion and, for a synchronous call, to the return value: the
// same buffer, to be freed once.
uint8_t* AuthSocket::AuthSendRawMsgRequest(uint32_t length, const uint8_t* request, uint8_t** replyOut,
                                           uint32_t* replyLengthOut, uint32_t retryPeriod, int32_t timeout,
                                           bool async, const CompletionContainer<AuthRecvRawMsgResult>& done) {
    if (replyOut) *replyOut = nullptr;
    if (replyLengthOut) *replyLengthOut = 0;
    // Only a stream socket with a non-empty request gets past this point; anything else is
    // reported as malformed without opening a connection.
    if (GetType() != 1 || !request || length == 0) {
        // Numbered datagram requests travel plain only (the message socket's own).
        done.Complete({this, nullptr, 0, false, false, false, true});
        return nullptr;
    }
    auto* d = new (std::nothrow) RequestStep;
    if (d) {
        d->socket = this;
        // Copied before the open starts, so the caller may reuse its buffer as soon as an
        // asynchronous call returns.
        d->request.assign(request, request + length);
        d->replyOut = replyOut;
        d->replyLengthOut = replyLengthOut;
        d->retryPeriod = retryPeriod;
        d->timeout = timeout;
        d->async = async;
        d->caller = done;
    }
    if (!d) {
        done.Complete({this, nullptr, 0, false, false, false, false});
        return nullptr;
    }
    // A connection in place and a kept or new session make this step short; without session ids
    // each request drops the old session and runs a new exchange.
    OpenAndAuthenticate(true, timeout, true, Handler(AuthRequestOpened, d));
    if (async) return nullptr;
    WaitOn(d->finished);
    // Taken from the record before it is deleted; in the asynchronous case RequestFinish deletes
    // it instead.
    uint8_t* reply = d->result.message;
    delete d;
    return reply;
}

QELMsg::BaseMessage* AuthSocket::AuthSendBaseMsgRequest(QELMsg::BaseMessage* request, QELMsg::BaseMessage** replyOut,
                                                        uint32_t retryPeriod, int32_t timeout, bool async,
                                                        const CompletionContainer<AuthRecvBaseMsgResult>& done) {
    if (replyOut) *replyOut = nullptr;
    struct Build : Completion<AuthRecvRawMsgResult> {
        Build(QELMsg::BaseMessage** out, const CompletionContainer<AuthRecvBaseMsgResult>& c,
              QELMsg::BaseMessage** sync)
            : Completion(true), out(out), caller(c), sync(sync) {}
        void Complete(AuthRecvRawMsgResult r) override {
            // Builds the reply object. On failure the raw pointer is null and the flags from the
            // raw result say why.
            QELMsg::BaseMessage* m = QELMsg::CreateMessageFromRaw(r.message, r.length);
            delete[] r.message;
            if (out) *out = m;
            if (sync) *sync = m;
            caller.Complete({r.socket, m, r.closed, r.encrypted, r.sessionLost, r.malformed});
            Done();
        }
        QELMsg::BaseMessage** out;
        CompletionContainer<AuthRecvBaseMsgResult> caller;
        QELMsg::BaseMessage** sync;
    };
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    try {
        if (request) {
            // The packed bytes belong to the message, but AuthSendRawMsgRequest copies them before
            // it returns, so the caller may free the message after that.
            request->Pack();
            bytes = request->GetHeaderPtr();
            length = request->GetDataLen();
        }
    } catch (const QELCommon::QELException&) {
        bytes = nullptr;
    }
    if (!bytes) {
        done.Complete({this, nullptr, false, false, false, true});
        return nullptr;
    }
    QELMsg::BaseMessage* result = nullptr;
    // The raw output pointers stay null: Build frees the raw bytes, and passing them out as well
    // would leave the caller with freed memory.
    AuthSendRawMsgRequest(length, bytes, nullptr, nullptr, retryPeriod, timeout, async,
                          CompletionContainer<AuthRecvRawMsgResult>(new Build(replyOut, done, async ? nullptr : &result)));
    return result;
}

}  // namespace QELAPI
