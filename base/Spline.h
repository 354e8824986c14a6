// Catmull-Rom curves through control points, parameterised by arc length
// over 0..1. A curve whose first two and last two points coincide starts
// and ends there, which closes a loop.
#pragma once

#include <cstdint>

#include "base/Maths.h"

// Segment i (0 .. count-4) uses points i .. i+3, runs from point i+1 to
// point i+2 and covers knots[i+1] .. knots[i+2]. The animation tracks share
// these four leading fields, so one free releases either.
struct SplineCurve {
    int32_t count;
    Vec3* points;
    float* knots;
    float totalLength;
};

// A new empty curve, or null when memory runs out.
SplineCurve* CreateSpline();
// Inserts before position index (clamped to 0..count; count appends) and
// recomputes the knots. False, with the curve unchanged, when memory runs out.
bool InsertSplinePoint(SplineCurve* curve, const Vec3* point, int32_t index);
void UpdateSplineKnots(SplineCurve* curve);
// t wraps into 0..1 (1.0 itself stays); a NaN or infinite t samples 0.
// With fewer than 4 points out is left alone.
void SampleSpline(const SplineCurve* curve, float t, Vec3* out);
void EvaluateSplineSegment(const Vec3* p0, const Vec3* p1, const Vec3* p2, const Vec3* p3, float u, Vec3* out);
// Frees the arrays and the record; null is ignored.
void FreeAnimTrack(SplineCurve* curve);
