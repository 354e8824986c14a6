// A test peer on 127.0.0.1 for the online kit's sockets: it listens on a free
// port and treats every connection the way its mode says. Its thread never
// waits longer than the watchdog (5 s) for anything.
#pragma once

#include "os/SocketTable.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace os {

enum class PeerMode {
    Echo,       // sends back what arrives
    Stall,      // accepts and never reads (small receive buffer)
    Reset,      // accepts and resets the connection at once
    HalfClose,  // sends its greeting, shuts its sending side, keeps reading
    Collect,    // reads everything until the client closes
};

class LoopbackPeer {
public:
    explicit LoopbackPeer(PeerMode mode, std::string greeting = "");
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    uint16_t Port() const { return port_; }
    SockAddr16 Address() const;
    // Everything received on all connections so far.
    std::string Received();
    // Waits (up to the watchdog) until at least n bytes arrived, or the client closed.
    bool WaitReceived(size_t n);
    bool WaitClientClosed();
    int Accepted();

    // A port on 127.0.0.1 where nothing listens.
    static uint16_t RefusedPort();

private:
    void Run();
    void Serve(int fd);

    PeerMode mode_;
    std::string greeting_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string received_;
    int accepted_ = 0;
    bool clientClosed_ = false;
    std::vector<int> stalled_;
    std::thread thread_;
};

constexpr int PEER_WATCHDOG_MS = 5000;

}  // namespace os
