// What the racers call in modules this build does not have yet: the game
// flow's race globals and skins, the rider model and its joints, the combo
// tracker, the race camera's
// flags and chase points and the rider voices. Each keeps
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

// ---- Rider model: a seated 13-joint pose ---------------------------------------------------
constexpr int32_t RIDER_JOINTS = 13;
RiderModelInstance* AttachRiderModel(RiderEntity* entity, const RiderEntityDesc* desc);
void DetachRiderModel(RiderEntity* entity);
void AdvanceRiderClip(RiderModelInstance* model, float ms);
// Poses the model without drawing it; joints in model space afterwards.
void PoseRiderModel(RiderModelInstance* model);
Vec3 GetJointPosition(const RiderModelInstance* model, int32_t joint);

// ---- Ragdoll preparation and voices ----------------------------------------------------------
void PlayCrashVoice(RiderRagdoll* ragdoll);
void StopRiderVoices(RiderRagdoll* ragdoll);
int32_t DrawRagdollEntity(SceneObject* object, RenderContext* context);

// ---- Entity drawing: the bike frame only --------------------------------------------------------
int32_t DrawRiderEntity(SceneObject* object, RenderContext* context);

// ---- Combos: calls recorded, results scripted ----------------------------------------------------
struct ComboRecord {
    int32_t mode = 0;
    int32_t resets = 0;
    std::vector<int32_t> fed;       // direction codes
    std::vector<int32_t> requested; // stunts
    std::vector<int32_t> results;   // FeedComboButtons answers, front first; empty: 0
};
extern ComboRecord ComboCalls;
int32_t GetComboMode();
void SetComboMode(int32_t mode);
void ResetCombo();
int32_t FeedComboButtons(int32_t directions);
void RequestStunt(BikeBody* body, int32_t stunt);

// ---- Laps: CompleteLap is the lap timing's (sim/LapTimes.h) -------------------------------------
#include "sim/LapTimes.h"

// ---- Race camera: flags and the chase camera's points --------------------------------------------
constexpr int32_t CAMERA_FLAG_VIEW = 0;
constexpr int32_t CAMERA_FLAG_HEADING_A = 1;
constexpr int32_t CAMERA_FLAG_HEADING_B = 2;
constexpr int32_t CAMERA_FLAG_ELEVATION_A = 3;
constexpr int32_t CAMERA_FLAG_ELEVATION_B = 4;
constexpr int32_t CAMERA_FLAG_DISTANCE_A = 5;
constexpr int32_t CAMERA_FLAG_DISTANCE_B = 6;
constexpr int32_t CAMERA_FLAG_FREE = 7;
struct RaceCameraRecord {
    int32_t flags[8] = {};
    RiderEntity* watched = nullptr;
    Vec3 chasePoints[4] = {};
};
extern RaceCameraRecord RaceCamera;

// ---- Name glyphs: the texts module maps a character to a font glyph --------------------------------
using GlyphMapper = uint8_t (*)(uint8_t ansi);
extern GlyphMapper RiderNameGlyphs;  // null: characters unchanged

