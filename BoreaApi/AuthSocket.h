// A message socket that can prove both ends to each other with their
// certificates and then encrypt every message with a Blowfish session key.
// Without an identity it never authenticates: messages travel in the plain
// framing of the message socket. The proof is the peer exchange of service
// 203 (AuthExchange.cpp); its outcome is a shared AuthSession.
//
// Encrypted frame: header byte (2 for a message with the 8-byte header, else
// the plain header type plus 1), the 16-bit session id when session ids are
// on, then the Blowfish ciphertext of [16-bit sequence number] + message. The
// wire fixes the IV and carries no MAC: integrity rests on the sequence
// number and the framing checks alone.
#pragma once

#include "BoreaApi/AuthSession.h"
#include "BoreaApi/Identity.h"
#include "BoreaApi/TMsgSocket.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace QELAPI {

enum : int32_t {
    AUTH_NO_SOCKET = 100014,
    // Authenticate on a socket that has no identity to prove.
    AUTH_NO_IDENTITY = 100015,
    // The peer exchange (requester side).
    AUTH_BAD_CHALLENGE = 120001,
    AUTH_PEER_NOT_ACCEPTED = 120003,
    AUTH_NO_PRIVATE_KEY = 120004,
    AUTH_CHALLENGE_FAILED = 120005,
    AUTH_BAD_ANSWER = 120006,
};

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
        // The frame could not be read (framing, decryption, sequence), not a time-out.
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
    struct AuthSendRawMsgResult {
        AuthSocket* socket = nullptr;
        const uint8_t* message = nullptr;
        uint32_t length = 0;
        bool closed = false;
        bool success = false;
        bool encrypted = false;
    };
    struct AuthSendBaseMsgResult {
        AuthSocket* socket = nullptr;
        QELMsg::BaseMessage* message = nullptr;
        bool closed = false;
        bool success = false;
        bool encrypted = false;
    };
    struct AuthenticationData;
    struct RecvData;

    AuthSocket(const Identity* identity, Socket* wrapped, bool ownsWrapped, uint8_t lengthFieldSize,
               bool sessionIds, bool encrypt, bool acceptPlain, bool sequenceNumbers, bool acceptSessions,
               uint32_t sessionLifetimeSeconds, bool requestFlagBit);
    ~AuthSocket() override;

    // Opens, then (when asked) authenticates; a failed authentication closes
    // the connection before the caller hears of it. The status is carried in
    // the result's status field; without an identity it is 0 once open.
    virtual int32_t OpenAndAuthenticate(bool authenticate, int32_t timeout, bool async,
                                        const CompletionContainer<OpenResult>& done);
    // One exchange at a time: callers that come while one runs receive its status.
    int32_t Authenticate(bool force, int32_t timeout, bool async, const CompletionContainer<AuthResult>& done);

    virtual uint8_t* AuthRecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, bool acceptPlain, int32_t timeout,
                                    bool async, const CompletionContainer<AuthRecvRawMsgResult>& done);
    virtual QELMsg::BaseMessage* AuthRecvBaseMsg(QELMsg::BaseMessage** messageOut, bool acceptPlain, int32_t timeout,
                                                 bool async, const CompletionContainer<AuthRecvBaseMsgResult>& done);
    virtual bool AuthSendRawMsg(uint32_t length, const uint8_t* message, bool encrypt, int32_t timeout, bool async,
                                bool copy, const CompletionContainer<AuthSendRawMsgResult>& done);
    virtual bool AuthSendBaseMsg(QELMsg::BaseMessage* message, bool encrypt, int32_t timeout, bool async, bool copy,
                                 const CompletionContainer<AuthSendBaseMsgResult>& done);
    // Stream sockets: open and authenticate, send, take the next message as
    // the reply. A peer that lost the session is authenticated again, once.
    virtual uint8_t* AuthSendRawMsgRequest(uint32_t length, const uint8_t* request, uint8_t** replyOut,
                                           uint32_t* replyLengthOut, uint32_t retryPeriod, int32_t timeout,
                                           bool async, const CompletionContainer<AuthRecvRawMsgResult>& done);
    virtual QELMsg::BaseMessage* AuthSendBaseMsgRequest(QELMsg::BaseMessage* request,
                                                        QELMsg::BaseMessage** replyOut, uint32_t retryPeriod,
                                                        int32_t timeout, bool async,
                                                        const CompletionContainer<AuthRecvBaseMsgResult>& done);

    // The message socket's operations, through the authenticated ones.
    uint8_t* RecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, int32_t timeout, bool async,
                        const CompletionContainer<RecvRawMsgResult>& done) override;
    QELMsg::BaseMessage* RecvBaseMsg(QELMsg::BaseMessage** messageOut, int32_t timeout, bool async,
                                     const CompletionContainer<RecvBaseMsgResult>& done) override;
    bool SendRawMsg(uint32_t length, const uint8_t* message, int32_t timeout, bool async, bool copy,
                    const CompletionContainer<SendRawMsgResult>& done) override;
    bool SendBaseMsg(QELMsg::BaseMessage* message, int32_t timeout, bool async, bool copy,
                     const CompletionContainer<SendBaseMsgResult>& done) override;

    // Gives the session back: a requester's session with ids is kept for the
    // next socket to the same peer, any other is destroyed.
    void ReleaseSession();
    // Marks the session bad (never kept), then releases it.
    void DropSession();
    bool IsAuthenticated();
    bool IsAuthenticating();
    uint16_t SessionId();
    // A copy of the peer's certificate (the caller's), or null before a session.
    QELAuth::Auth1Certificate* GetPeerCertificate();
    // The session in use, with a reference added for the caller, or null.
    AuthSession* AcquireSession();
    const Identity* GetIdentity() const { return identity_.get(); }

    // Test switch: a status reply of -7 on a socket that is not authenticated
    // is also reported as session lost, as an authenticated socket would.
    static void SetReadStatusMinus7AsSessionLost(bool on) { minus7IsSessionLost_ = on; }
    static bool ReadStatusMinus7AsSessionLost() { return minus7IsSessionLost_; }

    // Engine of the socket and the exchange (internal).
    void EndAuthentication(int32_t status, const CompletionContainer<AuthResult>& caller);
    void AdoptSession(AuthSession* session);
    void HandleRecv(RecvData* d, RecvRawMsgResult r);
    void IssueRecv(RecvData* d);
    bool DecryptMessage(bool acceptPlain, uint8_t* raw, uint32_t length, uint8_t** plain, uint32_t* plainLength,
                        bool* encrypted);
    Identity* MutableIdentity() { return identity_.get(); }
    Socket::RawAddress PeerAddress();
    void TakePeerAddress();

    KitLock lock_;
    AuthSession* session_ = nullptr;
    uint32_t sessionLifetime_;
    bool sequenceNumbers_, encrypt_, acceptPlain_, acceptSessions_, requestFlagBit_;
    QELCrypt::BFSymmetricKey sessionKey_;
    Socket::RawAddress peerAddress_{};
    bool authenticated_ = false;
    bool sessionIds_;
    std::deque<CompletionContainer<AuthResult>> waiting_;
    // Shared, so the end of an exchange can set it after a completion freed the socket.
    std::shared_ptr<EventHolder> idle_ = std::make_shared<EventHolder>(true);
    int32_t lastStatus_ = 0;
    bool authenticating_ = false;
    AuthSessionTable* table_;
    // Receives not yet delivered: the destructor ends them before it goes on.
    int receives_ = 0;
    std::shared_ptr<EventHolder> receivesIdle_ = std::make_shared<EventHolder>(true);

private:
    std::unique_ptr<Identity> identity_;
    static std::atomic<bool> minus7IsSessionLost_;
};

// Starts the requester's side of the peer exchange (AuthExchange.cpp); its
// end calls the socket's EndAuthentication. False when it could not start.
bool StartPeerExchange(AuthSocket* socket, int32_t timeout, const CompletionContainer<AuthSocket::AuthResult>& done);
// The answering side: one message of service 203 on a socket that accepts
// sessions and is not authenticated, under the socket lock. Returns true when
// the connection was closed after a failed exchange.
struct AnswerState;
bool AnswerPeerMessage(AuthSocket* socket, AnswerState& state, const uint8_t* message, uint32_t length);

// What the answering side remembers of one exchange, per receive record: a
// second challenge counts only after this record sent the first one.
struct AnswerState {
    bool challengeSent = false;
    uint8_t mode = 0;
    bool plainSession = false;
    bool sequenceNumbers = true;
    std::unique_ptr<QELAuth::Auth1Certificate> requester;
    std::unique_ptr<QELCrypt::BFSymmetricKey> key;

    void Reset() { *this = AnswerState(); }
};

}  // namespace QELAPI
