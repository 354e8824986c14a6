// Pose snapshots, the bike frame, the scene object's refresh and the crash.
#include <cstring>

#include "net/NetSession.h"
#include "net/NetSession.h"
#include "base/ByteOrder.h"
#include "sim/RaceGlobals.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderModel.h"
#include "sim/RiderSkeleton.h"
#include "sim/RiderVoices.h"
#include "sim/RiderControllers.h"
#include "sim/SimRandom.h"

namespace {

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void SetRow(Matrix4* m, int32_t row, Vec3 v, float w) {
    m->m[4 * row] = v.x;
    m->m[4 * row + 1] = v.y;
    m->m[4 * row + 2] = v.z;
    m->m[4 * row + 3] = w;
}

// The first byte is the message length. The message carries the whole score, not a change, so each
// of the five copies says the same thing.
void SendStuntScore(int32_t v) {
    uint8_t message[8];
    message[0] = 8;
    message[1] = GM_STUNT_SCORE;
    message[2] = static_cast<uint8_t>(GetLocalSlot());
    message[3] = 0;
    WriteU32LE(message + 4, static_cast<uint32_t>(v));
    for (int32_t k = 0; k < 5; ++k) SendGameMessage(message, sizeof message, 0, 0, 0);
}

}  // namespace

// Without a body or its particles the positions in the output are left untouched, while the other
// fields become zero where their source is absent.
void SnapshotBikePose(const RiderEntity* e, BikePoseSnapshot* out) {
    const BikeBody* b = e->body;
    if (b && b->spring.particles)
        for (int32_t i = 0; i < 4; ++i) out->position[i] = b->spring.particles[i].position;
    const float* pose = e->model ? e->model->pose : nullptr;
    out->steering = pose ? -pose[3] : 0.0f;
    // The order is turned round: snapshot entry 0 takes POSE_CROUCH and entry 2 takes
    // POSE_FORE_AFT. The steering above is entry 3 with its sign changed.
    out->pose[0] = pose ? pose[2] : 0.0f;
    out->pose[1] = pose ? pose[1] : 0.0f;
    out->pose[2] = pose ? pose[0] : 0.0f;
    out->pose[3] = pose ? pose[3] : 0.0f;
    out->frontWheelAngle = b ? b->frontWheelAngle : 0.0f;
    out->rearWheelAngle = b ? b->rearWheelAngle : 0.0f;
    ++RiderSteps.snapshots;
}

// A t of 0 gives a, 1 gives b, and 0.25 gives three quarters of a. t is not clamped, and angles
// are blended as plain numbers without wrapping at a full turn. Each output uses only the same
// field of the inputs, so out may be one of them.
void InterpolateBikePose(const BikePoseSnapshot* a, const BikePoseSnapshot* b, float t, BikePoseSnapshot* out) {
    const float u = 1.0f - t;
    for (int32_t i = 0; i < 4; ++i) {
        out->position[i].x = b->position[i].x * t + a->position[i].x * u;
        out->position[i].y = b->position[i].y * t + a->position[i].y * u;
        out->position[i].z = b->position[i].z * t + a->position[i].z * u;
    }
    out->steering = b->steering * t + a->steering * u;
    for (int32_t i = 0; i < 4; ++i) out->pose[i] = b->pose[i] * t + a->pose[i] * u;
    out->frontWheelAngle = b->frontWheelAngle * t + a->frontWheelAngle * u;
    out->rearWheelAngle = b->rearWheelAngle * t + a->rearWheelAngle * u;
}

// The two turns about x cancel, so the result keeps the orientation of the given frame and only
// its origin moves. At angle 0 the origin lies 1.64561 along y and 0.48575 along z; otherwise that
// offset is turned by minus the angle.
void ComputeRiderFrame(const Matrix4* frame, float swingArmAngle, Matrix4* out) {
    Matrix4 back, swing, pivot;
    SetRotationMatrixX(&back, -swingArmAngle);
    MultiplyMatrix4(frame, &back, &swing);
    SetRotationMatrixX(&pivot, swingArmAngle);
    pivot.m[12] = 0.0f;
    pivot.m[13] = 1.64561f;
    pivot.m[14] = 0.48575f;
    MultiplyMatrix4(&swing, &pivot, out);
}

void ComputeBikeFrame(RiderEntity* e, const BikePoseSnapshot* s) {
    BikeBody* b = e->body;
    if (!b) return;
    const Vec3* p = s->position;
    // The direction comes from particles 2 and 3 while riding and from 0 and 1 after a fall.
    Vec3 f = b->riding ? Sub(p[3], p[2]) : Sub(p[1], p[0]);
    NormalizeVec3(&f);
    Vec3 d = Sub(p[2], p[0]);
    Vec3 side, up;
    // Two cross products give square axes even when d leans: with f = (0, 1, 0) and d = (0, 0, 1),
    // side is (1, 0, 0) and up is (0, 0, 1).
    CrossVec3(&f, &d, &side);
    NormalizeVec3(&side);
    CrossVec3(&side, &f, &up);
    NormalizeVec3(&up);
    SetRow(&e->bikeFrame, 0, side, 0.0f);
    SetRow(&e->bikeFrame, 1, f, 0.0f);
    SetRow(&e->bikeFrame, 2, up, 0.0f);
    SetRow(&e->bikeFrame, 3, p[0], 1.0f);
    e->steeringAngle = s->steering;

    Vec3 arm = Sub(p[0], p[2]);
    // Length 2.5 gives k = 0.1 and an angle of 26 degrees; from 3.85 on k is 1 and the angle -10.
    // The last factor turns degrees into radians.
    float k = Clamp01((GetVec3Length(&arm) - 2.5f) * 0.6666667f + 0.1f);
    e->swingArmAngle = (k * -10.0f + (1.0f - k) * 30.0f) * 0.017453292f;
    Vec3 fork = Sub(p[1], p[3]);
    // Length 2.5 gives k = 0.2 and an offset of -0.07; the ends are -0.1 at 2.2 and 0.05 at 3.7.
    k = Clamp01((GetVec3Length(&fork) - 2.5f) * 0.6666667f + 0.2f);
    e->forkOffset = k * 0.05f - (1.0f - k) * 0.1f;
    e->frontWheelAngle = s->frontWheelAngle;
    e->rearWheelAngle = s->rearWheelAngle;
    // The same body matrix the bike model draws with, so that a racer that
    // is never drawn still has one for its fallen rider.
    ComputeRiderFrame(&e->bikeFrame, e->swingArmAngle, &e->riderFrame);

    e->speed = b->speed;
    e->trackProgress = static_cast<float>(b->targetSequence) + b->progressFraction;
    // Zero points, and a multiplier of 1.1 or less, leave the old values in place, so the display
    // keeps the last stunt.
    if (b->pendingPoints != 0.0f) e->stuntPoints = static_cast<int32_t>(FloatToInt(b->pendingPoints));
    if (b->airMultiplier > 1.1f) e->stuntMultiplier = b->airMultiplier;

    const int32_t v = static_cast<int32_t>(FloatToInt(b->displayedScore));
    // Only a player body stores and sends its score here, and only when the whole number changes,
    // which keeps repeated frames from sending messages.
    if (v != e->stuntScore && b->kind == BODY_PLAYER) {
        e->stuntScore = v;
        if (GetNetSessionState() != 0) SendStuntScore(v);
    }
}

void PoseBikeParts(RiderEntity* e) {
    BikeBody* b = e->body;
    if (!b || !e->object) return;
    const Vec3* q = b->poseSnapshots[SNAPSHOT_AFTER].position;
    SetSceneObjectPosition(e->object, q[0].x, q[0].y, q[0].z);
    CollisionSphere* s = e->spheres;
    // Saved before the centres are overwritten below; each initializer then passes the saved value
    // back in, because it replaces the whole sphere.
    for (int32_t i = 0; i < RIDER_SPHERES; ++i) s[i].previousCentre = s[i].centre;
    const Vec3 r1 = Sub(q[1], q[0]), r2 = Sub(q[2], q[0]), r3 = Sub(q[3], q[0]);
    s[0] = {s[0].previousCentre, {0.0f, 0.0f, 0.0f}, 1.2f, 0};
    s[1] = {s[1].previousCentre, r1, 1.2f, 0};
    s[2] = {s[2].previousCentre, r2, 0.5f, 0};
    s[3] = {s[3].previousCentre, r3, 0.5f, 0};
    // A quarter, though three vectors are added: the fourth particle is the origin itself and adds
    // zero.
    const Vec3 mean = Scale(Add(Add(r1, r2), r3), 0.25f);
    s[4] = {s[4].previousCentre, mean, 8.0f, SPHERE_NOT_TARGET};
    // Spheres 5 and 6 divide the line from particle 0 to 3 into thirds; 7 and 8 do the same
    // between 1 and 2, with 7 nearer to 1.
    s[5] = {s[5].previousCentre, Scale(r3, 1.0f / 3.0f), 1.6f, 0};
    s[6] = {s[6].previousCentre, Scale(r3, 2.0f / 3.0f), 1.6f, 0};
    s[7] = {s[7].previousCentre, Add(Scale(r2, 1.0f / 3.0f), Scale(r1, 2.0f / 3.0f)), 1.6f, 0};
    s[8] = {s[8].previousCentre, Add(Scale(r2, 2.0f / 3.0f), Scale(r1, 1.0f / 3.0f)), 1.6f, 0};
    e->object->body.spheres = s;
    e->object->body.sphereCount = RIDER_SPHERES;
}

// May be called when no crash is running. The object is tested separately from the flag because a
// crash can be under way without one.
void EndRiderCrash(BikeBody* b) {
    if (b->crashedRiderPresent) StopRiderVoices(b->ragdoll);
    if (b->crashedRider) DeleteSceneObject(b->crashedRider);
    b->crashedRider = nullptr;
    b->crashedRiderPresent = 0;
    b->crashedRiderDust = 0;
}

// Meant to be called repeatedly: crashedRiderPresent lets the launch run once per crash, and the
// first call after riding resumes ends it.
void HandleRiderCrash(RiderEntity* e) {
    BikeBody* b = e->body;
    if (!b) return;
    if (b->riding) {
        if (b->crashedRiderPresent) EndRiderCrash(b);
        return;
    }
    if (b->crashedRiderPresent) return;
    RiderRagdoll* r = b->ragdoll;
    if (!r || !r->spring.particles) return;
    // Sets riderFrame, which the joints below are transformed with. The rider is then posed so
    // that the joints are read from this racer's pose.
    ComputeBikeFrame(e, &b->poseSnapshots[SNAPSHOT_SHOWN]);
    PoseRiderModel(e->model);
    SpringParticle* particles = r->spring.particles;
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        Vec3 j;
        GetJointPosition(i, &j, e->model);
        const Vec4 in = {j.x, j.y, j.z, 1.0f};
        Vec4 out;
        TransformVec4(&e->riderFrame, &in, &out);
        particles[i].position = {out.x, out.y, out.z};
    }
    r->timeAccount = 0.0f;
    PrepareSpringBody(&r->spring);
    PrepareJointLimits(r);
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        // The random part runs from 0.8 to 1.0, so each particle gets 2.4 to 3.0 along the bike's
        // up axis. The first three get 20 more, which throws the body upwards ahead of the limbs.
        const float k = static_cast<float>(SimRand() % 100) * (1.0f / 99.0f) * 0.2f + 0.8f;
        Vec3 v = Add(b->meanVelocity, Scale(b->up, 3.0f * k));
        if (i <= 2) v = Add(v, Scale(b->up, 20.0f));
        particles[i].velocity = v;
    }
    // Set before the object is made, so a failed creation is not tried again on each call.
    b->crashedRiderPresent = 1;
    b->crashedRiderDust = 1;
    SceneObjectDesc od{};
    od.type = CRASH_OBJECT_TYPE;
    od.x = particles[0].position.x;
    od.y = particles[0].position.y;
    od.z = particles[0].position.z;
    SceneObject* o = nullptr;
    if (CreateSceneObject(&o, &od) == 0 && o) {
        SetSceneObjectBehaviour(o, UpdateRagdollObject);
        o->draw = DrawRagdollEntity;
        o->behaviourData = e;
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            // Centres are relative to particle 0, where the object stands. Previous and current
            // start equal, so the first step sees no movement left over from an earlier crash.
            r->spheres[i].previousCentre = r->spheres[i].centre = Sub(particles[i].position, particles[0].position);
            r->spheres[i].radius = 1.0f;
            r->spheres[i].flags = 0;
        }
        o->body.spheres = r->spheres;
        o->body.sphereCount = RAGDOLL_PARTICLES;
        o->body.contact = OnRagdollContact;
        o->body.contactUser = b;
        b->crashedRider = o;
    }
    PlayCrashVoice(r);
}
