// A star-shaped game session: one host, clients connected only to it. The
// host numbers the players, relays every message and stamps it with the
// sender's player id, so a client can never speak for another player.
// Channel 0 is reliable and ordered, channel 1 unsequenced.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace os {

using SessionGuid = std::array<uint8_t, 16>;
using SessionPlayerId = uint32_t;

enum class SessionEventKind : uint8_t {
    PlayerCreated,     // player, name, bytes = its data
    PlayerDestroyed,   // player
    SessionLost,       // the host is gone (or we were dropped)
    PlayerDataChanged, // player, bytes = its new data
    Message,           // player = the sender (stamped by the host), bytes
};

struct SessionEvent {
    SessionEventKind kind = SessionEventKind::Message;
    SessionPlayerId player = 0;
    std::string name;
    std::vector<uint8_t> bytes;
};

struct SessionHostParams {
    std::string name;           // at most 31 characters are kept
    SessionGuid application{};
    uint32_t maxPlayers = 8;
    std::string password;       // empty: none
};

struct SessionListing {
    std::string name;
    SessionGuid instance{};
    uint32_t players = 0;
    uint32_t maxPlayers = 0;
    bool passwordRequired = false;
    uint32_t address = 0;  // IPv4, network byte order
    uint16_t port = 0;
};

// Where a session listens and where discovery asks.
struct SessionNetSettings {
    uint32_t bindAddress = 0;            // network byte order; 0 any
    uint16_t gamePort = 27910;
    uint16_t discoveryPort = 27911;
    std::vector<uint32_t> discoveryTargets;  // network byte order; empty: 255.255.255.255
    uint32_t peerTimeoutMs = 60000;      // never below 60 s
};

// What the service has carried since it was made, for benchmarks and soaks.
struct SessionStats {
    uint64_t taken = 0;           // host: messages the other machines sent it
    uint64_t relayed = 0;         // host: of those, copies forwarded to another machine
    uint32_t sendQueueHigh = 0;   // most sends waiting at once for the service's thread
    uint32_t eventQueueHigh = 0;  // most events waiting at once for their reader
};

constexpr int32_t SESSION_OK = 0;
constexpr int32_t SESSION_FAILED = -1;
constexpr int32_t SESSION_REFUSED_PASSWORD = -2;
constexpr int32_t SESSION_REFUSED_FULL = -3;
constexpr int32_t SESSION_NO_ANSWER = -4;
constexpr int32_t SESSION_BUSY = -5;  // a session is already open

constexpr uint32_t SESSION_MAX_MESSAGE = 512;
constexpr uint32_t SESSION_MAX_PLAYERS = 16;

class SessionService {
public:
    virtual ~SessionService() = default;
    virtual int32_t Host(const SessionHostParams& params, SessionGuid* instance) = 0;
    // Connects to a host (port 0: the settings' game port) and waits up to
    // `timeoutMs` for its answer. A zero instance accepts any session.
    virtual int32_t Join(uint32_t address, uint16_t port, const SessionGuid& instance,
                         const std::string& password, uint32_t timeoutMs) = 0;
    virtual void Leave() = 0;
    virtual bool IsOpen() = 0;

    // A player of this machine; 0 on failure. The others learn of it through
    // PlayerCreated; this machine does not get that event for its own.
    virtual SessionPlayerId CreatePlayer(const std::string& name, const std::vector<uint8_t>& data) = 0;
    // The host may destroy any player, a client only its own.
    virtual int32_t DestroyPlayer(SessionPlayerId id) = 0;
    virtual int32_t SetPlayerData(SessionPlayerId id, const std::vector<uint8_t>& data) = 0;
    virtual bool GetPlayerData(SessionPlayerId id, std::vector<uint8_t>* data, std::string* name) = 0;
    virtual std::vector<SessionPlayerId> Players() = 0;
    // to 0: every player but the sender. Messages over SESSION_MAX_MESSAGE are refused.
    virtual int32_t Send(SessionPlayerId from, SessionPlayerId to, const uint8_t* bytes, size_t size,
                         bool reliable) = 0;

    // Takes the next event without waiting; false when none.
    virtual bool Receive(SessionEvent* event) = 0;
    // Readable while events wait (level: it stays readable until they are taken).
    virtual int EventFd() = 0;

    // Hands events to `sink` on the service's own thread, in order, instead of
    // queueing them for Receive (null: queue them again). The sink may call
    // the service. Events already queued go to the sink first. Returns false
    // when the service cannot do this (events keep queueing).
    virtual bool SetEventSink(std::function<void(const SessionEvent&)> sink) {
        (void)sink;
        return false;
    }

    virtual SessionStats Stats() { return {}; }

    // Asks the discovery targets and collects answers for `timeoutMs`.
    virtual std::vector<SessionListing> Enumerate(const SessionGuid& application, uint32_t timeoutMs) = 0;
};

}  // namespace os
