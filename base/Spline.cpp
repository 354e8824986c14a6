#include "base/Spline.h"

#include <cstdlib>

namespace {

// Uniform Catmull-Rom basis, tension 0.5: the rows weigh u^3, u^2, u, 1.
const float kBasis[4][4] = {
    {-0.5f, 1.5f, -1.5f, 0.5f},
    {1.0f, -2.5f, 2.0f, -0.5f},
    {-0.5f, 0.0f, 0.5f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
};

bool SamePoint(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

float SegmentLength(const Vec3* p) {
    // The basis weights do not sum to exactly 1 in floats, so a segment of
    // four equal points would otherwise get a length of rounding noise.
    if (SamePoint(p[0], p[1]) && SamePoint(p[1], p[2]) && SamePoint(p[2], p[3])) return 0.0f;
    float length = 0.0f;
    Vec3 from = p[1];
    for (int32_t k = 1; k <= 5; ++k) {
        Vec3 to, d;
        EvaluateSplineSegment(&p[0], &p[1], &p[2], &p[3], 0.2f * static_cast<float>(k), &to);
        SubtractVec3(&to, &from, &d);
        length += GetVec3Length(&d);
        from = to;
    }
    return length;
}

// t folded into 0..1 with a floor of our own (the simulation links no libm).
// Wrapping once only would leave t = 2.5 or -1.5 outside the knots.
float WrapParameter(float t) {
    if (!(t - t == 0.0f)) return 0.0f;  // NaN or infinite
    if (t >= 0.0f && t <= 1.0f) return t;
    if (t >= 8388608.0f || t <= -8388608.0f) return 0.0f;  // already whole
    float whole = static_cast<float>(static_cast<int32_t>(t));
    if (whole > t) whole -= 1.0f;
    return t - whole;
}

}  // namespace

SplineCurve* CreateSpline() {
    auto* curve = static_cast<SplineCurve*>(std::calloc(1, sizeof(SplineCurve)));
    return curve;
}

bool InsertSplinePoint(SplineCurve* curve, const Vec3* point, int32_t index) {
    if (!curve || !point || curve->count < 0 || curve->count == INT32_MAX) return false;
    const int32_t n = curve->count;
    if (index < 0) index = 0;
    if (index > n) index = n;
    const size_t grown = static_cast<size_t>(n) + 1;
    auto* points = static_cast<Vec3*>(std::realloc(curve->points, grown * sizeof(Vec3)));
    if (!points) return false;
    curve->points = points;
    auto* knots = static_cast<float*>(std::realloc(curve->knots, grown * sizeof(float)));
    if (!knots) return false;  // the points array is one longer than used; harmless
    curve->knots = knots;
    for (int32_t i = n; i > index; --i) points[i] = points[i - 1];
    points[index] = *point;
    knots[n] = 0.0f;
    curve->count = n + 1;
    UpdateSplineKnots(curve);
    return true;
}

void UpdateSplineKnots(SplineCurve* curve) {
    if (!curve) return;
    curve->totalLength = 0.0f;
    const int32_t n = curve->count;
    if (n < 4 || !curve->points || !curve->knots) return;
    float total = 0.0f;
    for (int32_t i = 0; i + 3 < n; ++i) total += SegmentLength(&curve->points[i]);
    if (total == 0.0f) total = 0.01f;
    curve->totalLength = total;
    float* knots = curve->knots;
    knots[0] = knots[1] = 0.0f;
    for (int32_t i = 0; i + 3 < n; ++i) knots[i + 2] = knots[i + 1] + SegmentLength(&curve->points[i]) / total;
    knots[n - 2] = knots[n - 1] = 1.0f;
}

void SampleSpline(const SplineCurve* curve, float t, Vec3* out) {
    if (!curve || !out || curve->count < 4 || !curve->points || !curve->knots) return;
    t = WrapParameter(t);
    const int32_t segments = curve->count - 3;
    const float* knots = curve->knots;
    int32_t i = segments - 1;  // damaged knots that never reach t fall back to the last segment
    for (int32_t s = 0; s < segments; ++s) {
        if (knots[s + 2] >= t) {
            i = s;
            break;
        }
    }
    const float span = knots[i + 2] - knots[i + 1];
    float u = span > 0.0f ? (t - knots[i + 1]) / span : 0.0f;  // a zero-length segment gives its start
    if (!(u >= 0.0f)) u = 0.0f;
    if (u > 1.0f) u = 1.0f;
    const Vec3* p = &curve->points[i];
    EvaluateSplineSegment(&p[0], &p[1], &p[2], &p[3], u, out);
}

void EvaluateSplineSegment(const Vec3* p0, const Vec3* p1, const Vec3* p2, const Vec3* p3, float u, Vec3* out) {
    const float powers[4] = {u * u * u, u * u, u, 1.0f};
    float w[4];
    for (int32_t c = 0; c < 4; ++c) {
        w[c] = powers[0] * kBasis[0][c] + powers[1] * kBasis[1][c] + powers[2] * kBasis[2][c] + powers[3] * kBasis[3][c];
    }
    const Vec3 r = {w[0] * p0->x + w[1] * p1->x + w[2] * p2->x + w[3] * p3->x,
                    w[0] * p0->y + w[1] * p1->y + w[2] * p2->y + w[3] * p3->y,
                    w[0] * p0->z + w[1] * p1->z + w[2] * p2->z + w[3] * p3->z};
    *out = r;
}

void FreeAnimTrack(SplineCurve* curve) {
    if (!curve) return;
    std::free(curve->points);
    std::free(curve->knots);
    std::free(curve);
}
