#include "os/EnetPingBaseline.h"

#include "os/SessionEnet.h"

#include <enet/enet.h>

#include <atomic>
#include <thread>

namespace os {

struct EnetPingBaseline::State {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    std::atomic<bool> stop{false};
    std::thread echo;
};

EnetPingBaseline::EnetPingBaseline(uint16_t port) : state_(std::make_unique<State>()) {
    enet_initialize();
    ENetAddress a{};
    a.host = LoopbackAddress(1);
    a.port = port;
    state_->server = enet_host_create(&a, 2, 2, 0, 0);
    state_->client = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!state_->server || !state_->client) return;
    state_->toServer = enet_host_connect(state_->client, &a, 2, 0);
    State* s = state_.get();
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
    for (int i = 0; i < 200; ++i)
        if (enet_host_service(state_->client, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) return;
    state_->toServer = nullptr;
}

EnetPingBaseline::~EnetPingBaseline() {
    state_->stop = true;
    if (state_->echo.joinable()) state_->echo.join();
    if (state_->client) enet_host_destroy(state_->client);
    if (state_->server) enet_host_destroy(state_->server);
}

bool EnetPingBaseline::Ok() const { return state_->toServer != nullptr; }

bool EnetPingBaseline::RoundTrip() {
    if (!state_->toServer) return false;
    uint8_t ping[12] = {12, 161};
    enet_peer_send(state_->toServer, 1, enet_packet_create(ping, sizeof ping, ENET_PACKET_FLAG_UNSEQUENCED));
    enet_host_flush(state_->client);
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
