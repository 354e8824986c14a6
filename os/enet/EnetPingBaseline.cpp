/*
 * Bounces a small unsequenced ENet packet off an echo server in the same process and tells whether
 * it came back. The constructor starts the echo thread, connects the client and, for
 * ServiceThread, hands the client to an owner thread. RoundTrip then either drives the client
 * itself or counts a ping in State and waits for the owner to report the echo. Each ENet host is
 * driven by one thread at a time, because ENet does no locking of its own.
 */
#include "os/EnetPingBaseline.h"

#include "os/SessionEnet.h"

#include <enet/enet.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace os {

struct EnetPingBaseline::State {
    EnetPingShape shape = EnetPingShape::CallerOwnsHost;
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    std::atomic<bool> stop{false};
    std::thread echo;
    // ServiceThread: the client's owner, its wake-up and the hand-back.
    std::thread owner;
    int wakeFd = -1;
    std::mutex m;
    std::condition_variable answered;
    uint64_t pings = 0;    // queued by the caller
    uint64_t sent = 0;     // handed to the library by the owner
    uint64_t echoes = 0;   // come back
};

namespace {

void Ping(ENetHost* client, ENetPeer* peer) {
    // Two bytes are set and the other ten are zero. Flushing sends the ping now instead of at the
    // next service call.
    uint8_t ping[12] = {12, 161};
    enet_peer_send(peer, 1, enet_packet_create(ping, sizeof ping, ENET_PACKET_FLAG_UNSEQUENCED));
    enet_host_flush(client);
}

}  // namespace

EnetPingBaseline::EnetPingBaseline(uint16_t port, EnetPingShape shape) : state_(std::make_unique<State>()) {
    enet_initialize();
    state_->shape = shape;
    ENetAddress a{};
    a.host = LoopbackAddress(1);
    a.port = port;
    state_->server = enet_host_create(&a, 2, 2, 0, 0);
    state_->client = enet_host_create(nullptr, 1, 2, 0, 0);
    // toServer is still null here, so Ok reports failure; the destructor frees whichever host was
    // made.
    if (!state_->server || !state_->client) return;
    state_->toServer = enet_host_connect(state_->client, &a, 2, 0);
    // The threads keep this plain pointer; it stays valid because the destructor joins them before
    // state_ is freed.
    State* s = state_.get();
    // Must run before the connect loop below: the handshake completes only while somebody services
    // the server.
    state_->echo = std::thread([s] {
        while (!s->stop.load()) {
            ENetEvent e;
            if (enet_host_service(s->server, &e, 5) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
                ENetPacket* back = enet_packet_create(e.packet->data, e.packet->dataLength, ENET_PACKET_FLAG_UNSEQUENCED);
                enet_peer_send(e.peer, 1, back);
                enet_host_flush(s->server);
                enet_packet_destroy(e.packet);
            }
        }
    });
    ENetEvent e;
    bool connected = false;
    // 200 tries of 10 ms each, so connecting gives up after about two seconds.
    for (int i = 0; i < 200 && !connected; ++i)
        connected = enet_host_service(state_->client, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT;
    if (!connected) {
        state_->toServer = nullptr;
        return;
    }
    if (shape != EnetPingShape::ServiceThread) return;
    state_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wakeFd < 0) {
        state_->toServer = nullptr;
        return;
    }
    // From here on the client host belongs to this thread, and RoundTrip touches only the counters
    // and wakeFd.
    state_->owner = std::thread([s] {
        while (!s->stop.load()) {
            pollfd fds[2] = {{s->client->socket, POLLIN, 0}, {s->wakeFd, POLLIN, 0}};
            // The 10 ms limit lets the thread notice stop, and run ENet's timers, without a
            // wake-up.
            poll(fds, 2, 10);
            if (fds[1].revents & POLLIN) {
                uint64_t v;
                if (read(s->wakeFd, &v, sizeof v) != sizeof v) {
                }
            }
            uint64_t due;
            {
                std::lock_guard lock(s->m);
                // With pings at 5 and sent at 3, two pings are due. Several wake-ups may merge
                // into one, so the counters decide how many to send.
                due = s->pings - s->sent;
                s->sent = s->pings;
            }
            for (uint64_t i = 0; i < due; ++i) Ping(s->client, s->toServer);
            ENetEvent ev;
            while (enet_host_service(s->client, &ev, 0) > 0) {
                if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
                enet_packet_destroy(ev.packet);
                std::lock_guard lock(s->m);
                ++s->echoes;
                s->answered.notify_all();
            }
        }
    });
}

EnetPingBaseline::~EnetPingBaseline() {
    state_->stop = true;
    // Both threads must end before the descriptor and the hosts they use are released.
    if (state_->owner.joinable()) state_->owner.join();
    if (state_->echo.joinable()) state_->echo.join();
    if (state_->wakeFd >= 0) close(state_->wakeFd);
    if (state_->client) enet_host_destroy(state_->client);
    if (state_->server) enet_host_destroy(state_->server);
}

bool EnetPingBaseline::Ok() const { return state_->toServer != nullptr; }

bool EnetPingBaseline::RoundTrip() {
    if (!state_->toServer) return false;
    if (state_->shape == EnetPingShape::ServiceThread) {
        std::unique_lock lock(state_->m);
        // The third call wants echoes to reach 3. The wait lets go of the lock, which the owner
        // needs to read pings and to count echoes.
        const uint64_t want = ++state_->pings;
        const uint64_t one = 1;
        if (write(state_->wakeFd, &one, sizeof one) != sizeof one) {
            // Already nonzero: the owner wakes anyway.
        }
        return state_->answered.wait_for(lock, std::chrono::seconds(1), [&] { return state_->echoes >= want; });
    }
    Ping(state_->client, state_->toServer);
    // At most 1000 waits of 1 ms, the same one-second limit as in the other shape.
    for (int i = 0; i < 1000; ++i) {
        ENetEvent e;
        if (enet_host_service(state_->client, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(e.packet);
            return true;
        }
    }
    return false;
}

}  // namespace os
