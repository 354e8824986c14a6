// Raw ENet on loopback, with no session service: one peer echoes, the other
// sends and waits. The baseline that the session's own round trip is read
// against in the benchmarks.
#pragma once

#include <cstdint>
#include <memory>

namespace os {

class EnetPingBaseline {
public:
    explicit EnetPingBaseline(uint16_t port);
    ~EnetPingBaseline();
    bool Ok() const;
    // One 12-byte unsequenced datagram there and back; false after 1 s without the echo.
    bool RoundTrip();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace os
