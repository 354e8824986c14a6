/*
 * Moves the main camera, first on a flyover along the AI track path and then after the bike in one
 * of several view modes. UpdateFlyoverCamera runs as the scene object's behaviour until the curve
 * ends, a press cuts it short or the path is too small, and HandOver then installs
 * UpdateRaceCamera in its place. Both work out a goal eye and look point, pass them to
 * RaceChaseCamera to smooth or snap, and write the result to the object through GiveMatrix.
 * RaceCamera keeps what must survive between steps: mode, distances, orbit angles, blends and
 * pending key requests.
 */
#include "sim/RaceCamera.h"

#include <vector>

#include "platform/Input.h"
#include "sim/BikeBody.h"
#include "sim/ChaseCamera.h"
#include "sim/PlayerInput.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderEntity.h"
#include "sim/RiderRagdoll.h"
#include "world/AiTrack.h"
#include "world/Camera.h"
#include "world/CameraZones.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"

RaceCameraState RaceCamera;
// Null counts as not paused.
int32_t* RaceCameraPausedFlag = nullptr;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kMaxTurn = 0.0872665f;   // 5 degrees a step
constexpr float kHuge = 36893488147419103232.0f;  // 2^65
constexpr float kFlyoverStartEye[3] = {400.0f, 400.0f, 50.0f};
constexpr float kFlyoverStartLook[3] = {200.0f, 700.0f, 90.0f};
// Keeps 1 - lookIn at 0.1 or more in zones, so the effective distance in UpdateRaceCamera doesn't
// shrink to nothing.
constexpr float kZoneLookInLimit = 0.9f;
constexpr float kTrailingFov = 90.0f;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vec3& v) { return GetVec3Length(&v); }
Vec3 Unit(Vec3 v) {
    NormalizeVec3(&v);
    return v;
}
float Min(float a, float b) { return a < b ? a : b; }
float Max(float a, float b) { return a > b ? a : b; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Lands exactly on the target once it is within one step, so it can't overshoot or jitter: from 0
// to 0.012 in steps of 0.005 gives 0.005, 0.010, 0.012.
void MoveTowards(float* v, float target, float step) {
    const float d = target - *v;
    if (d > step) *v += step;
    else if (d < -step) *v -= step;
    else *v = target;
}

// f - f is 0 for a finite number but NaN for NaN and the infinities, so the negated test catches
// all of them; the other two catch finite values too large to be a position.
bool Wild(const Vec3& v) {
    for (const float f : {v.x, v.y, v.z})
        if (!(f - f == 0.0f) || f >= kHuge || f <= -kHuge) return true;
    return false;
}

void EnsureChaseCamera() {
    if (RaceCamera.chaseReady) return;
    InitChaseCamera(&RaceChaseCamera);
    RaceCamera.chaseReady = 1;
}

void GiveMatrix(SceneObject* object) {
    Matrix4 m;
    ConstrainChaseCamera(&RaceChaseCamera, &m);
    SetSceneObjectMatrix(object, m.m);
}

Vec3 FlyoverPoint(const AiTrackNode* node) {
    const float x = node->target.x, y = node->target.y;
    return {x, y, (TerrainLoaded() ? GetTerrainHeightExact(x, y) : 0.0f) + FLYOVER_CLEARANCE};
}

// The start node twice, the path from it round to where it comes back (each
// node once, so a loop that misses the start still ends), the start twice
// more: the curve starts and ends on the start node.
SplineCurve* BuildFlyoverSpline() {
    SplineCurve* curve = CreateSpline();
    if (!curve) return nullptr;
    const AiTrackNode* start = GetAiTrackStartNode();
    // An empty curve, not null: UpdateFlyoverCamera hands over at once only on null.
    if (!start) return curve;
    const int32_t count = GetAiTrackNodeCount();
    std::vector<uint8_t> visited(static_cast<size_t>(count > 0 ? count : 0), 0);
    auto append = [&](const AiTrackNode* n) {
        const Vec3 p = FlyoverPoint(n);
        InsertSplinePoint(curve, &p, curve->count);
    };
    append(start);
    append(start);
    const int32_t startIndex = GetAiTrackNodeIndex(start);
    if (startIndex >= 0) visited[static_cast<size_t>(startIndex)] = 1;
    for (const AiTrackNode* n = GetAiTrackLink(start, 0); n && n != start; n = GetAiTrackLink(n, 0)) {
        const int32_t i = GetAiTrackNodeIndex(n);
        // Stops at an unknown node or one already added. A path S, A, B, A gives the points S, S,
        // A, B, S, S.
        if (i < 0 || visited[static_cast<size_t>(i)]) break;
        visited[static_cast<size_t>(i)] = 1;
        append(n);
    }
    append(start);
    append(start);
    return curve;
}

// Callers return straight after this, since the flyover curve is gone. Clearing the pointer keeps
// a later ResetRaceCamera from freeing it twice.
void HandOver(SceneObject* object) {
    SetSceneObjectBehaviour(object, UpdateRaceCamera);
    RacePhase = 3;
    FreeAnimTrack(RaceCamera.flyover);
    RaceCamera.flyover = nullptr;
    RaceCamera.flyoverParameter = FLYOVER_REST;
}

void ResetDistances() {
    RaceCamera.trailingDistance = RaceCamera.orbitDistance = RaceCamera.freeDistance = RACE_CAMERA_START_DISTANCE;
}

// Takes a pressed request: true when it was set.
bool Take(int32_t flag) {
    if (!RaceCamera.requests[flag]) return false;
    RaceCamera.requests[flag] = 0;
    return true;
}

struct OrbitKeys {
    bool yawUp, yawDown, pitchUp, pitchDown;
};

OrbitKeys ReadOrbitKeys() {
    const int32_t* r = RaceCamera.requests;
    OrbitKeys k{r[CAMERA_FLAG_HEADING_A] != 0, r[CAMERA_FLAG_HEADING_B] != 0, r[CAMERA_FLAG_ELEVATION_A] != 0,
                r[CAMERA_FLAG_ELEVATION_B] != 0};
    if (ControlScheme > 1) {
        int32_t hats[4] = {-1, -1, -1, -1};
        GetJoystickState(nullptr, nullptr, nullptr, hats, nullptr);
        const int32_t h = hats[0];
        if (h != -1) {
            // The hat gives an angle in hundredths of a degree, 0 being up and -1 centred. The
            // ranges overlap so that diagonals drive both axes: 4500 sets pitchUp and yawDown,
            // while 9000 sets yawDown alone.
            if (h < 9000 || h > 27000) k.pitchUp = true;
            if (h > 0 && h < 18000) k.yawDown = true;
            if (h > 9000 && h < 27000) k.pitchDown = true;
            if (h > 18000 && h < 35901) k.yawUp = true;
        }
    }
    return k;
}

// The trailing eye swung towards behind the bike, at most 5 degrees a step.
Vec3 SwingBehind(const Vec3& eye, const Vec3& target, const BikeBody* b) {
    Vec3 a = Sub(eye, target);
    a.z = 0.0f;
    Vec3 back = {-b->forward.x, -b->forward.y, 0.0f};
    // With the eye right above the target, or the bike pointing straight up or down, there is no
    // horizontal direction to turn between.
    if (Dot(a, a) == 0.0f || Dot(back, back) == 0.0f) return eye;
    a = Unit(a);
    back = Unit(back);
    const float d = Max(Dot(a, back), -1.0f);
    // Already behind the bike, or rounded just past 1; what remains is a valid cosine for
    // MathAcos.
    if (!(d < 1.0f)) return eye;
    Vec3 axis;
    CrossVec3(&a, &back, &axis);
    // Straight ahead of the bike the turn has no side of its own: world up.
    if (Dot(axis, axis) < 1e-12f) axis = {0.0f, 0.0f, 1.0f};
    axis = Unit(axis);
    const float angle = Min(MathAcos(d), kMaxTurn);
    // The full arm turns, not its flattened copy. The axis is vertical, so the eye keeps its
    // height and distance. An eye 12 degrees off turns 5 this step, one 3 degrees off turns 3.
    const Vec3 arm = Sub(eye, target);
    Vec3 turned;
    RotateVec3AboutAxis(&axis, &arm, angle, &turned);
    return Add(turned, target);
}

// has separates a level slope of 0 from no reading at all, because the caller moves the tilt at a
// different rate for each. A bike tipped about 78 degrees or more from upright (up.z of 0.2 or
// less) gives no reading even when it touches the ground.
float SlopeTarget(const BikeBody* b, bool* has) {
    *has = false;
    if (b->up.z <= 0.2f) return 0.0f;
    if (b->contactBits & 1) {
        *has = true;
        return b->driveDirection.z;
    }
    if (b->contactBits & 2) {
        const Vec3& fn = b->spring.particles[BIKE_FRONT].contactNormal;
        const Vec3& rn = b->spring.particles[BIKE_REAR].contactNormal;
        Vec3 t, u;
        CrossVec3(&b->forward, &fn, &t);
        CrossVec3(&t, &rn, &u);
        *has = true;
        return Unit(u).z;
    }
    return 0.0f;
}

float GroundAt(const Vec3& p) { return TerrainLoaded() ? GetTerrainHeight(p.x, p.y) : 0.0f; }

// These settings persist in RaceChaseCamera, so limits and look-in taken from a zone would carry
// over into the other modes unless cleared here.
void FreeDistanceMode() {
    ChaseCamera& c = RaceChaseCamera;
    c.distanceMode = CHASE_DISTANCE_FREE;
    c.lookIn = 0.0f;
    c.minDistanceFlag = c.maxDistanceFlag = 0;
}

}  // namespace

// Null for modes without a zoom distance of their own; UpdateRaceCamera then ignores the zoom
// keys.
float* RaceCameraDistance(int32_t mode) {
    switch (mode) {
        case RACE_CAMERA_TRAILING: return &RaceCamera.trailingDistance;
        case RACE_CAMERA_ORBIT: return &RaceCamera.orbitDistance;
        case RACE_CAMERA_FREE: return &RaceCamera.freeDistance;
        default: return nullptr;
    }
}

void SetRaceCameraStart(int32_t mode) {
    RaceCamera.mode = mode;
    ResetDistances();
}

void ResetRaceCamera() {
    // Must come before the state is overwritten, which drops the only pointer to the curve held
    // here.
    FreeAnimTrack(RaceCamera.flyover);
    RaceCamera = RaceCameraState{};
    InitChaseCamera(&RaceChaseCamera);
    RaceCamera.chaseReady = 1;
}

// Moves the current and goal points by the same amount, so the smoothing sees no jump to catch up
// with. Does nothing unless the main camera follows this entity; heights stay as they are.
void ShiftRaceCameraPoints(const RiderEntity* entity, float dx, float dy) {
    SceneObject* object = nullptr;
    if (!entity || FindSceneObject("Main Camera", &object) != 0 || !object) return;
    const auto* camera = static_cast<const CameraObject*>(object->behaviourData);
    if (!camera || camera->target != entity) return;
    ChaseCamera& c = RaceChaseCamera;
    for (Vec3* p : {&c.position, &c.lookPoint, &c.goalPosition, &c.goalLook}) {
        p->x += dx;
        p->y += dy;
    }
}

int32_t UpdateFlyoverCamera(SceneObject* object, uint32_t stepMs, void*) {
    RaceCameraState& rc = RaceCamera;
    EnsureChaseCamera();
    // Done before the exit test below, so a flyover skipped on its first step still leaves the
    // race camera with its starting mode and distances.
    if (RacePhase == 1) {
        rc.flyoverParameter = FLYOVER_REST;
        rc.mode = RACE_CAMERA_TRAILING;
        ResetDistances();
    }
    rc.flyoverParameter += FLYOVER_STEP;
    if (GetAiTrackNodeCount() <= 3 || rc.flyoverParameter > FLYOVER_END || GetFirstPressedCode() != 0) {
        HandOver(object);
        return 0;
    }
    // Builds the curve once, on the first step or whenever none exists; later steps only sample
    // it.
    if (RacePhase == 1 || !rc.flyover) {
        RacePhase = 2;
        rc.mode = RACE_CAMERA_TRAILING;
        ResetDistances();
        rc.labelTimer = RACE_CAMERA_LABEL_MS;
        rc.orbitYaw = rc.orbitPitch = 0.0f;
        FreeAnimTrack(rc.flyover);
        rc.flyover = BuildFlyoverSpline();
        const Vec3 eye{kFlyoverStartEye[0], kFlyoverStartEye[1], kFlyoverStartEye[2]};
        const Vec3 look{kFlyoverStartLook[0], kFlyoverStartLook[1], kFlyoverStartLook[2]};
        // Places the camera at the fixed start at once; the smoothing then carries it onto the
        // curve.
        SnapChaseCamera(&RaceChaseCamera, &eye, &look);
        if (!rc.flyover) {
            HandOver(object);
            return 0;
        }
    }
    Vec3 eye = RaceChaseCamera.goalPosition, look = RaceChaseCamera.goalLook;
    SampleSpline(rc.flyover, rc.flyoverParameter, &eye);
    SampleSpline(rc.flyover, rc.flyoverParameter + FLYOVER_LOOK_AHEAD, &look);
    SetChaseTarget(&RaceChaseCamera, &eye, &look);
    UpdateChaseCamera(&RaceChaseCamera, static_cast<int32_t>(stepMs));
    GiveMatrix(object);
    return 0;
}

// Needs a target with a body and spring particles, and otherwise leaves the camera as it was. The
// order matters: the eyes are computed for all modes first, then the mode picks one as the goal.
int32_t UpdateRaceCamera(SceneObject* object, uint32_t stepMs, void* data) {
    auto* camera = static_cast<CameraObject*>(data);
    if (!camera || !camera->target) return 0;
    const BikeBody* b = camera->target->body;
    if (!b || !b->spring.particles) return 0;
    RaceCameraState& rc = RaceCamera;
    ChaseCamera& cc = RaceChaseCamera;
    EnsureChaseCamera();

    int32_t s = static_cast<int32_t>(stepMs);
    const bool paused = RaceCameraPausedFlag && *RaceCameraPausedFlag;
    // A 20 ms step counts as 80 for the label, zoom, orbit turn, crash blend and smoothing. The
    // trailing swing, slope tilt, look rise and lead move by fixed amounts per step and are not
    // affected.
    if (ReplaySlowMotion && !paused) s *= 4;
    const float sf = static_cast<float>(s);

    // 1-2: label, target.
    rc.labelTimer = rc.labelTimer > s ? rc.labelTimer - s : 0;
    const BikePoseSnapshot& shown = b->poseSnapshots[SNAPSHOT_SHOWN];
    Vec3 target = {0.0f, 0.0f, 0.0f};
    for (const Vec3& p : shown.position) target = Add(target, p);
    // The average of the shown positions; the factor is right only while the snapshot holds four
    // of them.
    target = Scale(target, 0.25f);

    // 3: requests.
    bool snap = false;
    if (Take(CAMERA_FLAG_FREE)) {
        rc.labelTimer = RACE_CAMERA_LABEL_MS;
        if (rc.mode == RACE_CAMERA_FREE) {
            rc.mode = rc.rememberedMode;
        } else {
            // Remembers the mode so that the next free or view request can go back to it. With
            // both requests in one step, the view request below undoes the switch and snaps.
            rc.rememberedMode = rc.mode;
            rc.mode = RACE_CAMERA_FREE;
        }
    }
    if (Take(CAMERA_FLAG_VIEW)) {
        rc.labelTimer = RACE_CAMERA_LABEL_MS;
        const int32_t before = rc.mode;
        rc.mode = rc.mode == RACE_CAMERA_FREE ? rc.rememberedMode : (rc.mode + 1) % 3;
        if (rc.mode != before) snap = true;
    }
    if (Wild(cc.position) || Wild(cc.lookPoint)) {
        // The trailing eye is found from the current one: a wild eye would
        // stay wild through the snap, so it restarts behind the bike.
        Vec3 back = {-b->forward.x, -b->forward.y, 0.0f};
        // A bike pointing straight up or down has no horizontal heading, so a fixed direction
        // stands in and Unit gets a non-zero vector.
        if (Wild(back) || Dot(back, back) == 0.0f) back = {0.0f, -1.0f, 0.0f};
        cc.position = Add(target, Scale(Unit(back), rc.trailingDistance));
        cc.lookPoint = target;
        snap = true;
    }

    // 4: zoom.
    const bool zoomIn = rc.requests[CAMERA_FLAG_DISTANCE_A] != 0, zoomOut = rc.requests[CAMERA_FLAG_DISTANCE_B] != 0;
    if (float* d = RaceCameraDistance(rc.mode)) {
        // 0.05 units a millisecond: a 20 ms step moves the distance by 1.
        if (zoomIn) *d = Max(*d - 0.05f * sf, RACE_CAMERA_MIN_DISTANCE);
        if (zoomOut) *d = Min(*d + 0.05f * sf, RACE_CAMERA_MAX_DISTANCE);
    }

    // 5: orbit angles.
    const OrbitKeys keys = ReadOrbitKeys();
    const float turn = 0.002f * sf;
    if (keys.yawUp) {
        rc.orbitYaw += turn;
        // Yaw wraps round a full turn, whereas pitch below stops at its limits.
        if (rc.orbitYaw > kTwoPi) rc.orbitYaw -= kTwoPi;
    }
    if (keys.yawDown) {
        rc.orbitYaw -= turn;
        if (rc.orbitYaw < 0.0f) rc.orbitYaw += kTwoPi;
    }
    if (keys.pitchUp) rc.orbitPitch = Min(rc.orbitPitch + turn, RACE_CAMERA_MAX_PITCH);
    if (keys.pitchDown) rc.orbitPitch = Max(rc.orbitPitch - turn, -RACE_CAMERA_MAX_PITCH);

    // 6: trailing eye.
    const float trailing = rc.trailingDistance;
    const Vec3 toTarget = Sub(target, cc.position);
    const float gap = Length(toTarget);
    // Slides the eye along its line to the target until the distance fits: with trailing at 100, a
    // gap of 130 moves it 30 closer and a gap of 80 moves it 20 back. Since it starts from the
    // current eye, the camera is towed rather than fixed to the heading.
    Vec3 p1 = gap == trailing ? cc.position : Add(cc.position, Scale(Unit(toTarget), gap - trailing));
    // In the air or tipped over, the eye keeps its side, so a spinning bike doesn't whirl the
    // camera round.
    if (b->contactBits != 0 && b->up.z > 0.2f) p1 = SwingBehind(p1, target, b);

    // 7: orbit eye, fixed to the world.
    const float cp = LookupCos(rc.orbitPitch), sp = LookupSin(rc.orbitPitch);
    const float cy = LookupCos(rc.orbitYaw), sy = LookupSin(rc.orbitYaw);
    const float od = rc.orbitDistance;
    // Yaw 0 and pitch 0 put the eye od units along -y from the target; positive pitch raises it.
    Vec3 p2 = Add(target, Vec3{-od * cp * sy, -od * cp * cy, od * sp});

    // 8: zone.
    Vec3 zonePoint{};
    // Looked up in every mode, because the result also decides at the end whether the camera
    // smooths or jumps.
    const int32_t zone = FindCameraZone(&target, rc.lastZone, &zonePoint);
    rc.lastZone = zone;

    // 9: trailing height, slope tilt, crash blend.
    const float rearZ = shown.position[BIKE_REAR].z;
    if (b->riding) {
        bool has = false;
        const float tilt = SlopeTarget(b, &has);
        // Follows a slope quickly and forgets it slowly: a tilt of 0.5 builds in 100 steps on the
        // ground but takes 625 to fade without a reading.
        if (has) MoveTowards(&rc.slopeTilt, tilt, 0.005f);
        else MoveTowards(&rc.slopeTilt, 0.0f, 0.0008f);
        rc.crashBlend = RACE_CAMERA_CRASH_BLEND_MS;
        p1.z = rearZ + trailing * 0.5f - rc.slopeTilt * 10.0f;
    } else {
        rc.crashBlend = Max(rc.crashBlend - sf, 0.0f);
        // Runs down to 0 over the last 500 ms, moving the view from bike to rider: with 250 left,
        // blend is 0.5 and the target lies midway. Without a usable ragdoll, the target stays on
        // the bike.
        const float blend = rc.crashBlend * 0.002f;
        Vec3 rider = target;
        if (b->ragdoll && b->ragdoll->spring.particles && b->ragdoll->spring.particleCount > RAGDOLL_PELVIS)
            rider = b->ragdoll->spring.particles[RAGDOLL_PELVIS].position;
        const Vec3 shift = Scale(Sub(rider, target), 1.0f - blend);
        // Target and both eyes shift together, which keeps the viewing offset; the trailing height
        // is then set afresh from the same blend.
        target = Add(target, shift);
        p1 = Add(p1, shift);
        p2 = Add(p2, shift);
        p1.z = (trailing * 0.5f + rearZ) * blend + (trailing * 0.5f + rider.z) * (1.0f - blend);
    }

    // 10: on-bike eye.
    const Vec3& bar = shown.position[BIKE_BAR];
    const Vec3 e3 = {bar.x, bar.y, bar.z + 2.0f};
    Vec3 look3 = Add(e3, Scale(b->forward, 15.0f));

    // 11: goals.
    Vec3 goal = target, look = target;
    const CameraZone* z = zone >= 0 ? GetCameraZone(zone) : nullptr;
    // The field of view isn't set here, so the free camera keeps that of the mode before it.
    if (rc.mode == RACE_CAMERA_FREE) {
        cc.distanceMode = CHASE_DISTANCE_FIXED;
        cc.fixedDistance = rc.freeDistance;
        goal = cc.position;
    } else if (rc.mode == RACE_CAMERA_ZONES && z) {
        if (z->fixedDistanceFlag) {
            cc.distanceMode = CHASE_DISTANCE_FIXED;
            cc.fixedDistance = z->fixedDistance;
        } else {
            cc.distanceMode = CHASE_DISTANCE_FREE;
            cc.lookIn = Min(z->lookIn, kZoneLookInLimit);
            cc.minDistanceFlag = z->minDistanceFlag;
            cc.minDistance = z->minDistance;
            cc.maxDistanceFlag = z->maxDistanceFlag;
            cc.maxDistance = z->maxDistance;
        }
        SetCameraFov(camera, z->fov);
        goal = zonePoint;
    } else {
        if (rc.mode == RACE_CAMERA_ORBIT) {
            p2.z = Max(p2.z, GroundAt(p2) + 1.0f);
            goal = p2;
        } else if (rc.mode == RACE_CAMERA_ON_BIKE) {
            look3.z = Max(look3.z, GroundAt(look3) + 1.0f);
            goal = e3;
            look = look3;
        } else {
            // Also the eye for the zone mode while the bike is in no zone.
            p1.z = Max(p1.z, GroundAt(p1) + 1.0f);
            goal = p1;
        }
        FreeDistanceMode();
        SetCameraFov(camera, kTrailingFov);
    }

    // 12: look rise and lead.
    const float effective = cc.distanceMode == CHASE_DISTANCE_FIXED
                                ? cc.fixedDistance
                                : Length(Sub(look, cc.position)) * (1.0f - cc.lookIn);
    // 0 at the closest distance, which removes both the rise and the lead there.
    const float d = Clamp(effective - RACE_CAMERA_MIN_DISTANCE, 0.0f, 316.5f);
    const float speedShare = b->topSpeed != 0.0f ? b->speed / b->topSpeed : 0.0f;
    // On the ground the look point rises with speed; from a clearance of about 5.7 it sinks
    // instead. At half of top speed with d at 100, clearance 0 gives 15 and clearance 20 or more
    // gives -37.5.
    const float riseTarget = (1.0f - Min(b->rearClearance, 20.0f) * 0.05f * 3.5f) * speedShare * 0.3f * d;
    float gain = 0.02f, limit = 1.0f, leadStep = 0.2f;
    // All three are 60 times their normal values, so the look point keeps pace with a changing
    // zoom.
    if (rc.mode != RACE_CAMERA_ZONES && (zoomIn || zoomOut)) gain = 1.2f, limit = 60.0f, leadStep = 12.0f;
    float change = Clamp(gain * (riseTarget - rc.lookRise), -limit, limit);
    // Sinks 20 times slower than it rises, so a short jump hardly moves the view.
    if (change < 0.0f) change *= 0.05f;
    rc.lookRise += change;
    if (rc.mode != RACE_CAMERA_TRAILING) {
        Vec3 v = b->meanVelocity;
        const float speed = Length(v);
        // The speed cap holds the lead target to 0.4 of d, or 40 units at d 100.
        if (speed > 50.0f) v = Scale(v, 50.0f / speed);
        const Vec3 leadTarget = Scale(v, 0.008f * d);
        Vec3 step = Sub(leadTarget, rc.lookLead);
        step.z = 0.0f;
        const float stepLength = Length(step);
        if (stepLength > leadStep) step = Scale(step, leadStep / stepLength);
        rc.lookLead = Add(rc.lookLead, step);
        rc.lookLead.z = 0.0f;
        // Bleeds the lead off each step. With at most 0.2 added a step it settles at 3.8 or less,
        // as (3.8 + 0.2) * 0.95 = 3.8, and a larger lead from another mode fades away.
        if (rc.mode == RACE_CAMERA_ZONES) rc.lookLead = Scale(rc.lookLead, 0.95f);
        look = Add(look, rc.lookLead);
    }
    if (rc.mode == RACE_CAMERA_ZONES) rc.lookRise *= 0.95f;
    look.z += rc.lookRise;

    if (snap) SnapChaseCamera(&cc, &goal, &look);
    else SetChaseTarget(&cc, &goal, &look);

    // 13: smooth in the trailing mode and outside the zones, jump otherwise.
    UpdateChaseCamera(&cc, rc.mode == RACE_CAMERA_TRAILING || zone == -1 ? s : 0);
    GiveMatrix(object);
    return 0;
}
