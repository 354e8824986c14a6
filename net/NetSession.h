// The network session as the game sees it: the table of the eight players
// (slot 1 is the host), the lobby's chat lines, the newest rider state of
// every remote player, the race-start flags and the network clock that paces
// the rider states. It handles every received game message; what changes
// racers, the race phase or the settings waits in a queue for the main
// thread's next step, run by RunQueuedNetMessages.
//
// A session is an object on a transport of its own, so tests run several in
// one process; the plain calls below use the process's default session.
// Without a transport the default session can run in memory (tests and
// tools): sent messages go to an outbox.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "net/GameMessages.h"
#include "net/RiderStateSlots.h"
#include "os/SessionService.h"

struct ConfigRecord;
class DPlayTransport;

constexpr uint32_t NET_TICK_LAN_MS = 100;
constexpr uint32_t NET_TICK_INTERNET_MS = 150;
constexpr int32_t NET_PLAYERS = 8;
constexpr size_t NET_SETUP_BYTES = 24;
constexpr uint32_t NET_SETTINGS_BYTES = 56;
constexpr uint32_t NET_NAME_BYTES = 16;
constexpr int32_t CHAT_LINES = 17;
constexpr uint32_t CHAT_LINE_BYTES = 128;
constexpr uint32_t CHAT_TEXT_MAX = 127;
constexpr uint32_t CHAT_ENTRY_MAX = 37;  // what the lobby's entry lets a player type
constexpr uint8_t CHAT_HEADER_MARK = 0xE7;

// What a player tells the others about his ride: skins and the bike setup's
// bytes. On the wire 56 bytes: the two ids, the setup, 24 reserved zeros.
struct NetPlayerSettings {
    uint32_t bikeSkinId = 0;
    uint32_t riderSkinId = 0;
    uint8_t setup[NET_SETUP_BYTES] = {};
};
void EncodeNetPlayerSettings(const NetPlayerSettings& settings, uint8_t out[NET_SETTINGS_BYTES]);
// Bytes beyond `length` count as zero.
NetPlayerSettings DecodeNetPlayerSettings(const uint8_t* payload, uint32_t length);

struct NetPlayerInfo {
    int32_t inUse = 0;         // a remote player holds the slot (the own entry keeps 0)
    uint32_t roundTrip = 0;    // ms of the last ping it answered, 0-9999
    char name[NET_NAME_BYTES] = {};
    int32_t pauseValue = 0;    // 1 while it is in its pause menu
    int32_t inRace = 0;        // set by the game flow when it gets an entrant
    NetPlayerSettings settings;
};

// 17 lines of chat, oldest first; each message scrolls them by two (a header
// line naming the sender, then the text).
struct ChatLines {
    char lines[CHAT_LINES][CHAT_LINE_BYTES] = {};
};

// Main thread: what runs the queued messages that change the race.
using RaceMessageHandler = void (*)(const uint8_t* message, size_t size);

struct NetSessionRecord {
    std::atomic<int32_t> state{0};  // 0 none, 1 client, 2 host
    int32_t initialised = 0;
    int32_t internet = 0;
    uint32_t clock = 0;
    uint32_t tickPhase = 0;         // the remainder towards the next tick
    uint32_t tickPeriod = NET_TICK_LAN_MS;
    int32_t sendDue = 0;
    int32_t localSlot = 0;          // in-memory sessions only; a real one asks its transport
};

class NetGameSession {
public:
    // No transport: an in-memory session (its sends go to the outbox).
    explicit NetGameSession(DPlayTransport* transport = nullptr, ConfigRecord* config = nullptr);
    ~NetGameSession();
    NetGameSession(const NetGameSession&) = delete;
    NetGameSession& operator=(const NetGameSession&) = delete;

    int32_t InitNetSession(int32_t internet);
    int32_t ShutdownNetSession();
    int32_t IsNetSessionInitialised() const { return rec.initialised; }
    int32_t HostGame(const char* playerName, const NetPlayerSettings& settings, const char* sessionName,
                     int32_t maxPlayers, const char* password);
    // Up to four addresses (network byte order, ending at the first 0); port 0:
    // the settings' game port.
    int32_t JoinGame(const char* playerName, const NetPlayerSettings& settings, const os::SessionGuid& instance,
                     const uint32_t* hostAddresses, const char* password, uint16_t port = 0);
    int32_t GetNetSessionState() const { return rec.state.load(); }
    int32_t GetLocalSlot() const;

    void AdvanceNetClock(uint32_t stepMs);
    uint32_t GetNetClock() const { return rec.clock; }
    uint32_t GetNetTickPeriod() const { return rec.tickPeriod; }
    int32_t IsNetSendDue() const { return rec.sendDue; }

    // (message, size, slot 0 = every other player, guaranteed): -1 while the own slot is 0.
    int32_t SendGameMessage(const uint8_t* message, uint32_t size, int32_t slot, int32_t guaranteed);
    int32_t SendRiderState(const uint8_t* payload, uint32_t size);
    uint32_t ReadRiderState(int32_t slot, uint8_t* out, uint32_t size) { return riderStates.Read(slot, out, size); }
    // The states and ready flags of the race before. Not the start grid: the
    // host's start clears that as it arrives (see ClearStartGrid).
    void ResetRaceNetState();
    void ClearStartGrid();
    int32_t IsPlayerPending();
    int32_t PublishPlayerSettings(const NetPlayerSettings& settings);

    NetPlayerInfo* LockPlayerTable();
    void UnlockPlayerTable();
    void CopyChatLines(ChatLines* out);

    // Every received message and local event; `senderSlot` is the transport's
    // slot of the sender (0 for the transport's own events). Returns 1.
    int32_t HandleGameMessage(const uint8_t* message, uint32_t length, int32_t senderSlot);
    // Main thread, once a step: the queued race phases, laps, stunt scores,
    // join requests, race settings and clock queries.
    void RunQueuedNetMessages();

    // The start grid the host sent, once GridReceived is set: count 5-40.
    int32_t ReceivedStartGrid(float* points /* 3 x 40 */) const;

    // The race-start handshake; each a single word the main thread polls.
    std::atomic<int32_t> startRequested{0};
    std::atomic<int32_t> gridReceived{0};
    std::atomic<int32_t> readyFlags[NET_PLAYERS] = {};
    std::atomic<uint32_t> netTrackId{0};
    std::atomic<int32_t> hostRaceRunning{0};
    // Host: the slots whose join request came, so they are in the lobby.
    std::atomic<int32_t> inLobby[NET_PLAYERS] = {};

    NetSessionRecord rec;
    RiderStateSlotTable riderStates;

    // In-memory sessions: every message sent.
    struct OutboxEntry {
        std::vector<uint8_t> bytes;
        int32_t slot;
        int32_t guaranteed;
    };
    std::vector<OutboxEntry> outbox;
    // What the session did, for tests: sessions ended, settings published.
    struct Counts {
        int32_t shutdowns = 0;
        int32_t published = 0;
        NetPlayerSettings last;
    } inMemory;

    DPlayTransport* Transport() const { return transport_; }
    void SetTransport(DPlayTransport* transport) { transport_ = transport; }
    // Starts (state 1 client, 2 host) or ends (0) an in-memory session with its own slot.
    void StartInMemory(int32_t state, uint32_t tickPeriod, int32_t localSlot);

private:
    void StartClock(int32_t client);
    void ResetTables();
    void OnChat(const uint8_t* m, uint32_t len, int32_t sender);
    void OnPing(const uint8_t* m, uint32_t len, int32_t senderSlot);
    void OnStartGrid(const uint8_t* m, uint32_t len);
    void OnLocalEvent(const uint8_t* m, uint32_t len);
    void Queue(const uint8_t* m, uint32_t len);
    void AnswerJoinRequest();
    void ApplyRaceSettings(const uint8_t* m);

    DPlayTransport* transport_;
    ConfigRecord* config_;
    std::mutex tableLock_;  // PlayerTableLock: the table and the chat lines
    NetPlayerInfo players_[NET_PLAYERS];
    ChatLines chat_;
    float grid_[3 * GM_START_GRID_POINTS] = {};
    std::atomic<int32_t> gridCount_{0};
    std::mutex queueLock_;
    std::vector<std::vector<uint8_t>> queue_;
};

// ---- The default session --------------------------------------------------------------------------
NetGameSession& DefaultNetSession();
// The default session's values (tests set the state of an in-memory session here).
extern NetSessionRecord& NetSession;
extern std::atomic<int32_t>& StartRequested;
extern std::atomic<int32_t>& GridReceived;
extern std::atomic<int32_t> (&ReadyFlags)[NET_PLAYERS];
extern std::atomic<uint32_t>& NetTrackId;
extern std::atomic<int32_t>& HostRaceRunning;

int32_t InitNetSession(int32_t internet);
// Ends any session; safe when none; returns 0.
int32_t ShutdownNetSession();
int32_t IsNetSessionInitialised();
int32_t HostGame(const char* playerName, const NetPlayerSettings& settings, const char* sessionName,
                 int32_t maxPlayers, const char* password);
int32_t JoinGame(const char* playerName, const NetPlayerSettings& settings, const os::SessionGuid& instance,
                 const uint32_t* hostAddresses, const char* password, uint16_t port = 0);
// 0 no session, 1 client, 2 host.
int32_t GetNetSessionState();
// Own slot 1-8, 0 when not connected, -1 while the host has not assigned one.
int32_t GetLocalSlot();
// Nonzero while a remote player is in its pause menu: the race waits.
int32_t IsPlayerPending();
void AdvanceNetClock(uint32_t stepMs);
uint32_t GetNetClock();
uint32_t GetNetTickPeriod();
int32_t IsNetSendDue();
void ResetRaceNetState();
int32_t PublishPlayerSettings(const NetPlayerSettings& settings);
NetPlayerInfo* LockPlayerTable();
void UnlockPlayerTable();
void CopyChatLines(ChatLines* out);
int32_t HandleGameMessage(const uint8_t* message, uint32_t length, int32_t senderSlot);
// What the lobby calls to show its own chat line.
int32_t OnTransportMessage(const uint8_t* message, uint32_t length, int32_t senderSlot);
void RunQueuedNetMessages();

// Sends a whole message (its size given) to slot 0 (every other player) or one slot.
int32_t SendGameMessage(const uint8_t* message, uint32_t size, int32_t slot, int32_t guaranteed, uint32_t unused);
// Sends message 19 to every player; clears the send-due flag. 0, or -1 for
// a size other than 144.
int32_t SendRiderState(uint32_t unused, const uint8_t* payload, uint32_t size);
// The clock of the newest state of slot 0-7 received since the last call
// (0: none), copied into `out`; slots outside 0-7 give 0.
uint32_t ReadRiderState(int32_t slot, uint8_t* out, uint32_t size);
// Hands the default session a whole received message as if the transport
// had it from the slot in its sender byte (in-memory sessions).
void ReceiveGameMessage(const uint8_t* message, size_t size);

// Main-thread handlers of the queued messages: the race's (22, 28) and the racers' (29).
void SetRaceMessageHandler(RaceMessageHandler handler);
void SetRacerMessageHandler(RaceMessageHandler handler);
// What the host puts in its race settings and clock answers.
void SetRaceRunningSource(int32_t (*source)());
void SetRaceClockSource(uint32_t (*source)());
// Same as RunQueuedNetMessages.
void RunQueuedRacerMessages();

// In-memory default session for tests and tools.
using FakeNetOutboxEntry = NetGameSession::OutboxEntry;
void StartFakeNetSession(int32_t state, uint32_t tickPeriod, int32_t localSlot);
void StopFakeNetSession();
// An in-memory default session in that state (0 ends it), own slot unchanged.
void SetNetSessionStateForTest(int32_t state);
std::vector<FakeNetOutboxEntry>& FakeNetOutbox();

// The application id every player of a session shares.
extern const os::SessionGuid NET_APPLICATION_GUID;
