// What the bike physics calls in modules this build does not have yet: the
// racer record, the rider model's pose inputs and clips, voices, world objects
// and fences, particles, water, the event
// sound bank and the engine sounds. Each keeps the contract the physics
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

// ---- Voices: counted on the ragdoll; world objects and fences: none ----------------
void AttachRiderVoices(RiderRagdoll* ragdoll);
void DetachRiderVoices(RiderRagdoll* ragdoll);

// ---- Particles and water: none -------------------------------------------------------
void EmitBikeParticles(RiderEntity* owner);
// Non-zero with the surface height when (x, y) lies in water.
int32_t GetWaterHeight(float x, float y, float* height);

// ---- Event sounds: a looked-up sound counts what is done with it --------------------
// Named apart from the world's event sound bank, whose stand-in gives nothing.
struct EventSound {
    int32_t plays = 0;
    int32_t loopedPlays = 0;
    int32_t stops = 0;
    int32_t playing = 0;
    Vec3 position = {};
};
struct SimEventSoundBank {
    EventSound* score = nullptr;   // "score.wav"; tests put one here
    EventSound* byId[8] = {};      // scrape sounds by id
};
extern SimEventSoundBank SimEventSounds;
int32_t FindSimEventSound(const char* name);
EventSound* GetSimEventSound(int32_t id);
void PlayEventSound(EventSound* sound, int32_t loop, const Vec3* at);
void StopEventSound(EventSound* sound);

// ---- Engine sounds: none; landings, crashes and cheers are counted -------------------
struct BikeSoundSet {
    Vec3 centre;
    int32_t contactBits;
    int32_t brake;
    int32_t slide;
    float topSpeedFraction;
    int32_t riding;
    int32_t throttle;
    int32_t releaseTime;
};
BikeSoundSet* TakeBikeSoundSet();
void ReleaseBikeSoundSet(BikeSoundSet* set);
struct SimSoundCounts {
    int32_t bigLandings = 0;
    int32_t smallLandings = 0;
    int32_t crashes = 0;
    int32_t lastCrashVolume = 0;
    int32_t cheers = 0;
};
extern SimSoundCounts SimSounds;
void PlayLandingSound(BikeBody* body, int32_t big);
void PlayCrashSound(BikeBody* body, int32_t volume);
void PlayCheerSound(BikeSoundSet* set);
