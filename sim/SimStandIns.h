// What the bike physics calls in modules this build does not have yet: the
// racer record, the rider model's pose inputs and clips, world objects and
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
    int32_t skin = 0;
    float clipProgress = 0.0f;   // 0 to 1 through the clip, 1 once it ended
    int32_t clipNumber = 0;      // running clip 1-36, 0 none
    int32_t clipTime = 0;        // ms since the clip started
    float pose[6] = {};
    int32_t livePose = 0;
};
// Clips play at 110 ms a frame over their frame range and end by their time
// (AdvanceRiderClip), drawn or not. A null instance has no clip.
constexpr int32_t RIDER_CLIPS = 36;
constexpr int32_t RIDER_CLIP_FRAME_MS = 110;
void StartRiderClip(RiderModelInstance* model, int32_t clip);
void StopRiderClip(RiderModelInstance* model);
bool IsRiderClipDone(const RiderModelInstance* model);
// Frames the clip spans (last - first); 0 for no clip.
int32_t RiderClipFrameSpan(int32_t clip);

// ---- The racer record -----------------------------------------------------------------
struct RiderEntity;

// ---- Settings the game flow owns -----------------------------------------------------
struct SimGameSettings {
    int32_t eventMode = 0;   // the event-mode setting of the settings record
};
extern SimGameSettings SimSettings;


// ---- Particles and water: none -------------------------------------------------------
void EmitBikeParticles(RiderEntity* owner);
// Non-zero with the surface height when (x, y) lies in water.
int32_t GetWaterHeight(float x, float y, float* height);
