#include "sim/SimStandIns.h"

#include <cstring>

#include "sim/BikeBody.h"

SimGameSettings SimSettings;

void StopRiderClip(RiderModelInstance* model) {
    if (model) model->clipRunning = 0;
}

void ResetBalanceWobble(BikeBody* body) {
    if (body) body->wobble = BalanceWobble{};
}
int32_t UpdateBalanceWobble(BikeBody* body) { return body ? body->riding : 0; }
void NudgeBalanceWobble(BikeBody*, int32_t, float) {}
void UpdateStunt(BikeBody*) {}
float GetBalanceWobblePoints(const BikeBody* body) { return body ? body->wobble.points : 0.0f; }


void EmitBikeParticles(RiderEntity*) {}
int32_t GetWaterHeight(float, float, float*) { return 0; }
