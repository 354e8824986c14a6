// Every socket operation over non-blocking sockets: each finishes at once or
// becomes a queued operation that the pump thread advances; the dispatch thread
// delivers finished ones, one at a time, in order, with the kit lock released.
#pragma once

#include "BoreaApi/EventHolder.h"
#include "BoreaApi/Socket.h"
#include "BoreaApi/SocketEngine.h"

#include <cstdint>
#include <list>
#include <memory>

namespace QELAPI {

// An operation of one socket (see WSSocketOps.h).
struct SocketOpBase;
struct AsyncOpBase;

class WSSocket : public Socket {
public:
    using SocketOp = SocketOpBase;
    using AsyncOp = AsyncOpBase;
    struct OpenOp;
    struct CloseOp;
    struct CloseSendOp;
    struct CloseRecvOp;
    struct TransmitOp;
    struct SendOp;
    struct RecvOp;
    struct CatcherOp;
    struct RecvCatcherOp;
    struct CloseCatcherOp;
    struct CloseRecvCatcherOp;

    WSSocket(const RawAddress* address, int32_t family, int32_t type, int32_t protocol, uint8_t flag,
             bool fullCloseOnRecvClose, int32_t recvBufferSize, int32_t sendBufferSize);
    ~WSSocket() override;
    WSSocket(const WSSocket&) = delete;
    WSSocket& operator=(const WSSocket&) = delete;

    int32_t Open(const RawAddress* address, int32_t timeout, bool async,
                 const CompletionContainer<OpenResult>& done) override;
    bool IsOpen() override;
    bool IsSendOpen() override;
    bool IsRecvOpen() override;
    void CloseSend(int32_t timeout, bool async, const CompletionContainer<Result>& done) override;
    void CloseRecv(int32_t timeout, bool async, const CompletionContainer<Result>& done) override;
    void Close(int32_t timeout, bool async, const CompletionContainer<Result>& done) override;
    void CatchClose(const CompletionContainer<Result>& done, bool persistent) override;
    void CatchRecvClose(const CompletionContainer<Result>& done, bool persistent) override;
    void CatchRecvable(const CompletionContainer<Result>& done, bool persistent) override;
    int32_t Send(int32_t length, const void* data, int32_t timeout, bool async, bool copy,
                 const CompletionContainer<TransmitResult>& done) override;
    int32_t Send(int32_t length, const void* data, const RawAddress* to, int32_t timeout, bool async, bool copy,
                 const CompletionContainer<TransmitResult>& done) override;
    int32_t Recv(int32_t length, void* buffer, int32_t timeout, bool async,
                 const CompletionContainer<TransmitResult>& done) override;
    int32_t Recv(int32_t length, void* buffer, RawAddress* from, int32_t timeout, bool async,
                 const CompletionContainer<TransmitResult>& done) override;
    bool AbortRecv() override;
    bool AbortSend() override;
    int32_t GetNumBytesAvailable() override;
    bool IsRecvPending() override;
    bool IsSendPending() override;

    // Closes at once and delivers every completion still queued for this socket;
    // afterwards nothing of the engine refers to it. Destructors of derived
    // classes call it first.
    void CloseAndDrain();

    // The local address after a connect (zero before).
    RawAddress LocalAddress();
    // Takes over a connection a listener accepted through the socket table
    // (non-blocking, as the table accepts them): the socket is open to the
    // peer at once. False, and the handle closed, when this socket cannot.
    bool AdoptAccepted(os::SocketHandle accepted, const RawAddress& peer);

    // Engine internals, used by the operations and the pump (under the kit lock).
    void CloseNow();
    void MarkSendClosed();
    void MarkRecvClosed();
    void FailPendingSends();
    void FailPendingRecvs();
    void SendQueueShrank();
    void RecvQueueShrank();
    void FireCatcher(CatcherOp*& slot);
    bool ProcessSends();
    bool ProcessRecvs();
    void ConnectFinished(int32_t status);
    long BytesAvailableLocked();
    bool IsRecvOpenLocked();
    bool IsSendOpenLocked() const;
    void ReplaceCatcher(CatcherOp*& slot, CatcherOp* fresh);
    void Retime(AsyncOp* op, int32_t timeout);

    SocketEngine* engine = nullptr;
    os::SocketTable* table = nullptr;
    uint64_t id = 0;
    uint8_t flag = 0;
    OpenOp* pendingOpen = nullptr;
    CloseSendOp* pendingCloseSend = nullptr;
    CloseRecvOp* pendingCloseRecv = nullptr;
    std::list<AsyncOp*> sendQueue, recvQueue, closeQueue;
    CatcherOp* closeCatcher = nullptr;
    CatcherOp* recvCloseCatcher = nullptr;
    CatcherOp* recvCatcher = nullptr;
    EventHolder idle{true};
    int dispatchCount = 0;  // queued for delivery
    int delivering = 0;     // being delivered now
    bool destroyed = false;
    int32_t sendBufferSize, recvBufferSize;
    RawAddress address{};
    RawAddress localAddress{};
    bool connecting = false;
    bool closePending = false;
    bool inReadMapForCatcher = false;
    bool closeSendPending = false, closeRecvPending = false;
    bool sendClosed = true, recvClosed = true;
    bool closingNow = false;
    int64_t reservedRecvBytes = 0;
    os::SocketHandle handle = os::NO_SOCKET;
    int32_t family, type, protocol;
    bool fullCloseOnRecvClose;
};

}  // namespace QELAPI
