// The pump: one poll over every socket with queued work, woken by the
// engine's waker, advancing connects, sends, receives and time-outs.
#include "BoreaApi/SocketEngine.h"
#include "BoreaApi/WSSocket.h"
#include "BoreaApi/WSSocketOps.h"
#include "os/Clock.h"

#include <algorithm>
#include <vector>

namespace QELAPI {

namespace {

// Stands at the same index as its poll entry and remembers which socket the entry was made for.
// Index 0 is the waker, with a null socket.
struct Watched {
    WSSocket* socket;
    os::SocketHandle handle;
};

int32_t TimeLeft(const AsyncOpBase* op, uint64_t now) {
    // Tested before the subtraction, which would wrap for a deadline already past.
    if (op->deadline <= now) return 0;
    const uint64_t left = op->deadline - now;
    return left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

// Still the same socket and descriptor the poll was given.
bool Still(const std::set<WSSocket*>& map, const Watched& w) {
    // The map is searched by pointer value first; the handle is read only when the socket is still
    // listed, since it may have gone while the kit lock was released.
    return map.count(w.socket) && w.socket->handle == w.handle;
}

}  // namespace

void PumpSockets(SocketEngine& e, int32_t timeoutMs, SocketOpBase* waitFor, bool once) {
    if (!StartSocketEngine(e)) return;
    CritSectLock lock(e.kitLock);
    const bool onPump = e.pumpId == std::this_thread::get_id();
    // Shutdown ends just the engine's own endless pump call. Other threads leave through waitFor,
    // their timeout or once.
    if (onPump && timeoutMs < 0 && e.shutdown) return;
    WakePump(e);
    // Marks the results of a poll already in progress as stale: that thread skips them and builds
    // its list again.
    ++e.generation;
    const uint64_t start = os::MonotonicMs64();
    std::vector<os::PollEntry> entries;
    std::vector<Watched> watched;
    for (;;) {
        std::unique_lock<std::mutex> pumpLock(e.pumpLock);
        if (waitFor && waitFor->done) return;
        uint64_t now = os::MonotonicMs64();
        int32_t remaining = -1;
        if (timeoutMs >= 0) {
            const uint64_t elapsed = now - start;
            if ((e.connectMap.empty() && e.readMap.empty() && e.writeMap.empty()) ||
                elapsed > static_cast<uint64_t>(timeoutMs))
                return;
            // With a timeout of 100 and 30 ms elapsed, 70 remain. At exactly 100 the result is 0,
            // which still allows one last poll without waiting.
            remaining = timeoutMs - static_cast<int32_t>(elapsed);
        }
        if (remaining != 0 && !e.timeouts.empty()) {
            // The first entry has the nearest deadline: 500 ms remaining and a deadline in 120 ms
            // give 120. A negative remaining means no limit, so the deadline is taken as it is.
            const int32_t left = TimeLeft(*e.timeouts.begin(), now);
            if (remaining < 0 || left < remaining) remaining = left;
        }
        // A poll lasts at most 2 s, which bounds how late a shutdown is noticed.
        const int32_t pollMs = remaining < 0 ? 2000 : std::min<int32_t>(remaining, 2000);

        entries.clear();
        watched.clear();
        entries.push_back({e.waker, true, false});
        watched.push_back({nullptr, e.waker});
        // Merging the three sets gives a socket that both reads and writes a single poll entry.
        std::set<WSSocket*> all(e.readMap);
        all.insert(e.writeMap.begin(), e.writeMap.end());
        all.insert(e.connectMap.begin(), e.connectMap.end());
        for (WSSocket* s : all) {
            if (s->handle == os::NO_SOCKET) continue;
            os::PollEntry p;
            p.handle = s->handle;
            p.wantRead = e.readMap.count(s) > 0;
            p.wantWrite = e.writeMap.count(s) > 0 || e.connectMap.count(s) > 0;
            entries.push_back(p);
            watched.push_back({s, s->handle});
        }

        // Drained before the kit lock is released: work queued earlier is already in the entries,
        // and a later wake stays pending and ends the poll.
        e.lib.table->Drain(e.waker);
        const uint32_t noted = e.generation;
        os::SockError err = os::SockError::None;
        int ready;
        {
            KitUnlocked unlocked(e.kitLock);
            ready = e.lib.table->Poll(entries.data(), entries.size(), pollMs, err);
            // Released before KitUnlocked takes the kit lock back. A thread at the top of the loop
            // holds the kit lock while it waits for this one, so the opposite order would
            // deadlock.
            pumpLock.unlock();
        }
        if (onPump && timeoutMs < 0 && e.shutdown) return;
        if (ready < 0) {
            // A failing poll never ends the pump (a new one would start beside the
            // old dispatcher): pause briefly and poll again.
            if (err != os::SockError::Fault && err != os::SockError::NotSock) {
                KitUnlocked unlocked(e.kitLock);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        e.lib.table->Drain(e.waker);
        if (e.generation == noted && ready > 0) {
            // Writable first: finished connects, then queued sends.
            for (size_t i = entries.size(); i-- > 1;) {
                // The index runs from the last entry down to 1, so the waker at 0 is never treated
                // as a socket.
                const os::PollEntry& p = entries[i];
                const Watched& w = watched[i];
                // A failed connect may be reported without being writable, and must still get
                // through to have its refusal delivered.
                if (!p.writable && !(p.failed && e.connectMap.count(w.socket))) continue;
                if (Still(e.connectMap, w)) {
                    const os::SockError result = e.lib.table->ConnectResult(w.handle);
                    w.socket->ConnectFinished(result == os::SockError::None ? SOCK_OK : SOCK_REFUSED);
                } else if (Still(e.writeMap, w)) {
                    w.socket->ProcessSends();
                }
            }
            for (size_t i = entries.size(); i-- > 1;) {
                const os::PollEntry& p = entries[i];
                const Watched& w = watched[i];
                // Checked again because the writable pass may have closed this socket or taken it
                // out of the read set.
                if (!p.readable || !Still(e.readMap, w)) continue;
                // A readable socket with no queued receive is being watched for its catcher alone.
                if (!w.socket->recvQueue.empty())
                    w.socket->ProcessRecvs();
                else
                    w.socket->FireCatcher(w.socket->recvCatcher);
            }
        }
        now = os::MonotonicMs64();
        while (!e.timeouts.empty() && (*e.timeouts.begin())->deadline <= now) {
            AsyncOpBase* op = *e.timeouts.begin();
            // After this call op is compared by address only, and touched again only if it is
            // still first in the set.
            op->TimedOut();
            // An op that stays queued after its time-out must not be seen again.
            if (op == (e.timeouts.empty() ? nullptr : *e.timeouts.begin())) {
                e.timeouts.erase(op);
                op->inTimeouts = false;
            }
        }
        if (once) return;
    }
}

}  // namespace QELAPI
