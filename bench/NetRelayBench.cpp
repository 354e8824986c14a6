// Eight players' rider states through the host on loopback: each round every
// client sends one 152-byte state to everyone (unguaranteed) and the round
// ends when every other player has it. Read as a ratio to raw ENet's round
// trip in the same run (BM_RawEnetRoundTrip). Counters: the deliveries per
// round, the host's CPU per delivered message (its service and receive
// threads), the whole process's (every peer: an upper bound), the host's
// deepest send and event queues, messages the host took and forwarded per round, and
// the losses. BM_EightPlayerStateRelay60s holds the traffic for a minute.
#include <benchmark/benchmark.h>

#include "net/DPlayTransport.h"
#include "os/Clock.h"
#include "os/ProcessStats.h"
#include "os/SessionEnet.h"

#include <algorithm>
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

uint64_t ThreadsCpuNs(const std::vector<int32_t>& ids) {
    uint64_t ns = 0;
    for (int32_t id : ids) ns += os::ThreadCpuNs(id);
    return ns;
}

struct RelayPeer {
    std::unique_ptr<os::SessionService> service;
    std::unique_ptr<DPlayTransport> transport;
};

// seconds 0: the benchmark's iterations, one round each; else one iteration of rounds for that long.
void RunRelay(benchmark::State& state, uint16_t port, uint8_t firstAddress, double seconds) {
    os::SystemClock clock;
    std::mutex m;
    std::condition_variable cv;
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> roundEnd{~0ull};  // the count that ends this round: only it wakes the sender
    std::vector<RelayPeer> peers(kPlayers);
    for (int i = 0; i < kPlayers; ++i) {
        os::SessionNetSettings s;
        s.bindAddress = os::LoopbackAddress(static_cast<uint8_t>(firstAddress + i));
        s.gamePort = port;
        s.discoveryPort = static_cast<uint16_t>(port + 1);
        peers[i].service = os::MakeEnetSession(s);
        peers[i].transport = std::make_unique<DPlayTransport>(peers[i].service.get(), &clock);
        peers[i].transport->InitTransport(
            [&](const uint8_t* msg, uint32_t len, int32_t) {
                if (len < 2 || msg[1] != kState) return;
                if (received.fetch_add(1) + 1 != roundEnd.load()) return;
                std::lock_guard lock(m);
                cv.notify_all();
            },
            kPlayers, kApp);
    }
    uint8_t data[56] = {};
    // The threads the host starts are its service's and its receive thread.
    const std::vector<int32_t> before = os::ThreadIds();
    if (peers[0].transport->CreateTransportSession("relay", "h", data, 56, "") != 0) {
        state.SkipWithError("no host");
        return;
    }
    std::vector<int32_t> hostThreads;
    for (int32_t id : os::ThreadIds())
        if (std::find(before.begin(), before.end(), id) == before.end()) hostThreads.push_back(id);
    const uint32_t addr[4] = {os::LoopbackAddress(firstAddress), 0, 0, 0};
    for (int i = 1; i < kPlayers; ++i) {
        if (peers[i].transport->JoinTransportSession(os::SessionGuid{}, addr, "c", data, 56, 0, "", port) != 0) {
            state.SkipWithError("no join");
            return;
        }
    }
    // Every client has learnt of every other before the rounds start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    uint8_t msg[152] = {152, kState, 0, 0};
    const uint64_t perRound = static_cast<uint64_t>(kPlayers - 1) * (kPlayers - 1);  // 7 senders to 7 others
    uint64_t lost = 0, rounds = 0;
    auto round = [&] {
        const uint64_t want = received.load() + perRound;
        roundEnd = want;
        for (int i = 1; i < kPlayers; ++i) peers[i].transport->SendGameMessage(msg, 0, 0, sizeof msg);
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::milliseconds(500), [&] { return received.load() >= want; }))
            lost += want - std::min(want, received.load());
        ++rounds;
    };
    const os::SessionStats statsBefore = peers[0].service->Stats();
    const double cpuBefore = ProcessCpuSeconds();
    const uint64_t hostCpuBefore = ThreadsCpuNs(hostThreads);
    for (auto _ : state) {
        if (seconds <= 0) {
            round();
            continue;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) round();
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double hostCpu = static_cast<double>(ThreadsCpuNs(hostThreads) - hostCpuBefore) * 1e-9;
    const os::SessionStats stats = peers[0].service->Stats();
    const double messages = static_cast<double>(rounds * perRound);
    state.counters["relayed_per_round"] = static_cast<double>(perRound);
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["rounds"] = static_cast<double>(rounds);
    state.counters["host_cpu_us_per_message"] = rounds ? hostCpu * 1e6 / messages : 0.0;
    state.counters["cpu_us_per_message"] = rounds ? cpu * 1e6 / messages : 0.0;
    state.counters["host_taken_per_round"] =
        rounds ? static_cast<double>(stats.taken - statsBefore.taken) / static_cast<double>(rounds) : 0.0;
    state.counters["host_forwarded_per_round"] =
        rounds ? static_cast<double>(stats.relayed - statsBefore.relayed) / static_cast<double>(rounds) : 0.0;
    state.counters["host_send_queue_max"] = stats.sendQueueHigh;
    state.counters["host_event_queue_max"] = stats.eventQueueHigh;
    for (auto& p : peers) p.transport->ShutdownTransport();
}

void BM_EightPlayerStateRelay(benchmark::State& state) { RunRelay(state, 28640, 20, 0); }
BENCHMARK(BM_EightPlayerStateRelay)->UseRealTime()->Iterations(2000);

void BM_EightPlayerStateRelay60s(benchmark::State& state) { RunRelay(state, 28644, 40, 60); }
BENCHMARK(BM_EightPlayerStateRelay60s)->UseRealTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
