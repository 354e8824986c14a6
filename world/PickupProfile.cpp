/*
 * Guards the pickups' access to the profile: reads and writes reach the installed calls only while
 * a profile is current, and a missing call reads as zero or drops the write.
 */
#include "world/PickupProfile.h"

PickupProfileCalls PickupProfile;

bool PickupProfileActive() { return PickupProfile.hasProfile && PickupProfile.hasProfile() != 0; }

bool PickupReplayUsed() { return PickupProfile.replayUsed && PickupProfile.replayUsed() != 0; }

float GetPickupProfileValue(int32_t index) {
    // Value indices run from 0 to 63; -1 or 64 gives 0 without calling getValue.
    if (!PickupProfileActive() || !PickupProfile.getValue || index < 0 || index >= 64) return 0.0f;
    return PickupProfile.getValue(index);
}

void SetPickupProfileValue(int32_t index, float value) {
    if (PickupProfileActive() && PickupProfile.setValue && index >= 0 && index < 64) PickupProfile.setValue(index, value);
}

uint32_t GetPickupProfileControl(int32_t slot) {
    return PickupProfileActive() && PickupProfile.getControl ? PickupProfile.getControl(slot) : 0;
}

void SetPickupProfileControl(int32_t slot, uint32_t value) {
    if (PickupProfileActive() && PickupProfile.setControl) PickupProfile.setControl(slot, value);
}
