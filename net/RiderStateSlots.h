// The newest received rider state of every player. The receive thread
// stores states without a lock; each slot carries a sequence counter, so a
// reader on the main thread never takes a torn copy.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int32_t NET_RIDER_SLOTS = 8;
constexpr uint32_t NET_RIDER_STATE_WORDS = 144 / 4;

class RiderStateSlotTable {
public:
    // Receive thread: sender slot 1-8. A state not newer (wrap-safe) than the
    // slot's last is dropped; the first after Reset is taken at any clock.
    bool Store(int32_t sender, uint32_t clock, const uint8_t* state);
    // Main thread: slot 0-7. The clock of the newest state since the last
    // call (0: none; a clock of 0 reads as 1), copied into `out`.
    uint32_t Read(int32_t slot, uint8_t* out, uint32_t size);
    // Forgets every state (no store may run meanwhile).
    void Reset();

private:
    // One writer, one reader. The counter is odd while a store runs; a copy is
    // good when it saw the same even value before and after.
    struct Slot {
        std::atomic<uint32_t> sequence{0};
        std::atomic<uint32_t> clock{0};
        std::atomic<uint32_t> words[NET_RIDER_STATE_WORDS] = {};
        std::atomic<uint32_t> newestClock{0};  // receive side
        std::atomic<bool> any{false};          // receive side; cleared by Reset
        uint32_t readSequence = 0;             // main thread
    };
    Slot slots_[NET_RIDER_SLOTS];
};
