// What the pickups use of the player's profile: its extra points (value 20),
// bike points (value 33) and unlock bits (control 261), and whether the
// in-race replay controls were used. The profile and replay modules lie above
// the world, so the game flow installs these calls at start-up. Without them,
// or while no profile is current, nothing is paid and nothing counts as owned.
#pragma once

#include <cstdint>

constexpr int32_t PICKUP_PROFILE_EXTRA_POINTS = 20;
constexpr int32_t PICKUP_PROFILE_BIKE_POINTS = 33;
constexpr int32_t PICKUP_PROFILE_UNLOCKS = 261;   // 1, 2, 4 one track each, 8 the special bike

struct PickupProfileCalls {
    int32_t (*hasProfile)() = nullptr;   // nonzero while a profile is current
    float (*getValue)(int32_t index) = nullptr;
    void (*setValue)(int32_t index, float value) = nullptr;
    uint32_t (*getControl)(int32_t slot) = nullptr;
    void (*setControl)(int32_t slot, uint32_t value) = nullptr;
    // Nonzero once the replay controls were used in a race; nothing clears it.
    int32_t (*replayUsed)() = nullptr;
};
extern PickupProfileCalls PickupProfile;

bool PickupProfileActive();
bool PickupReplayUsed();
// 0 without a profile.
float GetPickupProfileValue(int32_t index);
void SetPickupProfileValue(int32_t index, float value);
uint32_t GetPickupProfileControl(int32_t slot);
void SetPickupProfileControl(int32_t slot, uint32_t value);
