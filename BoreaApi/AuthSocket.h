// A message socket that can prove both ends and encrypt what it carries. Only
// the plain path is here: a socket without an identity never authenticates,
// sends and receives plain frames, and refuses encrypted ones it cannot read.
#pragma once

#include "BoreaApi/TMsgSocket.h"

#include <atomic>
#include <cstdint>

namespace QELAPI {

class Identity;

enum : int32_t { AUTH_NO_SOCKET = 100014 };

class AuthSocket : public TMsgSocket {
public:
    struct AuthResult {
        int32_t status = 0;
        AuthSocket* socket = nullptr;
    };
    struct AuthRecvRawMsgResult {
        AuthSocket* socket = nullptr;
        uint8_t* message = nullptr;
        uint32_t length = 0;
        bool closed = false;
        bool encrypted = false;
        bool sessionLost = false;
        bool malformed = false;
    };
    struct AuthRecvBaseMsgResult {
        AuthSocket* socket = nullptr;
        QELMsg::BaseMessage* message = nullptr;
        bool closed = false;
        bool encrypted = false;
        bool sessionLost = false;
        bool malformed = false;
    };
    struct AuthSendBaseMsgResult {
        AuthSocket* socket = nullptr;
        QELMsg::BaseMessage* message = nullptr;
        bool closed = false;
        bool success = false;
        bool encrypted = false;
    };

    AuthSocket(const Identity* identity, Socket* wrapped, bool ownsWrapped, uint8_t lengthFieldSize,
               bool sessionIds, bool encrypt, bool acceptPlain, bool sequenceNumbers, bool acceptSessions,
               uint32_t sessionLifetimeSeconds, bool requestFlagBit);

    // Opens, then (when asked) authenticates; a failed authentication closes
    // the connection before the caller hears of it. The status is carried in
    // the result's status field.
    virtual int32_t OpenAndAuthenticate(bool authenticate, int32_t timeout, bool async,
                                        const CompletionContainer<OpenResult>& done);
    // Without an identity there is nothing to prove: 0 at once. The exchange
    // for a socket with an identity is not built yet: such a socket refuses.
    virtual int32_t Authenticate(bool force, int32_t timeout, bool async, const CompletionContainer<AuthResult>& done);
    virtual uint8_t* AuthRecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, bool acceptPlain, int32_t timeout,
                                    bool async, const CompletionContainer<AuthRecvRawMsgResult>& done);
    virtual QELMsg::BaseMessage* AuthRecvBaseMsg(QELMsg::BaseMessage** messageOut, bool acceptPlain, int32_t timeout,
                                                 bool async, const CompletionContainer<AuthRecvBaseMsgResult>& done);
    virtual bool AuthSendBaseMsg(QELMsg::BaseMessage* message, bool encrypt, int32_t timeout, bool async, bool copy,
                                 const CompletionContainer<AuthSendBaseMsgResult>& done);

    // Plain receives go through the same checks as the authenticated ones.
    uint8_t* RecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, int32_t timeout, bool async,
                        const CompletionContainer<RecvRawMsgResult>& done) override;

    // No session is kept on the plain path.
    void ReleaseSession() {}
    bool IsAuthenticated() const { return false; }

    // Test switch: a status reply of -7 (the peer lost the session) is reported
    // as session lost, as an authenticated socket would.
    static void SetReadStatusMinus7AsSessionLost(bool on) { minus7IsSessionLost_ = on; }
    static bool ReadStatusMinus7AsSessionLost() { return minus7IsSessionLost_; }

private:
    const Identity* identity_;
    bool sessionIds_, encrypt_, acceptPlain_, sequenceNumbers_, acceptSessions_, requestFlagBit_;
    uint32_t sessionLifetime_;
    static std::atomic<bool> minus7IsSessionLost_;
};

}  // namespace QELAPI
