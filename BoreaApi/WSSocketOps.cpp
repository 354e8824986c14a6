/*
 * Ends, advances and delivers a socket's queued operations. Process makes the socket call and
 * calls Signal once the op is over; the Signal overrides update the op's bookkeeping on the socket
 * and pass down to SocketOpBase::Signal, which queues the op for delivery and sets its event.
 * DispatchOne later pops the op and runs Complete with the kit lock released. Queues, maps and
 * counters are shared under that lock, so it must be held around Signal and Process.
 */
#include "BoreaApi/WSSocketOps.h"

#include "os/Clock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace QELAPI {

// An op marked for deletion is queued even with nothing to deliver, because DispatchOne is where
// it gets freed. An op with neither reason skips the list and only sets its event.
void SocketOpBase::Signal() {
    dispatch = deleteWhenDone || HasDelivery();
    if (dispatch) {
        SocketEngine& e = *socket->engine;
        // Pairs with DispatchOne, which sets idle again once nothing of this socket is queued or
        // being delivered.
        socket->idle.Reset();
        ++socket->dispatchCount;
        e.finished.push_back(this);
        e.dispatchEvent.Set();
    }
    done = true;
    event.Set();
}

AsyncOpBase::AsyncOpBase(WSSocket* s, bool async, int32_t timeoutMs)
    : SocketOpBase(s, async), timeout(timeoutMs), start(os::MonotonicMs64()), seq(s->engine->nextOpSeq++) {
    // A negative timeout gives the largest deadline and so sorts last; a start of 5000 with a
    // timeout of 250 gives 5250.
    deadline = timeout < 0 ? std::numeric_limits<uint64_t>::max() : start + static_cast<uint64_t>(timeout);
}

void AsyncOpBase::Signal() {
    // Leaves the timeout set before being queued for delivery, as delivery may free the op and the
    // set would keep a dead pointer.
    if (inTimeouts) {
        socket->engine->timeouts.erase(this);
        inTimeouts = false;
    }
    SocketOpBase::Signal();
}

// Ops without a timeout share the largest deadline; seq breaks the tie, so that an ordered set
// doesn't take two of them for the same element.
bool LessTimeLeftOp(const AsyncOpBase* a, const AsyncOpBase* b) {
    if (a->deadline != b->deadline) return a->deadline < b->deadline;
    return a->seq < b->seq;
}

void WSSocket::OpenOp::Signal() {
    WSSocket* s = socket;
    // Only the op the socket holds as pendingOpen settles the connection; a joiner skips this
    // block.
    if (s->pendingOpen == this) {
        s->pendingOpen = nullptr;
        s->connecting = false;
        s->engine->connectMap.erase(s);
        if (status == SOCK_OK) {
            s->inReadMapForCatcher = false;
            if (s->recvCatcher) {
                s->engine->readMap.insert(s);
                s->inReadMapForCatcher = true;
            }
        } else {
            s->recvClosed = true;
            s->FailPendingRecvs();
            s->sendClosed = true;
            s->FailPendingSends();
            // The socket leaves both maps before its handle is closed and reset, so that neither
            // keeps a socket without a handle.
            s->engine->readMap.erase(s);
            s->engine->writeMap.erase(s);
            ++s->engine->generation;
            s->table->Close(s->handle);
            s->handle = os::NO_SOCKET;
        }
    }
    std::vector<OpenOp*> others;
    others.swap(joiners);
    AsyncOpBase::Signal();  // may free this op once it is delivered: nothing of it is used after
    for (OpenOp* j : others) {
        j->status = status;
        j->Signal();
    }
}

void WSSocket::OpenOp::TimedOut() {
    status = SOCK_TIMED_OUT;
    Signal();
}

void WSSocket::CloseOp::Signal() {
    auto& q = socket->closeQueue;
    q.erase(std::remove(q.begin(), q.end(), this), q.end());
    AsyncOpBase::Signal();
}

void WSSocket::CloseOp::TimedOut() { socket->CloseNow(); }

// Goes past CloseOp::Signal, as this op sits in sendQueue and not in closeQueue. closeSendPending
// stays set while another op holds the pending place.
void WSSocket::CloseSendOp::Signal() {
    WSSocket* s = socket;
    s->sendQueue.remove(this);
    if (s->pendingCloseSend == this) s->pendingCloseSend = nullptr;
    if (!s->pendingCloseSend) s->closeSendPending = false;
    s->SendQueueShrank();
    AsyncOpBase::Signal();
}

bool WSSocket::CloseSendOp::Process() {
    WSSocket* s = socket;
    os::SockError err;
    // NotConn is accepted, as there is no connection left to shut down. Other failures close the
    // whole socket, which may already end this op; hence the test of done below.
    if (s->handle != os::NO_SOCKET && !s->table->Shutdown(s->handle, os::ShutdownHow::Send, err) &&
        err != os::SockError::NotConn)
        s->CloseNow();
    s->MarkSendClosed();
    if (!done) Signal();
    return true;
}

void WSSocket::CloseRecvOp::Signal() {
    WSSocket* s = socket;
    s->recvQueue.remove(this);
    if (s->pendingCloseRecv == this) s->pendingCloseRecv = nullptr;
    if (!s->pendingCloseRecv) s->closeRecvPending = false;
    s->RecvQueueShrank();
    AsyncOpBase::Signal();
}

bool WSSocket::CloseRecvOp::Process() {
    WSSocket* s = socket;
    os::SockError err;
    if (s->handle != os::NO_SOCKET && !s->table->Shutdown(s->handle, os::ShutdownHow::Recv, err) &&
        err != os::SockError::NotConn)
        s->CloseNow();
    s->MarkRecvClosed();
    if (!done) Signal();
    return true;
}

void WSSocket::SendOp::Signal() {
    WSSocket* s = socket;
    s->sendQueue.remove(this);
    s->SendQueueShrank();
    // The pointers are nulled so that neither Complete nor the destructor frees the copy again.
    if (ownedIsCopy) {
        // An asynchronous send of a copy reports no data pointer.
        delete[] owned;
        owned = nullptr;
        data = nullptr;
    }
    AsyncOpBase::Signal();
}

// False keeps the op queued for the rest: with 400 of 1000 bytes taken, the next call sends 600
// from offset 400.
bool WSSocket::SendOp::Process() {
    WSSocket* s = socket;
    const unsigned char* base = ownedIsCopy ? owned : static_cast<const unsigned char*>(data);
    const unsigned char* rest = base + transmitted;
    os::SockError err = os::SockError::None;
    const size_t left = static_cast<size_t>(requested - transmitted);
    const long n = hasPeer ? s->table->SendTo(s->handle, rest, left, peer, err) : s->table->Send(s->handle, rest, left, err);
    if (n >= 0) {
        transmitted += static_cast<int32_t>(n);
    } else {
        switch (err) {
            case os::SockError::WouldBlock:
            case os::SockError::InProgress:
            case os::SockError::NoBufs: break;
            // These errors concern this message or its address, not the socket: cutting requested
            // down to transmitted lets the test below end just this op.
            case os::SockError::DestAddrReq:
            case os::SockError::MsgSize:
            case os::SockError::AfNoSupport:
            case os::SockError::AddrNotAvail:
            case os::SockError::NetUnreach:
            case os::SockError::HostUnreach: requested = transmitted; break;
            case os::SockError::Shutdown:
                s->MarkSendClosed();
                if (!done) Signal();
                return true;
            default:
                s->CloseNow();
                if (!done) Signal();
                return true;
        }
    }
    if (transmitted >= requested) {
        Signal();
        return true;
    }
    return false;
}

void WSSocket::RecvOp::Signal() {
    WSSocket* s = socket;
    // Gives back the reservation for bytes that never came. With 60 of 100 received, Process has
    // already taken off 60 and the other 40 go here.
    s->reservedRecvBytes += transmitted - requested;
    if (s->reservedRecvBytes < 0) s->reservedRecvBytes = 0;
    s->recvQueue.remove(this);
    s->RecvQueueShrank();
    AsyncOpBase::Signal();
}

bool WSSocket::RecvOp::Process() {
    WSSocket* s = socket;
    unsigned char* base = static_cast<unsigned char*>(data);
    os::SockError err = os::SockError::None;
    const size_t left = static_cast<size_t>(requested - transmitted);
    os::SockAddr16 src{};
    const long n = s->type == 2 ? s->table->RecvFrom(s->handle, base + transmitted, left, &src, err)
                                : s->table->Recv(s->handle, base + transmitted, left, false, err);
    // Zero bytes mean the end of a stream, but an empty datagram when type is 2.
    if (n == 0 && s->type != 2) {
        s->MarkRecvClosed();
        if (!done) Signal();
        return true;
    }
    if (n < 0) {
        switch (err) {
            case os::SockError::WouldBlock:
            case os::SockError::InProgress: return false;
            case os::SockError::MsgSize: Signal(); return true;
            case os::SockError::Shutdown:
                s->MarkRecvClosed();
                if (!done) Signal();
                return true;
            default:
                s->CloseNow();
                if (!done) Signal();
                return true;
        }
    }
    transmitted += static_cast<int32_t>(n);
    s->reservedRecvBytes -= n;
    if (from) std::memcpy(from->bytes, src.data(), 16);
    // A datagram ends the receive however short it is; a stream receive with 40 of 100 bytes stays
    // queued for the other 60.
    if (s->type == 2 || transmitted >= requested) {
        Signal();
        return true;
    }
    return false;
}

void WSSocket::CatcherOp::Signal() {
    fired = true;
    // One catcher can be in the finished list several times, so firings are counted; Finished
    // frees a replaced one only when the counts are back to zero.
    ++queued;
    SocketOpBase::Signal();
}

void WSSocket::RecvCatcherOp::Signal() {
    WSSocket* s = socket;
    // Queued receives still need the read map, so the socket leaves it only when there are none.
    if (s->recvQueue.empty()) s->engine->readMap.erase(s);
    s->inReadMapForCatcher = false;
    CatcherOp::Signal();
}

// On the dispatch thread the event must belong to an op that is not deleted when done: delivery
// would free it while the loop still reads the event.
bool WaitForOperation(SocketEngine& e, EventHolder& event) {
    if (!OnDispatchThread(e)) {
        event.Wait();
        return true;
    }
    // Only this thread delivers, so it pumps and delivers by itself meanwhile.
    while (!event.IsSet()) {
        PumpSockets(e, 20, nullptr, true);
        DispatchFinishedOps(e);
        if (!event.IsSet()) event.WaitFor(1);
    }
    return true;
}

void DispatchFinishedOps(SocketEngine& e) {
    CritSectLock lock(e.kitLock);
    while (DispatchOne(e)) {
    }
}

bool DispatchOne(SocketEngine& e) {
    if (e.finished.empty()) return false;
    SocketOpBase* op = e.finished.front();
    e.finished.pop_front();
    WSSocket* s = op->socket;
    // Read before Complete, since s may dangle afterwards; the id then tells whether the socket
    // still lives.
    const uint64_t id = s->id;
    --s->dispatchCount;
    // Raised before the lock is released, so that another op ending meanwhile can't make the
    // socket look idle during the callback.
    ++s->delivering;
    op->Popped();
    {
        KitUnlocked unlocked(e.kitLock);
        op->Complete();
    }
    if (op->Finished()) delete op;
    // The socket may have been destroyed by its own completion.
    auto it = e.live.find(id);
    if (it != e.live.end()) {
        WSSocket* alive = it->second;
        if (--alive->delivering == 0 && alive->dispatchCount == 0) alive->idle.Set();
    }
    return true;
}

}  // namespace QELAPI
