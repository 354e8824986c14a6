// The fallen rider: thirteen particles joined by bone springs, with joint
// limits that switch extra springs on by distance, stepped in 1 ms sub-steps
// against the terrain, water and whatever the crashed-rider object touches.
#pragma once

#include <cstdint>

#include "base/Maths.h"
#include "sim/SpringBody.h"
#include "world/ObjectManager.h"

struct BikeBody;
struct RiderEntity;
class SoundObject;

constexpr int32_t RAGDOLL_PARTICLES = 13;
constexpr int32_t RAGDOLL_SPRINGS = 25;
constexpr int32_t RAGDOLL_BONES = 11;      // springs 0-10
constexpr int32_t RAGDOLL_JOINT_LIMITS = 10;
constexpr int32_t RAGDOLL_CONTACT_FREE_STEPS = 400;

// Particles.
constexpr int32_t RAGDOLL_LEFT_SHOULDER = 0;
constexpr int32_t RAGDOLL_RIGHT_SHOULDER = 1;
constexpr int32_t RAGDOLL_PELVIS = 2;

struct JointLimit {
    int32_t outerA;
    int32_t joint;
    int32_t outerB;
    int32_t limitSpring;
    int32_t firstBone;
    int32_t secondBone;
    float limitCosine;
    float limitDistance;
};

struct RagdollSnapshot {
    Vec3 previousOffset;
    Vec3 offset;      // from the pelvis
    float weight;
    int32_t spare;
};

struct RiderRagdoll {
    SpringBody spring;
    int32_t contactFreeTimer;
    int32_t pushTimers[RAGDOLL_PARTICLES];
    Vec3 pushForces[RAGDOLL_PARTICLES];
    int32_t torsoContact;
    int32_t groundCounter;
    RagdollSnapshot snapshots[RAGDOLL_PARTICLES];
    JointLimit* jointLimits;
    float timeAccount;
    uint8_t tracking[RAGDOLL_JOINT_LIMITS];
    float setupDistance[RAGDOLL_JOINT_LIMITS];
    Vec3 meanVelocity;
    uint8_t inWater;
    // Each ragdoll settles its own bones: a shared flag would let one rider's
    // settled pose end another's settling.
    uint8_t settling;
    // The crashed-rider object's collision spheres, one per particle, centred
    // relative to the object; previous centres serve object-object pushes.
    CollisionSphere spheres[RAGDOLL_PARTICLES];
    // The rider's own copies of the shared voices (null where one is
    // missing) and the slots last played, -1 for none; a last pain voice of
    // -1 lets the next impact groan.
    SoundObject* painVoices[12];
    SoundObject* crashVoices[10];
    int32_t lastCrashVoice;
    int32_t lastPainVoice;
};

extern const float RagdollStandardBoneLengths[RAGDOLL_BONES];
extern const Vec3 RagdollUp;

RiderRagdoll* ConstructRiderRagdoll(RiderRagdoll* ragdoll);
void DestroyRiderRagdoll(RiderRagdoll* ragdoll);
// Allocated with the bike body; null when memory runs out.
RiderRagdoll* CreateRiderRagdoll(BikeBody* body);
void PrepareJointLimits(RiderRagdoll* ragdoll);
int32_t UpdateRagdollObject(SceneObject* object, uint32_t stepMs, void* data);
void UpdateRiderRagdoll(RiderRagdoll* ragdoll);
void ApplyJointLimits(RiderRagdoll* ragdoll);
void StepRiderRagdoll(RiderRagdoll* ragdoll);
void LimitRagdollVelocities(RiderRagdoll* ragdoll, float limit, float factor);
// `user` is the racer's bike body.
int32_t OnRagdollContact(int32_t event, ContactInfo* info, void* user);
// Whether a received pelvis point may steer a remote's ragdoll: x not 0 (no
// point), all six values finite and inside the world box widened by its size.
bool IsRagdollPointUsable(const Vec3& position, const Vec3& velocity);
