/*
 * Defines a race phase of zero, an unset slow-motion flag pointer, and skin look-ups that count
 * their calls and ignore the index.
 */
#include "sim/RaceStandIns.h"

#include <cstring>
#include <new>

#include "sim/BikeBody.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/RiderModel.h"

int32_t RacePhase = 0;
int32_t* ReplaySlowMotionFlag = nullptr;
SkinLookups SkinTextureLookups;

void GetBikeSkinTexture(int32_t) { ++SkinTextureLookups.bike; }
void GetRiderSkinTexture(int32_t) { ++SkinTextureLookups.rider; }

