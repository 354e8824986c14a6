// The controllers of the racers (behaviour callbacks of their scene objects)
// and the pieces between the 5 ms physics and the picture: pose snapshots,
// the bike frame, the scene object's refresh and the crash handling.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/BikeBody.h"
#include "sim/RiderEntity.h"

constexpr float RIDER_TIME_SCALE = 1.1f;
constexpr float RIDER_STEP_MS = 5.0f;
constexpr int32_t CRASH_RESET_MS = 3001;

int32_t UpdatePlayerRider(SceneObject* object, uint32_t sliceMs, void* data);
int32_t UpdateAiRider(SceneObject* object, uint32_t sliceMs, void* data);
int32_t UpdateNoRider(SceneObject* object, uint32_t sliceMs, void* data);
int32_t UpdateRemoteRider(SceneObject* object, uint32_t sliceMs, void* data);
int32_t UpdateShowcaseRider(SceneObject* object, uint32_t sliceMs, void* data);
int32_t UpdateReplayRider(SceneObject* object, uint32_t sliceMs, void* data);
void RespawnRider(BikeBody* body);
// The first showcase racer of the program is primed, later ones not.
extern int32_t ShowcasePrimePending;

// Steps the controllers ran (tests and the benchmark read them).
struct ControllerCounters {
    uint64_t steps = 0;
    uint64_t snapshots = 0;
};
extern ControllerCounters RiderSteps;

// Pose, frame and crash.
void SnapshotBikePose(const RiderEntity* entity, BikePoseSnapshot* out);
void InterpolateBikePose(const BikePoseSnapshot* a, const BikePoseSnapshot* b, float t, BikePoseSnapshot* out);
void ComputeBikeFrame(RiderEntity* entity, const BikePoseSnapshot* snapshot);
// The body matrix of the bike model from the bike frame and swing-arm angle:
// the rider frame, for drawing and for the crash.
void ComputeRiderFrame(const Matrix4* bikeFrame, float swingArmAngle, Matrix4* out);
void PoseBikeParts(RiderEntity* entity);
void HandleRiderCrash(RiderEntity* entity);
// The stunt-score message (type 29) as received: the sender's remote racer
// keeps the score. RegisterRacerMessages hands the network the handler that
// applies such messages on the main thread.
void ApplyPeerStuntScore(int32_t senderSlot, int32_t score);
void HandleRacerMessage(const uint8_t* message, size_t size);
void RegisterRacerMessages();
