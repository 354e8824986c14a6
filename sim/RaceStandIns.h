// What the racers call in modules this build does not have yet: the game
// flow's race globals and skin look-ups. Each keeps
// the contract the racers rely on and does nothing more.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "sim/RiderState.h"
#include "world/AiTrack.h"

struct BikeBody;
struct RiderEntity;
struct RiderEntityDesc;
struct RiderModelInstance;
struct RiderRagdoll;

// ---- Game flow globals -----------------------------------------------------------------
extern int32_t RacePhase;              // 1-11; bail is allowed from 8 on
extern int32_t* ReplaySlowMotionFlag;  // the game flow's flag, when it has one

// ---- Skins: counted look-ups --------------------------------------------------------------
struct SkinLookups {
    int32_t bike = 0;
    int32_t rider = 0;
};
extern SkinLookups SkinTextureLookups;
void GetBikeSkinTexture(int32_t index);
void GetRiderSkinTexture(int32_t index);

// ---- Laps: CompleteLap is the lap timing's (sim/LapTimes.h) -------------------------------------
#include "sim/LapTimes.h"

