/*
 * Runs the game's side of a network session: it hosts or joins through the transport, keeps the
 * player table, chat and net clock, and handles the messages of the other players. The transport's
 * handler enters at HandleGameMessage, which deals with pings, chat, rider states and table
 * changes at once and queues what touches the race or the configuration. RunQueuedNetMessages
 * later takes that queue on the game's side. One lock guards the player table and chat, another
 * the queue. InitNetSession must come before HostGame or JoinGame, which start only from state 0
 * and lead to state 2 for a host or 1 for a client. Without a transport, sent messages collect in
 * an outbox, and the plain functions at the end all act on one default session.
 */
#include "net/NetSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "net/DPlayTransport.h"
#include "net/GameDirectory.h"
#include "os/Clock.h"
#include "os/Log.h"
#include "os/Services.h"

// {C159EB61-C009-11D2-AF4E-00A024775C39}
const os::SessionGuid NET_APPLICATION_GUID = {0x61, 0xEB, 0x59, 0xC1, 0x09, 0xC0, 0xD2, 0x11,
                                              0xAF, 0x4E, 0x00, 0xA0, 0x24, 0x77, 0x5C, 0x39};

namespace {

// Bounds the memory used while nobody drains the queue; messages beyond it are dropped.
constexpr size_t kQueueLimit = 256;

// Either handler may be null; the queued messages meant for it are then discarded.
RaceMessageHandler RaceHandler = nullptr;
RaceMessageHandler RacerHandler = nullptr;
int32_t NoRace() { return 0; }
uint32_t NoClock() { return 0; }
// The two sources are never null, because their setters put these defaults back when given null.
// They are therefore called without a test.
int32_t (*RaceRunningSource)() = NoRace;
uint32_t (*RaceClockSource)() = NoClock;

// Slots count from 1 and table entries from 0, hence the slot - 1 wherever a slot has passed this
// test. Slot 0 means a local event as a sender and no session as the own slot.
bool IsSlot(int32_t s) { return s >= 1 && s <= NET_PLAYERS; }

// Chat and names are drawn from the menu font, which has glyphs 32-179 only.
char Printable(uint8_t c) { return c >= 32 && c <= 179 ? static_cast<char>(c) : ' '; }

// Copies at most NET_NAME_BYTES - 1 characters and leaves the rest zero, so the result is
// terminated. The limit is tested before in[i] is read, which allows a source field that has no
// zero of its own.
void CopyPrintableName(char (&out)[NET_NAME_BYTES], const char* in, size_t max) {
    std::memset(out, 0, sizeof out);
    for (size_t i = 0; i < NET_NAME_BYTES - 1 && i < max && in[i]; ++i)
        out[i] = Printable(static_cast<uint8_t>(in[i]));
}

// Infinity and NaN minus themselves both give NaN, which equals nothing, so only finite values
// pass. Build options that relax floating-point rules would break this test.
bool Finite(float v) { return v - v == 0.0f; }

uint32_t NowMs() {
    os::Clock* c = os::GetServices().clock;
    return c ? c->NowMs() : 0;
}

}  // namespace

void EncodeNetPlayerSettings(const NetPlayerSettings& settings, uint8_t out[NET_SETTINGS_BYTES]) {
    std::memset(out, 0, NET_SETTINGS_BYTES);
    WriteU32LE(out, settings.bikeSkinId);
    WriteU32LE(out + 4, settings.riderSkinId);
    std::memcpy(out + 8, settings.setup, NET_SETUP_BYTES);
}

// Missing bytes read as zero and surplus ones are ignored, so a null payload gives all-zero
// settings. With 6 bytes the bike skin is complete and the rider skin has only its low half.
NetPlayerSettings DecodeNetPlayerSettings(const uint8_t* payload, uint32_t length) {
    uint8_t b[NET_SETTINGS_BYTES] = {};
    if (payload) std::memcpy(b, payload, std::min(length, NET_SETTINGS_BYTES));
    NetPlayerSettings s;
    s.bikeSkinId = ReadU32LE(b);
    s.riderSkinId = ReadU32LE(b + 4);
    std::memcpy(s.setup, b + 8, NET_SETUP_BYTES);
    return s;
}

NetGameSession::NetGameSession(DPlayTransport* transport, ConfigRecord* config)
    : transport_(transport), config_(config) {}

NetGameSession::~NetGameSession() {
    // The default session outlives the services its transport uses; the shell ends it.
    if (transport_ && rec.initialised && this != &DefaultNetSession()) ShutdownNetSession();
}

void NetGameSession::ResetTables() {
    std::lock_guard lock(tableLock_);
    for (NetPlayerInfo& p : players_) p = NetPlayerInfo{};
    chat_ = ChatLines{};
}

int32_t NetGameSession::InitNetSession(int32_t internet) {
    // A second call before shutdown succeeds without doing anything and keeps the kind of network
    // chosen first.
    if (rec.initialised) return 0;
    if (!transport_) return -1;
    rec.internet = internet ? 1 : 0;
    const int32_t r = transport_->InitTransport(
        [this](const uint8_t* m, uint32_t len, int32_t slot) { HandleGameMessage(m, len, slot); }, NET_PLAYERS,
        NET_APPLICATION_GUID);
    if (r != 0) return r;
    ResetTables();
    rec.initialised = 1;
    return 0;
}

int32_t NetGameSession::ShutdownNetSession() {
    if (!rec.initialised) return 0;
    rec.initialised = 0;
    // The directory entry goes first, while the session it advertises still exists.
    if (rec.internet) StopHostDirectoryThread();
    // The receive thread stops inside, before anything it uses goes away.
    if (transport_) transport_->ShutdownTransport();
    // Cleared only now, so that messages handled during the shutdown still see the role they were
    // sent to.
    rec.state = 0;
    rec.localSlot = 0;
    ++inMemory.shutdowns;
    return 0;
}

// A client starts with a full phase, so its first advance makes a send due: with a period of 100
// and a step of 20 the sum is 120, one period has passed and 20 remain. A host waits out a whole
// period. sendDue also allows a send before any advance.
void NetGameSession::StartClock(int32_t client) {
    rec.clock = 0;
    rec.tickPeriod = rec.internet ? NET_TICK_INTERNET_MS : NET_TICK_LAN_MS;
    rec.tickPhase = client ? rec.tickPeriod : 0;
    rec.sendDue = 1;
}

int32_t NetGameSession::HostGame(const char* playerName, const NetPlayerSettings& settings, const char* sessionName,
                                 int32_t maxPlayers, const char* password) {
    if (!rec.initialised || !transport_ || rec.state.load() != 0) return -1;
    {
        std::lock_guard lock(tableLock_);
        // The host is slot 1, so its own entry is known before the session exists. inUse stays as
        // it is: local events about the own slot are ignored, and that mark is set for other
        // players.
        NetPlayerInfo& own = players_[0];
        CopyPrintableName(own.name, playerName ? playerName : "", NET_NAME_BYTES);
        own.settings = settings;
        own.roundTrip = 0;
    }
    // Sets the handler again because the slot count now comes from maxPlayers, where
    // InitNetSession gave the full table.
    transport_->SetMessageHandler(
        [this](const uint8_t* m, uint32_t len, int32_t slot) { HandleGameMessage(m, len, slot); }, maxPlayers);
    uint8_t data[NET_SETTINGS_BYTES];
    EncodeNetPlayerSettings(settings, data);
    // Cleared before the session is created; done afterwards, it could wipe what the first players
    // have already sent.
    ResetRaceNetState();
    ClearStartGrid();
    StartClock(0);
    // Host from the first message on: a join request may come before Create returns.
    rec.state = 2;
    int32_t r = transport_->CreateTransportSession(sessionName, players_[0].name, data, sizeof data, password);
    if (r == 0 && rec.internet) {
        // An internet game that cannot be registered is given up again: the transport leaves the
        // session and the state returns to 0, so HostGame can be tried once more.
        r = RegisterHostedGame(password);
        if (r != 0) transport_->LeaveTransportSession();
    }
    if (r != 0) rec.state = 0;
    return r;
}

int32_t NetGameSession::JoinGame(const char* playerName, const NetPlayerSettings& settings,
                                 const os::SessionGuid& instance, const uint32_t* hostAddresses, const char* password,
                                 uint16_t port) {
    if (!rec.initialised || !transport_ || rec.state.load() != 0) return -1;
    {
        std::lock_guard lock(tableLock_);
        // Emptied before the join, not after it, so that players reported while the join is still
        // under way keep their entries.
        for (NetPlayerInfo& p : players_) p = NetPlayerInfo{};
    }
    transport_->SetMessageHandler(
        [this](const uint8_t* m, uint32_t len, int32_t slot) { HandleGameMessage(m, len, slot); }, NET_PLAYERS);
    char name[NET_NAME_BYTES];
    CopyPrintableName(name, playerName ? playerName : "", NET_NAME_BYTES);
    uint8_t data[NET_SETTINGS_BYTES];
    EncodeNetPlayerSettings(settings, data);
    ResetRaceNetState();
    ClearStartGrid();
    const int32_t r = transport_->JoinTransportSession(instance, hostAddresses, name, data, sizeof data,
                                                       rec.internet, password, port);
    if (r != 0) return r;
    // During the join the state is still 0. HandleGameMessage asks only whether this side is the
    // host, so messages from slot 1 are already accepted by then.
    rec.state = 1;
    const int32_t own = transport_->GetLocalSlot();
    // The own entry has to be filled here, since OnLocalEvent skips the own slot.
    if (IsSlot(own)) {
        std::lock_guard lock(tableLock_);
        NetPlayerInfo& p = players_[own - 1];
        std::memcpy(p.name, name, sizeof name);
        p.settings = settings;
        p.roundTrip = 0;
        p.inUse = 0;
    }
    startRequested = 0;
    // Four header bytes are the whole message. The host marks the sender as in the lobby and
    // queues the request, and AnswerJoinRequest then sends the race settings.
    const uint8_t request[4] = {4, GM_JOIN_REQUEST, static_cast<uint8_t>(own > 0 ? own : 0), 1};
    SendGameMessage(request, sizeof request, 1, 1);
    StartClock(1);
    return 0;
}

// With a transport its slot counts and the record's copy is not read. Without one the record's
// slot counts, but only while a session state is set.
int32_t NetGameSession::GetLocalSlot() const {
    if (transport_) return transport_->GetLocalSlot();
    return rec.state.load() == 0 ? 0 : rec.localSlot;
}

// Adds the step to the clock and counts the tick borders crossed. With period 100, phase 80 and
// step 50 the sum is 130: one border, new phase 30, send due. A step of 250 crosses three borders
// but still makes only one send due, so missed ticks are not made up.
void NetGameSession::AdvanceNetClock(uint32_t stepMs) {
    rec.clock += stepMs;
    // The clock may be advanced before StartClock has set a period, and a zero would divide by
    // zero below.
    if (rec.tickPeriod == 0) rec.tickPeriod = NET_TICK_LAN_MS;
    const uint32_t sum = rec.tickPhase + stepMs;
    const uint32_t q = sum / rec.tickPeriod;
    rec.tickPhase = sum - q * rec.tickPeriod;
    // Overwritten on each advance: a due send that was not used is lost when the next step crosses
    // no border.
    rec.sendDue = q != 0 ? 1 : 0;
}

// The size travels beside the message because the size byte cannot hold the start grid's 488.
// Without a transport the message is copied into the outbox, provided a local slot exists and it
// fits the transport's buffer; otherwise the result is -1.
int32_t NetGameSession::SendGameMessage(const uint8_t* message, uint32_t size, int32_t slot, int32_t guaranteed) {
    if (!message || size < GM_HEADER_BYTES) return -1;
    if (transport_) return transport_->SendGameMessage(message, slot, guaranteed, size);
    if (GetLocalSlot() == 0) return -1;
    if (size > TRANSPORT_BUFFER_BYTES) return -1;
    outbox.push_back({std::vector<uint8_t>(message, message + size), slot, guaranteed});
    return 0;
}

int32_t NetGameSession::SendRiderState(const uint8_t* payload, uint32_t size) {
    if (!payload || size != NET_RIDER_STATE_BYTES) return -1;
    // Cleared before sending and whatever the send returns, so a failed send is not tried again
    // within the same tick.
    rec.sendDue = 0;
    uint8_t message[GM_RIDER_STATE_BYTES];
    message[0] = static_cast<uint8_t>(GM_RIDER_STATE_BYTES);
    message[1] = GM_RIDER_STATE;
    const int32_t own = GetLocalSlot();
    message[2] = static_cast<uint8_t>(own > 0 ? own : 0);
    message[3] = 0;
    WriteU32LE(message + 4, rec.clock);
    std::memcpy(message + 8, payload, size);
    // Not guaranteed and its result ignored: a later state replaces a lost one, and repeating an
    // old position would only delay newer ones.
    SendGameMessage(message, sizeof message, 0, 0);
    return 0;
}

// Leaves the start grid alone, because on a client the grid of the coming race may already have
// arrived. Code that wants it gone calls ClearStartGrid as well.
void NetGameSession::ResetRaceNetState() {
    riderStates.Reset();
    for (auto& f : readyFlags) f = 0;
}

void NetGameSession::ClearStartGrid() {
    // The flag goes down first, so a reader finds no grid before the count changes. The old points
    // stay in memory but are not handed out.
    gridReceived = 0;
    gridCount_ = 0;
}

// Gives the pause value of the lowest slot in use that has one, or 0. Values of players who have
// left do not count, since leaving clears inUse.
int32_t NetGameSession::IsPlayerPending() {
    if (GetLocalSlot() == 0) return 0;
    std::lock_guard lock(tableLock_);
    for (const NetPlayerInfo& p : players_)
        if (p.inUse && p.pauseValue) return p.pauseValue;
    return 0;
}

int32_t NetGameSession::PublishPlayerSettings(const NetPlayerSettings& settings) {
    ++inMemory.published;
    inMemory.last = settings;
    const int32_t own = GetLocalSlot();
    // The own entry is changed directly because data events about the own slot are ignored. This
    // also keeps the table right when there is no transport.
    if (IsSlot(own)) {
        std::lock_guard lock(tableLock_);
        players_[own - 1].settings = settings;
    }
    if (!transport_) return 0;
    uint8_t data[NET_SETTINGS_BYTES];
    EncodeNetPlayerSettings(settings, data);
    return transport_->PublishPlayerData(data, sizeof data);
}

// The pointer may be used only until UnlockPlayerTable, which the same thread must call. Chat,
// pause, pong and join handling wait meanwhile, so hold it briefly.
NetPlayerInfo* NetGameSession::LockPlayerTable() {
    tableLock_.lock();
    return players_;
}

void NetGameSession::UnlockPlayerTable() { tableLock_.unlock(); }

void NetGameSession::CopyChatLines(ChatLines* out) {
    if (!out) return;
    std::lock_guard lock(tableLock_);
    *out = chat_;
}

int32_t NetGameSession::ReceivedStartGrid(float* points) const {
    // OnStartGrid raises the flag last, so once it is seen the points and count are complete.
    if (!gridReceived.load()) return 0;
    const int32_t count = gridCount_.load();
    // The whole array is copied whatever the count, so the buffer needs room for all of it; points
    // beyond the count are zero. A null buffer asks for the count alone.
    if (points) std::memcpy(points, grid_, sizeof grid_);
    return count;
}

void NetGameSession::OnChat(const uint8_t* m, uint32_t len, int32_t sender) {
    if (!IsSlot(sender) || len < GM_CHAT_MIN_BYTES) return;
    const uint32_t room = len - 5;
    // The length byte is the sender's claim, so it is held to the bytes that came and to the
    // line's room. A 10-byte message claiming 200 characters gives at most 5.
    const uint32_t n = std::min({static_cast<uint32_t>(m[4]), CHAT_TEXT_MAX, room});
    std::lock_guard lock(tableLock_);
    // A message takes two lines, a header and its text. Everything moves up by two, the oldest
    // pair falls out and the last two lines become free; the ranges overlap, hence memmove.
    std::memmove(chat_.lines[0], chat_.lines[2], static_cast<size_t>(CHAT_LINES - 2) * CHAT_LINE_BYTES);
    char* header = chat_.lines[CHAT_LINES - 2];
    char* text = chat_.lines[CHAT_LINES - 1];
    std::memset(header, 0, CHAT_LINE_BYTES);
    std::memset(text, 0, CHAT_LINE_BYTES);
    uint32_t i = 0;
    for (; i < n && m[5 + i]; ++i) text[i] = Printable(m[5 + i]);
    char name[NET_NAME_BYTES];
    std::memcpy(name, players_[sender - 1].name, sizeof name);
    name[NET_NAME_BYTES - 1] = 0;
    header[0] = static_cast<char>(CHAT_HEADER_MARK);
    std::snprintf(header + 1, CHAT_LINE_BYTES - 1, "- %s -", name);
}

void NetGameSession::OnPing(const uint8_t* m, uint32_t len, int32_t senderSlot) {
    if (len < GM_PING_BYTES || !IsSlot(senderSlot)) return;
    uint8_t pong[GM_PING_BYTES];
    // The ping's words go back unchanged, so the pinging side can measure the trip against its own
    // clock and needs no common time. Only the header is rewritten, with the ping's sender byte in
    // the extra byte.
    std::memcpy(pong, m, GM_PING_BYTES);
    pong[0] = GM_PING_BYTES;
    pong[1] = GM_PONG;
    pong[3] = m[2];
    const int32_t own = GetLocalSlot();
    pong[2] = static_cast<uint8_t>(own > 0 ? own : 0);
    SendGameMessage(pong, sizeof pong, senderSlot, 0);
}

void NetGameSession::OnStartGrid(const uint8_t* m, uint32_t len) {
    // Taken once per race: a later copy must not change points the race already uses.
    if (gridReceived.load() || len < 8) return;
    const uint32_t count = ReadU32LE(m + 4);
    // The count is limited before it is multiplied, so 12 * count cannot overflow. The full 40
    // points need 8 + 480 = 488 bytes.
    if (count < static_cast<uint32_t>(NET_GRID_MIN) || count > GM_START_GRID_POINTS || len < 8 + 12 * count) return;
    float points[3 * GM_START_GRID_POINTS] = {};
    for (uint32_t i = 0; i < 3 * count; ++i) {
        points[i] = ReadF32LE(m + 8 + 4 * i);
        // One bad number rejects the whole grid. Nothing is lost by that, as the points are still
        // in the local array and grid_ is untouched.
        if (!Finite(points[i])) return;
    }
    std::memcpy(grid_, points, sizeof grid_);
    gridCount_ = static_cast<int32_t>(count);
    // Must stay last: ReceivedStartGrid reads the points without a lock and relies on this flag
    // alone.
    gridReceived = 1;
}

void NetGameSession::OnLocalEvent(const uint8_t* m, uint32_t len) {
    const uint8_t type = m[1];
    if (type == GM_SYS_SESSION_LOST || len < 8) return;
    const int32_t slot = static_cast<int32_t>(ReadU32LE(m + 4));
    if (!IsSlot(slot) || slot == GetLocalSlot()) return;
    std::lock_guard lock(tableLock_);
    NetPlayerInfo& p = players_[slot - 1];
    if (type == GM_SYS_PLAYER_LEFT) {
        // Only the marks are cleared. Name and settings stay until the next player joins in this
        // slot.
        p.inUse = 0;
        p.inRace = 0;
        inLobby[slot - 1] = 0;
        return;
    }
    if (type == GM_SYS_PLAYER_DATA) {
        if (!p.inUse || len < DATA_PAYLOAD_OFFSET) return;
        // The length test above keeps the subtraction from wrapping. The stated length is then
        // held to what is there: 300 stated with 100 bytes left reads 100.
        const uint32_t payload = std::min(ReadU32LE(m + DATA_LENGTH_OFFSET), len - DATA_PAYLOAD_OFFSET);
        p.settings = DecodeNetPlayerSettings(m + DATA_PAYLOAD_OFFSET, payload);
        return;
    }
    if (type == GM_SYS_PLAYER_JOINED) {
        if (len < JOINED_PAYLOAD_OFFSET) return;
        const uint32_t payload = std::min(ReadU32LE(m + JOINED_LENGTH_OFFSET), len - JOINED_PAYLOAD_OFFSET);
        // Starts from an empty entry so that the round trip, pause value and marks of the slot's
        // last player do not pass to the new one.
        p = NetPlayerInfo{};
        p.inUse = 1;
        CopyPrintableName(p.name, reinterpret_cast<const char*>(m + JOINED_NAME_OFFSET), TRANSPORT_NAME_BYTES);
        p.settings = DecodeNetPlayerSettings(m + JOINED_PAYLOAD_OFFSET, payload);
    }
}

// Copies the bytes, so the caller's buffer is free again on return. When the queue is full the new
// message is dropped and the older ones keep their order.
void NetGameSession::Queue(const uint8_t* m, uint32_t len) {
    std::lock_guard lock(queueLock_);
    if (queue_.size() < kQueueLimit) queue_.emplace_back(m, m + len);
}

// Returns 1 even for messages it drops. Who sent a message is decided by senderSlot, not by the
// sender byte inside it, and the role checks below rest on that.
int32_t NetGameSession::HandleGameMessage(const uint8_t* message, uint32_t length, int32_t senderSlot) {
    if (!message || length < GM_HEADER_BYTES) return 1;
    const uint8_t type = message[1];
    // The start grid is longer than its size byte can say.
    if (type != GM_START_GRID && length < message[0]) return 1;
    // Bytes after the stated size are ignored. The start grid uses the received length instead,
    // because its 488 leaves only 232 in a byte.
    const uint32_t len = type == GM_START_GRID ? length : message[0];
    if (len < GM_HEADER_BYTES) return 1;
    const bool local = senderSlot == 0;
    const bool fromHost = senderSlot == 1;
    const bool host = rec.state.load() == 2;
    switch (type) {
    case GM_CHAT:
        OnChat(message, len, senderSlot);
        break;
    case GM_START_RACE:
        // The host's grid follows its start on the same ordered channel, and
        // may come before the main thread takes the start: the grid of the
        // race before goes here, not there.
        if (fromHost && !host) {
            ClearStartGrid();
            startRequested = 1;
        }
        break;
    case GM_READY:
        // The flags gather here as players report and are cleared by ResetRaceNetState.
        if (host && IsSlot(senderSlot)) readyFlags[senderSlot - 1] = 1;
        break;
    case GM_RIDER_STATE:
        // The length must match exactly, since Store is given no length. The sender's clock goes
        // along with the state.
        if (len == GM_RIDER_STATE_BYTES && IsSlot(senderSlot))
            riderStates.Store(senderSlot, ReadU32LE(message + 4), message + 8);
        break;
    case GM_RACE_PHASE:
        if (fromHost && !host && len >= GM_SMALL_BYTES) {
            const uint32_t phase = ReadU32LE(message + 4);
            if (phase >= 1 && phase <= 11) Queue(message, GM_SMALL_BYTES);
        }
        break;
    case GM_JOIN_REQUEST:
        if (host && IsSlot(senderSlot)) {
            // The lobby mark is set at once, while the answer waits in the queue because it reads
            // the configuration and the race's state.
            inLobby[senderSlot - 1] = 1;
            Queue(message, GM_HEADER_BYTES);
        }
        break;
    case GM_RACE_SETTINGS:
        if (fromHost && !host && len >= GM_RACE_SETTINGS_BYTES) Queue(message, GM_RACE_SETTINGS_BYTES);
        break;
    case GM_RACE_CLOCK_QUERY:
        if (host && IsSlot(senderSlot) && len >= GM_SMALL_BYTES) {
            uint8_t m[GM_SMALL_BYTES];
            std::memcpy(m, message, sizeof m);
            // The queue keeps no sender, so the slot reported by the transport is written over the
            // sender byte. The clock reply is later addressed by it.
            m[2] = static_cast<uint8_t>(senderSlot);
            Queue(m, sizeof m);
        }
        break;
    case GM_START_GRID:
        if (fromHost && !host) OnStartGrid(message, len);
        break;
    case GM_LAP_TIME:
    case GM_STUNT_SCORE: {
        const uint32_t need = type == GM_LAP_TIME ? GM_LAP_TIME_BYTES : GM_SMALL_BYTES;
        // Both kinds need their exact size: 20 bytes for a lap time, 8 for a stunt score. The
        // buffer below fits the larger one, and only the needed bytes are queued.
        if (!IsSlot(senderSlot) || len != need) break;
        if (type == GM_LAP_TIME) {
            const uint32_t place = ReadU32LE(message + 16);
            if (place < 1 || place > static_cast<uint32_t>(NET_PLAYERS)) break;
        }
        uint8_t m[GM_LAP_TIME_BYTES];
        std::memcpy(m, message, need);
        m[2] = static_cast<uint8_t>(senderSlot);
        Queue(m, need);
        break;
    }
    case GM_PLAYER_PAUSED:
        if (IsSlot(senderSlot) && len >= GM_SMALL_BYTES) {
            std::lock_guard lock(tableLock_);
            players_[senderSlot - 1].pauseValue = ReadI32LE(message + 4);
        }
        break;
    case GM_PING:
        OnPing(message, len, senderSlot);
        break;
    case GM_PONG:
        if (IsSlot(senderSlot) && len >= GM_PING_BYTES) {
            // The transport's clock is preferred because the transport sends the pings, and the
            // echoed time must be compared with the clock it came from.
            os::Clock* c = transport_ ? transport_->GetClock() : nullptr;
            const uint32_t now = c ? c->NowMs() : NowMs();
            const uint32_t trip = os::ElapsedMs(ReadU32LE(message + 8), now);
            std::lock_guard lock(tableLock_);
            // Capped at 9999 ms, so a very late or senseless echo cannot show a huge number.
            players_[senderSlot - 1].roundTrip = std::min(trip, NET_ROUND_TRIP_MAX_MS);
        }
        break;
    case GM_SYS_SESSION_LOST:
    case GM_SYS_PLAYER_DATA:
    case GM_SYS_PLAYER_JOINED:
    case GM_SYS_PLAYER_LEFT:
        // Only the transport makes these; from a peer they would forge joins.
        if (local) OnLocalEvent(message, length);
        break;
    default:
        break;
    }
    return 1;
}

void NetGameSession::AnswerJoinRequest() {
    // Checked again because the session may have ended between queueing the request and running
    // it.
    if (rec.state.load() != 2 || !config_) return;
    const int32_t running = RaceRunningSource();
    uint8_t m[GM_RACE_SETTINGS_BYTES] = {GM_RACE_SETTINGS_BYTES, GM_RACE_SETTINGS, 1, 0};
    WriteU32LE(m + 4, static_cast<uint32_t>(config_->timeLimit));
    WriteU32LE(m + 8, static_cast<uint32_t>(config_->laps));
    WriteU32LE(m + 12, static_cast<uint32_t>(config_->eventMode));
    WriteU32LE(m + 16, static_cast<uint32_t>(running));
    WriteU32LE(m + 20, 1);
    WriteU32LE(m + 24, netTrackId.load());
    // Addressed to slot 0, not to the asker alone. It is guaranteed only while no race is running.
    SendGameMessage(m, sizeof m, 0, running == 0 ? 1 : 0);
}

// Takes all the settings or none: one value out of range leaves the configuration, running flag
// and track id as they were. The 28 bytes it reads were checked before queueing.
void NetGameSession::ApplyRaceSettings(const uint8_t* m) {
    const int32_t minutes = ReadI32LE(m + 4), laps = ReadI32LE(m + 8), mode = ReadI32LE(m + 12);
    if (minutes < NET_MINUTES_MIN || minutes > NET_MINUTES_MAX || laps < NET_LAPS_MIN || laps > NET_LAPS_MAX ||
        mode < 0 || mode > NET_MODE_MAX) {
        os::Log(os::LogLevel::Warning, "net", "race settings out of range dropped (%d min, %d laps, mode %d)",
                minutes, laps, mode);
        return;
    }
    // The host's settings stay this player's settings after the session.
    if (config_) {
        config_->timeLimit = minutes;
        config_->laps = laps;
        config_->eventMode = mode;
    }
    hostRaceRunning = ReadI32LE(m + 16);
    netTrackId = ReadU32LE(m + 24);
}

void NetGameSession::RunQueuedNetMessages() {
    std::vector<std::vector<uint8_t>> taken;
    {
        std::lock_guard lock(queueLock_);
        // The lock covers only the swap. Handlers then run without it, so the receiving side can
        // go on queueing; what arrives meanwhile waits for the next call.
        taken.swap(queue_);
    }
    for (const auto& m : taken) {
        switch (m[1]) {
        case GM_RACE_PHASE:
        case GM_LAP_TIME:
            if (RaceHandler) RaceHandler(m.data(), m.size());
            break;
        case GM_STUNT_SCORE:
            if (RacerHandler) RacerHandler(m.data(), m.size());
            break;
        case GM_JOIN_REQUEST:
            AnswerJoinRequest();
            break;
        case GM_RACE_SETTINGS:
            ApplyRaceSettings(m.data());
            break;
        case GM_RACE_CLOCK_QUERY: {
            // The asker's slot is in the extra byte and its own word comes back at 4, so it can
            // match the reply to its query.
            uint8_t r[GM_RACE_CLOCK_REPLY_BYTES] = {GM_RACE_CLOCK_REPLY_BYTES, GM_RACE_CLOCK_REPLY, 0, m[2]};
            WriteU32LE(r + 4, ReadU32LE(m.data() + 4));
            WriteU32LE(r + 8, RaceClockSource());
            SendGameMessage(r, sizeof r, m[2], 1);
            break;
        }
        default:
            break;
        }
    }
}

// Sets up a session without network, with empty tables, queue and outbox. Any state but 1 or 2
// becomes 0 and uninitialised, which is how StopFakeNetSession ends it. The transport pointer is
// left to the caller.
void NetGameSession::StartInMemory(int32_t state, uint32_t tickPeriod, int32_t localSlot) {
    rec.state = state == 1 || state == 2 ? state : 0;
    rec.initialised = rec.state.load() != 0 ? 1 : 0;
    rec.internet = 0;
    rec.clock = 0;
    rec.tickPhase = 0;
    rec.tickPeriod = tickPeriod ? tickPeriod : NET_TICK_LAN_MS;
    rec.sendDue = 0;
    rec.localSlot = localSlot;
    outbox.clear();
    ResetTables();
    ResetRaceNetState();
    ClearStartGrid();
    startRequested = 0;
    netTrackId = 0;
    hostRaceRunning = 0;
    for (auto& f : inLobby) f = 0;
    std::lock_guard lock(queueLock_);
    queue_.clear();
}

// ---- The default session --------------------------------------------------------------------------

namespace {
NetGameSession TheSession(nullptr, &Config);
}  // namespace

NetGameSession& DefaultNetSession() { return TheSession; }
// These names refer to the default session's own members, not to copies, so a write by either way
// is seen by both. Other NetGameSession objects do not show through them.
NetSessionRecord& NetSession = TheSession.rec;
std::atomic<int32_t>& StartRequested = TheSession.startRequested;
std::atomic<int32_t>& GridReceived = TheSession.gridReceived;
std::atomic<int32_t> (&ReadyFlags)[NET_PLAYERS] = TheSession.readyFlags;
std::atomic<uint32_t>& NetTrackId = TheSession.netTrackId;
std::atomic<int32_t>& HostRaceRunning = TheSession.hostRaceRunning;

namespace {
// The real transport is taken on first use, so tests and tools that never
// open a session never start the network.
NetGameSession& Real() {
    if (!TheSession.Transport()) TheSession.SetTransport(&DefaultTransport());
    return TheSession;
}
}  // namespace

// Only starting, hosting and joining go through Real(). The calls that ask or shut down use the
// session as it is, so they do not bring up the transport.
int32_t InitNetSession(int32_t internet) { return Real().InitNetSession(internet); }
int32_t ShutdownNetSession() { return TheSession.ShutdownNetSession(); }
int32_t IsNetSessionInitialised() { return TheSession.IsNetSessionInitialised(); }
int32_t HostGame(const char* playerName, const NetPlayerSettings& settings, const char* sessionName,
                 int32_t maxPlayers, const char* password) {
    return Real().HostGame(playerName, settings, sessionName, maxPlayers, password);
}
int32_t JoinGame(const char* playerName, const NetPlayerSettings& settings, const os::SessionGuid& instance,
                 const uint32_t* hostAddresses, const char* password, uint16_t port) {
    return Real().JoinGame(playerName, settings, instance, hostAddresses, password, port);
}
int32_t GetNetSessionState() { return TheSession.GetNetSessionState(); }
int32_t GetLocalSlot() { return TheSession.GetLocalSlot(); }
int32_t IsPlayerPending() { return TheSession.IsPlayerPending(); }
void AdvanceNetClock(uint32_t stepMs) { TheSession.AdvanceNetClock(stepMs); }
uint32_t GetNetClock() { return TheSession.GetNetClock(); }
uint32_t GetNetTickPeriod() { return TheSession.GetNetTickPeriod(); }
int32_t IsNetSendDue() { return TheSession.IsNetSendDue(); }
void ResetRaceNetState() { TheSession.ResetRaceNetState(); }
int32_t PublishPlayerSettings(const NetPlayerSettings& settings) { return TheSession.PublishPlayerSettings(settings); }
NetPlayerInfo* LockPlayerTable() { return TheSession.LockPlayerTable(); }
void UnlockPlayerTable() { TheSession.UnlockPlayerTable(); }
void CopyChatLines(ChatLines* out) { TheSession.CopyChatLines(out); }
int32_t HandleGameMessage(const uint8_t* message, uint32_t length, int32_t senderSlot) {
    return TheSession.HandleGameMessage(message, length, senderSlot);
}
int32_t OnTransportMessage(const uint8_t* message, uint32_t length, int32_t senderSlot) {
    return TheSession.HandleGameMessage(message, length, senderSlot);
}
void RunQueuedNetMessages() { TheSession.RunQueuedNetMessages(); }
// Drains the same queue as RunQueuedNetMessages, race messages included. Called right after it,
// this finds only what has arrived since.
void RunQueuedRacerMessages() { TheSession.RunQueuedNetMessages(); }

int32_t SendGameMessage(const uint8_t* message, uint32_t size, int32_t slot, int32_t guaranteed, uint32_t) {
    return TheSession.SendGameMessage(message, size, slot, guaranteed);
}
// The first argument is ignored; the session stamps the state with its own net clock.
int32_t SendRiderState(uint32_t, const uint8_t* payload, uint32_t size) {
    return TheSession.SendRiderState(payload, size);
}
uint32_t ReadRiderState(int32_t slot, uint8_t* out, uint32_t size) { return TheSession.ReadRiderState(slot, out, size); }
void ReceiveGameMessage(const uint8_t* message, size_t size) {
    if (!message || size < GM_HEADER_BYTES || size > TRANSPORT_BUFFER_BYTES) return;
    // No sender is given here, so the message's sender byte serves: 0 makes it a local event and 1
    // a message from the host.
    TheSession.HandleGameMessage(message, static_cast<uint32_t>(size), message[2]);
}

void SetRaceMessageHandler(RaceMessageHandler handler) { RaceHandler = handler; }
void SetRacerMessageHandler(RaceMessageHandler handler) { RacerHandler = handler; }
void SetRaceRunningSource(int32_t (*source)()) { RaceRunningSource = source ? source : NoRace; }
void SetRaceClockSource(uint32_t (*source)()) { RaceClockSource = source ? source : NoClock; }

void StartFakeNetSession(int32_t state, uint32_t tickPeriod, int32_t localSlot) {
    // Detached first, so that the slot comes from the record and sends land in the outbox.
    TheSession.SetTransport(nullptr);
    TheSession.StartInMemory(state, tickPeriod, localSlot);
}
void StopFakeNetSession() { TheSession.StartInMemory(0, NET_TICK_LAN_MS, 0); }
std::vector<FakeNetOutboxEntry>& FakeNetOutbox() { return TheSession.outbox; }

// Changes only the role and detaches the transport. Unlike StartFakeNetSession it keeps the
// tables, clock, queue and outbox.
void SetNetSessionStateForTest(int32_t state) {
    const int32_t slot = TheSession.rec.localSlot;
    TheSession.SetTransport(nullptr);
    TheSession.rec.state = state == 1 || state == 2 ? state : 0;
    TheSession.rec.initialised = TheSession.rec.state.load() != 0 ? 1 : 0;
    TheSession.rec.localSlot = slot;
}
