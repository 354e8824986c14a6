#include "sim/KeyframeState.h"

#include "sim/BalanceWobble.h"
#include "sim/Stunts.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "world/AiTrack.h"
#include "world/Terrain.h"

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
    const uint8_t present = b->crashedRiderPresent, dust = b->crashedRiderDust;
    PlaceBikeBody(b, centre, facing, h);
    b->crashedRider = crashed;
    b->crashedRiderPresent = present;
    b->crashedRiderDust = dust;
    b->prime = 0;
}

namespace {

// The body as a fresh placement leaves it, at the keyframe's place.
void PlaceFresh(BikeBody* b, const uint8_t* state, const HandlingSettings& h) {
    const Vec3 rear = ReadVec3(state), front = ReadVec3(state + 12);
    const Vec3 centre = {(rear.x + front.x) * 0.5f, (rear.y + front.y) * 0.5f, (rear.z + front.z) * 0.5f};
    const Vec3 facing = {front.x - rear.x, front.y - rear.y, 0.0f};
    ResetBikeBodyForPlayback(b, &centre, &facing, &h);
}

// The track node a keyframe's target point stands on: a fresh body heads
// for the node the recorded one did.
void FindTargetSequence(BikeBody* b) {
    const int32_t largest = GetAiTrackMaxSequence();
    for (int32_t s = 0; s <= largest; ++s) {
        const AiTrackNode* n = GetAiTrackNode(s, 0);
        if (n && n->target.x == b->targetPoint.x && n->target.y == b->targetPoint.y) {
            b->targetSequence = s;
            return;
        }
    }
}

// How far above the ground a wheel of a placed body still stands on it: a
// wheel on the ground ends its step about where the contact put it.
constexpr float kContactReach = 0.5f;
// What a wheel's contact of the player's body counts down from.
constexpr int32_t kContactSteps = 20;

// The wheels' hold on the ground, from where the keyframe puts them. A fresh
// body would otherwise take its first step for one in the air, and the
// player's steering keys in it for spins, which no record carries.
void TakeGroundContact(BikeBody* b) {
    SpringParticle* ps = b->spring.particles;
    for (int32_t i = 0; i < 2; ++i) {
        SpringParticle& p = ps[i];
        const float h = GetTerrainHeight(p.position.x, p.position.y);
        if (p.position.z - (h + p.radius) > kContactReach) continue;
        Vec3 n;
        GetTerrainNormal(p.position.x, p.position.y, h, &n);
        p.contactTimer = kContactSteps;
        p.contactNormal = n;
    }
    b->contactBits = (ps[0].contactTimer != 0 ? 1 : 0) + (ps[1].contactTimer != 0 ? 2 : 0);
    b->previousContactBits = b->contactBits;
    b->wasAirborne = b->contactBits == 0 ? 1 : 0;
    AddVec3(&ps[0].contactNormal, &ps[1].contactNormal, &b->contactNormal);
    NormalizeVec3(&b->contactNormal);
}

// What a fresh start keeps of the race: its tallies and its place on the
// track, which no step reads back into the ride.
struct RaceKept {
    float score, displayedScore, progressFraction;
    int32_t targetSequence, areaSequence, gateSequence, gateLap, crashTimer;
    uint8_t hasTarget;
};

}  // namespace

void PrepareFreshKeyframe(BikeBody* b) {
    // As the next riding step would set it anyway.
    if (b->hasTarget)
        if (const AiTrackNode* n = GetAiTrackNode(b->targetSequence, 0)) b->targetPoint = n->target;
}

void ApplyKeyframeState(BikeBody* b, const uint8_t* state, const ControlRecord& c, const HandlingSettings& h,
                        bool fresh, bool race) {
    if (fresh) {
        const RaceKept k = {b->score,        b->displayedScore, b->progressFraction, b->targetSequence,
                            b->areaSequence, b->gateSequence,   b->gateLap,          b->crashTimer,
                            b->hasTarget};
        PlaceFresh(b, state, h);
        if (race) {
            b->score = k.score;
            b->displayedScore = k.displayedScore;
            b->progressFraction = k.progressFraction;
            b->targetSequence = k.targetSequence;
            b->areaSequence = k.areaSequence;
            b->gateSequence = k.gateSequence;
            b->gateLap = k.gateLap;
            b->crashTimer = k.crashTimer;
            b->hasTarget = k.hasTarget;
        }
    }
    b->handling = h;
    // In the race the inputs a record does not carry stay as the rider has them.
    const int32_t bail = b->bail, spinLeft = b->spinLeft, spinRight = b->spinRight;
    UnpackRiderState(b, state, &c);
    if (fresh) TakeGroundContact(b);
    if (race) {
        b->bail = bail;
        b->spinLeft = spinLeft;
        b->spinRight = spinRight;
    } else if (fresh) {
        FindTargetSequence(b);
    }
}
