// Whole messages over a kit socket: on a stream each message travels behind a
// little-endian length prefix of 1, 2 or 4 bytes that counts itself; on a
// datagram socket one datagram is one message. Requests on a datagram socket
// are numbered and sent again until their reply comes; the server side keeps
// the replies it sent, so a repeated request is answered without reaching the
// application twice.
#pragma once

#include "BoreaApi/BaseMessage.h"
#include "BoreaApi/EventHolder.h"
#include "BoreaApi/Socket.h"

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>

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

    struct ReliableRecvRawMsgResult {
        TMsgSocket* socket = nullptr;
        uint8_t* message = nullptr;
        uint32_t length = 0;
        bool closed = false;
        uint16_t requestId = 0;  // 0: not a numbered request
    };
    struct ReliableRecvBaseMsgResult {
        TMsgSocket* socket = nullptr;
        QELMsg::BaseMessage* message = nullptr;
        bool closed = false;
        uint16_t requestId = 0;
    };

    // Datagram request frames carry this byte first, replies REPLY_FRAME.
    static constexpr uint8_t REQUEST_FRAME = 14;
    static constexpr uint8_t REPLY_FRAME = 13;
    // A retry period below this would flood the peer.
    static constexpr uint32_t MIN_RETRY_MS = 100;
    // The most replies the server side keeps; the oldest goes first.
    static constexpr size_t REPLY_CACHE_CAP = 1024;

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

    virtual QELMsg::BaseMessage* SendBaseMsgRequest(QELMsg::BaseMessage* request, QELMsg::BaseMessage** replyOut,
                                                    uint32_t retryPeriod, int32_t timeout, bool async, bool copy,
                                                    const CompletionContainer<RecvBaseMsgResult>& done);
    // Server side of the numbered exchange: the synchronous form returns the
    // request without its frame header (new[], the caller's).
    virtual uint8_t* ReliableRecvRawMsg(uint16_t* requestIdOut, uint8_t** messageOut, uint32_t* lengthOut,
                                        int32_t timeout, bool async,
                                        const CompletionContainer<ReliableRecvRawMsgResult>& done);
    virtual QELMsg::BaseMessage* ReliableRecvBaseMsg(uint16_t* requestIdOut, QELMsg::BaseMessage** messageOut,
                                                     int32_t timeout, bool async,
                                                     const CompletionContainer<ReliableRecvBaseMsgResult>& done);
    virtual bool ReliableSendRawMsg(uint16_t requestId, uint32_t length, const uint8_t* reply, int32_t timeout,
                                    bool async, bool copy, const CompletionContainer<SendRawMsgResult>& done);
    virtual bool ReliableSendBaseMsg(uint16_t requestId, QELMsg::BaseMessage* reply, int32_t timeout, bool async,
                                     bool copy, const CompletionContainer<SendBaseMsgResult>& done);

    // Handler-and-contents forms: the pair goes into a self-deleting completion.
    template <typename D>
    uint8_t* RecvRawMsg(int32_t timeout, void (*handler)(RecvRawMsgResult, D), D contents) {
        return RecvRawMsg(nullptr, nullptr, timeout, true, Wrap(handler, contents));
    }
    template <typename D>
    bool SendRawMsg(uint32_t length, const uint8_t* message, int32_t timeout, void (*handler)(SendRawMsgResult, D),
                    D contents) {
        return SendRawMsg(length, message, timeout, true, true, Wrap(handler, contents));
    }
    template <typename D>
    int32_t Open(int32_t timeout, void (*handler)(OpenResult, D), D contents) {
        return Open(nullptr, timeout, true, Wrap(handler, contents));
    }
    template <typename D>
    uint8_t* SendRawMsgRequest(uint32_t length, const uint8_t* request, uint32_t retryPeriod, int32_t timeout,
                               void (*handler)(RecvRawMsgResult, D), D contents) {
        return SendRawMsgRequest(length, request, nullptr, nullptr, retryPeriod, timeout, true, true,
                                 Wrap(handler, contents));
    }
    template <typename D>
    uint8_t* ReliableRecvRawMsg(int32_t timeout, void (*handler)(ReliableRecvRawMsgResult, D), D contents) {
        return ReliableRecvRawMsg(nullptr, nullptr, nullptr, timeout, true, Wrap(handler, contents));
    }
    template <typename D>
    bool ReliableSendRawMsg(uint16_t requestId, uint32_t length, const uint8_t* reply, int32_t timeout,
                            void (*handler)(SendRawMsgResult, D), D contents) {
        return ReliableSendRawMsg(requestId, length, reply, timeout, true, true, Wrap(handler, contents));
    }

    Socket* Wrapped() const { return wrapped_; }
    uint8_t LengthFieldSize() const { return prefix_; }
    // Numbered requests still waiting for their reply, and replies kept.
    size_t PendingRequests();
    size_t CachedReplies();
    void SetNextRequestIdForTest(uint16_t id) {
        std::lock_guard<std::recursive_mutex> g(requestLock_);
        nextRequestId_ = id ? id : 1;
    }

    struct RecvMsgData;
    struct SendRequestData;
    struct RequestData;
    struct ReplyCacheEntry {
        uint64_t created = 0;
        uint32_t lifetimeMs = 0;
        uint16_t requestId = 0;
        std::vector<uint8_t> reply;  // empty until a reply was sent
        bool replied = false;
    };

    // Engine of the datagram requests (internal to the message socket).
    void StartRequestReceive();
    void OnRequestReceive(RecvRawMsgResult r);
    void RequestOpened(uint16_t id, int32_t status);
    // Server side: true when the request was answered from the reply cache.
    bool AnswerFromCache(uint16_t id, uint8_t timeoutByte);

protected:
    template <typename R, typename D>
    static CompletionContainer<R> Wrap(void (*handler)(R, D), D contents) {
        return CompletionContainer<R>(new CompletionWithContents<R, D>(handler, contents, true));
    }

private:
    bool StreamFraming() const;
    bool IsDatagram() const;
    uint16_t TakeRequestId();
    uint8_t* DatagramRequest(uint32_t length, const uint8_t* request, uint8_t** replyOut, uint32_t* replyLengthOut,
                             uint32_t retryPeriod, int32_t timeout, bool async,
                             const CompletionContainer<RecvRawMsgResult>& done);
    void ExpireCache(uint64_t now);

    Socket* wrapped_;
    bool owns_;
    uint8_t prefix_;
    uint32_t maxLength_;

    std::recursive_mutex requestLock_;
    uint16_t nextRequestId_ = 1;
    std::map<uint16_t, RequestData*> requests_;
    bool recvOutstanding_ = false;
    bool interrupt_ = false;
    bool destroying_ = false;
    EventHolder recvIdle_{true};

    std::recursive_mutex cacheLock_;
    std::map<uint16_t, ReplyCacheEntry> cache_;
    std::list<uint16_t> cacheOrder_;
};

}  // namespace QELAPI
