// What the bike physics calls in modules this build does not have yet: the
// racer record, the rider model's pose inputs, stunts, world objects and
// fences, particles and water. Each keeps the contract the physics
// relies on and does nothing more; the modules replace them one by one.
#pragma once

#include <cstdint>

#include "base/Maths.h"
#include "sim/RiderRagdoll.h"
#include "sim/SpringBody.h"
#include "world/ObjectManager.h"

struct BikeBody;
struct SceneObject;

// ---- Rider model instance: the six pose inputs --------------------------------------
constexpr int32_t POSE_FORE_AFT = 0;
constexpr int32_t POSE_SIDE = 1;
constexpr int32_t POSE_CROUCH = 2;
constexpr int32_t POSE_FOURTH = 3;
constexpr int32_t POSE_FIRST_FOOT = 4;
constexpr int32_t POSE_SECOND_FOOT = 5;

// The first word is 1 for the local player's racer.
struct RiderModelInstance {
    int32_t localPlayer = 0;
    float pose[6] = {};
    int32_t livePose = 0;
    float clipProgress = 0.0f;
    int32_t clipRunning = 0;
    int32_t skin = 0;
    float clipTime = 0.0f;      // ms the clip has run
    float clipLength = 1000.0f; // ms; settable by tests
};
void StopRiderClip(RiderModelInstance* model);

// ---- The racer record -----------------------------------------------------------------
struct RiderEntity;

// ---- Settings the game flow owns -----------------------------------------------------
struct SimGameSettings {
    int32_t eventMode = 0;   // the event-mode setting of the settings record
};
extern SimGameSettings SimSettings;

// ---- Stunts and the balance wobble: no trick, always balanced -----------------------
void ResetBalanceWobble(BikeBody* body);
int32_t UpdateBalanceWobble(BikeBody* body);
void NudgeBalanceWobble(BikeBody* body, int32_t axis, float amount);
void UpdateStunt(BikeBody* body);
float GetBalanceWobblePoints(const BikeBody* body);

// ---- Particles and water: none -------------------------------------------------------
void EmitBikeParticles(RiderEntity* owner);
// Non-zero with the surface height when (x, y) lies in water.
int32_t GetWaterHeight(float x, float y, float* height);
