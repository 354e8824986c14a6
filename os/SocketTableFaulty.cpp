/*
 * Stands between a caller and a real socket table, bending some calls and handing on the rest.
 * Calls that can be made to fail go through Inject first, which counts them and picks out those
 * FailCall has scheduled; a picked call never reaches the real table. The mutex guards counters
 * and settings but is released before the real table is entered, so a blocking Poll does not hold
 * up other threads.
 */
#include "os/SocketTableFaulty.h"

#include <algorithm>

namespace os {

void FaultySocketTable::FailCall(SockCall call, int nth, SockError err) {
    std::lock_guard<std::mutex> g(mutex_);
    // The number is made absolute by adding the calls already counted: after 3 sends, nth 2 marks
    // send 5. Scheduling the same call again replaces its error.
    failures_[{static_cast<int>(call), calls_[static_cast<int>(call)] + nth}] = err;
}

void FaultySocketTable::CapSends(size_t bytes) {
    std::lock_guard<std::mutex> g(mutex_);
    sendCap_ = bytes;
}

void FaultySocketTable::HangConnects(bool on) {
    std::lock_guard<std::mutex> g(mutex_);
    hangConnects_ = on;
}

void FaultySocketTable::SetVersion(uint32_t version) {
    std::lock_guard<std::mutex> g(mutex_);
    version_ = version;
}

void FaultySocketTable::AddHost(const std::string& name, uint32_t addressNetOrder) {
    std::lock_guard<std::mutex> g(mutex_);
    hosts_[name] = addressNetOrder;
}

// Injected failures are included, since Inject counts a call before it looks for a failure.
int FaultySocketTable::Calls(SockCall call) {
    std::lock_guard<std::mutex> g(mutex_);
    return calls_[static_cast<int>(call)];
}

bool FaultySocketTable::Inject(SockCall call, SockError& err) {
    std::lock_guard<std::mutex> g(mutex_);
    const int n = ++calls_[static_cast<int>(call)];
    auto it = failures_.find({static_cast<int>(call), n});
    if (it == failures_.end()) return false;
    err = it->second;
    failures_.erase(it);
    return true;
}

uint32_t FaultySocketTable::Version() {
    std::lock_guard<std::mutex> g(mutex_);
    return version_;
}

SocketHandle FaultySocketTable::Open(SockType type, SockError& err) {
    if (Inject(SockCall::Open, err)) return NO_SOCKET;
    return real_.Open(type, err);
}

void FaultySocketTable::Close(SocketHandle s) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Forgotten before the real close, because the system may give the same number to a new
        // socket straight after, and that one must not be taken for hanging.
        hanging_.erase(s);
    }
    real_.Close(s);
}

bool FaultySocketTable::SetBufferSizes(SocketHandle s, int sendBytes, int recvBytes, SockError& err) {
    if (Inject(SockCall::SetBufferSizes, err)) return false;
    return real_.SetBufferSizes(s, sendBytes, recvBytes, err);
}

bool FaultySocketTable::Connect(SocketHandle s, const SockAddr16& to, SockError& err) {
    if (Inject(SockCall::Connect, err)) return false;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (hangConnects_) {
            // Never dialled: the handle stays unconnected and is kept out of poll results.
            hanging_.insert(s);
            err = SockError::InProgress;
            return false;
        }
    }
    return real_.Connect(s, to, err);
}

long FaultySocketTable::Send(SocketHandle s, const void* data, size_t len, SockError& err) {
    if (Inject(SockCall::Send, err)) return -1;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Zero means no cap. With a cap of 10, a 25-byte buffer takes at least three calls of up
        // to 10, 10 and 5 bytes.
        if (sendCap_) len = std::min(len, sendCap_);
    }
    return real_.Send(s, data, len, err);
}

long FaultySocketTable::SendTo(SocketHandle s, const void* data, size_t len, const SockAddr16& to, SockError& err) {
    // Shares the count of Send, so a failure set for Send can land here; the cap does not apply.
    if (Inject(SockCall::Send, err)) return -1;
    return real_.SendTo(s, data, len, to, err);
}

long FaultySocketTable::Recv(SocketHandle s, void* buf, size_t len, bool peek, SockError& err) {
    // Peeks are neither counted nor failed, so they do not shift which Recv call a scheduled
    // failure hits.
    if (!peek && Inject(SockCall::Recv, err)) return -1;
    return real_.Recv(s, buf, len, peek, err);
}

bool FaultySocketTable::Shutdown(SocketHandle s, ShutdownHow how, SockError& err) {
    if (Inject(SockCall::Shutdown, err)) return false;
    return real_.Shutdown(s, how, err);
}

long FaultySocketTable::BytesAvailable(SocketHandle s, SockError& err) {
    if (Inject(SockCall::BytesAvailable, err)) return -1;
    return real_.BytesAvailable(s, err);
}

int FaultySocketTable::Poll(PollEntry* entries, size_t count, int timeoutMs, SockError& err) {
    if (Inject(SockCall::Poll, err)) return -1;
    std::set<SocketHandle> hanging;
    {
        std::lock_guard<std::mutex> g(mutex_);
        // Works on a copy: a handle that starts hanging during the wait is not masked until the
        // next Poll.
        hanging = hanging_;
    }
    if (hanging.empty()) return real_.Poll(entries, count, timeoutMs, err);
    // Hanging handles are not handed to the real poll at all.
    for (size_t i = 0; i < count; ++i) {
        if (hanging.count(entries[i].handle)) {
            entries[i].wantRead = entries[i].wantWrite = false;
            // Handle 0 becomes -2 and 5 becomes -7, so -1 (NO_SOCKET) stays free and is not
            // mistaken for a masked handle on the way back.
            entries[i].handle = -entries[i].handle - 2;  // poll ignores negative descriptors
        }
    }
    const int n = real_.Poll(entries, count, timeoutMs, err);
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].handle < -1) {
            entries[i].handle = -(entries[i].handle + 2);
            entries[i].readable = entries[i].writable = entries[i].failed = false;
        }
    }
    return n;
}

bool FaultySocketTable::Resolve(const std::string& host, uint32_t& address) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        auto it = hosts_.find(host);
        if (it != hosts_.end()) {
            address = it->second;
            return true;
        }
        if (!hosts_.empty()) return false;  // a list given: nothing else is known
    }
    return real_.Resolve(host, address);
}

SocketHandle FaultySocketTable::MakeWaker(SockError& err) {
    if (Inject(SockCall::MakeWaker, err)) return NO_SOCKET;
    return real_.MakeWaker(err);
}

}  // namespace os
