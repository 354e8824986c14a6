// Transports on real sessions over 127.0.0.x, each with its own clock that
// runs in real time and can be moved on, so silence tests need no waiting.
#pragma once

#include "net/DPlayTransport.h"
#include "os/Clock.h"
#include "os/SessionEnet.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nettest {

class SkipClock final : public os::Clock {
public:
    uint32_t NowMs() override { return static_cast<uint32_t>(os::MonotonicMs64()) + skipped_.load(); }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void Skip(uint32_t ms) { skipped_ += ms; }

private:
    std::atomic<uint32_t> skipped_{0};
};

struct Received {
    std::vector<uint8_t> bytes;
    int32_t slot;
};

inline const os::SessionGuid kApp = {0x61, 0xEB, 0x59, 0xC1, 0x09, 0xC0, 0xD2, 0x11,
                                     0xAF, 0x4E, 0x00, 0xA0, 0x24, 0x77, 0x5C, 0x39};

// One player: its session, clock, transport and what its handler saw.
struct Peer {
    explicit Peer(uint8_t hostByte, uint16_t port, int32_t slots = 8) {
        os::SessionNetSettings s;
        s.bindAddress = os::LoopbackAddress(hostByte);
        s.gamePort = port;
        s.discoveryPort = static_cast<uint16_t>(port + 1);
        service = os::MakeEnetSession(s);
        transport = std::make_unique<DPlayTransport>(service.get(), &clock);
        transport->InitTransport(
            [this](const uint8_t* m, uint32_t len, int32_t slot) {
                std::lock_guard lock(mutex);
                seen.push_back({std::vector<uint8_t>(m, m + len), slot});
            },
            slots, kApp);
    }
    ~Peer() { transport->ShutdownTransport(); }

    // Waits (up to 3 s) for a message of the type; true when one is there.
    bool WaitFor(uint8_t type, size_t count = 1) {
        for (int i = 0; i < 300; ++i) {
            if (Count(type) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    size_t Count(uint8_t type) {
        std::lock_guard lock(mutex);
        size_t n = 0;
        for (auto& r : seen) n += r.bytes.size() >= 2 && r.bytes[1] == type;
        return n;
    }
    std::vector<Received> OfType(uint8_t type) {
        std::lock_guard lock(mutex);
        std::vector<Received> out;
        for (auto& r : seen)
            if (r.bytes.size() >= 2 && r.bytes[1] == type) out.push_back(r);
        return out;
    }

    SkipClock clock;
    std::unique_ptr<os::SessionService> service;
    std::unique_ptr<DPlayTransport> transport;
    std::mutex mutex;
    std::vector<Received> seen;
};

inline std::vector<uint8_t> Payload(uint8_t fill, size_t n = 56) { return std::vector<uint8_t>(n, fill); }

}  // namespace nettest
