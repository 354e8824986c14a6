/*
 * Creates, starts, stops and frees the one engine record behind the sockets. The start-up lock
 * guards the record's pointer and count, while the kit lock inside the record guards its state. A
 * start launches a pump thread that polls and a dispatch thread that delivers finished operations;
 * a stop closes the live sockets, joins both threads and delivers what is left. Locks are released
 * around joins and deletion, because the threads need them to finish.
 */
#include "BoreaApi/SocketEngine.h"

#include "BoreaApi/WSSocket.h"
#include "BoreaApi/WSSocketOps.h"
#include "os/Services.h"

#include <new>

namespace QELAPI {

namespace {

// Never destroyed: the start-up lock must outlive every static destructor.
std::mutex& StartupLock() {
    static auto* m = new std::mutex;
    return *m;
}

SocketEngine* theEngine = nullptr;  // under StartupLock
// The creating call counts as one even without addReference: GetWinsock followed by
// StartWinsock(true) gives 2, so two StopWinsock calls are needed to free the record.
int referenceCount = 0;

}  // namespace

WinsockLib::WinsockLib() {
    os::SocketTable* t = os::GetServices().sockets;
    // The version must match exactly; otherwise version stays 0 and StartSocketEngine refuses to
    // run.
    if (t && t->Version() == os::SOCKET_TABLE_VERSION) {
        table = t;
        version = os::SOCKET_TABLE_VERSION;
    }
}

SocketEngine::~SocketEngine() { StopSocketEngine(*this); }

bool StartWinsock(bool addReference) {
    std::lock_guard<std::mutex> g(StartupLock());
    if (theEngine && !addReference) return false;
    if (!theEngine) {
        theEngine = new (std::nothrow) SocketEngine;
        if (!theEngine) return false;
        referenceCount = 0;
    }
    ++referenceCount;
    return true;
}

bool StopWinsock() {
    SocketEngine* gone = nullptr;
    {
        std::lock_guard<std::mutex> g(StartupLock());
        if (!theEngine) return false;
        if (--referenceCount > 0) return false;
        gone = theEngine;
        theEngine = nullptr;
    }
    // Deleted outside the start-up lock, since the destructor joins the engine threads and a
    // completion running there may itself call GetWinsock.
    delete gone;
    return true;
}

SocketEngine* GetWinsock() {
    // One guarded start: two racing first calls make one record.
    {
        std::lock_guard<std::mutex> g(StartupLock());
        if (theEngine) return theEngine;
    }
    StartWinsock(false);
    std::lock_guard<std::mutex> g(StartupLock());
    return theEngine;
}

SocketEngine* GetWinsockIfMade() {
    std::lock_guard<std::mutex> g(StartupLock());
    return theEngine;
}

bool OnDispatchThread(SocketEngine& e) {
    CritSectLock lock(e.kitLock);
    return e.threadsRunning && e.dispatchId == std::this_thread::get_id();
}

bool OnEngineThread(SocketEngine& e) {
    CritSectLock lock(e.kitLock);
    const auto me = std::this_thread::get_id();
    return e.threadsRunning && (e.dispatchId == me || e.pumpId == me);
}

void WakePump(SocketEngine& e) {
    // The waker is an event counter: waking when nobody polls costs one drain later.
    if (e.waker != os::NO_SOCKET) e.lib.table->Wake(e.waker);
}

void WakeDispatcher(SocketEngine& e) {
    if (!e.finished.empty()) e.dispatchEvent.Set();
}

static void SocketPumpThread(SocketEngine* e) {
    PumpSockets(*e, -1, nullptr, false);
    CritSectLock lock(e->kitLock);
    e->pumpRunning = false;
    // Wakes the dispatcher once more, which may leave its loop only after it has seen pumpRunning
    // false.
    e->dispatchEvent.Set();
}

static void CompletionDispatchThread(SocketEngine* e) {
    CritSectLock lock(e->kitLock);
    for (;;) {
        while (DispatchOne(*e)) {
        }
        // A running pump can still finish operations, so shutdown alone does not end the
        // dispatcher.
        if (e->shutdown && !e->pumpRunning) break;
        // Reset while the kit lock is still held: an event set after the unlock then makes Wait
        // return at once. Resetting after the unlock could wipe out that wake-up.
        e->dispatchEvent.Reset();
        KitUnlocked unlocked(e->kitLock);
        e->dispatchEvent.Wait();
    }
}

static bool StartEngineThreads(SocketEngine& e) {
    if (e.threadsRunning) return true;
    e.shutdown = false;
    try {
        e.pumpRunning = true;
        e.pumpThread = std::thread(SocketPumpThread, &e);
    } catch (...) {
        e.pumpRunning = false;
        return false;
    }
    try {
        e.dispatchThread = std::thread(CompletionDispatchThread, &e);
    } catch (...) {
        e.shutdown = true;
        WakePump(e);
        {
            // The new pump thread is waiting for the kit lock in StartSocketEngine, where shutdown
            // turns it away; joining with the lock held would deadlock.
            KitUnlocked unlocked(e.kitLock);
            e.pumpThread.join();
        }
        return false;
    }
    // Stored before the kit lock is released, so both threads can recognise themselves as soon as
    // they get it.
    e.pumpId = e.pumpThread.get_id();
    e.dispatchId = e.dispatchThread.get_id();
    e.threadsRunning = true;
    return true;
}

bool StartSocketEngine(SocketEngine& e) {
    if (e.lib.version == 0) return false;
    CritSectLock lock(e.kitLock);
    if (e.shutdown) return false;  // the engine is being stopped
    if (e.waker == os::NO_SOCKET) {
        os::SockError err;
        e.waker = e.lib.table->MakeWaker(err);
        if (e.waker == os::NO_SOCKET) return false;
    }
    return StartEngineThreads(e);
}

bool StopSocketEngine(SocketEngine& e) {
    // A thread cannot join itself, so the engine threads are turned away before anything changes.
    if (OnEngineThread(e)) return false;
    CritSectLock lock(e.kitLock);
    if (e.threadsRunning) {
        // Set before the sockets are closed, so that a StartSocketEngine call made from here on is
        // refused.
        e.shutdown = true;
        // Everything still in flight ends as closed, so no caller waits forever.
        for (auto& [id, s] : std::map<uint64_t, WSSocket*>(e.live)) s->CloseNow();
        WakePump(e);
        e.dispatchEvent.Set();
        std::thread pump = std::move(e.pumpThread);
        std::thread dispatch = std::move(e.dispatchThread);
        {
            KitUnlocked unlocked(e.kitLock);
            pump.join();
            dispatch.join();
        }
        e.threadsRunning = false;
        e.pumpId = e.dispatchId = std::thread::id();
        // With the dispatcher gone, completions still queued run on the calling thread.
        while (DispatchOne(e)) {
        }
        e.shutdown = false;
    }
    // Closed only after the join, because the pump polls and drains this handle.
    if (e.waker != os::NO_SOCKET) {
        e.lib.table->Close(e.waker);
        e.waker = os::NO_SOCKET;
    }
    return true;
}

bool ShutdownClientKit() {
    SocketEngine* e = nullptr;
    {
        std::lock_guard<std::mutex> g(StartupLock());
        e = theEngine;
    }
    if (!e) return true;
    // Called without the start-up lock, as completions delivered during the stop may need it.
    if (!StopSocketEngine(*e)) return false;
    bool unused;
    {
        CritSectLock lock(e->kitLock);
        unused = e->live.empty();
    }
    if (!unused) return true;  // sockets still refer to it; it stays, stopped, for a restart
    {
        std::lock_guard<std::mutex> g(StartupLock());
        if (theEngine != e) return true;
        theEngine = nullptr;
        referenceCount = 0;
    }
    delete e;
    return true;
}

}  // namespace QELAPI
