/*
 * Runs a small TCP server on loopback whose behaviour toward clients depends on its mode. One
 * thread accepts connections and, except in Stall mode, starts a further thread for each. Those
 * threads record results under mutex_ and signal changed_, which the Wait methods sleep on. Loops
 * poll in 20 ms slices so that they notice stop_ soon.
 */
#include "os/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace os {

namespace {

int ListenOnLoopback(uint16_t& port, int backlog) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof in;
    // The port is still zero at bind, so the system picks a free one and getsockname reads it
    // back.
    if (bind(s, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&in), &len) != 0) {
        close(s);
        return -1;
    }
    port = ntohs(in.sin_port);
    return s;
}

bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    // Also true on hang-up or error, which the following recv then reports.
    return poll(&p, 1, ms) > 0;
}

}  // namespace

LoopbackPeer::LoopbackPeer(PeerMode mode, std::string greeting) : mode_(mode), greeting_(std::move(greeting)) {
    // Listening starts before the thread does, so the port is known and clients can connect as
    // soon as the constructor returns.
    listener_ = ListenOnLoopback(port_, 64);
    thread_ = std::thread([this] { Run(); });
}

LoopbackPeer::~LoopbackPeer() {
    stop_ = true;
    // Run joins its server threads before it ends. After this join no other thread uses stalled_
    // or the listener, so neither needs a lock.
    thread_.join();
    for (int fd : stalled_) close(fd);
    if (listener_ >= 0) close(listener_);
}

SockAddr16 LoopbackPeer::Address() const { return MakeSockAddr16(htonl(INADDR_LOOPBACK), port_); }

std::string LoopbackPeer::Received() {
    std::lock_guard<std::mutex> g(mutex_);
    return received_;
}

bool LoopbackPeer::WaitReceived(size_t n) {
    std::unique_lock<std::mutex> g(mutex_);
    // A closed connection ends the wait early, and the size is then checked again: 3 bytes
    // followed by a close is false for n = 5.
    return changed_.wait_for(g, std::chrono::milliseconds(PEER_WATCHDOG_MS),
                             [&] { return received_.size() >= n || clientClosed_; }) &&
           received_.size() >= n;
}

bool LoopbackPeer::WaitClientClosed() {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, std::chrono::milliseconds(PEER_WATCHDOG_MS), [&] { return clientClosed_; });
}

int LoopbackPeer::Accepted() {
    std::lock_guard<std::mutex> g(mutex_);
    return accepted_;
}

uint16_t LoopbackPeer::RefusedPort() {
    uint16_t port = 0;
    const int s = ListenOnLoopback(port, 1);
    // With the listener closed, connecting to this port is refused as long as nobody else takes
    // it.
    if (s >= 0) close(s);
    return port;
}

void LoopbackPeer::Run() {
    if (listener_ < 0) return;
    std::vector<std::thread> servers;
    while (!stop_) {
        if (!WaitReadable(listener_, 20)) continue;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> g(mutex_);
            ++accepted_;
        }
        changed_.notify_all();
        if (mode_ == PeerMode::Stall) {
            const int small = 4096;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            // Kept open but never read, so the small receive buffer fills and the client's sends
            // back up.
            stalled_.push_back(fd);
            continue;
        }
        servers.emplace_back([this, fd] { Serve(fd); });
    }
    for (auto& t : servers) t.join();
}

void LoopbackPeer::Serve(int fd) {
    if (mode_ == PeerMode::Reset) {
        // Lingering for zero seconds makes close send a reset instead of an orderly end.
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(fd);
        return;
    }
    if (!greeting_.empty()) send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
    // The client sees the end of the stream after the greeting, yet its own bytes are still
    // received below.
    if (mode_ == PeerMode::HalfClose) shutdown(fd, SHUT_WR);
    char buf[65536];
    const auto start = std::chrono::steady_clock::now();
    while (!stop_ && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(PEER_WATCHDOG_MS)) {
        if (!WaitReadable(fd, 20)) continue;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        {
            std::lock_guard<std::mutex> g(mutex_);
            received_.append(buf, static_cast<size_t>(n));
        }
        changed_.notify_all();
        // Echoed after recording, so a client that has its bytes back will also find them in
        // Received.
        if (mode_ == PeerMode::Echo) send(fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        clientClosed_ = true;
    }
    changed_.notify_all();
    close(fd);
}

}  // namespace os
