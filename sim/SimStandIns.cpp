#include "sim/SimStandIns.h"

#include <cstring>

#include "sim/BikeBody.h"

SimGameSettings SimSettings;
SimEventSoundBank SimEventSounds;
SimSoundCounts SimSounds;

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


int32_t GetWaterHeight(float, float, float*) { return 0; }

int32_t FindSimEventSound(const char* name) {
    if (name && std::strcmp(name, "score.wav") == 0) return 100;
    return -1;
}

EventSound* GetSimEventSound(int32_t id) {
    if (id == 100) return SimEventSounds.score;
    if (id >= 0 && id < 8) return SimEventSounds.byId[id];
    return nullptr;
}

void PlayEventSound(EventSound* sound, int32_t loop, const Vec3* at) {
    if (!sound) return;
    ++sound->plays;
    if (loop) ++sound->loopedPlays;
    sound->playing = 1;
    if (at) sound->position = *at;
}

void StopEventSound(EventSound* sound) {
    if (!sound) return;
    ++sound->stops;
    sound->playing = 0;
}

BikeSoundSet* TakeBikeSoundSet() { return nullptr; }
void ReleaseBikeSoundSet(BikeSoundSet*) {}

void PlayLandingSound(BikeBody*, int32_t big) {
    if (big) {
        ++SimSounds.bigLandings;
    } else {
        ++SimSounds.smallLandings;
    }
}

void PlayCrashSound(BikeBody*, int32_t volume) {
    ++SimSounds.crashes;
    SimSounds.lastCrashVolume = volume;
}
