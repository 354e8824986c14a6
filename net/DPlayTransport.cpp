/*
 * Runs a multiplayer session over an os::SessionService and keeps a table of players in which slot
 * 1 belongs to the host. InitTransport must come before hosting or joining, and
 * LeaveTransportSession empties the table again. Events reach HandleEvent from the receive thread
 * or from the service's own thread; it updates the table under recordsLock_ and passes messages to
 * the game's handler with that lock released. The first byte of a player's published data is its
 * slot, which is how clients learn who sits where. ownSlot_ holds the state of this machine: 0
 * without a slot, -1 while waiting for one, 1 as host, higher as client.
 */
#include "net/DPlayTransport.h"

#include "base/ByteOrder.h"
#include "os/Log.h"
#include "os/Services.h"

#include <algorithm>
#include <cstring>
#include <future>

namespace {

// Byte 0 holds only the low eight bits of the size: 300 is stored as 44. The full length therefore
// travels beside the message as an argument.
void PutHeader(uint8_t* m, uint32_t size, uint8_t type) {
    m[0] = static_cast<uint8_t>(size);
    m[1] = type;
    m[2] = 0;
    m[3] = 0;
}

// Clearing first and copying at most TRANSPORT_NAME_BYTES - 1 characters leaves a terminating zero
// even when the name is cut.
void CopyName(char (&out)[TRANSPORT_NAME_BYTES], const std::string& name) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, name.data(), std::min<size_t>(name.size(), TRANSPORT_NAME_BYTES - 1));
}

// A player's published data: the slot byte, then the game's own bytes. Sized
// once and filled, so no growth of a one-byte vector is involved.
std::vector<uint8_t> PlayerData(uint8_t slot, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> out(static_cast<size_t>(length) + 1);
    out[0] = slot;
    if (length) std::copy_n(data, length, out.begin() + 1);
    return out;
}

// GM_SYS_PLAYER_CREATED is not in this list because it does arrive over the wire, as the host's
// slot message, and DispatchAppMessage deals with it before asking here.
bool IsLocalEventType(uint8_t type) {
    return type == GM_SYS_SESSION_LOST || type == GM_SYS_PLAYER_DATA || type == GM_SYS_PLAYER_JOINED ||
           type == GM_SYS_PLAYER_LEFT;
}

}  // namespace

DPlayTransport::DPlayTransport(os::SessionService* service, os::Clock* clock) : service_(service), clock_(clock) {}

DPlayTransport::~DPlayTransport() { ShutdownTransport(); }

// Returns 0, or -1 for a missing service or clock, a slot count out of range or a running session.
// Since initialised_ is set only here, the methods that test it may use service_ without a null
// check.
int32_t DPlayTransport::InitTransport(TransportHandler handler, int32_t slotCount,
                                      const os::SessionGuid& application) {
    if (!service_ || !clock_ || slotCount < 1 || slotCount > TRANSPORT_MAX_SLOTS) return -1;
    if (HasSession()) return -1;
    std::lock_guard lock(recordsLock_);
    application_ = application;
    slotCount_ = slotCount;
    handler_ = std::move(handler);
    records_.assign(static_cast<size_t>(slotCount), TransportPlayer{});
    ownSlot_ = 0;
    initialised_ = true;
    return 0;
}

// The session is left before the table is cleared, as leaving stops the threads that use it.
// Afterwards hosting, joining and enumerating return -1 until InitTransport runs again.
int32_t DPlayTransport::ShutdownTransport() {
    LeaveTransportSession();
    std::lock_guard lock(recordsLock_);
    records_.clear();
    initialised_ = false;
    playerCount_ = 0;
    return 0;
}

// Ends the session but keeps the handler, the slot count and initialised_, so another session can
// be hosted or joined without a new InitTransport. JoinTransportSession also uses it to undo a
// join that got only part of the way.
int32_t DPlayTransport::LeaveTransportSession() {
    StopGameEnumeration();
    // The receive thread goes first, so nothing writes the records while they are freed.
    StopReceiveThread();
    if (service_) service_->Leave();
    std::lock_guard lock(recordsLock_);
    for (auto& r : records_) r = TransportPlayer{};
    pending_.clear();
    ownId_ = 0;
    ownSlot_ = 0;
    playerCount_ = 0;
    return 0;
}

// A slot count out of range, such as 0, swaps only the handler and leaves the table at its size. A
// valid one resizes the table, and records below the new size keep their contents.
void DPlayTransport::SetMessageHandler(TransportHandler handler, int32_t slotCount) {
    std::lock_guard lock(recordsLock_);
    handler_ = std::move(handler);
    if (slotCount >= 1 && slotCount <= TRANSPORT_MAX_SLOTS) {
        slotCount_ = slotCount;
        records_.resize(static_cast<size_t>(slotCount));
    }
}

// Hosts a session and takes slot 1 without asking anybody. The table, ownId_ and ownSlot_ are
// filled before the receive thread starts, so the first event already finds a complete host.
// Returns 0 or -1.
int32_t DPlayTransport::CreateTransportSession(const char* sessionName, const char* playerName, const uint8_t* data,
                                               uint32_t length, const char* password) {
    if (!initialised_ || HasSession() || service_->IsOpen()) return -1;
    // One byte of the buffer is reserved for the slot byte that PlayerData puts in front.
    if (length > TRANSPORT_BUFFER_BYTES - 1 || (length && !data)) return -1;
    StopGameEnumeration();
    sessionName_ = std::string(sessionName ? sessionName : "").substr(0, 31);
    os::SessionHostParams params;
    params.name = sessionName_;
    params.application = application_;
    params.maxPlayers = static_cast<uint32_t>(slotCount_.load());
    params.password = password ? password : "";
    if (service_->Host(params, nullptr) != os::SESSION_OK) return -1;
    const std::string name = std::string(playerName ? playerName : "").substr(0, TRANSPORT_NAME_BYTES - 1);
    // The player is created with slot byte 0, meaning no slot yet; the byte becomes 1 below and is
    // published by SetPlayerData once the host's own record stands.
    std::vector<uint8_t> pdata = PlayerData(0, data, length);
    const uint32_t id = service_->CreatePlayer(name, pdata);
    if (id == 0) {
        service_->Leave();
        return -1;
    }
    pdata[0] = 1;
    {
        std::lock_guard lock(recordsLock_);
        TransportPlayer& r = records_[0];
        r = TransportPlayer{};
        r.playerId = id;
        CopyName(r.name, name);
        std::copy(pdata.begin(), pdata.end(), r.data);
        r.dataSize = static_cast<uint32_t>(pdata.size());
        r.lastHeard = clock_->NowMs();
        ownPayload_.assign(data, data + length);
    }
    ownId_ = id;
    playerCount_ = 1;
    ownSlot_ = 1;
    service_->SetPlayerData(id, pdata);
    StartReceiveThread();
    return 0;
}

// Joins in stages: reach a host, place the players already there, start receiving, create the own
// player, then wait for the host's slot message. The handler hears of the occupied slots only at
// the end, once this machine has its own. Any failure returns -1 with ownSlot_ back at 0.
int32_t DPlayTransport::JoinTransportSession(const os::SessionGuid& instance, const uint32_t* hostAddresses,
                                             const char* playerName, const uint8_t* data, uint32_t length,
                                             int32_t internet, const char* password, uint16_t port) {
    if (!initialised_ || HasSession() || service_->IsOpen() || !hostAddresses) return -1;
    if (length > TRANSPORT_BUFFER_BYTES - 1 || (length && !data)) return -1;
    StopGameEnumeration();
    // DispatchAppMessage accepts a slot message only while this is -1, so it has to be set before
    // the host can answer.
    ownSlot_ = -1;
    // Internet joins try up to four addresses and others one; a zero address ends the list early.
    // With {a, b, 0, 0} and internet set, a and b are tried.
    const int tries = internet ? 4 : 1;
    bool joined = false;
    int32_t answer = os::SESSION_NO_ANSWER;
    for (int i = 0; i < tries && hostAddresses[i] != 0 && !joined; ++i) {
        answer = service_->Join(hostAddresses[i], port, instance, password ? password : "", TRANSPORT_JOIN_WAIT_MS);
        if (answer == os::SESSION_OK) joined = true;
        // A wrong password or a full session is a definite answer, so further addresses are not
        // tried. After any other failure the next address gets its turn.
        if (answer == os::SESSION_REFUSED_PASSWORD || answer == os::SESSION_REFUSED_FULL) break;
    }
    if (!joined) {
        os::Log(os::LogLevel::Warning, "session", "join refused or unanswered (%d)", answer);
        ownSlot_ = 0;
        return -1;
    }
    // Players already there carry their slot in their data; the host is always among them.
    const uint32_t now = clock_->NowMs();
    // This must run before the receive thread starts: DispatchAppMessage recognises the host by
    // the id in records_[0], and a slot message from a host not yet placed would be dropped.
    for (uint32_t id : service_->Players()) {
        std::vector<uint8_t> d;
        std::string n;
        if (!service_->GetPlayerData(id, &d, &n)) continue;
        PlaceFromData(id, d, n);
        // One still joining has no slot yet: placed when its data names one.
        std::lock_guard lock(recordsLock_);
        if (FindSlotLocked(id) == 0 && std::find(pending_.begin(), pending_.end(), id) == pending_.end())
            pending_.push_back(id);
    }
    {
        std::lock_guard lock(recordsLock_);
        for (auto& r : records_) r.lastHeard = now;
        ownPayload_.assign(data, data + length);
    }
    // The thread has to run before CreatePlayer, since it is the event handling that receives the
    // host's answer and sets ownSlot_.
    StartReceiveThread();
    const std::string name = std::string(playerName ? playerName : "").substr(0, TRANSPORT_NAME_BYTES - 1);
    std::vector<uint8_t> pdata = PlayerData(0, data, length);
    const uint32_t id = service_->CreatePlayer(name, pdata);
    if (id == 0) {
        LeaveTransportSession();
        return -1;
    }
    ownId_ = id;
    // Polls in steps of 20 ms until the slot message changes ownSlot_ from -1. A revoked slot sets
    // it to 0, which also ends the wait and then counts as failure.
    for (uint32_t waited = 0; waited < TRANSPORT_JOIN_WAIT_MS && ownSlot_.load() == -1; waited += 20) clock_->Sleep(20);
    const int32_t slot = ownSlot_.load();
    if (slot <= 0 || slot > slotCount_.load()) {
        os::Log(os::LogLevel::Warning, "session", "joined, but the host gave no slot in time");
        LeaveTransportSession();
        return -1;
    }
    pdata[0] = static_cast<uint8_t>(slot);
    // RunOnReceiveThread returns only when the work is done, so the own record is complete before
    // the data is published and the joined messages go out.
    RunOnReceiveThread([&] {
        std::lock_guard lock(recordsLock_);
        TransportPlayer& r = records_[static_cast<size_t>(slot - 1)];
        r = TransportPlayer{};
        r.playerId = id;
        CopyName(r.name, name);
        std::copy(pdata.begin(), pdata.end(), r.data);
        r.dataSize = static_cast<uint32_t>(pdata.size());
        r.lastHeard = clock_->NowMs();
    });
    playerCount_.fetch_add(1);
    service_->SetPlayerData(id, pdata);
    // EmitJoined skips empty records, so the handler gets one message here for each occupied slot,
    // this machine's own included.
    for (int32_t s = 1; s <= slotCount_.load(); ++s) EmitJoined(s);
    return 0;
}

// Slot 0 addresses every other placed player, a higher number just that slot. Length 0 means the
// size is taken from the message's first byte, which works up to 255 bytes. An empty slot is no
// error: nothing is sent and the result is 0.
int32_t DPlayTransport::SendGameMessage(const uint8_t* message, int32_t slot, int32_t guaranteed, uint32_t length) {
    if (ownSlot_.load() <= 0 || !message) return -1;
    if (length == 0) length = message[0];
    // Nothing longer fits the receivers' buffer; it would only stall the queue.
    if (length < 4 || length > TRANSPORT_BUFFER_BYTES) return -1;
    std::vector<uint32_t> to;
    {
        std::lock_guard lock(recordsLock_);
        const int32_t count = static_cast<int32_t>(records_.size());
        if (slot > count || slot < 0) return -1;
        const uint32_t self = ownId_.load();
        if (slot > 0) {
            if (records_[static_cast<size_t>(slot - 1)].playerId) to.push_back(records_[slot - 1].playerId);
        } else {
            for (auto& r : records_)
                if (r.playerId && r.playerId != self) to.push_back(r.playerId);
        }
    }
    const uint32_t self = ownId_.load();
    // When every other player of the session holds a slot, the host fans one
    // copy out instead of taking one per receiver from this machine.
    if (slot == 0 && to.size() > 1) {
        const std::vector<uint32_t> all = service_->Players();
        // For example, with self 10 and receivers 20 and 30, the session must hold exactly those
        // three ids for a single send to target 0. A fourth player without a slot makes the sizes
        // differ, and the message then goes to 20 and 30 one by one.
        bool same = all.size() == to.size() + 1 && std::find(all.begin(), all.end(), self) != all.end();
        for (size_t i = 0; same && i < to.size(); ++i) same = std::find(all.begin(), all.end(), to[i]) != all.end();
        if (same) return service_->Send(self, 0, message, length, guaranteed != 0);
    }
    int32_t result = 0;
    // The results are combined with OR, so one failing receiver makes the whole result nonzero
    // while the others are still served.
    for (uint32_t id : to) result |= service_->Send(self, id, message, length, guaranteed != 0);
    return result;
}

// Replaces this player's game data in the own record, in ownPayload_ and at the service. The slot
// byte is added here, 0 while no slot is held, so callers pass only their own bytes. Returns -1
// without a player.
int32_t DPlayTransport::PublishPlayerData(const uint8_t* data, uint32_t length) {
    if (length > TRANSPORT_BUFFER_BYTES - 1 || (length && !data) || ownId_.load() == 0) return -1;
    const int32_t slot = ownSlot_.load();
    const std::vector<uint8_t> pdata = PlayerData(static_cast<uint8_t>(slot > 0 ? slot : 0), data, length);
    RunOnReceiveThread([&] {
        std::lock_guard lock(recordsLock_);
        ownPayload_.assign(data, data + length);
        if (slot >= 1 && slot <= static_cast<int32_t>(records_.size())) {
            TransportPlayer& r = records_[static_cast<size_t>(slot - 1)];
            std::copy(pdata.begin(), pdata.end(), r.data);
            r.dataSize = static_cast<uint32_t>(pdata.size());
        }
    });
    return service_->SetPlayerData(ownId_.load(), pdata);
}

// The caller must hold recordsLock_. Slots count from 1, which leaves 0 for "not found". Id 0
// marks a free record and is refused first, or it would match the first empty slot.
int32_t DPlayTransport::FindSlotLocked(uint32_t id) const {
    if (id == 0) return 0;
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].playerId == id) return static_cast<int32_t>(i + 1);
    return 0;
}

int32_t DPlayTransport::FindSlotByPlayerId(uint32_t playerId) {
    std::lock_guard lock(recordsLock_);
    return FindSlotLocked(playerId);
}

// Copies the record out under the lock, so the caller's copy stays consistent while events go on
// changing the table. A free slot also returns true, with playerId 0.
bool DPlayTransport::ReadRecord(int32_t slot, TransportPlayer* out) {
    std::lock_guard lock(recordsLock_);
    if (slot < 1 || slot > static_cast<int32_t>(records_.size()) || !out) return false;
    *out = records_[static_cast<size_t>(slot - 1)];
    return true;
}

// The handler is copied under the lock and called without it, so it may call back into methods
// that take recordsLock_, such as SendGameMessage or ReadRecord.
void DPlayTransport::Handle(const uint8_t* m, uint32_t len, int32_t slot) {
    TransportHandler h;
    {
        std::lock_guard lock(recordsLock_);
        h = handler_;
    }
    if (h) h(m, len, slot);
}

// Sorts messages from the wire: slot assignment and revocation are consumed here, locally made
// event types are dropped, and the rest goes to the handler with the sender's slot. A sender
// without a slot matches no record, so its message goes nowhere.
void DPlayTransport::DispatchAppMessage(const uint8_t* message, uint32_t length, uint32_t sender) {
    if (!message || length < 4 || length > TRANSPORT_BUFFER_BYTES) return;
    const uint8_t type = message[1];
    int32_t slots[TRANSPORT_MAX_SLOTS];
    size_t found = 0;
    uint32_t hostId;
    {
        std::lock_guard lock(recordsLock_);
        hostId = records_.empty() ? 0 : records_[0].playerId;
        for (size_t i = 0; i < records_.size() && found < TRANSPORT_MAX_SLOTS; ++i)
            if (records_[i].playerId == sender && sender != 0) slots[found++] = static_cast<int32_t>(i + 1);
    }
    // On the host itself this stays false, so no message can assign or revoke the host's own slot.
    const bool fromHost = sender != 0 && sender == hostId && ownSlot_.load() != 1;
    if (type == GM_SYS_PLAYER_CREATED) {
        // Only the host assigns slots, and only to a player still waiting for one.
        if (!fromHost || length < 8 || ownSlot_.load() != -1) return;
        const uint32_t slot = ReadU32LE(message + 4);
        if (slot >= 1 && slot <= static_cast<uint32_t>(slotCount_.load())) {
            int32_t waiting = -1;
            // The exchange succeeds only from -1, so the first valid slot message wins and a later
            // one cannot move this player.
            ownSlot_.compare_exchange_strong(waiting, static_cast<int32_t>(slot));
        }
        return;
    }
    if (type == GM_SLOT_REVOKED) {
        if (fromHost) ownSlot_ = 0;
        return;
    }
    // These only ever come from the transport itself; from the wire they would forge joins.
    if (IsLocalEventType(type)) return;
    for (size_t i = 0; i < found; ++i) Handle(message, length, slots[i]);
}

// Tells the handler about an occupied slot, with name and game data. The message is built under
// the lock and delivered after its release.
void DPlayTransport::EmitJoined(int32_t slot) {
    uint8_t m[JOINED_PAYLOAD_OFFSET + TRANSPORT_BUFFER_BYTES];
    uint32_t size;
    {
        std::lock_guard lock(recordsLock_);
        if (slot < 1 || slot > static_cast<int32_t>(records_.size())) return;
        const TransportPlayer& r = records_[static_cast<size_t>(slot - 1)];
        if (!r.playerId) return;
        // The slot byte is left out of the payload: a dataSize of 6 gives 5 bytes, copied from
        // r.data + 1.
        const uint32_t payload = r.dataSize > 0 ? r.dataSize - 1 : 0;
        size = JOINED_PAYLOAD_OFFSET + payload;
        PutHeader(m, size, GM_SYS_PLAYER_JOINED);
        WriteU32LE(m + 4, static_cast<uint32_t>(slot));
        std::memcpy(m + JOINED_NAME_OFFSET, r.name, TRANSPORT_NAME_BYTES);
        WriteU32LE(m + JOINED_LENGTH_OFFSET, payload);
        if (payload) std::memcpy(m + JOINED_PAYLOAD_OFFSET, r.data + 1, payload);
    }
    // Slot 0 as the sender marks a message made by the transport itself; messages from players
    // carry 1 or higher.
    Handle(m, size, 0);
}

void DPlayTransport::EmitData(int32_t slot) {
    uint8_t m[DATA_PAYLOAD_OFFSET + TRANSPORT_BUFFER_BYTES];
    uint32_t size;
    {
        std::lock_guard lock(recordsLock_);
        if (slot < 1 || slot > static_cast<int32_t>(records_.size())) return;
        const TransportPlayer& r = records_[static_cast<size_t>(slot - 1)];
        // Data without its slot byte is an empty payload.
        const uint32_t payload = r.dataSize > 0 ? r.dataSize - 1 : 0;
        size = DATA_PAYLOAD_OFFSET + payload;
        PutHeader(m, size, GM_SYS_PLAYER_DATA);
        WriteU32LE(m + 4, static_cast<uint32_t>(slot));
        WriteU32LE(m + DATA_LENGTH_OFFSET, payload);
        if (payload) std::memcpy(m + DATA_PAYLOAD_OFFSET, r.data + 1, payload);
    }
    Handle(m, size, 0);
}

// The session-lost message is only its 4-byte header, while the others carry the slot in bytes 4
// to 7. The buffer holds 8 bytes either way, so the slot can be written without a test.
void DPlayTransport::EmitSimple(uint8_t type, int32_t slot) {
    uint8_t m[8];
    const uint32_t size = type == GM_SYS_SESSION_LOST ? 4 : 8;
    PutHeader(m, size, type);
    WriteU32LE(m + 4, static_cast<uint32_t>(slot));
    Handle(m, size, 0);
}

// A client places a player once its data names the slot the host gave it.
void DPlayTransport::PlaceFromData(uint32_t id, const std::vector<uint8_t>& data, const std::string& name) {
    std::lock_guard lock(recordsLock_);
    // A player already placed is left alone, and below, a taken slot is never overwritten. In
    // these cases, and when the byte names no valid slot, the record table and pending_ stay
    // unchanged.
    if (data.empty() || FindSlotLocked(id) != 0) return;
    const int32_t slot = data[0];
    if (slot < 1 || slot > static_cast<int32_t>(records_.size())) return;
    TransportPlayer& r = records_[static_cast<size_t>(slot - 1)];
    if (r.playerId != 0) return;
    r.playerId = id;
    if (!name.empty()) CopyName(r.name, name);
    const size_t n = std::min<size_t>(data.size(), TRANSPORT_BUFFER_BYTES);
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n), r.data);
    r.dataSize = static_cast<uint32_t>(n);
    r.lastHeard = clock_->NowMs();
    pending_.erase(std::remove(pending_.begin(), pending_.end(), id), pending_.end());
    playerCount_.fetch_add(1);
}

// Runs on the receive thread, or on the service's thread when an event sink is set. recordsLock_
// is held only in short blocks, because the emit and publish calls take it again.
void DPlayTransport::HandleEvent(const os::SessionEvent& e) {
    const uint32_t now = clock_->NowMs();
    // Any event that names a player counts as a sign of life, not only a ping; OnTimer measures
    // silence from this time.
    if (e.player != 0) {
        std::lock_guard lock(recordsLock_);
        for (auto& r : records_)
            if (r.playerId == e.player) r.lastHeard = now;
    }
    switch (e.kind) {
    case os::SessionEventKind::Message:
        DispatchAppMessage(e.bytes.data(), static_cast<uint32_t>(e.bytes.size()), e.player);
        break;
    case os::SessionEventKind::PlayerCreated: {
        // A client only records the newcomer. It waits in pending_ until its data names a slot,
        // either at once here or later through PlayerDataChanged.
        if (ownSlot_.load() != 1) {
            std::string name;
            std::vector<uint8_t> data = e.bytes;
            {
                std::lock_guard lock(recordsLock_);
                pending_.push_back(e.player);
            }
            const int32_t before = FindSlotByPlayerId(e.player);
            PlaceFromData(e.player, data, e.name);
            const int32_t slot = FindSlotByPlayerId(e.player);
            if (slot && !before) EmitJoined(slot);
            break;
        }
        int32_t slot = 0;
        std::vector<uint8_t> own;
        {
            std::lock_guard lock(recordsLock_);
            // The search starts at index 1 because slot 1 is the host's. With ids {10, 20, 0, 40}
            // the newcomer gets slot 3, the lowest free one.
            for (size_t i = 1; i < records_.size() && !slot; ++i)
                if (records_[i].playerId == 0) slot = static_cast<int32_t>(i + 1);
            if (!slot) break;  // full: the player stays without a slot
            TransportPlayer& r = records_[static_cast<size_t>(slot - 1)];
            r = TransportPlayer{};
            r.playerId = e.player;
            CopyName(r.name, e.name);
            const size_t n = std::min<size_t>(e.bytes.size(), TRANSPORT_BUFFER_BYTES);
            std::copy(e.bytes.begin(), e.bytes.begin() + static_cast<std::ptrdiff_t>(n), r.data);
            r.dataSize = static_cast<uint32_t>(n);
            r.lastHeard = now;
            // PublishPlayerData assigns to ownPayload_, so it must be given a copy and not the
            // vector's own bytes.
            own = ownPayload_;
        }
        playerCount_.fetch_add(1);
        uint8_t m[8];
        PutHeader(m, 8, GM_SYS_PLAYER_CREATED);
        WriteU32LE(m + 4, static_cast<uint32_t>(slot));
        // Guaranteed: a lost slot message would fail the join.
        service_->Send(ownId_.load(), e.player, m, sizeof m, true);
        EmitJoined(slot);
        PublishPlayerData(own.data(), static_cast<uint32_t>(own.size()));
        break;
    }
    case os::SessionEventKind::PlayerDestroyed: {
        int32_t slot;
        {
            std::lock_guard lock(recordsLock_);
            pending_.erase(std::remove(pending_.begin(), pending_.end(), e.player), pending_.end());
            slot = FindSlotLocked(e.player);
            // The record is freed before the handler is told, so a lookup from inside the handler
            // no longer finds the player.
            if (slot) records_[static_cast<size_t>(slot - 1)] = TransportPlayer{};
        }
        // Losing the own player means the session is over for this machine, so the handler gets
        // session lost and not player left.
        if (e.player == ownId_.load() && ownId_.load() != 0) {
            os::Log(os::LogLevel::Warning, "session", "the host dropped this player");
            ownSlot_ = 0;
            EmitSimple(GM_SYS_SESSION_LOST, 0);
            break;
        }
        if (!slot) break;
        playerCount_.fetch_sub(1);
        EmitSimple(GM_SYS_PLAYER_LEFT, slot);
        break;
    }
    case os::SessionEventKind::SessionLost:
        os::Log(os::LogLevel::Warning, "session", "the session is lost");
        ownSlot_ = 0;
        EmitSimple(GM_SYS_SESSION_LOST, 0);
        break;
    case os::SessionEventKind::PlayerDataChanged: {
        int32_t slot = FindSlotByPlayerId(e.player);
        if (!slot) {
            bool waiting;
            {
                std::lock_guard lock(recordsLock_);
                waiting = std::find(pending_.begin(), pending_.end(), e.player) != pending_.end();
            }
            // Data from a player without a slot matters only on a client that has it in pending_.
            // Once PlaceFromData succeeds, this is reported as a join and not as a data change.
            if (!waiting || ownSlot_.load() == 1) break;
            std::string name;
            std::vector<uint8_t> unused;
            service_->GetPlayerData(e.player, &unused, &name);
            PlaceFromData(e.player, e.bytes, name);
            slot = FindSlotByPlayerId(e.player);
            if (slot) EmitJoined(slot);
            break;
        }
        {
            std::lock_guard lock(recordsLock_);
            TransportPlayer& r = records_[static_cast<size_t>(slot - 1)];
            const size_t n = std::min<size_t>(e.bytes.size(), TRANSPORT_BUFFER_BYTES);
            std::copy(e.bytes.begin(), e.bytes.begin() + static_cast<std::ptrdiff_t>(n), r.data);
            r.dataSize = static_cast<uint32_t>(n);
            // The slot is the host's to give, whatever the byte says.
            if (n > 0) r.data[0] = static_cast<uint8_t>(slot);
        }
        EmitData(slot);
        break;
    }
    }
}

// Drops players that have been silent for longer than TRANSPORT_SILENCE_MS, then pings the others.
// The host watches every other player; a client watches only the host in slot 1.
void DPlayTransport::OnTimer() {
    const uint32_t now = clock_->NowMs();
    const int32_t own = ownSlot_.load();
    std::vector<uint32_t> silent;
    bool hostSilent = false;
    {
        std::lock_guard lock(recordsLock_);
        for (size_t i = 0; i < records_.size(); ++i) {
            const TransportPlayer& r = records_[i];
            if (!r.playerId || static_cast<int32_t>(i + 1) == own) continue;
            const bool quiet = os::ElapsedMs(r.lastHeard, now) > TRANSPORT_SILENCE_MS;
            if (own == 1 && quiet) silent.push_back(r.playerId);
            if (own > 1 && i == 0 && quiet) hostSilent = true;
        }
    }
    // Ids were gathered under the lock and are dropped after its release, so DestroyPlayer is not
    // called with recordsLock_ held.
    for (uint32_t id : silent) {
        os::Log(os::LogLevel::Warning, "session", "player %u silent too long: dropped", id);
        service_->DestroyPlayer(id);
    }
    if (hostSilent) {
        os::Log(os::LogLevel::Warning, "session", "the host is silent too long: leaving");
        service_->DestroyPlayer(ownId_.load());
        ownSlot_ = 0;
    }
    if (ownSlot_.load() <= 0) return;
    // The ping is unguaranteed, as another follows next period. Bytes 8 to 11 carry the sender's
    // clock. On arrival it refreshes lastHeard, which keeps an otherwise quiet player from being
    // dropped.
    uint8_t ping[12];
    PutHeader(ping, 12, GM_PING);
    WriteU32LE(ping + 4, 0);
    WriteU32LE(ping + 8, now);
    SendGameMessage(ping, 0, 0, 12);
}

// Runs work on the receive thread and blocks until it is done. Without such a thread, or when
// already on it, the work runs directly; queuing it there would make the thread wait for itself.
void DPlayTransport::RunOnReceiveThread(std::function<void()> work) {
    if (!receiveThread_.joinable() || std::this_thread::get_id() == receiveThread_.get_id()) {
        work();
        return;
    }
    std::promise<void> done;
    auto future = done.get_future();
    {
        std::lock_guard lock(workLock_);
        // Capturing by reference is sound because the caller stays in future.wait(), keeping work
        // and done alive until set_value.
        work_.push_back([&] {
            work();
            done.set_value();
        });
    }
    wake_.Signal();
    future.wait();
}

void DPlayTransport::Nudge() { wake_.Signal(); }

void DPlayTransport::StartReceiveThread() {
    // StopReceiveThread leaves quit_ set, so it is reset before each start. lastTick_ is also set
    // first, because the new thread reads it at once.
    quit_ = false;
    lastTick_ = clock_->NowMs();
    receiveThread_ = std::thread([this] { NetReceiveThread(); });
    // Where the service can, its own thread hands over the events: one hand-off
    // less on every message. The receive thread keeps the timer and the queued work.
    eventSink_ = service_->SetEventSink([this](const os::SessionEvent& e) { HandleEvent(e); });
}

// Must be called from another thread, since a thread cannot join itself. The signal after quit_
// wakes the loop from its wait, so the join need not sit out the timeout.
void DPlayTransport::StopReceiveThread() {
    if (!receiveThread_.joinable()) return;
    // No event reaches the records from here on.
    if (eventSink_) service_->SetEventSink(nullptr);
    eventSink_ = false;
    quit_ = true;
    wake_.Signal();
    receiveThread_.join();
    std::lock_guard lock(workLock_);
    // Work queued too late for the loop is run here; otherwise its caller in RunOnReceiveThread
    // would wait forever.
    for (auto& w : work_) w();
    work_.clear();
}

void DPlayTransport::NetReceiveThread() {
    while (!quit_.load()) {
        const uint32_t since = os::ElapsedMs(lastTick_, clock_->NowMs());
        // The clock need not run at the wait's pace (a sped-up headless
        // game): the timer is looked at twice a second at least.
        const uint32_t wait = std::min<uint32_t>(since >= TRANSPORT_PING_PERIOD_MS ? 0 : TRANSPORT_PING_PERIOD_MS - since, 500);
        const int fds[2] = {service_->EventFd(), wake_.Fd()};
        const uint32_t ready = os::WaitReadable(fds, 2, wait);
        if (quit_.load()) break;
        // Bit 1 stands for the second descriptor, wake_. It is cleared before the queue is taken:
        // work pushed after the swap signals again, so no wake-up is lost.
        if (ready & 2u) {
            wake_.Clear();
            std::deque<std::function<void()>> work;
            {
                std::lock_guard lock(workLock_);
                work.swap(work_);
            }
            // The queue was swapped out, so the work runs without workLock_ and other threads can
            // queue more meanwhile.
            for (auto& w : work) w();
        }
        os::SessionEvent e;
        while (!quit_.load() && service_->Receive(&e)) HandleEvent(e);
        const uint32_t now = clock_->NowMs();
        if (os::ElapsedMs(lastTick_, now) >= TRANSPORT_PING_PERIOD_MS) {
            lastTick_ = now;
            OnTimer();
        }
    }
}

// Searches the local network on its own thread and returns at once; internet searches are refused
// with -1. The callback runs on that thread, once per game found and then once with null to mark
// the end.
int32_t DPlayTransport::EnumerateGames(LanGameCallback callback, int32_t internet) {
    if (internet || !service_ || !initialised_) return -1;
    StopGameEnumeration();
    enumActive_ = true;
    const os::SessionGuid app = application_;
    const uint32_t window = enumWindowMs_;
    enumThread_ = std::thread([this, callback, app, window] {
        const std::vector<os::SessionListing> found = service_->Enumerate(app, window);
        for (const auto& l : found) {
            if (!enumActive_.load()) return;
            LanGameEntry e;
            std::memcpy(e.name, l.name.data(), std::min<size_t>(l.name.size(), 31));
            e.players = l.players;
            e.maxPlayers = l.maxPlayers;
            e.instance = l.instance;
            e.passwordRequired = l.passwordRequired ? 1 : 0;
            e.hostAddresses[0] = l.address;
            e.port = l.port;
            if (callback) callback(&e);
        }
        // The exchange lets the closing null through only if nobody stopped the search, so a
        // stopped one ends without it.
        if (enumActive_.exchange(false) && callback) callback(nullptr);
    });
    return 0;
}

// Waits for the search thread, so no callback comes after this returns. When called from inside
// the callback the join is skipped, and the cleared flag ends the loop before the next entry.
void DPlayTransport::StopGameEnumeration() {
    enumActive_ = false;
    if (enumThread_.joinable() && std::this_thread::get_id() != enumThread_.get_id()) enumThread_.join();
}

namespace {
DPlayTransport* DefaultOverride = nullptr;
}

// An override set by SetDefaultTransport takes precedence. Otherwise the transport is built on the
// first call, with the services present at that moment, and reused afterwards.
DPlayTransport& DefaultTransport() {
    if (DefaultOverride) return *DefaultOverride;
    // Never destroyed: the session service it uses may be gone by the time statics are.
    static DPlayTransport* transport = new DPlayTransport(os::GetServices().session, os::GetServices().clock);
    return *transport;
}

// The pointer is kept, not owned, so the object must outlive its use here. Null brings back the
// built-in transport.
void SetDefaultTransport(DPlayTransport* transport) { DefaultOverride = transport; }
