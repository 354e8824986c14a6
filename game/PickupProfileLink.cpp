/*
 * Fills the pickups' callback table with functions that look up CurrentProfile at each call, so
 * changing the profile needs no new install; with no profile, reads of values and controls give
 * zero and writes do nothing.
 */
#include "game/PickupProfileLink.h"

#include "game/Profile.h"
#include "game/ReplayBuffer.h"
#include "world/PickupProfile.h"

void InstallPickupProfileCalls() {
    PickupProfile.hasProfile = [] { return CurrentProfile ? 1 : 0; };
    PickupProfile.getValue = [](int32_t i) { return CurrentProfile ? GetProfileValue(*CurrentProfile, i) : 0.0f; };
    PickupProfile.setValue = [](int32_t i, float v) {
        if (CurrentProfile) SetProfileValue(*CurrentProfile, i, v);
    };
    PickupProfile.getControl = [](int32_t slot) { return CurrentProfile ? GetProfileControl(*CurrentProfile, slot) : 0u; };
    PickupProfile.setControl = [](int32_t slot, uint32_t v) {
        if (CurrentProfile) SetProfileControl(*CurrentProfile, slot, v);
    };
    PickupProfile.replayUsed = ReplayUsed;
}
