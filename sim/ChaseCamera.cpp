#include "sim/ChaseCamera.h"

#include "world/Camera.h"
#include "world/Terrain.h"

ChaseCamera RaceChaseCamera;

namespace {

constexpr Vec3 kWorldUp = {0.0f, 0.0f, 1.0f};
// Below this squared length a direction is taken as none.
constexpr float kDegenerate = 1e-12f;
constexpr int CHASE_GROUND_PASSES = 4;

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    Vec3 r;
    CrossVec3(&a, &b, &r);
    return r;
}
bool Finite(float v) { return v - v == 0.0f; }
bool Usable(const Vec3& v) {
    const float l = Dot(v, v);
    return Finite(l) && l > kDegenerate;
}
Vec3 Unit(Vec3 v) {
    NormalizeVec3(&v);
    return v;
}
Vec3 Row(const Matrix4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// Rows right, forward, up, eye. An eye on the look point, or a forward along
// world up, has no axes of its own: the previous ones carry over (turned to
// the new forward where there is one), so the matrix never goes singular.
void BuildMatrix(const Vec3& eye, const Vec3& look, const Matrix4& previous, Matrix4* out) {
    Vec3 r = Row(previous, 0), f = Row(previous, 1), u = Row(previous, 2);
    const Vec3 d = Sub(look, eye);
    if (Usable(d)) {
        f = Unit(d);
        Vec3 right = Cross(f, kWorldUp);
        if (!Usable(right)) {
            // Straight up or down: the previous right, less its part along f.
            right = Sub(r, Scale(f, Dot(r, f)));
            if (!Usable(right)) right = Sub(Vec3{1.0f, 0.0f, 0.0f}, Scale(f, f.x));
        }
        r = Unit(right);
        u = Unit(Cross(r, f));
    }
    const float m[16] = {r.x, r.y, r.z, 0.0f, f.x, f.y, f.z, 0.0f, u.x, u.y, u.z, 0.0f, eye.x, eye.y, eye.z, 1.0f};
    for (int i = 0; i < 16; ++i) out->m[i] = m[i];
}

}  // namespace

void InitChaseCamera(ChaseCamera* c) {
    *c = ChaseCamera{};
    SetIdentityMatrix4(&c->matrix);
    c->positionSmoothing = 0.01f;
    c->lookSmoothing = 0.6f;
    c->distanceMode = CHASE_DISTANCE_FREE;
    c->fixedDistance = 10.0f;
}

void SnapChaseCamera(ChaseCamera* c, const Vec3* position, const Vec3* lookPoint) {
    c->goalPosition = c->position = *position;
    c->goalLook = c->lookPoint = *lookPoint;
    UpdateChaseCamera(c, 1);
}

void SetChaseTarget(ChaseCamera* c, const Vec3* position, const Vec3* lookPoint) {
    c->goalPosition = *position;
    c->goalLook = *lookPoint;
}

void UpdateChaseCamera(ChaseCamera* c, int32_t n) {
    if (n == 0) {
        c->position = c->goalPosition;
        c->lookPoint = c->goalLook;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const Vec3 d = Sub(c->goalPosition, c->position);
        const Vec3 e = Sub(c->goalLook, c->lookPoint);
        if (GetVec3Length(&d) > c->positionDeadZone) c->position = Add(c->position, Scale(d, c->positionSmoothing));
        if (GetVec3Length(&e) > c->lookDeadZone) c->lookPoint = Add(c->lookPoint, Scale(e, c->lookSmoothing));
    }
}

Matrix4* ConstrainChaseCamera(ChaseCamera* c, Matrix4* out) {
    const Vec3 look = c->lookPoint;
    Vec3 eye;
    if (c->distanceMode != CHASE_DISTANCE_FIXED) {
        eye = Add(c->position, Scale(Sub(look, c->position), c->lookIn));
        Vec3 toLook = Sub(look, eye);
        float distance = GetVec3Length(&toLook);
        if (c->minDistanceFlag && distance < c->minDistance) {
            eye = Sub(look, Scale(Unit(toLook), c->minDistance));
            toLook = Sub(look, eye);
            distance = GetVec3Length(&toLook);
        }
        if (c->maxDistanceFlag && distance > c->maxDistance) eye = Sub(look, Scale(Unit(toLook), c->maxDistance));
    } else {
        eye = Sub(look, Scale(Unit(Sub(look, c->position)), c->fixedDistance));
    }

    Matrix4 m;
    BuildMatrix(eye, look, c->matrix, &m);
    Vec3 corners[4];
    // Every corner, not just the lowest: on a slope a higher corner can be
    // the one in the ground. Raising the eye tilts the view down, which can
    // lower a corner again, so a few passes settle it.
    for (int pass = 0; pass < CHASE_GROUND_PASSES && TerrainLoaded(); ++pass) {
        if (ComputeNearPlaneCorners(&m, corners) != 0) break;
        float lift = 0.0f;
        for (const Vec3& p : corners) {
            const float h = GetTerrainHeight(p.x, p.y) + CHASE_GROUND_CLEARANCE;
            if (h - p.z > lift) lift = h - p.z;
        }
        if (!(lift > 0.0f)) break;
        eye.z += lift;
        BuildMatrix(eye, look, m, &m);
    }
    c->matrix = m;
    *out = m;
    return out;
}
