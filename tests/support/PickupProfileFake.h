// A profile in memory for the pickups' tests: values, unlock bits and the
// replay-used flag, installed as the pickups' profile calls.
#pragma once

#include <cstdint>

#include "world/PickupProfile.h"

namespace testsupport {

struct PickupProfileRecord {
    float values[64] = {};
    uint32_t unlocks = 0;   // control 261
};

inline PickupProfileRecord*& CurrentPickupProfile() {
    static PickupProfileRecord* record = nullptr;
    return record;
}

inline int32_t& PickupReplayUsedFlag() {
    static int32_t used = 0;
    return used;
}

// Null: no profile is current.
inline void UsePickupProfile(PickupProfileRecord* record) {
    CurrentPickupProfile() = record;
    PickupProfile.hasProfile = [] { return CurrentPickupProfile() ? 1 : 0; };
    PickupProfile.getValue = [](int32_t i) { return CurrentPickupProfile()->values[i]; };
    PickupProfile.setValue = [](int32_t i, float v) { CurrentPickupProfile()->values[i] = v; };
    PickupProfile.getControl = [](int32_t slot) {
        return slot == PICKUP_PROFILE_UNLOCKS ? CurrentPickupProfile()->unlocks : 0u;
    };
    PickupProfile.setControl = [](int32_t slot, uint32_t v) {
        if (slot == PICKUP_PROFILE_UNLOCKS) CurrentPickupProfile()->unlocks = v;
    };
    PickupProfile.replayUsed = [] { return PickupReplayUsedFlag(); };
}

}  // namespace testsupport
