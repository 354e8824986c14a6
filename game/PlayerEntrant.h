// What the local player's race entrant takes from the current profile: the
// skins (as indices into the models' sets), the bike setup and the engine
// class of the race's engine sounds. The entrant table that holds it comes
// with the race session; until then the stand-in race reads this record.
#pragma once

#include <cstdint>

#include "game/BikeSetup.h"

struct ProfileRecord;

struct PlayerEntrantSetup {
    int32_t bikeSkinIndex;
    int32_t riderSkinIndex;
    BikeSetup setup;
    int32_t engineClass;  // 0-2: the engine sound folder of the race
};

// Publishes the profile's choice in BikeChoice, then fills the record from it.
PlayerEntrantSetup PreparePlayerEntrant(const ProfileRecord& profile);
