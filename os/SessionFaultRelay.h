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
    // Listens on listenAddress:port (network byte order) and passes everything to target:port.
    SessionFaultRelay(uint32_t listenAddress, uint16_t listenPort, uint32_t targetAddress, uint16_t targetPort,
                      const RelayFaults& faults);
    ~SessionFaultRelay();
    SessionFaultRelay(const SessionFaultRelay&) = delete;
    SessionFaultRelay& operator=(const SessionFaultRelay&) = delete;

    bool Ok() const { return listen_ >= 0; }
    // From now on nothing passes either way.
    void Vanish() { vanished_ = true; }
    uint32_t Passed() const { return passed_.load(); }
    uint32_t Dropped() const { return dropped_.load(); }

private:
    void Run();

    int listen_ = -1;
    uint32_t target_;
    uint16_t targetPort_;
    RelayFaults faults_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> vanished_{false};
    std::atomic<uint32_t> passed_{0};
    std::atomic<uint32_t> dropped_{0};
    std::thread thread_;
};

}  // namespace os
