// A ping's round trip through two transports on the session service over
// loopback, read as a ratio to raw ENet's round trip in the same run, each
// against the raw shape with the same threads:
//   BM_TransportRoundTrip (a caller's thread sends and waits for the answer)
//     / BM_RawEnetServiceThreadRoundTrip (raw ENet owned by a thread of its own);
//   BM_TransportRoundTripFromHandler (the pong's handler sends the next ping,
//     as the session's threads do) / BM_RawEnetRoundTrip (the caller owns the host).
// The round_trip counter is the time of one round trip in every case.
#include <benchmark/benchmark.h>

#include "net/DPlayTransport.h"
#include "os/Clock.h"
#include "os/EnetPingBaseline.h"
#include "os/SessionEnet.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

const os::SessionGuid kApp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint8_t kPing = 40;
constexpr uint8_t kPong = 41;
// Round trips chained by the handlers per iteration: the caller's own wake-up
// at the end of a chain weighs 1/kChain on each.
constexpr uint32_t kChain = 50;

benchmark::Counter PerRoundTrip(double trips) {
    return benchmark::Counter(trips, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RawRoundTrips(benchmark::State& state, os::EnetPingShape shape, uint16_t port) {
    os::EnetPingBaseline base(port, shape);
    if (!base.Ok()) {
        state.SkipWithError("no loopback");
        return;
    }
    for (auto _ : state)
        if (!base.RoundTrip()) state.SkipWithError("lost");
    state.counters["round_trip"] = PerRoundTrip(static_cast<double>(state.iterations()));
}

void BM_RawEnetRoundTrip(benchmark::State& state) {
    RawRoundTrips(state, os::EnetPingShape::CallerOwnsHost, 28610);
}
BENCHMARK(BM_RawEnetRoundTrip)->UseRealTime();

void BM_RawEnetServiceThreadRoundTrip(benchmark::State& state) {
    RawRoundTrips(state, os::EnetPingShape::ServiceThread, 28612);
}
BENCHMARK(BM_RawEnetServiceThreadRoundTrip)->UseRealTime();

// A host answering pings and a client joined to it, on the session service.
struct PingPair {
    os::SystemClock clock;
    std::unique_ptr<os::SessionService> hostService, clientService;
    std::unique_ptr<DPlayTransport> host, client;
    std::mutex m;
    std::condition_variable cv;
    uint32_t answered = 0;
    uint32_t chainLeft = 0;  // pings the client's handler still sends itself
    bool ok = false;

    explicit PingPair(uint16_t port) {
        os::SessionNetSettings s;
        s.bindAddress = os::LoopbackAddress(1);
        s.gamePort = port;
        s.discoveryPort = static_cast<uint16_t>(port + 1);
        hostService = os::MakeEnetSession(s);
        clientService = os::MakeEnetSession(s);
        host = std::make_unique<DPlayTransport>(hostService.get(), &clock);
        client = std::make_unique<DPlayTransport>(clientService.get(), &clock);
        host->InitTransport(
            [this](const uint8_t* msg, uint32_t len, int32_t slot) {
                if (len != 12 || msg[1] != kPing) return;
                uint8_t pong[12] = {12, kPong, 1, 0};
                host->SendGameMessage(pong, slot, 0);
            },
            8, kApp);
        client->InitTransport(
            [this](const uint8_t* msg, uint32_t, int32_t) {
                if (msg[1] != kPong) return;
                bool again;
                {
                    std::lock_guard lock(m);
                    ++answered;
                    again = chainLeft > 0;
                    if (again)
                        --chainLeft;
                    else
                        cv.notify_all();
                }
                if (again) SendPing();
            },
            8, kApp);
        uint8_t data[56] = {};
        if (host->CreateTransportSession("bench", "h", data, 56, "") != 0) return;
        const uint32_t addr[4] = {os::LoopbackAddress(1), 0, 0, 0};
        ok = client->JoinTransportSession(os::SessionGuid{}, addr, "c", data, 56, 0, "", port) == 0;
    }
    ~PingPair() {
        client->ShutdownTransport();
        host->ShutdownTransport();
    }
    void SendPing() {
        uint8_t ping[12] = {12, kPing, 2, 0};
        client->SendGameMessage(ping, 1, 0);
    }
    // `count` round trips, the first sent from here, the rest from the handler.
    bool RoundTrips(uint32_t count) {
        std::unique_lock lock(m);
        const uint32_t want = answered + count;
        chainLeft = count - 1;
        lock.unlock();
        SendPing();
        lock.lock();
        return cv.wait_for(lock, std::chrono::seconds(2), [&] { return answered >= want; });
    }
};

void BM_TransportRoundTrip(benchmark::State& state) {
    PingPair pair(28620);
    if (!pair.ok) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state)
        if (!pair.RoundTrips(1)) state.SkipWithError("lost");
    state.counters["round_trip"] = PerRoundTrip(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TransportRoundTrip)->UseRealTime();

void BM_TransportRoundTripFromHandler(benchmark::State& state) {
    PingPair pair(28624);
    if (!pair.ok) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state)
        if (!pair.RoundTrips(kChain)) state.SkipWithError("lost");
    state.counters["round_trip"] = PerRoundTrip(static_cast<double>(state.iterations() * kChain));
}
BENCHMARK(BM_TransportRoundTripFromHandler)->UseRealTime();

}  // namespace
