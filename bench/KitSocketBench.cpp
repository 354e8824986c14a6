// The online kit's sockets against plain blocking calls on the same socket
// table: read each engine figure as a ratio to its plain baseline of this run.

#include <benchmark/benchmark.h>

#include "BoreaApi/ClientKit.h"
#include "BoreaApi/IPSocket.h"
#include "os/LoopbackPeer.h"
#include "os/Services.h"
#include "os/SocketTable.h"

#include <memory>
#include <vector>

namespace {

using namespace QELAPI;

// Echoes the same number of bytes off a loopback peer in two ways: Plain drives one socket by hand
// with Poll, Send and Recv, while Engine goes through TCPSocket and its completions. The payload
// is 1 byte to show latency or 1 MiB to show throughput. Engine can also open idle sockets beside
// the busy one to show what watching them costs. It depends on the shared services holding its
// socket table for as long as the kit is running.
constexpr int32_t MIB = 1 << 20;

// Waits for one direction of a plain socket.
bool WaitFor(os::SocketTable& t, os::SocketHandle s, bool write) {
    os::PollEntry e;
    e.handle = s;
    e.wantRead = !write;
    e.wantWrite = write;
    os::SockError err;
    // True only when the one entry became ready; a timeout or an error gives false.
    return t.Poll(&e, 1, os::PEER_WATCHDOG_MS, err) == 1;
}

os::SocketHandle PlainConnect(os::SocketTable& t, const os::SockAddr16& to) {
    os::SockError err;
    const os::SocketHandle s = t.Open(os::SockType::Stream, err);
    // A false from Connect is treated as a connection still in progress, which shows as the socket
    // turning writable.
    if (!t.Connect(s, to, err)) WaitFor(t, s, true);
    return s;
}

// Moves n bytes out and the same n back, as plain non-blocking calls.
void PlainEcho(os::SocketTable& t, os::SocketHandle s, const char* out, char* in, int32_t n) {
    int32_t sent = 0, got = 0;
    os::SockError err;
    // Sending and receiving share one loop. Sending the whole 1 MiB first could stall, since the
    // peer echoes as it goes and the buffers in both directions would fill.
    while (got < n) {
        os::PollEntry e;
        e.handle = s;
        e.wantRead = true;
        // Write interest ends with the last byte sent; otherwise an idle writable socket would
        // make Poll return at once and the loop would spin while waiting for the echo.
        e.wantWrite = sent < n;
        t.Poll(&e, 1, os::PEER_WATCHDOG_MS, err);
        if (e.writable && sent < n) {
            const long k = t.Send(s, out + sent, static_cast<size_t>(n - sent), err);
            if (k > 0) sent += static_cast<int32_t>(k);
        }
        if (e.readable) {
            const long k = t.Recv(s, in + got, static_cast<size_t>(n - got), false, err);
            // WouldBlock only means nothing has arrived yet. A closed or failed connection ends
            // the echo early instead of looping for ever.
            if (k <= 0 && err != os::SockError::WouldBlock) return;
            if (k > 0) got += static_cast<int32_t>(k);
        }
    }
}

void EngineEcho(TCPSocket& s, const char* out, char* in, int32_t n) {
    CompletionContainer<Socket::TransmitResult> done;
    done.SignalWhenComplete();
    // The receive is posted before the send, so its buffer is in place when the echo starts.
    // Waiting on the receive alone is enough, because n bytes can only come back after n bytes
    // went out.
    s.Recv(n, in, os::PEER_WATCHDOG_MS, true, done);
    s.Send(n, out, os::PEER_WATCHDOG_MS, false, false, {});
    done.Wait();
}

void Plain(benchmark::State& state, int32_t n) {
    os::PosixSocketTable t;
    os::LoopbackPeer peer(os::PeerMode::Echo);
    const os::SocketHandle s = PlainConnect(t, peer.Address());
    std::vector<char> out(static_cast<size_t>(n), 'b'), in(static_cast<size_t>(n));
    for (auto _ : state) PlainEcho(t, s, out.data(), in.data(), n);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
    t.Close(s);
}

void Engine(benchmark::State& state, int32_t n, int idle) {
    os::PosixSocketTable t;
    os::GetServices().sockets = &t;
    {
        // This inner block destroys the sockets first and then the peers, all before the kit is
        // shut down and the table is withdrawn.
        os::LoopbackPeer peer(os::PeerMode::Echo);
        os::LoopbackPeer quiet(os::PeerMode::Stall);
        IPSocket::Address a(0x0100007Fu, peer.Port()), q(0x0100007Fu, quiet.Port());
        // Idle sockets the pump watches on every pass.
        std::vector<std::unique_ptr<TCPSocket>> idlers;
        for (int i = 0; i < idle; ++i) {
            idlers.push_back(std::make_unique<TCPSocket>(&q));
            idlers.back()->Open(nullptr, os::PEER_WATCHDOG_MS, false, {});
            idlers.back()->CatchRecvable(CompletionContainer<Socket::Result>([](Socket::Result) {}), true);
        }
        TCPSocket s(&a);
        s.Open(nullptr, os::PEER_WATCHDOG_MS, false, {});
        std::vector<char> out(static_cast<size_t>(n), 'b'), in(static_cast<size_t>(n));
        for (auto _ : state) EngineEcho(s, out.data(), in.data(), n);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
    }
    // The kit stops while the services still point at the table, and the pointer is cleared before
    // t itself goes out of scope.
    ShutdownClientKit();
    os::GetServices().sockets = nullptr;
}

void BM_KitRoundTripPlain(benchmark::State& state) { Plain(state, 1); }
void BM_KitRoundTripEngine(benchmark::State& state) { Engine(state, 1, 0); }
void BM_KitRoundTripEngine500Idle(benchmark::State& state) { Engine(state, 1, 500); }
void BM_KitTransfer1MiBPlain(benchmark::State& state) { Plain(state, MIB); }
void BM_KitTransfer1MiBEngine(benchmark::State& state) { Engine(state, MIB, 0); }

}  // namespace

// Wall time is used because the thread mostly waits for the peer, and that waiting hardly shows in
// its CPU time.
BENCHMARK(BM_KitRoundTripPlain)->UseRealTime();
BENCHMARK(BM_KitRoundTripEngine)->UseRealTime();
BENCHMARK(BM_KitRoundTripEngine500Idle)->UseRealTime();
BENCHMARK(BM_KitTransfer1MiBPlain)->UseRealTime();
BENCHMARK(BM_KitTransfer1MiBEngine)->UseRealTime();
