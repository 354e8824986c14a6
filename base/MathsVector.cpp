// Vector operations. Every routine reads its inputs before writing, so an
// output may be the same storage as an input.

#include "base/Maths.h"

void AddVec3(const Vec3* a, const Vec3* b, Vec3* out) {
    const Vec3 r = {a->x + b->x, a->y + b->y, a->z + b->z};
    *out = r;
}

void SubtractVec3(const Vec3* a, const Vec3* b, Vec3* out) {
    const Vec3 r = {a->x - b->x, a->y - b->y, a->z - b->z};
    *out = r;
}

void ScaleVec3(const Vec3* v, Vec3* out, float s) {
    const Vec3 r = {v->x * s, v->y * s, v->z * s};
    *out = r;
}

// Multiplies by one reciprocal instead of dividing three times, so the last bit can differ from a
// true division. s must not be 0: the reciprocal would be infinite, and a zero component would
// become NaN.
void DivideVec3(const Vec3* v, Vec3* out, float s) {
    const float inv = 1.0f / s;
    const Vec3 r = {v->x * inv, v->y * inv, v->z * inv};
    *out = r;
}

float DotVec3(const Vec3* a, const Vec3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void CrossVec3(const Vec3* a, const Vec3* b, Vec3* out) {
    const Vec3 r = {a->y * b->z - a->z * b->y,
                    a->z * b->x - a->x * b->z,
                    a->x * b->y - a->y * b->x};
    *out = r;
}

float GetVec3Length(const Vec3* v) {
    const float sum = v->x * v->x + v->y * v->y + v->z * v->z;
    // Keeps a zero sum out of FastSqrt. Components so small that their squares underflow to 0 also
    // report length 0.
    if (sum == 0.0f) return 0.0f;
    return FastSqrt(sum);
}

// Scales v in place to about unit length, as exact as FastSqrt allows. A vector whose squares sum
// to 0 has no direction and is left as it is, which also avoids dividing by zero.
void NormalizeVec3(Vec3* v) {
    const float sum = v->x * v->x + v->y * v->y + v->z * v->z;
    if (sum == 0.0f) return;
    const float inv = 1.0f / FastSqrt(sum);
    v->x = v->x * inv;
    v->y = v->y * inv;
    v->z = v->z * inv;
}

// The order of the points sets the side the normal faces: (0,0,0), (1,0,0), (0,1,0) give (0,0,1),
// and swapping the last two flips it. If two points coincide the cross product is zero,
// NormalizeVec3 leaves it, and out is zero.
void ComputeTriangleNormal(const Vec3* p, Vec3* out) {
    Vec3 e1, e2, n;
    SubtractVec3(&p[1], &p[0], &e1);
    SubtractVec3(&p[2], &p[0], &e2);
    CrossVec3(&e1, &e2, &n);
    NormalizeVec3(&n);
    *out = n;
}

// n must have unit length, or the part removed along it is scaled wrongly. For v = (1,-1,0) and n
// = (0,1,0) the dot product is -1, k is -2 and the result is (1,1,0).
void ReflectVec3(const Vec3* v, const Vec3* n, Vec3* out) {
    const float k = 2.0f * DotVec3(v, n);
    const Vec3 r = {v->x - k * n->x, v->y - k * n->y, v->z - k * n->z};
    *out = r;
}

// Applies the axis-angle rotation matrix row by row without storing it. The axis must have unit
// length, since it is not normalised here. With axis (0,0,1) and a quarter turn, c is 0 and s is
// 1, so (1,0,0) goes to (0,1,0).
void RotateVec3AboutAxis(const Vec3* axis, const Vec3* v, float angle, Vec3* out) {
    const float c = LookupCos(angle);
    const float s = LookupSin(angle);
    const float t = 1.0f - c;
    const float ax = axis->x, ay = axis->y, az = axis->z;
    const float vx = v->x, vy = v->y, vz = v->z;
    const Vec3 r = {
        (t * ax * ax + c) * vx + (t * ax * ay - s * az) * vy + (t * ax * az + s * ay) * vz,
        (t * ax * ay + s * az) * vx + (t * ay * ay + c) * vy + (t * ay * az - s * ax) * vz,
        (t * ax * az - s * ay) * vx + (t * ay * az + s * ax) * vy + (t * az * az + c) * vz,
    };
    *out = r;
}

float DotVec4(const Vec4* a, const Vec4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

void ScaleVec4(const Vec4* v, Vec4* out, float s) {
    const Vec4 r = {v->x * s, v->y * s, v->z * s, v->w * s};
    *out = r;
}

void DivideVec4(const Vec4* v, Vec4* out, float s) {
    const float inv = 1.0f / s;
    const Vec4 r = {v->x * inv, v->y * inv, v->z * inv, v->w * inv};
    *out = r;
}
