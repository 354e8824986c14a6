/*
 * Carries bytes between sockets of one process without the network. Sending records the bytes and
 * hands them to the linked peer, whose queue also takes what a test feeds in. Receives wait in a
 * queue of their own, and Pump completes them strictly from the front, on the timer thread or on
 * the thread that calls Recv or Close. One mutex guards the queues and flags; receive completions
 * run with it released, so they may call the socket again.
 */
#include "tools/kit/MemorySocket.h"

#include "os/Clock.h"

#include <algorithm>
#include <cstring>

namespace tools {

MemorySocket::MemorySocket(int32_t type) : type_(type) {
    timer_ = std::thread([this] {
        std::unique_lock<std::mutex> g(mutex_);
        while (!stop_) {
            // The 1 ms bound is what notices deadlines, since nothing signals when one passes.
            // Pump takes the mutex itself, so it has to be released around the call.
            changed_.wait_for(g, std::chrono::milliseconds(1));
            g.unlock();
            Pump();
            g.lock();
        }
    });
}

MemorySocket::~MemorySocket() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
        closed_ = true;
    }
    changed_.notify_all();
    timer_.join();
    // With closed_ set, each receive still queued completes now, which also wakes its waiter and
    // frees its buffer.
    Pump();
    // Later sends of the peer then find no target instead of a destroyed socket.
    if (peer_) peer_->peer_ = nullptr;
}

void MemorySocket::Link(MemorySocket& a, MemorySocket& b) {
    a.peer_ = &b;
    b.peer_ = &a;
}

// Only wakes the timer thread and does not pump, so a sender never runs the receiver's completions
// on its own thread.
void MemorySocket::Receive(const std::vector<uint8_t>& bytes) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (type_ == 2)
            datagrams_.push_back(bytes);
        else
            stream_.insert(stream_.end(), bytes.begin(), bytes.end());
    }
    changed_.notify_all();
}

void MemorySocket::Feed(const std::vector<uint8_t>& bytes) { Receive(bytes); }

void MemorySocket::FeedClose() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        peerClosed_ = true;
    }
    changed_.notify_all();
}

void MemorySocket::SetLoss(double chance, uint32_t seed) {
    std::lock_guard<std::mutex> g(mutex_);
    loss_ = chance;
    // The same seed and the same sends lose the same datagrams.
    random_.seed(seed);
}

void MemorySocket::SetDuplicate(bool twice) {
    std::lock_guard<std::mutex> g(mutex_);
    twice_ = twice;
}

std::vector<std::vector<uint8_t>> MemorySocket::Sent() {
    std::lock_guard<std::mutex> g(mutex_);
    return sent_;
}

size_t MemorySocket::SentCount() {
    std::lock_guard<std::mutex> g(mutex_);
    return sent_.size();
}

int32_t MemorySocket::Open(const RawAddress*, int32_t, bool, const QELAPI::CompletionContainer<OpenResult>& done) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        closed_ = false;
    }
    done.Complete({this, 0});
    return 0;
}

bool MemorySocket::IsOpen() {
    std::lock_guard<std::mutex> g(mutex_);
    return !closed_;
}

void MemorySocket::Close(int32_t, bool, const QELAPI::CompletionContainer<Result>& done) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    Pump();
    done.Complete({this});
}

int32_t MemorySocket::Send(int32_t length, const void* data, int32_t, bool, bool,
                           const QELAPI::CompletionContainer<TransmitResult>& done) {
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    int copies = 1;
    MemorySocket* peer;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (closed_) {
            done.Complete({this, const_cast<void*>(data), length, 0, true});
            return 0;
        }
        // Recorded before loss and duplication: a lost datagram is listed, and a doubled one is
        // listed once.
        sent_.push_back(bytes);
        if (type_ == 2) {
            // The draw is below 1, so a chance of 1 loses everything. A lost datagram still
            // reports its full length as sent.
            if (loss_ > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < loss_) copies = 0;
            if (twice_ && copies) copies = 2;
        }
        peer = peer_;
    }
    // Done outside the own lock: two linked sockets sending to each other at once would otherwise
    // each hold one mutex and wait for the other.
    for (int i = 0; peer && i < copies; ++i) peer->Receive(bytes);
    done.Complete({this, const_cast<void*>(data), length, length, false});
    return length;
}

// Decides whether a receive can end now and fills its result; the caller holds mutex_. Data
// already queued wins over a deadline, an abort or a close.
bool MemorySocket::TakeReady(Pending& p, TransmitResult& r, uint64_t now) {
    r = {this, p.buffer, p.length, 0, false};
    const bool late = p.deadline && now >= p.deadline;
    if (type_ == 2) {
        if (!datagrams_.empty()) {
            const auto& d = datagrams_.front();
            // One datagram a receive: of 10 bytes read into a buffer of 4, the other 6 are
            // dropped.
            r.transmitted = static_cast<int32_t>(std::min<size_t>(d.size(), static_cast<size_t>(p.length)));
            std::memcpy(p.buffer, d.data(), static_cast<size_t>(r.transmitted));
            datagrams_.pop_front();
            return true;
        }
        r.closed = closed_;
        return closed_ || late || p.aborted;
    }
    const bool whole = stream_.size() >= static_cast<size_t>(p.length);
    const bool end = peerClosed_ || closed_;
    // A stream receive waits for its full length unless something ends it early. With 3 of 8 bytes
    // there, a deadline gives 3 and closed false, a hang-up gives 3 and closed true.
    if (!whole && !end && !late && !p.aborted) return false;
    const size_t n = std::min(stream_.size(), static_cast<size_t>(p.length));
    std::copy(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n), p.buffer);
    stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
    r.transmitted = static_cast<int32_t>(n);
    r.closed = !whole && end;
    return true;
}

void MemorySocket::Pump() {
    for (;;) {
        Pending p;
        TransmitResult r;
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (pending_.empty()) return;
            if (!TakeReady(pending_.front(), r, os::MonotonicMs64())) return;
            // Taken off the queue under the lock, so two threads pumping at once cannot complete
            // the same receive.
            p = pending_.front();
            pending_.pop_front();
        }
        p.done.Complete(r);
        // A buffer made by Recv lives only until the completion returns, so the completion must
        // copy what it needs.
        if (p.ownBuffer) delete[] p.buffer;
        if (p.finished) {
            // Set under the lock so the waiter in Recv cannot miss it. The flag is on that
            // caller's stack and must not be touched after the lock is released.
            std::lock_guard<std::mutex> g(mutex_);
            *p.finished = true;
            changed_.notify_all();
        }
    }
}

int32_t MemorySocket::Recv(int32_t length, void* buffer, int32_t timeout, bool async,
                           const QELAPI::CompletionContainer<TransmitResult>& done) {
    if (length < 0) length = 0;
    const bool own = buffer == nullptr;
    auto* b = own ? new uint8_t[length ? length : 1] : static_cast<uint8_t*>(buffer);
    bool finished = false;
    {
        std::lock_guard<std::mutex> g(mutex_);
        const uint64_t now = os::MonotonicMs64();
        // A negative timeout means no deadline. 0 counts as aborted from the start, so the receive
        // takes whatever is there when it reaches the front.
        pending_.push_back({length, b, own, timeout < 0 ? 0 : now + static_cast<uint64_t>(timeout), timeout == 0,
                            done, async ? nullptr : &finished});
    }
    Pump();
    if (!async) {
        std::unique_lock<std::mutex> g(mutex_);
        changed_.wait(g, [&] { return finished; });
    }
    return 0;
}

bool MemorySocket::AbortRecv() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (pending_.empty()) return false;
        // Only the front receive is marked; the timer thread then completes it with the data
        // present.
        pending_.front().aborted = true;
    }
    changed_.notify_all();
    return true;
}

int32_t MemorySocket::GetNumBytesAvailable() {
    std::lock_guard<std::mutex> g(mutex_);
    // For datagrams the size of the next one, not the sum of those queued.
    return static_cast<int32_t>(type_ == 2 ? (datagrams_.empty() ? 0 : datagrams_.front().size()) : stream_.size());
}

bool MemorySocket::IsRecvPending() {
    std::lock_guard<std::mutex> g(mutex_);
    return !pending_.empty();
}

}  // namespace tools
