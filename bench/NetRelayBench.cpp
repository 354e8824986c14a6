// Eight players' rider states through the host on loopback: each round every
// client sends one 152-byte state to everyone (unguaranteed) and the round
// ends when every other player has it. Read as a ratio to raw ENet's round
// trip in the same run (BM_RawEnetRoundTrip); the counters give the relayed
// messages per round, the host's CPU per relayed message and the losses.
#include <benchmark/benchmark.h>

#include "net/DPlayTransport.h"
#include "os/Clock.h"
#include "os/SessionEnet.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const os::SessionGuid kApp = {9, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int kPlayers = 8;
constexpr uint8_t kState = 19;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct RelayPeer {
    std::unique_ptr<os::SessionService> service;
    std::unique_ptr<DPlayTransport> transport;
};

void BM_EightPlayerStateRelay(benchmark::State& state) {
    os::SystemClock clock;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<uint64_t> received{0};
    std::vector<RelayPeer> peers(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
        os::SessionNetSettings s;
        s.bindAddress = os::LoopbackAddress(static_cast<uint8_t>(20 + i));
        s.gamePort = 28640;
        s.discoveryPort = 28641;
        peers[i].service = os::MakeEnetSession(s);
        peers[i].transport = std::make_unique<DPlayTransport>(peers[i].service.get(), &clock);
        peers[i].transport->InitTransport(
            [&](const uint8_t* msg, uint32_t len, int32_t) {
                if (len < 2 || msg[1] != kState) return;
                received.fetch_add(1);
                std::lock_guard lock(m);
                cv.notify_all();
            },
            kPlayers, kApp);
    }
    uint8_t data[56] = {};
    if (peers[0].transport->CreateTransportSession("relay", "h", data, 56, "") != 0) {
        state.SkipWithError("no host");
        return;
    }
    const uint32_t addr[4] = {os::LoopbackAddress(20), 0, 0, 0};
    for (int i = 1; i < kPlayers; ++i) {
        if (peers[i].transport->JoinTransportSession(os::SessionGuid{}, addr, "c", data, 56, 0, "", 28640) != 0) {
            state.SkipWithError("no join");
            return;
        }
    }
    // Every client has learnt of every other before the rounds start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uint8_t msg[152] = {152, kState, 0, 0};
    const uint64_t perRound = static_cast<uint64_t>(kPlayers - 1) * (kPlayers - 1);  // 7 senders to 7 others
    uint64_t lost = 0, rounds = 0;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        const uint64_t want = received.load() + perRound;
        for (int i = 1; i < kPlayers; ++i) peers[i].transport->SendGameMessage(msg, 0, 0, sizeof msg);
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return received.load() >= want; }))
            lost += want - received.load();
        ++rounds;
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    state.counters["relayed_per_round"] = static_cast<double>(perRound);
    state.counters["lost"] = static_cast<double>(lost);
    // The whole process: host, clients and their service threads (an upper bound on the host's share).
    state.counters["cpu_us_per_message"] = rounds ? cpu * 1e6 / static_cast<double>(rounds * perRound) : 0.0;
    for (auto& p : peers) p.transport->ShutdownTransport();
}
BENCHMARK(BM_EightPlayerStateRelay)->UseRealTime()->Iterations(2000);

}  // namespace
