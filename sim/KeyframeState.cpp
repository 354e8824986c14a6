#include "sim/KeyframeState.h"

#include "sim/BalanceWobble.h"
#include "sim/Stunts.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"

namespace {

void WriteVec3(uint8_t* p, const Vec3& v) {
    WriteF32LE(p, v.x);
    WriteF32LE(p + 4, v.y);
    WriteF32LE(p + 8, v.z);
}

Vec3 ReadVec3(const uint8_t* p) { return {ReadF32LE(p), ReadF32LE(p + 4), ReadF32LE(p + 8)}; }

bool Finite(float v) { return v - v == 0.0f; }

}  // namespace

void PackRiderState(const BikeBody* b, uint8_t* s, ControlRecord* c) {
    if (c) PackRiderState(b, c);
    if (!s) return;
    std::memset(s, 0, KEYFRAME_STATE_SIZE);
    const SpringBody& sb = b->spring;
    if (sb.particles)
        for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
            WriteVec3(s + 12 * i, sb.particles[i].position);
            WriteVec3(s + KEYFRAME_STATE_VELOCITIES + 12 * i, sb.particles[i].velocity);
        }
    if (sb.springs)
        for (int32_t i = 0; i < BIKE_SPRINGS && i < static_cast<int32_t>(sb.springCount); ++i) {
            WriteF32LE(s + KEYFRAME_STATE_SPRING_PREVIOUS + 4 * i, sb.springs[i].previousForce);
            WriteF32LE(s + KEYFRAME_STATE_SPRING_FORCE + 4 * i, sb.springs[i].force);
            WriteF32LE(s + KEYFRAME_STATE_SPRING_LENGTH + 4 * i, sb.springs[i].lastLength);
        }
    WriteU16LE(s + KEYFRAME_STATE_WOBBLE, static_cast<uint16_t>(SaturateToI16(b->steeringAngle * NET_STEER_SCALE)));
    WriteU16LE(s + KEYFRAME_STATE_BLEND, SaturateToU16(b->slideRamp * NET_SLIDE_SCALE));
    s[KEYFRAME_STATE_FLAGS] = static_cast<uint8_t>((b->riding ? NET_FLAG_RIDING : 0) | (b->gatePassed ? NET_FLAG_GATE : 0));
    const int32_t stunt = b->trick != 0 ? b->stuntNumber : 0;
    s[KEYFRAME_STATE_STUNT] = stunt > 0 && stunt < KEYFRAME_STUNT_LIMIT ? static_cast<uint8_t>(stunt) : 0;
    WriteVec3(s + KEYFRAME_STATE_TARGET, b->targetPoint);
}

int32_t UnpackRiderState(BikeBody* b, const uint8_t* s, const ControlRecord* c) {
    if (c) UnpackRiderState(b, c);
    SpringBody& sb = b->spring;
    if (!s || !sb.particles || !sb.springs) return 0;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) {
        sb.particles[i].position = ReadVec3(s + 12 * i);
        sb.particles[i].velocity = ReadVec3(s + KEYFRAME_STATE_VELOCITIES + 12 * i);
    }
    for (int32_t i = 0; i < BIKE_SPRINGS && i < static_cast<int32_t>(sb.springCount); ++i) {
        sb.springs[i].previousForce = ReadF32LE(s + KEYFRAME_STATE_SPRING_PREVIOUS + 4 * i);
        sb.springs[i].force = ReadF32LE(s + KEYFRAME_STATE_SPRING_FORCE + 4 * i);
        sb.springs[i].lastLength = ReadF32LE(s + KEYFRAME_STATE_SPRING_LENGTH + 4 * i);
    }
    b->steeringAngle = static_cast<int16_t>(ReadU16LE(s + KEYFRAME_STATE_WOBBLE)) * (1.0f / NET_STEER_SCALE);
    b->slideRamp = ReadU16LE(s + KEYFRAME_STATE_BLEND) * (1.0f / NET_SLIDE_SCALE);
    const uint8_t flags = s[KEYFRAME_STATE_FLAGS];
    b->riding = b->receivedRiding = (flags & NET_FLAG_RIDING) != 0;
    b->gatePassed = (flags & NET_FLAG_GATE) != 0;
    if (!b->riding) {
        b->trick = 0;
        b->stuntNumber = 0;
    }
    const int32_t stunt = s[KEYFRAME_STATE_STUNT] < KEYFRAME_STUNT_LIMIT ? s[KEYFRAME_STATE_STUNT] : 0;
    if (b->trick == 0 && stunt != 0) RequestStunt(b, stunt);
    b->targetPoint = ReadVec3(s + KEYFRAME_STATE_TARGET);
    return 0;
}

bool IsKeyframeStateFinite(const uint8_t* s) {
    for (int32_t o = 0; o < KEYFRAME_STATE_WOBBLE; o += 4)
        if (!Finite(ReadF32LE(s + o))) return false;
    for (int32_t o = KEYFRAME_STATE_TARGET; o < KEYFRAME_STATE_SIZE; o += 4)
        if (!Finite(ReadF32LE(s + o))) return false;
    return true;
}

void ResetBikeBodyForPlayback(BikeBody* b, const Vec3* centre, const Vec3* facing, const HandlingSettings* h) {
    const BikeBody live = *b;
    std::memset(static_cast<void*>(b), 0, sizeof *b);
    b->soundSet = live.soundSet;
    b->soundParameter = 1000;
    b->owner = live.owner;
    b->spring = live.spring;
    b->ragdoll = live.ragdoll;
    b->crashedRider = live.crashedRider;
    b->crashedRiderPresent = live.crashedRiderPresent;
    b->crashedRiderDust = live.crashedRiderDust;
    std::memcpy(b->poseSnapshots, live.poseSnapshots, sizeof b->poseSnapshots);
    b->scrapePlaying = live.scrapePlaying;
    b->scoreSound = live.scoreSound;
    b->kind = live.kind;
    b->startNode = live.startNode;
    b->savedHandling = live.savedHandling;
    b->savedRiderSkin = live.savedRiderSkin;
    b->savedBikeSkin = live.savedBikeSkin;
    b->startPosition = live.startPosition;
    b->gatePoint = live.gatePoint;
    b->areaPoint = live.areaPoint;
    b->targetSequence = b->areaSequence = b->gateSequence = 1;
    InitBalanceWobble(&b->wobble);
    b->wobbleActive = 0;
    b->worldUp = {0.0f, 0.0f, 1.0f};
    b->contactNormal = b->worldUp;
    b->spring.gravity = {0.0f, 0.0f, BIKE_GRAVITY_Z};
    b->worldScale = BIKE_WORLD_SCALE;
    b->bodyScale = BIKE_BODY_SCALE;
    b->hasTarget = 1;
    if (b->owner && b->owner->model) {
        RiderModelInstance* m = b->owner->model;
        for (float& v : m->pose) v = 0.0f;
        m->livePose = 1;
        m->clipProgress = 0.0f;
    }
    // Placing plays no sound and draws no number; a crashed rider is not drawn twice.
    SceneObject* crashed = b->crashedRider;
    PlaceBikeBody(b, centre, facing, h);
    b->crashedRider = crashed;
    b->prime = 0;
}
