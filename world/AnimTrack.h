// Animation tracks: Catmull-Rom paths through a list of points, parameterised
// by arc length over 0..1, open (through points 1 .. N - 2) or looped (through
// every point and closing). The moving dynamic objects follow them.
#pragma once

#include <cstdint>

#include "base/Spline.h"

class DataStream;

constexpr uint32_t ANIM_TRACK_RECORD_SIZE = 20;
constexpr uint32_t ANIM_TRACK_STORED_HEAD = 24;    // a word, then the record
constexpr uint32_t ANIM_TRACK_POINT_BYTES = 16;    // a point and its time

// Leads with the curve record, so FreeAnimTrack releases either.
struct AnimTrack {
    SplineCurve curve;   // count, points, times, total length
    int32_t looped;      // 0 open, else looped
};

inline void FreeAnimTrack(AnimTrack* track) { FreeAnimTrack(reinterpret_cast<SplineCurve*>(track)); }

// A new track of count points, all zero, or null when memory runs out (or the
// count is negative).
AnimTrack* CreateAnimTrack(int32_t count, int32_t looped);
// Reads the stored form (a word, the record, the points, the times) when it
// fits in `available` bytes; bytes read = 24 + 16 x N. Times that are not
// usable (below) are rebuilt from the points. Null for a
// negative count, a track longer than `available`, a failed read or no memory.
AnimTrack* ReadAnimTrack(DataStream* stream, uint64_t available, uint32_t* bytesRead);
AnimTrack* CopyAnimTrack(const AnimTrack* track);
void RebuildAnimTrackTimes(AnimTrack* track);
float GetAnimTrackLength(const AnimTrack* track);
// With fewer than 4 points, t outside the track (open) or not finite, out is
// left as it was.
void SampleAnimTrack(const AnimTrack* track, float t, Vec3* out);
void SampleLoopedAnimTrack(const AnimTrack* track, float t, Vec3* out);
// The looped segment holding t and the fraction through it; a segment of no
// length gives fraction 0. Index 0, fraction 0 for a track under 4 points.
void FindAnimTrackSegment(const AnimTrack* track, float t, int32_t* index, float* fraction);
// Whether the times stay finite in 0..1 without falling and span the track:
// an open track's reach 1 at point N - 2, a looped track's start at 0 and
// leave it.
bool AnimTrackTimesUsable(const AnimTrack* track);
