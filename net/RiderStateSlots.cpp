#include "net/RiderStateSlots.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "net/NetSession.h"
#include "net/NetSessionInternal.h"
#include "base/ByteOrder.h"

namespace {

constexpr uint32_t kWords = NET_RIDER_STATE_BYTES / 4;

// One writer (the receive side), one reader (the main thread). The counter
// is odd while a store runs; a copy is good when it saw the same even value
// before and after.
struct Slot {
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> clock{0};
    std::atomic<uint32_t> words[kWords] = {};
    // Receive side only.
    uint32_t newestClock = 0;
    bool any = false;
    // Main thread only.
    uint32_t readSequence = 0;
};

Slot Slots[NET_RIDER_SLOTS];

std::mutex QueueLock;
std::vector<std::vector<uint8_t>> Queue;
GameMessageHandler RacerHandler = nullptr;

bool FakeSession = false;
std::vector<FakeNetOutboxEntry> Outbox;

// Release stores and acquire loads of the words (no fences): a reader that
// sees any word of a new state also sees the counter made odd before it.
void StoreState(Slot& s, uint32_t clock, const uint8_t* payload) {
    const uint32_t seq = s.sequence.fetch_add(1, std::memory_order_acq_rel);
    s.clock.store(clock, std::memory_order_release);
    for (uint32_t i = 0; i < kWords; ++i) s.words[i].store(ReadU32LE(payload + 4 * i), std::memory_order_release);
    s.sequence.store(seq + 2, std::memory_order_release);
}

// Clock values wrap: newer means a positive signed difference.
bool IsNewer(uint32_t clock, uint32_t than) { return static_cast<int32_t>(clock - than) > 0; }

}  // namespace

int32_t GetLocalSlot() { return NetSession.state == 0 ? 0 : NetSession.localSlot; }

int32_t SendGameMessage(const uint8_t* message, uint32_t size, int32_t slot, int32_t guaranteed, uint32_t) {
    if (!message || size < GM_HEADER_BYTES || size > 255) return -1;
    if (FakeSession) Outbox.push_back({std::vector<uint8_t>(message, message + size), slot, guaranteed});
    return 0;
}

int32_t SendRiderState(uint32_t, const uint8_t* payload, uint32_t size) {
    if (!payload || size != NET_RIDER_STATE_BYTES) return -1;
    NetSession.sendDue = 0;
    uint8_t message[8 + NET_RIDER_STATE_BYTES];
    message[0] = static_cast<uint8_t>(size + 8);
    message[1] = GM_RIDER_STATE;
    message[2] = static_cast<uint8_t>(GetLocalSlot());
    message[3] = 0;
    WriteU32LE(message + 4, GetNetClock());
    std::memcpy(message + 8, payload, size);
    SendGameMessage(message, sizeof message, 0, 0, 0);
    return 0;
}

uint32_t ReadRiderState(int32_t slot, uint8_t* out, uint32_t size) {
    if (slot < 0 || slot >= NET_RIDER_SLOTS || !out || size < NET_RIDER_STATE_BYTES) return 0;
    Slot& s = Slots[slot];
    for (;;) {
        const uint32_t before = s.sequence.load(std::memory_order_acquire);
        if (before == s.readSequence) return 0;
        if (before & 1u) continue;
        uint32_t words[kWords];
        const uint32_t clock = s.clock.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < kWords; ++i) words[i] = s.words[i].load(std::memory_order_acquire);
        if (s.sequence.load(std::memory_order_relaxed) != before) continue;
        for (uint32_t i = 0; i < kWords; ++i) WriteU32LE(out + 4 * i, words[i]);
        s.readSequence = before;
        // A clock of 0 would read as "nothing new".
        return clock == 0 ? 1 : clock;
    }
}

void ReceiveGameMessage(const uint8_t* message, size_t size) {
    if (!message || size < GM_HEADER_BYTES || message[0] != size) return;
    const uint8_t type = message[1];
    const uint8_t sender = message[2];
    if (sender < 1 || sender > NET_RIDER_SLOTS) return;
    if (type == GM_RIDER_STATE) {
        if (size != 8 + NET_RIDER_STATE_BYTES) return;
        Slot& s = Slots[sender - 1];
        const uint32_t clock = ReadU32LE(message + 4);
        if (s.any && !IsNewer(clock, s.newestClock)) return;
        s.any = true;
        s.newestClock = clock;
        StoreState(s, clock, message + 8);
    } else if (type == GM_STUNT_SCORE) {
        if (size != 8) return;
        std::lock_guard<std::mutex> lock(QueueLock);
        if (Queue.size() < 256) Queue.emplace_back(message, message + size);
    }
}

void SetRacerMessageHandler(GameMessageHandler handler) { RacerHandler = handler; }

void RunQueuedRacerMessages() {
    std::vector<std::vector<uint8_t>> taken;
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        taken.swap(Queue);
    }
    if (!RacerHandler) return;
    for (const auto& m : taken) RacerHandler(m.data(), m.size());
}

void ResetRiderStateSlots() {
    for (Slot& s : Slots) {
        s.sequence.store(0);
        s.clock.store(0);
        for (auto& w : s.words) w.store(0);
        s.newestClock = 0;
        s.any = false;
        s.readSequence = 0;
    }
    std::lock_guard<std::mutex> lock(QueueLock);
    Queue.clear();
}

void StartFakeNetSession(int32_t state, uint32_t tickPeriod, int32_t localSlot) {
    NetSession = NetSessionRecord{};
    NetSession.state = state;
    NetSession.tickPeriod = tickPeriod ? tickPeriod : NET_TICK_LAN_MS;
    NetSession.localSlot = localSlot;
    FakeSession = true;
    Outbox.clear();
    ResetRiderStateSlots();
}

void StopFakeNetSession() {
    NetSession = NetSessionRecord{};
    FakeSession = false;
    Outbox.clear();
    ResetRiderStateSlots();
}

std::vector<FakeNetOutboxEntry>& FakeNetOutbox() { return Outbox; }
