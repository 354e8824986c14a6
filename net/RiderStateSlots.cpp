#include "net/RiderStateSlots.h"

#include "base/ByteOrder.h"

namespace {

// Clock values wrap: newer means a positive signed difference.
bool IsNewer(uint32_t clock, uint32_t than) { return static_cast<int32_t>(clock - than) > 0; }

}  // namespace

// Release stores and acquire loads of the words (no fences): a reader that
// sees any word of a new state also sees the counter made odd before it.
bool RiderStateSlotTable::Store(int32_t sender, uint32_t clock, const uint8_t* state) {
    if (sender < 1 || sender > NET_RIDER_SLOTS || !state) return false;
    Slot& s = slots_[sender - 1];
    if (s.any.load(std::memory_order_relaxed) && !IsNewer(clock, s.newestClock.load(std::memory_order_relaxed)))
        return false;
    s.any.store(true, std::memory_order_relaxed);
    s.newestClock.store(clock, std::memory_order_relaxed);
    const uint32_t seq = s.sequence.fetch_add(1, std::memory_order_acq_rel);
    s.clock.store(clock, std::memory_order_release);
    for (uint32_t i = 0; i < NET_RIDER_STATE_WORDS; ++i)
        s.words[i].store(ReadU32LE(state + 4 * i), std::memory_order_release);
    s.sequence.store(seq + 2, std::memory_order_release);
    return true;
}

uint32_t RiderStateSlotTable::Read(int32_t slot, uint8_t* out, uint32_t size) {
    if (slot < 0 || slot >= NET_RIDER_SLOTS || !out || size < 4 * NET_RIDER_STATE_WORDS) return 0;
    Slot& s = slots_[slot];
    for (;;) {
        const uint32_t before = s.sequence.load(std::memory_order_acquire);
        if (before == s.readSequence) return 0;
        if (before & 1u) continue;
        uint32_t words[NET_RIDER_STATE_WORDS];
        const uint32_t clock = s.clock.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < NET_RIDER_STATE_WORDS; ++i) words[i] = s.words[i].load(std::memory_order_acquire);
        if (s.sequence.load(std::memory_order_relaxed) != before) continue;
        for (uint32_t i = 0; i < NET_RIDER_STATE_WORDS; ++i) WriteU32LE(out + 4 * i, words[i]);
        s.readSequence = before;
        // A clock of 0 would read as "nothing new".
        return clock == 0 ? 1 : clock;
    }
}

void RiderStateSlotTable::Reset() {
    for (Slot& s : slots_) {
        // The counter keeps counting, so a reader never mistakes an old copy for new.
        s.readSequence = s.sequence.load(std::memory_order_acquire);
        s.any.store(false, std::memory_order_relaxed);
        s.newestClock.store(0, std::memory_order_relaxed);
    }
}
