/*
 * Gives bounds-checked access to a pickup profile that may be absent: a read without a profile, or
 * with an index or slot out of range, yields zero, and such a write is dropped.
 */
#include "world/PickupStandIns.h"

PickupProfileRecord* PickupProfile = nullptr;
int32_t ReplayUsed = 0;

float GetPickupProfileValue(int32_t index) {
    if (!PickupProfile || index < 0 || index >= 64) return 0.0f;
    return PickupProfile->values[index];
}

void SetPickupProfileValue(int32_t index, float value) {
    if (PickupProfile && index >= 0 && index < 64) PickupProfile->values[index] = value;
}

uint32_t GetPickupProfileControl(int32_t slot) {
    return PickupProfile && slot == PROFILE_CONTROL_UNLOCKS ? PickupProfile->unlocks : 0;
}

void SetPickupProfileControl(int32_t slot, uint32_t value) {
    if (PickupProfile && slot == PROFILE_CONTROL_UNLOCKS) PickupProfile->unlocks = value;
}
