/*
 * Carries UDP datagrams between clients and one target and spoils them on the way, in an order
 * fixed by the seed. The constructor binds the listening socket and starts a thread. That thread
 * alone holds the queues, the per-client sockets and the random state, so they need no lock; the
 * flags and counters shared with callers are atomic. Each pass of its loop receives, lets spoil
 * decide what becomes of each datagram, then sends what has fallen due.
 */
#include "os/SessionFaultRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <vector>

namespace os {
namespace {

uint64_t Now() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

struct Datagram {
    uint64_t due;
    int fd;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
};

}  // namespace

SessionFaultRelay::SessionFaultRelay(uint32_t listenAddress, uint16_t listenPort, uint32_t targetAddress,
                                     uint16_t targetPort, const RelayFaults& faults)
    : target_(targetAddress), targetPort_(targetPort), faults_(faults) {
    listen_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = listenAddress;
    a.sin_port = htons(listenPort);
    if (listen_ >= 0 && bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(listen_);
        listen_ = -1;
    }
    socklen_t len = sizeof a;
    // With a listenPort of 0 the system picks the port in bind, so it has to be asked for here.
    // port_ is set before the thread starts.
    if (listen_ >= 0 && getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0) port_ = ntohs(a.sin_port);
    if (listen_ >= 0) thread_ = std::thread([this] { Run(); });
}

SessionFaultRelay::~SessionFaultRelay() {
    stop_ = true;
    // Run still polls and sends on listen_, so the thread must end before the descriptor is
    // closed.
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
}

void SessionFaultRelay::Run() {
    uint32_t rng = faults_.seed ? faults_.seed : 1;
    // Seed 1 steps to 2745024, whose upper bits give 41: true for 42 percent and above, false for
    // 41.
    auto roll = [&](uint32_t percent) {
        rng = rng * 214013u + 2531011u;
        return ((rng >> 16) % 100) < percent;
    };
    // One socket toward the target per client, so the answers find their way back.
    std::map<uint64_t, int> upstream;
    std::map<int, sockaddr_in> clientOf;
    std::vector<Datagram> queue;
    std::vector<Datagram> held;
    auto key = [](const sockaddr_in& a) { return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port; };
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = target_;
    target.sin_port = htons(targetPort_);

    // Loss is rolled once per datagram, reordering once per copy. A held copy waits, however long,
    // until another copy from either direction is queued, then takes its due time and goes out
    // after it: with A held and B queued, the order is B, A.
    auto spoil = [&](int fd, const sockaddr_in& to, std::vector<uint8_t> bytes) {
        if (vanished_.load() || roll(faults_.lossPercent)) {
            ++dropped_;
            return;
        }
        const int copies = roll(faults_.duplicatePercent) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            Datagram d{Now() + faults_.delayMs, fd, to, bytes};
            if (roll(faults_.reorderPercent))
                held.push_back(std::move(d));
            else {
                queue.push_back(std::move(d));
                for (auto& h : held) {
                    h.due = queue.back().due;
                    queue.push_back(std::move(h));
                }
                held.clear();
            }
        }
    };

    while (!stop_.load()) {
        std::vector<pollfd> fds{{listen_, POLLIN, 0}};
        for (auto& [k, fd] : upstream) fds.push_back({fd, POLLIN, 0});
        // The limit of 2 ms lets the loop notice stop_ and due datagrams while nothing arrives.
        poll(fds.data(), fds.size(), 2);
        uint8_t buf[2048];
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(p.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            std::vector<uint8_t> bytes(buf, buf + n);
            if (p.fd == listen_) {
                // A new key starts at 0, which stands for no socket yet. The socket made for it
                // joins fds on the next pass.
                int& up = upstream[key(from)];
                if (up == 0) {
                    up = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                    clientOf[up] = from;
                }
                spoil(up, target, std::move(bytes));
            } else {
                spoil(listen_, clientOf[p.fd], std::move(bytes));
            }
        }
        const uint64_t now = Now();
        for (size_t i = 0; i < queue.size();) {
            if (queue[i].due > now) {
                ++i;
                continue;
            }
            // After Vanish, datagrams already queued are discarded as they fall due and count as
            // neither passed nor dropped.
            if (!vanished_.load()) {
                if (sendto(queue[i].fd, queue[i].bytes.data(), queue[i].bytes.size(), MSG_NOSIGNAL,
                           reinterpret_cast<sockaddr*>(&queue[i].to), sizeof queue[i].to) < 0) {
                    lastSendError_ = errno;
                    ++failedSends_;
                }
                if (queue[i].fd != listen_) ++passedOn_;
                ++passed_;
            }
            queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (auto& [k, fd] : upstream) close(fd);
}

// Binding with port 0 makes the system choose. Closing the socket frees the port for the caller,
// and nothing reserves it in between.
uint16_t FreeUdpPort(uint32_t address) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

}  // namespace os
