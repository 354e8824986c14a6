/*
 * Keeps a spline through points together with a time from 0 to 1 for each, and turns a time into a
 * position. Times grow with distance along the curve, so even time steps give roughly even travel.
 * An open track of n points has n - 3 segments, its end points just shaping the curve, while a
 * looped one has n and wraps around. Reading keeps stored times that pass the check and rebuilds
 * the others, because the samplers search for the first segment end at or after the time. Fewer
 * than four points make no segment.
 */
#include "world/AnimTrack.h"

#include <cstdlib>
#include <cstring>

#include "base/ByteOrder.h"
#include "platform/DataStream.h"

namespace {

// Infinity minus itself and NaN minus itself are both NaN, which never equals 0.
bool Finite(float v) { return v - v == 0.0f; }

// Adding n before the second remainder handles negative indices: with 5 points, -1 gives 4 and 6
// gives 1. The track must have at least one point.
const Vec3& Point(const AnimTrack* t, int32_t i) {
    const int32_t n = t->curve.count;
    return t->curve.points[((i % n) + n) % n];
}

// Five chords over u = 0.2 .. 1.0 from the segment's start.
float SegmentLength(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
    Vec3 from = p1, to, d;
    float length = 0.0f;
    for (int32_t k = 1; k <= 5; ++k) {
        EvaluateSplineSegment(&p0, &p1, &p2, &p3, 0.2f * static_cast<float>(k), &to);
        SubtractVec3(&to, &from, &d);
        length += GetVec3Length(&d);
        from = to;
    }
    return length;
}

// Reads points i to i + 3, so i may be at most n - 4. The piece measured lies between the middle
// two.
float OpenSegmentLength(const AnimTrack* t, int32_t i) {
    const Vec3* p = t->curve.points + i;
    return SegmentLength(p[0], p[1], p[2], p[3]);
}

float LoopedSegmentLength(const AnimTrack* t, int32_t i) {
    return SegmentLength(Point(t, i - 1), Point(t, i), Point(t, i + 1), Point(t, i + 2));
}

// Equal times would divide by zero: such a segment counts as its start.
float Fraction(float t, float from, float to) {
    const float span = to - from;
    // The negated test also catches a NaN span, which span <= 0 would let through.
    if (!(span > 0.0f)) return 0.0f;
    return (t - from) / span;
}

void EvaluateLooped(const AnimTrack* t, int32_t i, float u, Vec3* out) {
    const Vec3 p0 = Point(t, i - 1), p1 = Point(t, i), p2 = Point(t, i + 1), p3 = Point(t, i + 2);
    EvaluateSplineSegment(&p0, &p1, &p2, &p3, u, out);
}

}  // namespace

// The caller owns the result and releases it with FreeAnimTrack. A count of 0 gives a valid track
// with null arrays.
AnimTrack* CreateAnimTrack(int32_t count, int32_t looped) {
    if (count < 0) return nullptr;
    auto* t = static_cast<AnimTrack*>(std::calloc(1, sizeof(AnimTrack)));
    if (!t) return nullptr;
    t->looped = looped;
    if (count > 0) {
        t->curve.points = static_cast<Vec3*>(std::calloc(static_cast<size_t>(count), sizeof(Vec3)));
        t->curve.knots = static_cast<float*>(std::calloc(static_cast<size_t>(count), sizeof(float)));
        if (!t->curve.points || !t->curve.knots) {
            FreeAnimTrack(t);
            return nullptr;
        }
    }
    t->curve.count = count;
    return t;
}

// Times must be finite, never fall and stay within 0 to 1; starting last at 0 also refuses a
// negative first time. Equal neighbours are allowed, since an open track begins with two zeros.
bool AnimTrackTimesUsable(const AnimTrack* t) {
    if (!t) return false;
    const int32_t n = t->curve.count;
    float last = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float v = t->curve.knots[i];
        if (!Finite(v) || v < last || v > 1.0f) return false;
        last = v;
    }
    if (n < 4) return true;
    // Times that never leave the start (a tool that wrote none) cover no track.
    if (t->looped) return t->curve.knots[0] == 0.0f && t->curve.knots[n - 1] > 0.0f;
    // The curve of an open track ends at the second to last point, so that time must reach the
    // end. The small tolerance accepts sums that rounding left just below 1.
    return t->curve.knots[n - 2] >= 0.999f;
}

AnimTrack* ReadAnimTrack(DataStream* stream, uint64_t available, uint32_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    if (!stream || available < ANIM_TRACK_STORED_HEAD) return nullptr;
    uint8_t head[ANIM_TRACK_STORED_HEAD];
    if (stream->Read(head, sizeof head) != kStreamOk) return nullptr;
    const int32_t n = static_cast<int32_t>(ReadU32LE(head + 4));
    // Worked out in 64 bits and compared with the available bytes before anything is allocated, so
    // a large count cannot wrap or ask for memory the data does not back.
    const uint64_t size = ANIM_TRACK_STORED_HEAD + uint64_t{ANIM_TRACK_POINT_BYTES} * static_cast<uint64_t>(n < 0 ? 0 : n);
    if (n < 0 || size > available) return nullptr;
    AnimTrack* t = CreateAnimTrack(n, static_cast<int32_t>(ReadU32LE(head + 20)));
    if (!t) return nullptr;
    t->curve.totalLength = ReadF32LE(head + 16);
    uint8_t b[12];
    bool ok = true;
    // All points are stored before all times, hence two passes. The first failed read stops both
    // loops, and the partly filled track is freed below.
    for (int32_t i = 0; ok && i < n; ++i) {
        ok = stream->Read(b, 12) == kStreamOk;
        if (ok) t->curve.points[i] = {ReadF32LE(b), ReadF32LE(b + 4), ReadF32LE(b + 8)};
    }
    for (int32_t i = 0; ok && i < n; ++i) {
        ok = stream->Read(b, 4) == kStreamOk;
        if (ok) t->curve.knots[i] = ReadF32LE(b);
    }
    if (!ok) {
        FreeAnimTrack(t);
        return nullptr;
    }
    // A length that is not finite also triggers a rebuild, which replaces the times along with the
    // length.
    if (!AnimTrackTimesUsable(t) || !Finite(t->curve.totalLength)) RebuildAnimTrackTimes(t);
    if (bytesRead) *bytesRead = static_cast<uint32_t>(size);
    return t;
}

// Gives the copy its own arrays, and takes times and length as they are without measuring again.
AnimTrack* CopyAnimTrack(const AnimTrack* track) {
    if (!track) return nullptr;
    AnimTrack* t = CreateAnimTrack(track->curve.count, track->looped);
    if (!t) return nullptr;
    const size_t n = static_cast<size_t>(track->curve.count);
    if (n > 0) {
        std::memcpy(t->curve.points, track->curve.points, n * sizeof(Vec3));
        std::memcpy(t->curve.knots, track->curve.knots, n * sizeof(float));
    }
    t->curve.totalLength = track->curve.totalLength;
    return t;
}

float GetAnimTrackLength(const AnimTrack* t) {
    if (!t || t->curve.count < 4) return 0.0f;
    const int32_t n = t->curve.count;
    float length = 0.0f;
    if (t->looped) {
        for (int32_t i = 0; i < n; ++i) length += LoopedSegmentLength(t, i);
    } else {
        // Six points give three open segments, starting at i = 0, 1 and 2; looped, the same points
        // give six.
        for (int32_t i = 0; i <= n - 4; ++i) length += OpenSegmentLength(t, i);
    }
    return length;
}

void RebuildAnimTrackTimes(AnimTrack* t) {
    if (!t) return;
    t->curve.totalLength = 0.0f;
    const int32_t n = t->curve.count;
    if (n < 4) return;
    float* times = t->curve.knots;
    float total = GetAnimTrackLength(t);
    // The total divides every segment length below, so a track whose points all coincide needs a
    // value other than 0.
    if (total == 0.0f || !Finite(total)) total = 0.01f;
    t->curve.totalLength = total;
    if (t->looped) {
        times[0] = 0.0f;
        // The closing segment back to point 0 has no entry of its own; it runs from the last time
        // to 1. Four equal segments give 0, 0.25, 0.5 and 0.75.
        for (int32_t i = 1; i < n; ++i) times[i] = times[i - 1] + LoopedSegmentLength(t, i - 1) / total;
    } else {
        // Segment i starts at point i + 1, so points 0 and 1 share time 0. Five points with
        // segment lengths 3 and 1 give 0, 0, 0.75, 1, 1.
        times[0] = times[1] = 0.0f;
        for (int32_t i = 0; i <= n - 4; ++i) times[i + 2] = times[i + 1] + OpenSegmentLength(t, i) / total;
        // Pins the end to exactly 1, since the summed fractions can round to slightly less and a
        // sample at 1 would then find no segment.
        times[n - 2] = times[n - 1] = 1.0f;
    }
    // Points at no finite place leave times nobody can search: all at the start.
    if (!AnimTrackTimesUsable(t))
        for (int32_t i = 0; i < n; ++i) times[i] = 0.0f;
}

void SampleLoopedAnimTrack(const AnimTrack* t, float at, Vec3* out) {
    if (!t || !out || t->curve.count < 4 || !Finite(at)) return;
    const int32_t n = t->curve.count;
    const float* times = t->curve.knots;
    for (int32_t i = 0; i <= n - 2; ++i) {
        if (times[i + 1] >= at) {
            EvaluateLooped(t, i, Fraction(at, times[i], times[i + 1]), out);
            return;
        }
    }
    // No stored time reached the requested one, so it lies in the closing segment. With times 0,
    // 0.25, 0.5 and 0.75, a time of 0.9 gives (0.9 - 0.75) / 0.25 = 0.6.
    EvaluateLooped(t, n - 1, Fraction(at, times[n - 1], 1.0f), out);
}

void SampleAnimTrack(const AnimTrack* t, float at, Vec3* out) {
    if (!t || !out || t->curve.count < 4 || !Finite(at)) return;
    if (t->looped) {
        SampleLoopedAnimTrack(t, at, out);
        return;
    }
    const int32_t n = t->curve.count;
    const float* times = t->curve.knots;
    // With times 0, 0, 0.75, 1, 1, a time of 0.9 stops at i = 1 with fraction 0.6, between points
    // 2 and 3. A time past the last segment end leaves out unchanged.
    for (int32_t i = 0; i <= n - 4; ++i) {
        if (times[i + 2] >= at) {
            const Vec3* p = t->curve.points + i;
            EvaluateSplineSegment(&p[0], &p[1], &p[2], &p[3], Fraction(at, times[i + 1], times[i + 2]), out);
            return;
        }
    }
}

// Searches as SampleLoopedAnimTrack does, whatever the looped flag says, and reports the point
// where the segment starts. Unusable input gives index 0 and fraction 0; either output may be
// null.
void FindAnimTrackSegment(const AnimTrack* t, float at, int32_t* index, float* fraction) {
    int32_t i = 0;
    float f = 0.0f;
    if (t && t->curve.count >= 4 && Finite(at)) {
        const int32_t n = t->curve.count;
        const float* times = t->curve.knots;
        // Starts from the closing segment, which stands unless the loop finds an earlier one.
        i = n - 1;
        f = Fraction(at, times[n - 1], 1.0f);
        for (int32_t k = 0; k <= n - 2; ++k) {
            if (times[k + 1] >= at) {
                i = k;
                f = Fraction(at, times[k], times[k + 1]);
                break;
            }
        }
    }
    if (index) *index = i;
    if (fraction) *fraction = f;
}
