// What the pickups need of the player's profile and the game flow, until the
// profile module sits where the world can reach it: the profile's extra
// points (value 20), bike points (value 33) and unlock bits (control 261) in
// memory, and the flag the in-race replay mode raises.
#pragma once

#include <cstdint>

constexpr int32_t PROFILE_VALUE_EXTRA_POINTS = 20;
constexpr int32_t PROFILE_VALUE_BIKE_POINTS = 33;
constexpr int32_t PROFILE_CONTROL_UNLOCKS = 261;

struct PickupProfileRecord {
    float values[64] = {};
    uint32_t unlocks = 0;   // control 261: 1, 2, 4 one track each, 8 the special bike
};
// Null while no profile is active.
extern PickupProfileRecord* PickupProfile;
// Set once the player used the replay controls in a race; nothing clears it.
extern int32_t ReplayUsed;

float GetPickupProfileValue(int32_t index);
void SetPickupProfileValue(int32_t index, float value);
uint32_t GetPickupProfileControl(int32_t slot);
void SetPickupProfileControl(int32_t slot, uint32_t value);
