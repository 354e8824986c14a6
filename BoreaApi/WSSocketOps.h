// The queued operations of a socket. Only the engine's own files include this.
#pragma once

#include "BoreaApi/WSSocket.h"

#include <vector>

namespace QELAPI {

struct SocketOpBase {
    explicit SocketOpBase(WSSocket* s, bool deleteWhenDone) : socket(s), deleteWhenDone(deleteWhenDone) {}
    virtual ~SocketOpBase() = default;
    SocketOpBase(const SocketOpBase&) = delete;
    SocketOpBase& operator=(const SocketOpBase&) = delete;

    // Ends the operation: queues it for delivery when it has something to deliver,
    // and wakes a blocked caller. Under the kit lock.
    virtual void Signal();
    // Delivers the result; runs with the kit lock released.
    virtual void Complete() = 0;
    // Taken off the finished queue, under the kit lock.
    virtual void Popped() {}
    // After delivery, under the kit lock again: true when the op is to be freed.
    virtual bool Finished() { return deleteWhenDone; }
    virtual bool HasDelivery() const = 0;

    WSSocket* socket;
    bool done = false;
    bool deleteWhenDone;
    bool dispatch = false;
    bool closed = false;
    EventHolder event{false};
};

struct AsyncOpBase : SocketOpBase {
    AsyncOpBase(WSSocket* s, bool async, int32_t timeoutMs);
    void Signal() override;
    // Advances the operation when its socket is ready: true when it has ended.
    virtual bool Process() { return true; }
    virtual void TimedOut() = 0;

    int32_t timeout;
    uint64_t start;
    uint64_t deadline;
    uint64_t seq;
    bool inTimeouts = false;
};

struct WSSocket::OpenOp : AsyncOpBase {
    OpenOp(WSSocket* s, bool async, int32_t t, const CompletionContainer<OpenResult>& c)
        : AsyncOpBase(s, async, t), container(c) {}
    void Signal() override;
    void Complete() override { container.Complete({socket, status}); }
    bool HasDelivery() const override { return !container.IsEmpty(); }
    void TimedOut() override;

    int32_t status = SOCK_OK;
    CompletionContainer<OpenResult> container;
    // Further opens that arrived while this one was connecting; they end with it.
    std::vector<OpenOp*> joiners;
};

struct WSSocket::CloseOp : AsyncOpBase {
    CloseOp(WSSocket* s, bool async, int32_t t, const CompletionContainer<Result>& c)
        : AsyncOpBase(s, async, t), container(c) {}
    void Signal() override;
    void Complete() override { container.Complete({socket}); }
    bool HasDelivery() const override { return !container.IsEmpty(); }
    void TimedOut() override;

    CompletionContainer<Result> container;
};

struct WSSocket::CloseSendOp : WSSocket::CloseOp {
    using CloseOp::CloseOp;
    void Signal() override;
    bool Process() override;
    void TimedOut() override { Process(); }
};

struct WSSocket::CloseRecvOp : WSSocket::CloseOp {
    using CloseOp::CloseOp;
    void Signal() override;
    bool Process() override;
    void TimedOut() override { Process(); }
};

struct WSSocket::TransmitOp : AsyncOpBase {
    TransmitOp(WSSocket* s, bool async, int32_t t, const CompletionContainer<TransmitResult>& c)
        : AsyncOpBase(s, async, t), container(c) {}
    ~TransmitOp() override { delete[] owned; }
    void Complete() override {
        container.Complete({socket, data, requested, transmitted, closed});
        delete[] owned;
        owned = nullptr;
    }
    bool HasDelivery() const override { return !container.IsEmpty(); }
    void TimedOut() override { Signal(); }

    CompletionContainer<TransmitResult> container;
    int32_t requested = 0;
    int32_t transmitted = 0;
    void* data = nullptr;
    unsigned char* owned = nullptr;  // a copy of the data, or a buffer the kit allocated
    bool ownedIsCopy = false;
    os::SockAddr16 peer{};
    bool hasPeer = false;
    RawAddress* from = nullptr;
};

struct WSSocket::SendOp : WSSocket::TransmitOp {
    using TransmitOp::TransmitOp;
    void Signal() override;
    bool Process() override;
};

struct WSSocket::RecvOp : WSSocket::TransmitOp {
    using TransmitOp::TransmitOp;
    void Signal() override;
    bool Process() override;
};

struct WSSocket::CatcherOp : SocketOpBase {
    CatcherOp(WSSocket* s, bool fireOnce, const CompletionContainer<Result>& c) : SocketOpBase(s, fireOnce) {
        container = c;
        container.OwnCompletion(true);
    }
    void Signal() override;
    void Complete() override {
        if (!container.IsEmpty()) container.Complete({socket});
    }
    // Cleared before the delivery, so that a receive made from inside the
    // callback re-arms the catcher.
    void Popped() override {
        --queued;
        fired = queued > 0;
        ++running;
    }
    // A replaced catcher lives until its last queued or running delivery is over.
    bool Finished() override {
        --running;
        return deleteWhenDone && queued == 0 && running == 0;
    }
    bool Busy() const { return queued > 0 || running > 0; }
    bool HasDelivery() const override { return true; }

    bool fired = false;  // queued for delivery
    int queued = 0;
    int running = 0;
    CompletionContainer<Result> container;
};

struct WSSocket::RecvCatcherOp : WSSocket::CatcherOp {
    using CatcherOp::CatcherOp;
    void Signal() override;
};
struct WSSocket::CloseCatcherOp : WSSocket::CatcherOp {
    using CatcherOp::CatcherOp;
};
struct WSSocket::CloseRecvCatcherOp : WSSocket::CatcherOp {
    using CatcherOp::CatcherOp;
};

// Waits for an operation's event; on the dispatch thread it pumps and
// delivers meanwhile, since nobody else would.
bool WaitForOperation(SocketEngine& e, EventHolder& event);

// Pops and delivers the oldest finished operation; the kit lock is held on entry
// and on return. False when there was none.
bool DispatchOne(SocketEngine& e);

}  // namespace QELAPI
