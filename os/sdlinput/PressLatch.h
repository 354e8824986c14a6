// Presses seen in the event stream between two polls of a device. A key or
// button pressed and let go within one frame never shows in the state read at
// the poll; remembering the press makes it read down once, then up.
//
// The state a device reports is always ahead of its events (SDL sets the state
// before it queues the event), so an event can arrive after a poll already saw
// its press. A press the last poll reported stays spent until its release is
// seen, so a late event cannot make one press read twice.
#pragma once

#include <bitset>
#include <cstddef>

namespace os {

template <size_t N>
class PressLatch {
public:
    void Press(int slot) {
        if (InRange(slot) && !reported_[Index(slot)]) latched_[Index(slot)] = true;
    }
    void Release(int slot) {
        if (InRange(slot)) reported_[Index(slot)] = false;
    }
    // At a poll: down when held now or pressed since the previous poll.
    bool Take(int slot, bool downNow) {
        if (!InRange(slot)) return downNow;
        const size_t i = Index(slot);
        const bool down = downNow || latched_[i];
        latched_[i] = false;
        reported_[i] = downNow;
        return down;
    }
    void Clear() {
        latched_.reset();
        reported_.reset();
    }

private:
    static bool InRange(int slot) { return slot >= 0 && static_cast<size_t>(slot) < N; }
    static size_t Index(int slot) { return static_cast<size_t>(slot); }

    std::bitset<N> latched_;
    std::bitset<N> reported_;
};

}  // namespace os
