/*
 * Tries connects, sends, receives and closes directly on the socket table under the engine's kit
 * lock, and turns what cannot finish into an operation in one of the socket's queues. ProcessSends
 * and ProcessRecvs then advance those queues from the front, so bytes keep the order of the calls.
 * A blocking caller waits on its operation's event, reads the result and deletes the operation; an
 * asynchronous caller is told through its completion container. MarkSendClosed and MarkRecvClosed
 * close one half, and CloseNow ends both, fails what is queued and fires the catchers. The lock is
 * taken again by methods called with it held, so it must allow nesting.
 */
#include "BoreaApi/WSSocket.h"

#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/WSSocketOps.h"

#include <cstring>
#include <new>

namespace QELAPI {

namespace {

using os::SockError;

// Folds connect errors into the status Open returns. A refused connection and an unreachable
// network both give SOCK_REFUSED, so callers cannot tell them apart; an error not listed gives
// SOCK_ENGINE_FAILED.
int32_t ConnectStatus(SockError err) {
    switch (err) {
        case SockError::AddrNotAvail:
        case SockError::NetUnreach:
        case SockError::HostUnreach:
        case SockError::ConnRefused: return SOCK_REFUSED;
        case SockError::Fault:
        case SockError::Invalid:
        case SockError::AfNoSupport: return SOCK_BAD_ADDRESS;
        case SockError::NoBufs: return SOCK_NO_SOCKET;
        default: return SOCK_ENGINE_FAILED;
    }
}

// The 16 bytes are copied unchanged, so a RawAddress must already have the socket address layout,
// with the port in network byte order.
os::SockAddr16 ToSock(const Socket::RawAddress& a) {
    os::SockAddr16 s{};
    std::memcpy(s.data(), a.bytes, 16);
    return s;
}

// An address that can never be dialled: the all-ones "unresolved" value or port 0.
bool Diallable(const Socket::RawAddress& a) {
    const bool allOnes = a.bytes[4] == 0xFF && a.bytes[5] == 0xFF && a.bytes[6] == 0xFF && a.bytes[7] == 0xFF;
    const bool noPort = a.bytes[2] == 0 && a.bytes[3] == 0;
    // Bytes 0 and 1 must read as a little-endian 2, the IPv4 family. An address starting 02 00 00
    // 50 (port 80) passes unless bytes 4 to 7 are all FF; 02 00 00 00 fails for its zero port.
    return a.bytes[0] == 2 && a.bytes[1] == 0 && !allOnes && !noPort;
}

// Given to the operation of a blocking Open, because Open itself completes the caller's container
// after the wait; passing the real one would report the result twice.
const CompletionContainer<Socket::OpenResult> NO_OPEN_RESULT;

}  // namespace

// Only registers the socket with the engine; no descriptor exists until Open or AdoptAccepted. If
// there is no engine, the pointer stays null and the calls that need one end early on that test.
WSSocket::WSSocket(const RawAddress* addr, int32_t family, int32_t type, int32_t protocol, uint8_t flag,
                   bool fullCloseOnRecvClose, int32_t recvBufferSize, int32_t sendBufferSize)
    : flag(flag),
      sendBufferSize(sendBufferSize),
      recvBufferSize(recvBufferSize),
      family(family),
      type(type),
      protocol(protocol),
      fullCloseOnRecvClose(fullCloseOnRecvClose) {
    if (addr) address = *addr;
    engine = GetWinsock();
    if (!engine) return;
    CritSectLock lock(engine->kitLock);
    table = engine->lib.table;
    id = engine->nextSocketId++;
    engine->live[id] = this;
}

// Draining comes first, while the catchers and queues still exist. The engine's live entry goes
// last, under the lock, once no completion still refers to this object.
WSSocket::~WSSocket() {
    CloseAndDrain();
    if (!engine) return;
    CritSectLock lock(engine->kitLock);
    ReplaceCatcher(closeCatcher, nullptr);
    ReplaceCatcher(recvCloseCatcher, nullptr);
    ReplaceCatcher(recvCatcher, nullptr);
    engine->live.erase(id);
}

// Ownership of the accepted handle passes in with the call: where the socket cannot take it, the
// table closes it, so the caller must not close it again after false.
bool WSSocket::AdoptAccepted(os::SocketHandle accepted, const RawAddress& peer) {
    if (!engine || accepted == os::NO_SOCKET) {
        if (engine && engine->lib.table && accepted != os::NO_SOCKET) engine->lib.table->Close(accepted);
        return false;
    }
    CritSectLock lock(engine->kitLock);
    // Adopting needs a socket without a descriptor, of type 1, on an engine that starts. Replacing
    // an existing handle would leak it.
    if (handle != os::NO_SOCKET || type != 1 || !StartSocketEngine(*engine)) {
        table->Close(accepted);
        return false;
    }
    SockError err;
    // Buffer sizes are best effort here: a failure is ignored and the connection kept, whereas
    // Open gives up with SOCK_OPTION_FAILED.
    table->SetBufferSizes(accepted, sendBufferSize, recvBufferSize, err);
    handle = accepted;
    address = peer;
    // Both flags start out true, so without this the adopted connection would count as closed in
    // both directions.
    sendClosed = recvClosed = false;
    connecting = false;
    os::SockAddr16 local{};
    if (table->LocalAddress(handle, local, err)) std::memcpy(localAddress.bytes, local.data(), 16);
    return true;
}

Socket::RawAddress WSSocket::LocalAddress() {
    if (!engine) return {};
    CritSectLock lock(engine->kitLock);
    return localAddress;
}

// Starts the operation's time-out afresh from now. At time 10000 a timeout of 250 gives the
// deadline 10250; zero is due at once; a negative one gives UINT64_MAX and stays out of the
// timeouts set altogether.
void WSSocket::Retime(AsyncOp* op, int32_t timeout) {
    // The operation must leave the set before its deadline changes, because the set is ordered and
    // an element altered in place could no longer be found or erased.
    if (op->inTimeouts) {
        engine->timeouts.erase(op);
        op->inTimeouts = false;
    }
    op->timeout = timeout;
    op->start = os::MonotonicMs64();
    op->deadline = timeout < 0 ? UINT64_MAX : op->start + static_cast<uint64_t>(timeout);
    if (timeout >= 0) {
        engine->timeouts.insert(op);
        op->inTimeouts = true;
    }
}

template <typename Op>
static void WaitBlocking(SocketEngine& e, Op* op) {
    // The pump is woken before the wait so that it picks up the new operation. The lock is open
    // only during the wait and is held again on return, so the caller can read the operation's
    // fields and delete it.
    WakePump(e);
    KitUnlocked unlocked(e.kitLock);
    WaitForOperation(e, op->event);
}

// --- Open ---------------------------------------------------------------

int32_t WSSocket::Open(const RawAddress* addr, int32_t timeout, bool async,
                       const CompletionContainer<OpenResult>& done) {
    if (!engine) {
        done.Complete({this, SOCK_ENGINE_FAILED});
        return SOCK_ENGINE_FAILED;
    }
    CritSectLock lock(engine->kitLock);
    // Releases the lock before completing, so the callback can call into the socket or block
    // without holding up the engine. After this the caller must touch no state the lock guards.
    auto atOnce = [&](int32_t status) {
        lock.Release();
        CompletionContainer<OpenResult>(done).Complete({this, status});
        return status;
    };
    // A null address means the stored one, so Open(nullptr) on a connected socket succeeds at once
    // instead of failing with SOCK_OTHER_ADDRESS.
    const bool same = !addr || std::memcmp(addr->bytes, address.bytes, 16) == 0;
    if (handle != os::NO_SOCKET && same) {
        if (!connecting || !pendingOpen) return atOnce(SOCK_OK);
        // Joins the open in progress instead of claiming success early.
        auto* j = new OpenOp(this, async, -1, async ? done : NO_OPEN_RESULT);
        // A joiner is built with timeout -1 and not passed to Retime, so the caller's own timeout
        // has no effect here: it ends with the open it joined.
        pendingOpen->joiners.push_back(j);
        if (async) return SOCK_STARTED;
        WaitBlocking(*engine, j);
        const int32_t status = j->status;
        delete j;
        return atOnce(status);
    }
    if (!StartSocketEngine(*engine)) return atOnce(SOCK_ENGINE_FAILED);
    // The same address was dealt with above, so a descriptor at this point belongs to a different
    // one.
    if (handle != os::NO_SOCKET) return atOnce(SOCK_OTHER_ADDRESS);
    const RawAddress target = addr ? *addr : address;
    // Checked before a descriptor is made, so there is nothing to undo on failure.
    if (!Diallable(target)) return atOnce(SOCK_BAD_ADDRESS);

    SockError err;
    handle = table->Open(type == 2 ? os::SockType::Datagram : os::SockType::Stream, err);
    if (handle == os::NO_SOCKET) return atOnce(SOCK_NO_SOCKET);
    bool ok = table->SetBufferSizes(handle, sendBufferSize, recvBufferSize, err);
    if (ok && type == 2) ok = table->SetBroadcast(handle, err);
    if (!ok) {
        table->Close(handle);
        handle = os::NO_SOCKET;
        return atOnce(SOCK_OPTION_FAILED);
    }
    // Stored before the connect, so the address survives a failed attempt and a later
    // Open(nullptr) dials it again.
    address = target;
    os::SockAddr16 local{};
    // A connect can succeed at once, as is usual for a datagram socket, where it only sets the
    // peer. No operation is queued then and connecting stays false.
    if (table->Connect(handle, ToSock(target), err)) {
        sendClosed = recvClosed = false;
        if (table->LocalAddress(handle, local, err)) std::memcpy(localAddress.bytes, local.data(), 16);
        return atOnce(SOCK_OK);
    }
    // These two errors mean a non-blocking connect is under way. Others are final, so the
    // descriptor is closed and the handle reset, which lets a later Open start over.
    if (err != SockError::InProgress && err != SockError::WouldBlock) {
        table->Close(handle);
        handle = os::NO_SOCKET;
        return atOnce(ConnectStatus(err));
    }
    if (table->LocalAddress(handle, local, err)) std::memcpy(localAddress.bytes, local.data(), 16);

    auto* op = new OpenOp(this, async, timeout, async ? done : NO_OPEN_RESULT);
    // The closed flags are cleared already, but the socket does not count as open until connecting
    // is false again; sends and receives made meanwhile are queued.
    sendClosed = recvClosed = false;
    connecting = true;
    Retime(op, timeout);
    pendingOpen = op;
    engine->connectMap.insert(this);
    if (async) {
        WakePump(*engine);
        return SOCK_STARTED;
    }
    WaitBlocking(*engine, op);
    const int32_t status = op->status;
    delete op;
    return atOnce(status);
}

// The status is stored before Signal, since the waiting Open reads it as soon as it wakes. Without
// a pending open the call does nothing.
void WSSocket::ConnectFinished(int32_t status) {
    if (!pendingOpen) return;
    pendingOpen->status = status;
    pendingOpen->Signal();
}

// --- State ----------------------------------------------------------------

bool WSSocket::IsSendOpenLocked() const { return handle != os::NO_SOCKET && !connecting && !sendClosed; }

bool WSSocket::IsSendOpen() {
    if (!engine) return false;
    CritSectLock lock(engine->kitLock);
    return IsSendOpenLocked();
}

// This is a probe with side effects: finding the peer's end of stream marks the receive half
// closed, and a hard error closes the whole socket. Callers must therefore expect handle, queues
// and catchers to have changed afterwards.
bool WSSocket::IsRecvOpenLocked() {
    if (handle == os::NO_SOCKET || connecting || recvClosed) return false;
    // Datagram sockets have no end of stream to detect, so they are not probed.
    if (type == 2) return true;
    char byte;
    SockError err;
    // Peeks one byte and leaves it in place for the next real receive. A result of 0 is the peer's
    // orderly end of sending.
    const long n = table->Recv(handle, &byte, 1, true, err);
    if (n > 0) return true;
    if (n == 0 || err == SockError::Shutdown) {
        MarkRecvClosed();
        WakeDispatcher(*engine);
        return handle != os::NO_SOCKET && !recvClosed;
    }
    switch (err) {
        case SockError::WouldBlock:
        case SockError::InProgress:
        case SockError::MsgSize:
        case SockError::NotConn: return true;
        default:
            CloseNow();
            WakeDispatcher(*engine);
            return false;
    }
}

bool WSSocket::IsRecvOpen() {
    if (!engine) return false;
    CritSectLock lock(engine->kitLock);
    return IsRecvOpenLocked();
}

bool WSSocket::IsOpen() {
    if (!engine) return false;
    CritSectLock lock(engine->kitLock);
    if (handle == os::NO_SOCKET || connecting) return false;
    // One open half is enough. The send test comes first and needs no system call, so the receive
    // probe runs only when sending is closed; if both are closed, the close is completed here.
    if (IsSendOpenLocked() || IsRecvOpenLocked()) return true;
    CloseNow();
    WakeDispatcher(*engine);
    return false;
}

long WSSocket::BytesAvailableLocked() {
    if (!IsRecvOpenLocked()) return 0;
    SockError err;
    const long n = table->BytesAvailable(handle, err);
    if (n < 0) {
        CloseNow();
        WakeDispatcher(*engine);
        return 0;
    }
    // Bytes that queued receives still wait for are not offered to others: with 100 waiting and 60
    // reserved the answer is 40, with 50 waiting and 60 reserved it is 0.
    return n > reservedRecvBytes ? static_cast<long>(n - reservedRecvBytes) : 0;
}

int32_t WSSocket::GetNumBytesAvailable() {
    if (!engine) return 0;
    CritSectLock lock(engine->kitLock);
    return static_cast<int32_t>(BytesAvailableLocked());
}

bool WSSocket::IsRecvPending() {
    if (!engine) return false;
    CritSectLock lock(engine->kitLock);
    return !recvQueue.empty();
}

bool WSSocket::IsSendPending() {
    if (!engine) return false;
    CritSectLock lock(engine->kitLock);
    return !sendQueue.empty();
}

// --- Send and receive -----------------------------------------------------

int32_t WSSocket::Send(int32_t length, const void* data, int32_t timeout, bool async, bool copy,
                       const CompletionContainer<TransmitResult>& done) {
    return Send(length, data, nullptr, timeout, async, copy, done);
}

int32_t WSSocket::Send(int32_t length, const void* data, const RawAddress* to, int32_t timeout, bool async,
                       bool copy, const CompletionContainer<TransmitResult>& done) {
    TransmitResult r{this, const_cast<void*>(data), length, 0, false};
    if (length < 0) length = r.requested = 0;
    if (!engine) {
        r.closed = true;
        CompletionContainer<TransmitResult>(done).Complete(r);
        return 0;
    }
    CritSectLock lock(engine->kitLock);
    // Completes on the calling thread, after the lock is released.
    auto atOnce = [&](int32_t sent, bool closed) {
        lock.Release();
        r.transmitted = sent;
        r.closed = closed;
        CompletionContainer<TransmitResult>(done).Complete(r);
        return sent;
    };
    if (!StartSocketEngine(*engine)) return atOnce(0, true);
    int32_t sent = 0;
    // Reports a send that needs no waiting. An asynchronous caller still gets its completion
    // through the dispatcher, by way of an operation that is already finished; a blocking one gets
    // it directly.
    auto deliverNow = [&](bool closed) {
        if (done.IsEmpty()) return sent;
        if (!async) return atOnce(sent, closed);
        auto* op = new SendOp(this, true, -1, done);
        op->requested = length;
        op->transmitted = sent;
        // With copy set the caller may already have reused its buffer, so the result carries no
        // pointer to it.
        op->data = copy ? nullptr : const_cast<void*>(data);
        op->closed = closed;
        // The qualified call bypasses any override in the derived operation, as this one was never
        // queued or timed and has nothing to be removed from.
        op->SocketOpBase::Signal();
        return sent;
    };
    // Once a close-send is queued, a later send is turned away, so the close stays behind the data
    // accepted before it.
    if (closeSendPending || length == 0) return deliverNow(true);
    if (!connecting && !IsSendOpenLocked()) return deliverNow(true);
    // A direct send is allowed only with an empty queue; otherwise these bytes would overtake
    // earlier ones still waiting.
    if (!connecting && sendQueue.empty()) {
        SockError err;
        const long n = to ? table->SendTo(handle, data, static_cast<size_t>(length), ToSock(*to), err)
                          : table->Send(handle, data, static_cast<size_t>(length), err);
        if (n >= length) {
            sent = length;
            return deliverNow(false);
        }
        if (n >= 0) {
            // A partial send keeps its count: if 600 of 1000 bytes went out, the operation below
            // is queued with transmitted at 600 and has 400 left.
            sent = static_cast<int32_t>(n);
        } else {
            switch (err) {
                case SockError::WouldBlock:
                case SockError::InProgress:
                // These three are temporary, so the whole length is queued and tried again later.
                case SockError::NoBufs: break;
                case SockError::DestAddrReq:
                case SockError::MsgSize:
                case SockError::AfNoSupport:
                case SockError::AddrNotAvail:
                case SockError::NetUnreach:
                // These errors concern this message or its destination, not the socket, which
                // stays open: the result is 0 bytes with closed false.
                case SockError::HostUnreach: return atOnce(0, false);
                case SockError::Shutdown:
                    MarkSendClosed();
                    WakeDispatcher(*engine);
                    return atOnce(0, true);
                default:
                    CloseNow();
                    WakeDispatcher(*engine);
                    return atOnce(0, true);
            }
        }
    }
    auto* op = new SendOp(this, async, timeout, async ? done : CompletionContainer<TransmitResult>());
    op->requested = length;
    op->transmitted = sent;
    op->data = const_cast<void*>(data);
    // A blocking caller's buffer outlives the wait, so only an asynchronous send needs its own
    // copy.
    if (copy && async) {
        op->owned = new (std::nothrow) unsigned char[static_cast<size_t>(length)];
        if (!op->owned) {
            delete op;
            return atOnce(sent, false);
        }
        std::memcpy(op->owned, data, static_cast<size_t>(length));
        op->ownedIsCopy = true;
    }
    if (to) {
        op->peer = ToSock(*to);
        op->hasPeer = true;
    }
    Retime(op, timeout);
    // The test must come before push_back: the socket enters writeMap when the queue stops being
    // empty and leaves it in SendQueueShrank.
    if (sendQueue.empty()) engine->writeMap.insert(this);
    sendQueue.push_back(op);
    if (async) {
        WakePump(*engine);
        return 0;
    }
    WaitBlocking(*engine, op);
    // The total includes what the direct attempt sent before the operation was queued.
    const int32_t total = op->transmitted;
    const bool closed = op->closed;
    delete op;
    return atOnce(total, closed);
}

int32_t WSSocket::Recv(int32_t length, void* buffer, int32_t timeout, bool async,
                       const CompletionContainer<TransmitResult>& done) {
    return Recv(length, buffer, nullptr, timeout, async, done);
}

int32_t WSSocket::Recv(int32_t length, void* buffer, RawAddress* from, int32_t timeout, bool async,
                       const CompletionContainer<TransmitResult>& done) {
    if (length < 0) length = 0;
    unsigned char* allocated = nullptr;
    if (!buffer) {
        // Without a caller's buffer the kit makes one. A zero length still gets 2 bytes, so null
        // keeps meaning that the allocation failed.
        allocated = new (std::nothrow) unsigned char[static_cast<size_t>(length ? length : 2)];
        buffer = allocated;
    }
    TransmitResult r{this, buffer, length, 0, false};
    if (!engine || !buffer) {
        delete[] allocated;
        r.buffer = nullptr;
        r.closed = true;
        CompletionContainer<TransmitResult>(done).Complete(r);
        return 0;
    }
    CritSectLock lock(engine->kitLock);
    // Ends the call here; a buffer of the kit's own goes once the result is out.
    auto atOnce = [&](int32_t got, bool closed, bool withBuffer) {
        lock.Release();
        r.transmitted = got;
        r.closed = closed;
        // Without the buffer, it is freed first and the result carries null. With it, the callback
        // can read the data and the buffer is freed right after, so the callback must not keep the
        // pointer.
        if (!withBuffer) {
            delete[] allocated;
            allocated = nullptr;
            r.buffer = nullptr;
        }
        CompletionContainer<TransmitResult>(done).Complete(r);
        delete[] allocated;
        return got;
    };
    if (!StartSocketEngine(*engine)) return atOnce(0, true, false);
    int32_t got = 0;
    auto deliverNow = [&](bool closed) {
        // With no container nobody could receive the kit's buffer, so it is freed here.
        if (done.IsEmpty()) {
            lock.Release();
            delete[] allocated;
            return got;
        }
        if (!async) return atOnce(got, closed, true);
        auto* op = new RecvOp(this, true, -1, done);
        op->requested = length;
        op->transmitted = got;
        op->data = buffer;
        // Ownership of the kit's buffer moves to the operation, so it must not also be freed in
        // this call.
        op->owned = allocated;
        op->closed = closed;
        op->SocketOpBase::Signal();
        return got;
    };
    if (closeRecvPending || (!connecting && !IsRecvOpenLocked())) return deliverNow(true);
    // Reading directly past queued receives would hand this caller bytes that belong to them.
    if (recvQueue.empty() && length > 0 && !connecting) {
        SockError err;
        os::SockAddr16 src{};
        const long n = type == 2 ? table->RecvFrom(handle, buffer, static_cast<size_t>(length), &src, err)
                                 : table->Recv(handle, buffer, static_cast<size_t>(length), false, err);
        if (n > 0) {
            got = static_cast<int32_t>(n);
            // For a stream src was never filled in, so the caller's address becomes all zero.
            if (from) std::memcpy(from->bytes, src.data(), 16);
        } else if (n == 0) {
            // An empty datagram is a valid message; only on a stream does 0 mean that the peer has
            // finished.
            if (type != 2) {
                MarkRecvClosed();
                WakeDispatcher(*engine);
            }
            return atOnce(0, false, false);
        } else {
            switch (err) {
                case SockError::WouldBlock:
                case SockError::InProgress: break;
                case SockError::MsgSize: return atOnce(0, false, false);
                case SockError::Shutdown:
                    MarkRecvClosed();
                    WakeDispatcher(*engine);
                    return atOnce(0, false, false);
                default:
                    CloseNow();
                    WakeDispatcher(*engine);
                    return atOnce(0, true, false);
            }
        }
    }
    // A receive that ends here re-arms the receive catcher, also when only part
    // arrived: otherwise a catcher that reads what there is would never fire again.
    auto rearm = [&] {
        if (recvQueue.empty() && recvCatcher && !recvCatcher->fired && !inReadMapForCatcher &&
            handle != os::NO_SOCKET && !recvClosed) {
            engine->readMap.insert(this);
            inReadMapForCatcher = true;
            WakePump(*engine);
        }
    };
    // Waiting needs a nonzero timeout and either nothing received or a stream. A stream asked for
    // 100 bytes that got 40 waits for 60 more; a datagram of 40 bytes ends the call, since one
    // receive takes one message.
    if (got == length || !((got == 0 || type != 2) && timeout != 0)) {
        rearm();
        return deliverNow(false);
    }

    // Reserves the missing part, 60 in that example, so BytesAvailableLocked does not count it as
    // free.
    reservedRecvBytes += length - got;
    auto* op = new RecvOp(this, async, timeout, async ? done : CompletionContainer<TransmitResult>());
    op->requested = length;
    op->transmitted = got;
    op->data = buffer;
    // A blocking receive keeps the buffer in this call, where atOnce frees it after the callback;
    // only an asynchronous one hands it to the operation.
    if (async) op->owned = allocated;
    op->from = from;
    Retime(op, timeout);
    engine->readMap.insert(this);
    recvQueue.push_back(op);
    if (async) {
        WakePump(*engine);
        return 0;
    }
    WaitBlocking(*engine, op);
    const int32_t total = op->transmitted;
    const bool closed = op->closed;
    delete op;
    return atOnce(total, closed, true);
}

bool WSSocket::AbortSend() {
    if (!engine) return false;
    CritSectLock lock(engine->kitLock);
    if (sendQueue.empty()) return false;
    // Ends only the front operation, with whatever it has transmitted so far; later sends stay
    // queued and the pump goes on with them.
    sendQueue.front()->Signal();
    WakePump(*engine);
    return true;
}

bool WSSocket::AbortRecv() {
    if (!engine) return false;
    CritSectLock lock(engine->kitLock);
    if (recvQueue.empty()) return false;
    recvQueue.front()->Signal();
    WakePump(*engine);
    return true;
}

// Runs operations from the front until one has to wait, which gives false, or the queue is empty,
// which gives true.
bool WSSocket::ProcessSends() {
    while (!sendQueue.empty()) {
        AsyncOp* op = sendQueue.front();
        if (!op->Process()) return false;
        // Process may close the socket and so empty the queue itself. Comparing the pointer first
        // avoids signalling an operation that has already left.
        if (!sendQueue.empty() && sendQueue.front() == op) op->Signal();
    }
    return true;
}

bool WSSocket::ProcessRecvs() {
    while (!recvQueue.empty()) {
        AsyncOp* op = recvQueue.front();
        if (!op->Process()) return false;
        if (!recvQueue.empty() && recvQueue.front() == op) op->Signal();
    }
    return true;
}

// --- Closing --------------------------------------------------------------

void WSSocket::CloseSend(int32_t timeout, bool async, const CompletionContainer<Result>& done) {
    if (!engine) {
        CompletionContainer<Result>(done).Complete({this});
        return;
    }
    CritSectLock lock(engine->kitLock);
    auto atOnce = [&] {
        lock.Release();
        CompletionContainer<Result>(done).Complete({this});
    };
    if (!StartSocketEngine(*engine)) return atOnce();
    if (!connecting && !IsSendOpenLocked()) return atOnce();
    // Nothing is waiting, or the caller will not wait: shut down now. With timeout 0, queued sends
    // are failed by MarkSendClosed rather than sent.
    if ((!connecting && sendQueue.empty()) || timeout == 0) {
        SockError err;
        // A socket that is not connected has nothing to shut down, so that error is accepted.
        // After CloseNow the following MarkSendClosed finds the half closed and returns.
        if (!table->Shutdown(handle, os::ShutdownHow::Send, err) && err != SockError::NotConn) CloseNow();
        MarkSendClosed();
        WakeDispatcher(*engine);
        return atOnce();
    }
    auto* op = new CloseSendOp(this, async, timeout, async ? done : CompletionContainer<Result>());
    if (!pendingCloseSend) {
        pendingCloseSend = op;
        Retime(op, timeout);
    } else {
        // A later close-send restarts the first one's time-out; the ordered set is re-keyed by re-inserting.
        Retime(pendingCloseSend, timeout);
    }
    closeSendPending = true;
    if (sendQueue.empty()) engine->writeMap.insert(this);
    // Queued behind the sends already waiting, so their data goes out before the shutdown.
    sendQueue.push_back(op);
    if (async) {
        WakePump(*engine);
        return;
    }
    WaitBlocking(*engine, op);
    delete op;
    atOnce();
}

void WSSocket::CloseRecv(int32_t timeout, bool async, const CompletionContainer<Result>& done) {
    if (!engine) {
        CompletionContainer<Result>(done).Complete({this});
        return;
    }
    CritSectLock lock(engine->kitLock);
    auto atOnce = [&] {
        lock.Release();
        CompletionContainer<Result>(done).Complete({this});
    };
    if (!StartSocketEngine(*engine)) return atOnce();
    // The test may itself discover the peer's end of stream or an error and close the half, in
    // which case there is nothing left to do.
    if (!connecting && !IsRecvOpenLocked()) return atOnce();
    if ((!connecting && recvQueue.empty()) || timeout == 0) {
        SockError err;
        if (!table->Shutdown(handle, os::ShutdownHow::Recv, err) && err != SockError::NotConn) CloseNow();
        MarkRecvClosed();
        WakeDispatcher(*engine);
        return atOnce();
    }
    auto* op = new CloseRecvOp(this, async, timeout, async ? done : CompletionContainer<Result>());
    if (!pendingCloseRecv) {
        pendingCloseRecv = op;
        Retime(op, timeout);
    } else {
        // Only the first pending close-receive carries a time-out; a later call restarts that one
        // and leaves its own operation untimed.
        Retime(pendingCloseRecv, timeout);
    }
    closeRecvPending = true;
    engine->readMap.insert(this);
    recvQueue.push_back(op);
    if (async) {
        WakePump(*engine);
        return;
    }
    WaitBlocking(*engine, op);
    delete op;
    atOnce();
}

void WSSocket::Close(int32_t timeout, bool async, const CompletionContainer<Result>& done) {
    if (!engine) {
        CompletionContainer<Result>(done).Complete({this});
        return;
    }
    CritSectLock lock(engine->kitLock);
    auto atOnce = [&] {
        lock.Release();
        CompletionContainer<Result>(done).Complete({this});
    };
    if (!StartSocketEngine(*engine)) return atOnce();
    // With nothing queued there is nothing to wait for, and timeout 0 gives up whatever is queued.
    if (timeout == 0 || (sendQueue.empty() && recvQueue.empty())) {
        CloseNow();
        WakeDispatcher(*engine);
        return atOnce();
    }
    if (handle == os::NO_SOCKET) return atOnce();
    auto* op = new CloseOp(this, async, timeout, async ? done : CompletionContainer<Result>());
    // A repeated close applies its timeout to the closes already waiting, so the newest call sets
    // the time for all of them.
    if (closePending)
        for (AsyncOp* q : closeQueue) Retime(q, timeout);
    // Must be set before CloseSend runs: with no sends queued that call shuts down at once, and
    // MarkSendClosed reads this flag to choose between a half and a full close. If receives
    // remain, RecvQueueShrank completes the close when the last one goes.
    closePending = true;
    closeQueue.push_back(op);
    Retime(op, timeout > 0 ? timeout : -1);
    // Asynchronous whatever the caller asked: the close waits below, not here.
    CloseSend(timeout, true, CompletionContainer<Result>());
    if (async) {
        WakePump(*engine);
        return;
    }
    WaitBlocking(*engine, op);
    delete op;
    atOnce();
}

// The loop relies on Signal taking the operation out of the queue. The closed mark is set before
// it, so that the result already shows why the send ended.
void WSSocket::FailPendingSends() {
    if (sendQueue.empty()) return;
    ++engine->generation;
    while (!sendQueue.empty()) {
        AsyncOp* op = sendQueue.front();
        op->closed = true;
        op->Signal();
    }
}

void WSSocket::FailPendingRecvs() {
    if (recvQueue.empty()) return;
    ++engine->generation;
    while (!recvQueue.empty()) {
        AsyncOp* op = recvQueue.front();
        op->closed = true;
        op->Signal();
    }
}

void WSSocket::SendQueueShrank() {
    // A socket is nearly always writable, so leaving it in writeMap with nothing to send would
    // keep waking the pump for no work.
    if (sendQueue.empty()) engine->writeMap.erase(this);
}

void WSSocket::RecvQueueShrank() {
    if (!recvQueue.empty()) return;
    // Last step of a graceful close: sending has ended and the final queued receive is gone.
    if (closePending && sendClosed) {
        CloseNow();
        return;
    }
    // readMap serves both queued receives and the receive catcher. With the queue empty, the
    // socket stays in it only for a catcher that can still fire.
    if (!recvCatcher || recvCatcher->fired || handle == os::NO_SOCKET || recvClosed) {
        engine->readMap.erase(this);
        inReadMapForCatcher = false;
        return;
    }
    engine->readMap.insert(this);
    inReadMapForCatcher = true;
    // Data left over by the last receive may already be waiting, so the catcher is fired now
    // instead of after the next arrival.
    if (!recvCatcher->fired && BytesAvailableLocked() > 0) FireCatcher(recvCatcher);
}

// Takes the slot by reference so that a fire-once catcher can be detached. A persistent one stays
// in its slot, and its fired mark stops a second firing while it is set.
void WSSocket::FireCatcher(CatcherOp*& slot) {
    CatcherOp* c = slot;
    if (!c || c->fired) return;
    if (c->deleteWhenDone) slot = nullptr;  // fire once: detached first
    c->Signal();
}

void WSSocket::MarkSendClosed() {
    if (sendClosed) return;
    // Half closing is kept while receiving is open and either receives are queued or no close is
    // pending. With a close pending and no receives left, ending the send half ends the socket.
    if (!recvClosed && (!recvQueue.empty() || !closePending)) {
        sendClosed = true;
        FailPendingSends();
        SendQueueShrank();
    } else {
        CloseNow();
    }
}

void WSSocket::MarkRecvClosed() {
    if (recvClosed) return;
    // The receive half closes alone only if sending is still open and the socket was not set up to
    // close fully with it.
    if (!sendClosed && !fullCloseOnRecvClose) {
        recvClosed = true;
        FailPendingRecvs();
        engine->readMap.erase(this);
        inReadMapForCatcher = false;
        FireCatcher(recvCloseCatcher);
    } else {
        CloseNow();
    }
}

void WSSocket::CloseNow() {
    // Signalling operations below can lead back here through the queue and half-close methods;
    // closingNow turns those inner calls into no-ops.
    if (closingNow || (handle == os::NO_SOCKET && !connecting)) return;
    closingNow = true;
    // The receive-close catcher fires here only if that half was still open, so an earlier
    // MarkRecvClosed is not reported twice.
    if (!recvClosed) {
        recvClosed = true;
        FailPendingRecvs();
        FireCatcher(recvCloseCatcher);
    }
    FailPendingRecvs();
    sendClosed = true;
    FailPendingSends();
    // Out of every set before the descriptor goes, so the pump never polls a reused number.
    engine->readMap.erase(this);
    engine->writeMap.erase(this);
    inReadMapForCatcher = false;
    ++engine->generation;
    // During a connect the handle is not closed here; the pending open is ended with SOCK_CLOSED
    // instead, and the close catcher does not fire because the socket was never open.
    if (!connecting) {
        table->Close(handle);
        handle = os::NO_SOCKET;
        FireCatcher(closeCatcher);
    } else if (pendingOpen) {
        ConnectFinished(SOCK_CLOSED);
    }
    // Cleared before the waiting closes are signalled, so nothing they trigger sees a close still
    // pending. Each Signal must remove its operation for the loop to end.
    if (closePending) {
        closePending = false;
        while (!closeQueue.empty()) closeQueue.front()->Signal();
    }
    WakePump(*engine);
    closingNow = false;
}

// --- Catchers -------------------------------------------------------------

void WSSocket::ReplaceCatcher(CatcherOp*& slot, CatcherOp* fresh) {
    CatcherOp* old = slot;
    // The slot is emptied before the old catcher is dealt with, so it does not point at a deleted
    // object. A null replacement simply removes the catcher.
    slot = nullptr;
    if (old) {
        if (old->Busy())
            old->deleteWhenDone = true;  // freed by the delivery that holds it
        else
            delete old;
    }
    slot = fresh;
}

void WSSocket::CatchClose(const CompletionContainer<Result>& done, bool persistent) {
    if (!engine) return;
    CritSectLock lock(engine->kitLock);
    // An empty container removes the catcher. The inverted persistent flag is what makes the new
    // one fire once.
    ReplaceCatcher(closeCatcher, done.IsEmpty() ? nullptr : new CloseCatcherOp(this, !persistent, done));
}

void WSSocket::CatchRecvClose(const CompletionContainer<Result>& done, bool persistent) {
    if (!engine) return;
    CritSectLock lock(engine->kitLock);
    ReplaceCatcher(recvCloseCatcher, done.IsEmpty() ? nullptr : new CloseRecvCatcherOp(this, !persistent, done));
}

void WSSocket::CatchRecvable(const CompletionContainer<Result>& done, bool persistent) {
    if (!engine) return;
    CritSectLock lock(engine->kitLock);
    if (recvCatcher) {
        ReplaceCatcher(recvCatcher, nullptr);
        // The old catcher's claim on readMap is dropped only when no receive is queued, since
        // queued receives need the socket to stay there.
        if (recvQueue.empty() && inReadMapForCatcher) {
            engine->readMap.erase(this);
            inReadMapForCatcher = false;
        }
    }
    if (done.IsEmpty()) return;
    recvCatcher = new RecvCatcherOp(this, !persistent, done);
    // The open test can close the socket and fire the new catcher, which empties the slot if it
    // fires once, so the slot is checked after it. With receives queued, RecvQueueShrank arms the
    // catcher later.
    if (recvQueue.empty() && IsRecvOpenLocked() && recvCatcher) {
        engine->readMap.insert(this);
        inReadMapForCatcher = true;
        WakePump(*engine);
    }
}

// --- Destruction ----------------------------------------------------------

void WSSocket::CloseAndDrain() {
    if (!engine) return;
    SocketEngine& e = *engine;
    CritSectLock lock(e.kitLock);
    // Derived destructors call this before the base destructor does, so the second call must do
    // nothing.
    if (destroyed) return;
    destroyed = true;
    Close(0, false, CompletionContainer<Result>());
    CloseNow();  // also when the engine could not start
    CatchRecvable(CompletionContainer<Result>(), false);
    // On the dispatch thread, waiting would deadlock, because this thread is the one that
    // delivers. It delivers the socket's queued completions itself and does not wait for a
    // delivery that may be its own caller.
    if (OnDispatchThread(e)) {
        while (dispatchCount > 0 && DispatchOne(e)) {
        }
        return;
    }
    // Without a dispatcher nobody else would deliver them.
    if (!e.threadsRunning)
        while (dispatchCount > 0 && DispatchOne(e)) {
        }
    bool logged = false;
    // Both counts must reach zero: one covers completions still queued, the other a callback now
    // running that may still use this object.
    while (dispatchCount > 0 || delivering > 0) {
        bool idleNow;
        {
            // The lock is opened for the wait; the dispatcher needs it to finish its deliveries.
            KitUnlocked unlocked(e.kitLock);
            idleNow = idle.WaitFor(5000);
        }
        // The 5000 ms limit does not end the wait. It only logs once and lets the loop check
        // again, including whether the threads have stopped and the deliveries must be made here.
        if (!idleNow && !logged) {
            logged = true;
            QELEventLog("Socket destruction waits over 5 s for its completions.", 2).Write(nullptr, 0);
        }
        if (!e.threadsRunning)
            while (dispatchCount > 0 && DispatchOne(e)) {
            }
    }
}

}  // namespace QELAPI
