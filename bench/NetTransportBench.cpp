// A ping's round trip through two transports on the session service over
// loopback, read as a ratio to raw ENet's round trip in the same run.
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

void BM_RawEnetRoundTrip(benchmark::State& state) {
    os::EnetPingBaseline base(28610);
    if (!base.Ok()) {
        state.SkipWithError("no loopback");
        return;
    }
    for (auto _ : state)
        if (!base.RoundTrip()) state.SkipWithError("lost");
}
BENCHMARK(BM_RawEnetRoundTrip)->UseRealTime();

void BM_TransportRoundTrip(benchmark::State& state) {
    os::SystemClock clock;
    os::SessionNetSettings s;
    s.bindAddress = os::LoopbackAddress(1);
    s.gamePort = 28620;
    s.discoveryPort = 28621;
    auto hostService = os::MakeEnetSession(s);
    auto clientService = os::MakeEnetSession(s);
    DPlayTransport host(hostService.get(), &clock), client(clientService.get(), &clock);
    std::mutex m;
    std::condition_variable cv;
    uint32_t answered = 0;
    host.InitTransport(
        [&](const uint8_t* msg, uint32_t len, int32_t slot) {
            if (len == 12 && msg[1] == 40) {
                uint8_t pong[12] = {12, 41, 1, 0};
                host.SendGameMessage(pong, slot, 0);
            }
        },
        8, kApp);
    client.InitTransport(
        [&](const uint8_t* msg, uint32_t, int32_t) {
            if (msg[1] != 41) return;
            std::lock_guard lock(m);
            ++answered;
            cv.notify_all();
        },
        8, kApp);
    uint8_t data[56] = {};
    if (host.CreateTransportSession("bench", "h", data, 56, "") != 0) {
        state.SkipWithError("no host");
        return;
    }
    const uint32_t addr[4] = {os::LoopbackAddress(1), 0, 0, 0};
    if (client.JoinTransportSession(os::SessionGuid{}, addr, "c", data, 56, 0, "", 28620) != 0) {
        state.SkipWithError("no join");
        return;
    }
    uint8_t ping[12] = {12, 40, 2, 0};
    for (auto _ : state) {
        std::unique_lock lock(m);
        const uint32_t want = answered + 1;
        lock.unlock();
        client.SendGameMessage(ping, 1, 0);
        lock.lock();
        if (!cv.wait_for(lock, std::chrono::seconds(1), [&] { return answered >= want; })) state.SkipWithError("lost");
    }
    client.ShutdownTransport();
    host.ShutdownTransport();
}
BENCHMARK(BM_TransportRoundTrip)->UseRealTime();

}  // namespace
