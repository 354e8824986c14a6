#include "BoreaApi/AuthSocket.h"

#include "BoreaApi/QELException.h"
#include "BoreaApi/SocketEngine.h"
#include "BoreaApi/WSSocketOps.h"

#include <memory>

namespace QELAPI {

std::atomic<bool> AuthSocket::minus7IsSessionLost_{false};

AuthSocket::AuthSocket(const Identity* identity, Socket* wrapped, bool ownsWrapped, uint8_t lengthFieldSize,
                       bool sessionIds, bool encrypt, bool acceptPlain, bool sequenceNumbers, bool acceptSessions,
                       uint32_t sessionLifetimeSeconds, bool requestFlagBit)
    : TMsgSocket(wrapped, ownsWrapped, lengthFieldSize, 65535),
      identity_(identity),
      sessionIds_(sessionIds),
      encrypt_(encrypt),
      acceptPlain_(acceptPlain || !encrypt),
      sequenceNumbers_(sequenceNumbers),
      acceptSessions_(acceptSessions),
      requestFlagBit_(requestFlagBit),
      sessionLifetime_(sessionLifetimeSeconds) {}

int32_t AuthSocket::Authenticate(bool, int32_t, bool, const CompletionContainer<AuthResult>& done) {
    const int32_t status = !Wrapped() || identity_ ? int32_t{AUTH_NO_SOCKET} : int32_t{SOCK_OK};
    done.Complete({status, this});
    return status;
}

namespace {

struct OpenThenAuth : Completion<Socket::OpenResult> {
    OpenThenAuth(AuthSocket* s, bool auth, int32_t t, const CompletionContainer<Socket::OpenResult>& c,
                 EventHolder* finished, int32_t* final)
        : Completion(true), socket(s), authenticate(auth), timeout(t), caller(c), finished(finished), final(final) {}
    void Complete(Socket::OpenResult r) override {
        int32_t status = r.status;
        if (status == SOCK_OK && authenticate) {
            status = socket->Authenticate(false, timeout, false, {});
            if (status != SOCK_OK) socket->Close(0, false, {});
        }
        caller.Complete({socket, status});
        // The waiter's own state: this completion may be freed by whoever wraps it.
        EventHolder* f = finished;
        if (final) *final = status;
        Done();
        if (f) f->Set();
    }
    AuthSocket* socket;
    bool authenticate;
    int32_t timeout;
    CompletionContainer<Socket::OpenResult> caller;
    EventHolder* finished;
    int32_t* final;
};

}  // namespace

int32_t AuthSocket::OpenAndAuthenticate(bool authenticate, int32_t timeout, bool async,
                                        const CompletionContainer<OpenResult>& done) {
    if (!Wrapped()) {
        done.Complete({this, AUTH_NO_SOCKET});
        return AUTH_NO_SOCKET;
    }
    if (async) {
        Open(nullptr, timeout, true,
             CompletionContainer<OpenResult>(new OpenThenAuth(this, authenticate, timeout, done, nullptr, nullptr)));
        return SOCK_STARTED;
    }
    EventHolder finished(false);
    int32_t status = SOCK_STARTED;
    Open(nullptr, timeout, true,
         CompletionContainer<OpenResult>(new OpenThenAuth(this, authenticate, timeout, done, &finished, &status)));
    SocketEngine* e = GetWinsock();
    if (e)
        WaitForOperation(*e, finished);
    else
        finished.Wait();
    return status;
}

namespace {

bool IsEncryptedHeader(uint8_t b) { return b == 2 || b == 4 || b == 6 || b == 8 || b == 12; }

bool IsSessionLostReply(const uint8_t* m, uint32_t n) {
    if (n < 10) return false;
    auto word = [&](int at) {
        return static_cast<uint32_t>(m[at]) | (static_cast<uint32_t>(m[at + 1]) << 8) |
               (static_cast<uint32_t>(m[at + 2]) << 16) | (static_cast<uint32_t>(m[at + 3]) << 24);
    };
    const int16_t status = static_cast<int16_t>(m[8] | (m[9] << 8));
    return word(0) == 1 && word(4) == 15 && status == -7;
}

struct AuthRecvData {
    AuthSocket* socket;
    uint8_t** messageOut;
    uint32_t* lengthOut;
    bool acceptPlain;
    CompletionContainer<AuthSocket::AuthRecvRawMsgResult> caller;
    uint8_t** sync;
};

struct Checked : Completion<TMsgSocket::RecvRawMsgResult> {
    explicit Checked(const AuthRecvData& d) : Completion(true), data(d) {}
    void Complete(TMsgSocket::RecvRawMsgResult r) override {
        AuthSocket::AuthRecvRawMsgResult out{data.socket, r.message, r.length, r.closed, false, false, r.malformed};
        if (r.message && AuthSocket::ReadStatusMinus7AsSessionLost() && IsSessionLostReply(r.message, r.length)) {
            delete[] r.message;
            out = {data.socket, nullptr, 0, false, false, true, false};
        } else if (r.message && IsEncryptedHeader(r.message[0])) {
            // No session to decrypt with: the stream can no longer be trusted. The
            // result says malformed, not closed: the peer did not hang up.
            delete[] r.message;
            if (data.socket->GetType() == 1) data.socket->Close(0, false, {});
            out = {data.socket, nullptr, 0, r.closed, true, false, true};
        }
        if (data.messageOut) *data.messageOut = out.message;
        if (data.lengthOut) *data.lengthOut = out.length;
        if (data.sync) *data.sync = out.message;
        data.caller.Complete(out);
        Done();
    }
    AuthRecvData data;
};

}  // namespace

uint8_t* AuthSocket::AuthRecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, bool acceptPlain, int32_t timeout,
                                    bool async, const CompletionContainer<AuthRecvRawMsgResult>& done) {
    if (messageOut) *messageOut = nullptr;
    if (lengthOut) *lengthOut = 0;
    uint8_t* result = nullptr;
    AuthRecvData d{this, messageOut, lengthOut, acceptPlain, done, async ? nullptr : &result};
    TMsgSocket::RecvRawMsg(nullptr, nullptr, timeout, async,
                           CompletionContainer<RecvRawMsgResult>(new Checked(d)));
    return result;
}

uint8_t* AuthSocket::RecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, int32_t timeout, bool async,
                                const CompletionContainer<RecvRawMsgResult>& done) {
    struct Reduce : Completion<AuthRecvRawMsgResult> {
        explicit Reduce(const CompletionContainer<RecvRawMsgResult>& c) : Completion(true), caller(c) {}
        void Complete(AuthRecvRawMsgResult r) override {
            caller.Complete({r.socket, r.message, r.length, r.closed, r.malformed});
            Done();
        }
        CompletionContainer<RecvRawMsgResult> caller;
    };
    return AuthRecvRawMsg(messageOut, lengthOut, acceptPlain_, timeout, async,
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
            QELMsg::BaseMessage* m = QELMsg::CreateMessageFromRaw(r.message, r.length);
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
    AuthRecvRawMsg(nullptr, nullptr, acceptPlain, timeout, async,
                   CompletionContainer<AuthRecvRawMsgResult>(new Build(messageOut, done, async ? nullptr : &result)));
    return result;
}

bool AuthSocket::AuthSendBaseMsg(QELMsg::BaseMessage* message, bool, int32_t timeout, bool async, bool copy,
                                 const CompletionContainer<AuthSendBaseMsgResult>& done) {
    struct Forward : Completion<SendBaseMsgResult> {
        Forward(AuthSocket* s, const CompletionContainer<AuthSendBaseMsgResult>& c)
            : Completion(true), socket(s), caller(c) {}
        void Complete(SendBaseMsgResult r) override {
            caller.Complete({socket, r.message, r.closed, r.success, false});
            Done();
        }
        AuthSocket* socket;
        CompletionContainer<AuthSendBaseMsgResult> caller;
    };
    return SendBaseMsg(message, timeout, async, copy,
                       CompletionContainer<SendBaseMsgResult>(new Forward(this, done)));
}

}  // namespace QELAPI
