// Matrix operations on row-major matrices with row vectors.

#include "base/Maths.h"

// The result is completed in a local before the store, so out may be the same vector as v.
void TransformVec3(const Matrix3* m, const Vec3* v, Vec3* out) {
    const float* e = m->m;
    const float x = v->x, y = v->y, z = v->z;
    const Vec3 r = {x * e[0] + y * e[3] + z * e[6],
                    x * e[1] + y * e[4] + z * e[7],
                    x * e[2] + y * e[5] + z * e[8]};
    *out = r;
}

// The fourth row is scaled by w, so a translation moves a point with w = 1 and leaves a direction
// with w = 0 alone.
void TransformVec4(const Matrix4* m, const Vec4* v, Vec4* out) {
    const float* e = m->m;
    const float x = v->x, y = v->y, z = v->z, w = v->w;
    const Vec4 r = {x * e[0] + y * e[4] + z * e[8] + w * e[12],
                    x * e[1] + y * e[5] + z * e[9] + w * e[13],
                    x * e[2] + y * e[6] + z * e[10] + w * e[14],
                    x * e[3] + y * e[7] + z * e[11] + w * e[15]};
    *out = r;
}

void MultiplyMatrix4(const Matrix4* a, const Matrix4* b, Matrix4* out) {
    // Every row of B transformed by A, through a temporary so out may be A or B.
    Matrix4 t;
    for (int r = 0; r < 4; ++r) {
        const float* row = &b->m[4 * r];
        for (int c = 0; c < 4; ++c) {
            // Row r of B times column c of A. With a rotation as a and a translation as b, the
            // result moves first and then rotates.
            t.m[4 * r + c] = row[0] * a->m[c] + row[1] * a->m[4 + c] +
                             row[2] * a->m[8 + c] + row[3] * a->m[12 + c];
        }
    }
    *out = t;
}

void TransposeMatrix4(Matrix4* m) {
    for (int r = 0; r < 4; ++r) {
        // Starts above the diagonal so each pair is swapped once; covering the whole matrix would
        // swap everything back.
        for (int c = r + 1; c < 4; ++c) {
            const float t = m->m[4 * r + c];
            m->m[4 * r + c] = m->m[4 * c + r];
            m->m[4 * c + r] = t;
        }
    }
}

void SetIdentityMatrix4(Matrix4* m) {
    for (float& e : m->m) e = 0.0f;
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

void SetTranslationMatrix4(Matrix4* m, float x, float y, float z) {
    SetIdentityMatrix4(m);
    m->m[12] = x;
    m->m[13] = y;
    m->m[14] = z;
}

void SetScaleMatrix4(Matrix4* m, float s) {
    SetIdentityMatrix4(m);
    // Element 15 stays 1, so w passes through unscaled.
    m->m[0] = m->m[5] = m->m[10] = s;
}

void SetRotationMatrixX(Matrix4* m, float angle) {
    // Needs BuildMathTables to have run. The angle falls on one of 4096 steps, chosen by rounding
    // or, inside the fast scope, by truncation.
    const float c = LookupCos(angle), s = LookupSin(angle);
    SetIdentityMatrix4(m);
    m->m[5] = c;  m->m[6] = s;
    m->m[9] = -s; m->m[10] = c;
}

void SetRotationMatrixY(Matrix4* m, float angle) {
    const float c = LookupCos(angle), s = LookupSin(angle);
    SetIdentityMatrix4(m);
    // (0, 0, 1) becomes (sin, 0, cos).
    m->m[0] = c; m->m[2] = -s;
    m->m[8] = s; m->m[10] = c;
}

void SetRotationMatrixZ(Matrix4* m, float angle) {
    const float c = LookupCos(angle), s = LookupSin(angle);
    SetIdentityMatrix4(m);
    // The sine signs are opposite to those in the X rotation's block: (0, 1, 0) becomes (sin, cos,
    // 0).
    m->m[0] = c; m->m[1] = -s;
    m->m[4] = s; m->m[5] = c;
}
