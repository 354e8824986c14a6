// The transport under the network session: hosts and joins sessions of the
// os/ session service, gives each player a slot (the host is slot 1 and alone
// assigns them), turns the service's reports into local events, pings every
// 10 s and drops players silent for a minute. The service's own thread (or,
// where it cannot, one receive thread per session) calls the handler; the
// slot records are written under their lock.
#pragma once

#include "net/TransportEvents.h"
#include "os/Clock.h"
#include "os/SessionService.h"
#include "os/WakeEvent.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// (message, received length, sender slot)
using TransportHandler = std::function<void(const uint8_t*, uint32_t, int32_t)>;

struct TransportPlayer {
    uint32_t playerId = 0;  // 0: slot free
    char name[TRANSPORT_NAME_BYTES] = {};
    uint8_t data[TRANSPORT_BUFFER_BYTES] = {};
    uint32_t dataSize = 0;
    uint32_t lastHeard = 0;
};

// An entry of the local network's session list.
struct LanGameEntry {
    char name[32] = {};
    uint32_t players = 0;
    uint32_t maxPlayers = 0;
    os::SessionGuid instance{};
    int32_t passwordRequired = 0;
    uint32_t hostAddresses[4] = {};  // network byte order, ending at the first 0
    uint16_t port = 0;
};
// Called once per session found and with null at the end of each round.
using LanGameCallback = std::function<void(const LanGameEntry*)>;

constexpr uint32_t TRANSPORT_PING_PERIOD_MS = 10000;
constexpr uint32_t TRANSPORT_SILENCE_MS = 60000;
constexpr uint32_t TRANSPORT_JOIN_WAIT_MS = 5000;

class DPlayTransport {
public:
    DPlayTransport(os::SessionService* service, os::Clock* clock);
    ~DPlayTransport();
    DPlayTransport(const DPlayTransport&) = delete;
    DPlayTransport& operator=(const DPlayTransport&) = delete;

    int32_t InitTransport(TransportHandler handler, int32_t slotCount, const os::SessionGuid& application);
    int32_t ShutdownTransport();
    int32_t LeaveTransportSession();
    void SetMessageHandler(TransportHandler handler, int32_t slotCount);
    int32_t CreateTransportSession(const char* sessionName, const char* playerName, const uint8_t* data,
                                   uint32_t length, const char* password);
    int32_t JoinTransportSession(const os::SessionGuid& instance, const uint32_t* hostAddresses,
                                 const char* playerName, const uint8_t* data, uint32_t length, int32_t internet,
                                 const char* password, uint16_t port = 0);
    int32_t GetLocalSlot() const { return ownSlot_.load(); }
    int32_t SendGameMessage(const uint8_t* message, int32_t slot, int32_t guaranteed, uint32_t length = 0);
    int32_t PublishPlayerData(const uint8_t* data, uint32_t length);
    int32_t FindSlotByPlayerId(uint32_t playerId);
    void DispatchAppMessage(const uint8_t* message, uint32_t length, uint32_t sender);

    // One round of the local network's sessions on a thread of its own.
    int32_t EnumerateGames(LanGameCallback callback, int32_t internet);
    void StopGameEnumeration();

    int32_t PlayerCount() const { return playerCount_.load(); }
    os::Clock* GetClock() const { return clock_; }
    bool HasSession() const { return receiveThread_.joinable(); }
    // Copy of a slot's record (slot 1-slot count), for tests and the session above.
    bool ReadRecord(int32_t slot, TransportPlayer* out);
    // Makes the receive thread look at the clock now (a test clock moves without waking it).
    void Nudge();
    // How long discovery listens for answers in each round.
    void SetEnumerationWindow(uint32_t ms) { enumWindowMs_ = ms; }

private:
    void StartReceiveThread();
    void StopReceiveThread();
    void NetReceiveThread();
    void RunOnReceiveThread(std::function<void()> work);
    void HandleEvent(const os::SessionEvent& e);
    void OnTimer();
    void PlaceFromData(uint32_t id, const std::vector<uint8_t>& data, const std::string& name);
    void EmitJoined(int32_t slot);
    void EmitData(int32_t slot);
    void EmitSimple(uint8_t type, int32_t slot);
    int32_t FindSlotLocked(uint32_t id) const;
    void Handle(const uint8_t* m, uint32_t len, int32_t slot);

    os::SessionService* service_;
    os::Clock* clock_;
    os::SessionGuid application_{};
    std::string sessionName_;
    bool initialised_ = false;

    mutable std::mutex recordsLock_;  // guards records_ and handler_
    std::vector<TransportPlayer> records_;
    TransportHandler handler_;
    std::atomic<int32_t> slotCount_{8};
    std::atomic<int32_t> ownSlot_{0};
    std::atomic<uint32_t> ownId_{0};
    std::atomic<int32_t> playerCount_{0};
    std::vector<uint8_t> ownPayload_;  // receive thread and the main thread's sends, under recordsLock_

    // Players created before the host assigned their slot: placed when their data names it.
    std::vector<uint32_t> pending_;

    std::thread receiveThread_;
    bool eventSink_ = false;  // the service's thread runs HandleEvent
    os::WakeEvent wake_;
    std::atomic<bool> quit_{false};
    std::mutex workLock_;
    std::deque<std::function<void()>> work_;
    uint32_t lastTick_ = 0;

    std::thread enumThread_;
    std::atomic<bool> enumActive_{false};
    uint32_t enumWindowMs_ = 1000;
};

// The process's transport (session service and clock from os::GetServices()
// unless set), behind the plain calls of the session above.
DPlayTransport& DefaultTransport();
void SetDefaultTransport(DPlayTransport* transport);
