// A UDP relay for tests that stands between session peers and spoils the
// datagrams under the session in a repeatable way: loss, duplication,
// reordering, delay, and a peer that vanishes without a word.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace os {

struct RelayFaults {
    uint32_t seed = 1;
    uint32_t lossPercent = 0;
    uint32_t duplicatePercent = 0;
    uint32_t reorderPercent = 0;  // held back behind the next datagram
    uint32_t delayMs = 0;
};

class SessionFaultRelay {
public:
    // Listens on listenAddress:port (network byte order; port 0 picks a free
    // one, see Port) and passes everything to target:port.
    SessionFaultRelay(uint32_t listenAddress, uint16_t listenPort, uint32_t targetAddress, uint16_t targetPort,
                      const RelayFaults& faults);
    ~SessionFaultRelay();
    SessionFaultRelay(const SessionFaultRelay&) = delete;
    SessionFaultRelay& operator=(const SessionFaultRelay&) = delete;

    bool Ok() const { return listen_ >= 0; }
    // The port it listens on; 0 when it could not.
    uint16_t Port() const { return port_; }
    // From now on nothing passes either way.
    void Vanish() { vanished_ = true; }
    uint32_t Passed() const { return passed_.load(); }
    uint32_t Dropped() const { return dropped_.load(); }
    // Datagrams sent on toward the target, and back toward the clients.
    uint32_t PassedOn() const { return passedOn_.load(); }
    uint32_t PassedBack() const { return passed_.load() - passedOn_.load(); }
    // Sends the system refused, and the error of the last one.
    uint32_t FailedSends() const { return failedSends_.load(); }
    int LastSendError() const { return lastSendError_.load(); }

private:
    void Run();

    int listen_ = -1;
    uint16_t port_ = 0;
    uint32_t target_;
    uint16_t targetPort_;
    RelayFaults faults_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> vanished_{false};
    std::atomic<uint32_t> passed_{0};
    std::atomic<uint32_t> dropped_{0};
    std::atomic<uint32_t> passedOn_{0};
    std::atomic<uint32_t> failedSends_{0};
    std::atomic<int> lastSendError_{0};
    std::thread thread_;
};

// A UDP port on `address` (network byte order) that nothing listens on just
// now, for a session that hides behind a relay; 0 when none was found.
uint16_t FreeUdpPort(uint32_t address);

}  // namespace os
