// Screen 11: the bike setup before a race or a network lobby: two options,
// a preset, the special preset once unlocked, or four custom values within a
// budget that bike points and race points earn; then the start.
#pragma once

#include <cstdint>

struct ProfileRecord;

constexpr int32_t BIKE_BUDGET_MAX = 350;

// Bike points plus 250 x (points / 1500)^0.6, in 0..350.
int32_t BikeSetupBudget(const ProfileRecord& profile);
// Puts the profile's setup values, options and choice into their ranges.
void RepairBikeSetupValues(ProfileRecord& profile);

void BikeSetupEnter();
void BikeSetupUpdate(int32_t stepMs);
void InstallBikeSetupScreen();
