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

class RenderDeviceAdapter;

// What the stand-in race of this build rides with, set by StartStandInPlayer.
extern PlayerEntrantSetup StandInPlayerEntrant;

// The current profile (the settings' last one, else a new player's) from the
// profiles folder of the program folder, the models' skin sets, and the
// player's entrant from both. StopStandInPlayer frees the sets again.
void StartStandInPlayer(RenderDeviceAdapter* adapter, const char* programFolder, const char* lastProfile,
                        const char* bikeSkinsFolder, const char* riderSkinsFolder);
void StopStandInPlayer();
