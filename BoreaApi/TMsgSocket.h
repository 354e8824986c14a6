// Whole messages over a kit socket: on a stream each message travels behind a
// little-endian length prefix of 1, 2 or 4 bytes that counts itself. Only the
// stream side is here so far: datagram message sockets and the numbered
// datagram exchange refuse every call (the completion runs at once, failed).
#pragma once

#include "BoreaApi/BaseMessage.h"
#include "BoreaApi/Socket.h"

#include <cstdint>

namespace QELAPI {

enum : int32_t { SOCK_BAD_REPLY = 100012 };

class TMsgSocket : public Socket {
public:
    struct RecvRawMsgResult {
        TMsgSocket* socket = nullptr;
        uint8_t* message = nullptr;
        uint32_t length = 0;
        bool closed = false;
        // The frame was malformed (a bad prefix or a short body), not a time-out.
        bool malformed = false;
    };
    struct RecvBaseMsgResult {
        TMsgSocket* socket = nullptr;
        QELMsg::BaseMessage* message = nullptr;
        bool closed = false;
        bool malformed = false;
    };
    struct SendRawMsgResult {
        TMsgSocket* socket = nullptr;
        const uint8_t* message = nullptr;
        uint32_t length = 0;
        bool closed = false;
        bool success = false;
    };
    struct SendBaseMsgResult {
        TMsgSocket* socket = nullptr;
        QELMsg::BaseMessage* message = nullptr;
        bool closed = false;
        bool success = false;
    };

    TMsgSocket(Socket* wrapped, bool ownsWrapped, uint8_t lengthFieldSize, uint32_t maxMessageLength = 65535);
    TMsgSocket(Socket* wrapped, uint8_t lengthFieldSize, uint32_t maxMessageLength = 65535)
        : TMsgSocket(wrapped, false, lengthFieldSize, maxMessageLength) {}
    ~TMsgSocket() override;
    TMsgSocket(const TMsgSocket&) = delete;
    TMsgSocket& operator=(const TMsgSocket&) = delete;

    // The socket operations go to the wrapped socket; results name this one.
    int32_t GetType() override { return wrapped_->GetType(); }
    int32_t Open(const RawAddress* address, int32_t timeout, bool async,
                 const CompletionContainer<OpenResult>& done) override;
    bool IsOpen() override { return wrapped_->IsOpen(); }
    bool IsSendOpen() override { return wrapped_->IsSendOpen(); }
    bool IsRecvOpen() override { return wrapped_->IsRecvOpen(); }
    void CloseSend(int32_t timeout, bool async, const CompletionContainer<Result>& done) override;
    void CloseRecv(int32_t timeout, bool async, const CompletionContainer<Result>& done) override;
    void Close(int32_t timeout, bool async, const CompletionContainer<Result>& done) override;
    void CatchClose(const CompletionContainer<Result>& done, bool persistent) override;
    void CatchRecvClose(const CompletionContainer<Result>& done, bool persistent) override;
    void CatchRecvable(const CompletionContainer<Result>& done, bool persistent) override;
    // Plain bytes are refused on a message socket.
    int32_t Send(int32_t length, const void* data, int32_t timeout, bool async, bool copy,
                 const CompletionContainer<TransmitResult>& done) override;
    int32_t Send(int32_t length, const void* data, const RawAddress* to, int32_t timeout, bool async, bool copy,
                 const CompletionContainer<TransmitResult>& done) override;
    int32_t Recv(int32_t length, void* buffer, int32_t timeout, bool async,
                 const CompletionContainer<TransmitResult>& done) override;
    int32_t Recv(int32_t length, void* buffer, RawAddress* from, int32_t timeout, bool async,
                 const CompletionContainer<TransmitResult>& done) override;
    bool AbortRecv() override { return wrapped_->AbortRecv(); }
    bool AbortSend() override { return wrapped_->AbortSend(); }
    int32_t GetNumBytesAvailable() override { return wrapped_->GetNumBytesAvailable(); }
    bool IsRecvPending() override { return wrapped_->IsRecvPending(); }
    bool IsSendPending() override { return wrapped_->IsSendPending(); }

    // The message bytes (new[], the caller's) or null.
    virtual uint8_t* RecvRawMsg(uint8_t** messageOut, uint32_t* lengthOut, int32_t timeout, bool async,
                                const CompletionContainer<RecvRawMsgResult>& done);
    virtual QELMsg::BaseMessage* RecvBaseMsg(QELMsg::BaseMessage** messageOut, int32_t timeout, bool async,
                                             const CompletionContainer<RecvBaseMsgResult>& done);
    // A message longer than the prefix can count (or 65535) is refused.
    virtual bool SendRawMsg(uint32_t length, const uint8_t* message, int32_t timeout, bool async, bool copy,
                            const CompletionContainer<SendRawMsgResult>& done);
    virtual bool SendBaseMsg(QELMsg::BaseMessage* message, int32_t timeout, bool async, bool copy,
                             const CompletionContainer<SendBaseMsgResult>& done);
    // The next message on the stream is the reply. A request whose reply does
    // not arrive whole closes the stream, so a late reply never reaches the next one.
    virtual uint8_t* SendRawMsgRequest(uint32_t length, const uint8_t* request, uint8_t** replyOut,
                                       uint32_t* replyLengthOut, uint32_t retryPeriod, int32_t timeout, bool async,
                                       bool copy, const CompletionContainer<RecvRawMsgResult>& done);

    Socket* Wrapped() const { return wrapped_; }
    uint8_t LengthFieldSize() const { return prefix_; }

    struct RecvMsgData;
    struct SendRequestData;

private:
    bool StreamFraming() const;

    Socket* wrapped_;
    bool owns_;
    uint8_t prefix_;
    uint32_t maxLength_;
};

}  // namespace QELAPI
