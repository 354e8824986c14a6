// The kit's abstract socket: every operation blocking or asynchronous, its
// result handed to a completion container.
#pragma once

#include "BoreaApi/Completion.h"

#include <cstdint>

namespace QELAPI {

// Statuses of the socket layer.
enum : int32_t {
    // Zero is the one success value; SendRawMsgRequest takes any other Open status as a failed
    // open.
    SOCK_OK = 0,
    SOCK_OUT_OF_MEMORY = 100001,
    SOCK_OPTION_FAILED = 100002,
    SOCK_OTHER_ADDRESS = 100003,
    SOCK_ENGINE_FAILED = 100004,
    SOCK_NO_SOCKET = 100005,
    SOCK_BAD_ADDRESS = 100006,
    SOCK_REFUSED = 100008,
    SOCK_TIMED_OUT = 100009,
    SOCK_STARTED = 100010,
    SOCK_CLOSED = 100011,
};

class Socket;

namespace IPAddressDetail {
class Address;
}

class Socket {
public:
    struct Result {
        Socket* socket = nullptr;
    };
    struct OpenResult {
        Socket* socket = nullptr;
        // Starts out equal to SOCK_OK, so code that reports a failed open must set it explicitly.
        int32_t status = 0;
    };
    struct TransmitResult {
        Socket* socket = nullptr;
        // Where the bytes lie. After a Recv with a null buffer this is the reader's way to find
        // them.
        void* buffer = nullptr;
        int32_t requested = 0;
        // Compared with requested to judge the outcome: equal means complete, while a smaller
        // count above zero, such as 5 of 12, leaves a framed stream cut inside a message.
        int32_t transmitted = 0;
        bool closed = false;
    };
    // The kit's 16-byte internet address (IPSocket::Address derives from it).
    struct RawAddress {
        uint8_t bytes[16] = {};
    };

    virtual ~Socket() = default;
    // The message layer relies on two values: 1 is framed as a byte stream, 2 is handled as
    // datagrams, and messages on other types are refused.
    virtual int32_t GetType() = 0;
    virtual int32_t Open(const RawAddress* address, int32_t timeout, bool async,
                         const CompletionContainer<OpenResult>& done) = 0;
    virtual bool IsOpen() = 0;
    virtual bool IsSendOpen() = 0;
    virtual bool IsRecvOpen() = 0;
    virtual void CloseSend(int32_t timeout, bool async, const CompletionContainer<Result>& done) = 0;
    virtual void CloseRecv(int32_t timeout, bool async, const CompletionContainer<Result>& done) = 0;
    virtual void Close(int32_t timeout, bool async, const CompletionContainer<Result>& done) = 0;
    virtual void CatchClose(const CompletionContainer<Result>& done, bool persistent) = 0;
    virtual void CatchRecvClose(const CompletionContainer<Result>& done, bool persistent) = 0;
    virtual void CatchRecvable(const CompletionContainer<Result>& done, bool persistent) = 0;
    // TMsgSocket sets copy for asynchronous sends because it frees its frame as soon as the call
    // returns; an implementation that kept just the pointer would read freed memory.
    virtual int32_t Send(int32_t length, const void* data, int32_t timeout, bool async, bool copy,
                         const CompletionContainer<TransmitResult>& done) = 0;
    virtual int32_t Send(int32_t length, const void* data, const RawAddress* to, int32_t timeout, bool async,
                         bool copy, const CompletionContainer<TransmitResult>& done) = 0;
    // Must accept a null buffer by supplying its own storage: the message layer reads its 1, 2 or
    // 4 byte length prefixes this way.
    virtual int32_t Recv(int32_t length, void* buffer, int32_t timeout, bool async,
                         const CompletionContainer<TransmitResult>& done) = 0;
    virtual int32_t Recv(int32_t length, void* buffer, RawAddress* from, int32_t timeout, bool async,
                         const CompletionContainer<TransmitResult>& done) = 0;
    virtual bool AbortRecv() = 0;
    virtual bool AbortSend() = 0;
    virtual int32_t GetNumBytesAvailable() = 0;
    virtual bool IsRecvPending() = 0;
    virtual bool IsSendPending() = 0;
};

// The plain blocking byte stream.
class Stream {
public:
    virtual ~Stream() = default;
    virtual int32_t Write(int32_t length, const void* data) = 0;
    virtual int32_t Read(int32_t length, void* buffer) = 0;
};

}  // namespace QELAPI
