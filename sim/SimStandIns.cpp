#include "sim/SimStandIns.h"

#include <cstring>

#include "sim/BikeBody.h"

SimGameSettings SimSettings;

void EmitBikeParticles(RiderEntity*) {}
int32_t GetWaterHeight(float, float, float*) { return 0; }
