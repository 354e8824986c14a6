// The process-wide record of the kit's sockets: the socket table it calls
// through, the kit lock, the pump lock, the sets of sockets the pump watches,
// the pending time-outs and the two engine threads. Made on first use; ended
// only by ShutdownClientKit, never by an exit handler, so nothing of it runs
// beside static destructors.
#pragma once

#include "BoreaApi/EventHolder.h"
#include "BoreaApi/KitLock.h"
#include "os/SocketTable.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace QELAPI {

class WSSocket;
struct SocketOpBase;
struct AsyncOpBase;

struct WinsockLib {
    WinsockLib();
    // 0x0101 when the table works, else 0 and no table.
    uint32_t version = 0;
    os::SocketTable* table = nullptr;
};

// Expired operations first; then by deadline (a 64-bit monotonic time, so no wrap).
bool LessTimeLeftOp(const AsyncOpBase* a, const AsyncOpBase* b);
struct TimeLeftOrder {
    bool operator()(const AsyncOpBase* a, const AsyncOpBase* b) const { return LessTimeLeftOp(a, b); }
};

struct SocketEngine {
    SocketEngine() = default;
    SocketEngine(const SocketEngine&) = delete;
    SocketEngine& operator=(const SocketEngine&) = delete;
    ~SocketEngine();

    WinsockLib lib;
    KitLock kitLock;
    std::mutex pumpLock;
    // Keyed by socket, not by handle: the system reuses descriptors at once.
    std::set<WSSocket*> connectMap, readMap, writeMap;
    std::set<AsyncOpBase*, TimeLeftOrder> timeouts;
    EventHolder dispatchEvent{false};

    // Engine state, all under the kit lock.
    os::SocketHandle waker = os::NO_SOCKET;
    std::thread pumpThread, dispatchThread;
    std::thread::id pumpId, dispatchId;
    bool threadsRunning = false;
    bool pumpRunning = false;
    bool shutdown = false;
    uint32_t generation = 0;
    uint64_t nextOpSeq = 0;
    std::deque<SocketOpBase*> finished;
    // Live sockets by serial number: a delivery checks its socket still exists.
    std::map<uint64_t, WSSocket*> live;
    uint64_t nextSocketId = 1;
};

// The engine record, made on the first call; null when it cannot be made.
SocketEngine* GetWinsock();
// The record when it exists, without making one.
SocketEngine* GetWinsockIfMade();
// The reference-counted start and stop of the record.
bool StartWinsock(bool addReference);
bool StopWinsock();

bool StartSocketEngine(SocketEngine& e);
// Stops and joins both engine threads, closes every socket and delivers what
// is left. Refused (false) on an engine thread.
bool StopSocketEngine(SocketEngine& e);
// The kit's end: stops the engine and frees its record when no socket is left.
// Afterwards the kit starts again on its next use. False on an engine thread.
bool ShutdownClientKit();

// Wakes the thread waiting in poll.
void WakePump(SocketEngine& e);
void WakeDispatcher(SocketEngine& e);
// Runs one pump pass or more (see SocketPump.cpp).
void PumpSockets(SocketEngine& e, int32_t timeoutMs, SocketOpBase* waitFor, bool once);
// Delivers finished operations on this thread until none is left.
void DispatchFinishedOps(SocketEngine& e);
bool OnDispatchThread(SocketEngine& e);
bool OnEngineThread(SocketEngine& e);

}  // namespace QELAPI
