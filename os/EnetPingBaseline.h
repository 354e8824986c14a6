// Raw ENet on loopback, with no session service: one peer echoes, the other
// sends and waits. The baseline that the session's own round trip is read
// against in the benchmarks.
#pragma once

#include <cstdint>
#include <memory>

namespace os {

enum class EnetPingShape : uint8_t {
    // The caller owns the sending host and waits in the library for the echo.
    CallerOwnsHost,
    // As the session service runs: a thread of its own owns the sending host
    // and sleeps on its socket and an eventfd; the caller queues the ping
    // through the eventfd and is handed the echo through a condition variable.
    ServiceThread,
};

class EnetPingBaseline {
public:
    explicit EnetPingBaseline(uint16_t port, EnetPingShape shape = EnetPingShape::CallerOwnsHost);
    ~EnetPingBaseline();
    bool Ok() const;
    // One 12-byte unsequenced datagram there and back; false after 1 s without the echo.
    bool RoundTrip();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace os
