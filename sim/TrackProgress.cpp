/*
 * Follows a body along its course and measures how far its heading is off the target.
 * UpdateTrackProgress uses start grid points in event mode 2 and the AI track's nodes and gates
 * otherwise. Both ways move the target sequence, progress lap and progress fraction, after which
 * the respawn points are saved and the heading error is taken from the current target. The
 * off-track count and the start line test rely on one call per simulation step.
 */
#include "sim/TrackProgress.h"

#include "base/ConfigRecord.h"
#include "sim/BikeBody.h"
#include "sim/LapTimes.h"
#include "sim/RaceGlobals.h"
#include "sim/SimRandom.h"
#include "world/AiTrack.h"

namespace {

constexpr float kDegreesPerRadian = 57.29578f;

const Vec3 kZero = {0.0f, 0.0f, 0.0f};

// A missing node counts as a zero point.
const Vec3& Target(const AiTrackNode* n) { return n ? n->target : kZero; }
const Vec3& GateA(const AiTrackNode* n) { return n ? n->gateA : kZero; }
const Vec3& GateB(const AiTrackNode* n) { return n ? n->gateB : kZero; }

int32_t Lap(const BikeBody* b) { return b->owner ? b->owner->lapIndex : 0; }
void SetProgressLap(BikeBody* b, int32_t lap) {
    if (b->owner) b->owner->progressLap = lap;
}

// The course points in use: never past the grid, nor past the race count.
int32_t CoursePointCount() {
    int32_t n = Config.raceCount < START_GRID_SIZE ? Config.raceCount : START_GRID_SIZE;
    // At least one point, so that sequence 0 stays valid when the race count is zero or negative.
    return n < 1 ? 1 : n;
}

void CoursePointProgress(BikeBody* b) {
    const int32_t count = CoursePointCount();
    if (b->targetSequence < 0 || b->targetSequence >= count) b->targetSequence = 0;
    b->targetPoint = GetStartGrid()[b->targetSequence];
    const float dx = b->targetPoint.x - b->centre.x, dy = b->targetPoint.y - b->centre.y;
    const float d = FastSqrt(dx * dx + dy * dy);
    // Falls evenly with distance: 1000 units away gives 0.75, and 4000 or more gives 0.
    const float f = 1.0f - d * 0.00025f;
    b->progressFraction = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
    if (d >= 30.0f) return;
    b->targetSequence += 1;
    if (b->targetSequence < count) {
        SetProgressLap(b, Lap(b));
    } else {
        b->targetSequence = 0;
        // The lap index is read before CompleteLap runs, so this value does not depend on what
        // that call does to it.
        SetProgressLap(b, Lap(b) + 1);
        if (b->owner) CompleteLap(b->owner);
    }
    b->targetPoint = GetStartGrid()[b->targetSequence];
}

// The z part of the cross product; its sign tells on which side of a the vector b lies.
float Cross2(const Vec3& a, const Vec3& b) { return a.x * b.y - a.y * b.x; }

// The rear wheel went over the start line in the last step.
bool CrossedStartLine(const BikeBody* b, const AiTrackNode* start) {
    const Vec3 line = {start->gateB.x - start->gateA.x, start->gateB.y - start->gateA.y, 0.0f};
    const Vec3& now = b->spring.particles[BIKE_REAR].position;
    const Vec3 before = {b->rearBeforeStep.x - start->gateA.x, b->rearBeforeStep.y - start->gateA.y, 0.0f};
    const Vec3 after = {now.x - start->gateA.x, now.y - start->gateA.y, 0.0f};
    // Opposite signs mean the wheel changed sides. For a line from (0,0) to (10,0), going from y =
    // -1 to y = 2 gives -10 * 20 = -200, a crossing. Touching the line counts too. The line is
    // endless here, so PathProgress also checks that the body is near the gate.
    return Cross2(line, before) * Cross2(line, after) <= 0.0f;
}

// Here max is the highest valid sequence, not a count: with max 9, 9 is followed by 0 and 0 is
// preceded by 9.
int32_t NextSequence(int32_t s, int32_t max) { return s + 1 > max ? 0 : s + 1; }
int32_t PreviousSequence(int32_t s, int32_t max) { return s - 1 < 0 ? max : s - 1; }

void ReachNode(BikeBody* b, const AiTrackNode* node, int32_t max) {
    // Comes before the lap index is read below, so the progress lap follows whatever lap
    // CompleteLap leaves.
    if (node == b->startNode && b->owner) CompleteLap(b->owner);
    b->targetSequence += 1;
    if (b->targetSequence > max) {
        b->targetSequence = 0;
        SetProgressLap(b, Lap(b) + 1);
    } else {
        SetProgressLap(b, Lap(b));
    }
    const int32_t alternatives = GetAiTrackAlternativeCount(b->targetSequence);
    // With fewer than two alternatives no random number is drawn, which matters for the draws that
    // follow from the same stream.
    b->chosenAlternative = alternatives < 2 ? 0 : SimRand() % alternatives;
    if (b->kind == BODY_COMPUTER || b->kind == BODY_SHOWCASE) {
        const AiTrackNode* n = GetAiTrackNode(b->targetSequence, b->chosenAlternative);
        // Picks a point between the two gate posts: a draw of 0 gives 0.3 of the way from A to B,
        // half the limit gives 0.5.
        const float f = static_cast<float>(SimRand()) / static_cast<float>(SIM_RAND_LIMIT) * 0.4f + 0.3f;
        const Vec3& a = GateA(n);
        const Vec3& g = GateB(n);
        b->targetPoint = {g.x * f + a.x * (1.0f - f), g.y * f + a.y * (1.0f - f), g.z * f + a.z * (1.0f - f)};
    } else {
        b->targetPoint = Target(GetAiTrackNode(b->targetSequence, 0));
    }
    b->offTrackSteps = 0;
}

void PathProgress(BikeBody* b) {
    const int32_t max = GetAiTrackMaxSequence();
    if (b->targetSequence < 0 || b->targetSequence > max) b->targetSequence = 0;
    b->targetPoint = Target(GetAiTrackNode(b->targetSequence, 0));
    const int32_t prevSeq = PreviousSequence(b->targetSequence, max);
    const AiTrackNode* previous = GetAiTrackNode(prevSeq, 0);
    const AiTrackNode* earlier = GetAiTrackNode(PreviousSequence(prevSeq, max), 0);
    const AiTrackNode* next = GetAiTrackNode(NextSequence(b->targetSequence, max), 0);

    // Other riders may take any alternative, so all are tested; computer and showcase riders are
    // held to the one chosen in ReachNode.
    int32_t first = 0, last = GetAiTrackAlternativeCount(b->targetSequence) - 1;
    if (b->kind == BODY_COMPUTER) {
        first = last = b->chosenAlternative;
        if (++b->offTrackSteps > AI_OFF_TRACK_STEPS) b->riding = 0;
    } else if (b->kind == BODY_SHOWCASE) {
        first = last = b->chosenAlternative;
    }
    const bool strict = b->kind == BODY_COMPUTER || b->kind == BODY_SHOWCASE;
    const Vec3 c = {b->centre.x, b->centre.y, 0.0f};
    for (int32_t k = first; k <= last; ++k) {
        const AiTrackNode* node = GetAiTrackNode(b->targetSequence, k);
        if (!b->gatePassed) {
            // True inside the strip leading to this node's gate or the one before it. Once set it
            // holds for the rest of the call, and UpdateTrackProgress clears it for the next.
            b->gatePassed = PointInQuad(&c, &GateA(node), &GateB(node), &GateB(previous), &GateA(previous)) ||
                            PointInQuad(&c, &GateA(previous), &GateB(previous), &GateB(earlier), &GateA(earlier));
        }
        bool reached;
        if (node && node == b->startNode) {
            reached = CrossedStartLine(b, node) &&
                      (b->gatePassed || PointInQuad(&c, &GateA(next), &GateB(next), &GateB(node), &GateA(node)));
        } else {
            const Vec3& t = Target(node);
            const float dx = t.x - c.x, dy = t.y - c.y;
            const float radius = node ? node->radius : 0.0f;
            // Computer and showcase riders must come within the radius itself; for others a radius
            // of 10 reaches out to 20. A missing node has radius 0 and cannot be reached.
            const float reach = strict ? radius : 2.0f * radius;
            reached = reach > 0.0f && dx * dx + dy * dy < reach * reach;
        }
        if (reached) {
            ReachNode(b, node, max);
            // ReachNode has moved the target sequence, so a further pass would look up
            // alternatives of the next node.
            break;
        }
    }

    const Vec3& from = Target(previous);
    const float sx = b->targetPoint.x - from.x, sy = b->targetPoint.y - from.y;
    const float qx = b->centre.x - from.x, qy = b->centre.y - from.y;
    // Projects the body onto the line from the previous node to the target. With nodes at (0,0)
    // and (100,0), a body at (25,10) gets 0.25; one at (-50,0) gets -0.5, which is softened to
    // -0.05.
    const float s2 = sx * sx + sy * sy;
    // A target on the previous node has no direction to measure along.
    float p = s2 > 0.0f ? (qx * sx + qy * sy) / s2 : 0.0f;
    if (p > 1.0f) p = 1.0f;
    if (p < 0.0f) p *= 0.1f;
    b->progressFraction = p;
}

}  // namespace

float UpdateTrackProgress(BikeBody* b) {
    if (!b->hasTarget) {
        b->insideTrackArea = IsInsideTrackArea(b->centre.x, b->centre.y) ? 1 : 0;
        if (b->insideTrackArea) b->areaSequence = b->targetSequence;
        b->areaPoint = b->centre;
        return 0.0f;
    }
    // Cleared before the path test, which alone sets it, so event mode 2 leaves the gate respawn
    // point untouched.
    b->gatePassed = 0;
    if (Config.eventMode == 2) {
        CoursePointProgress(b);
    } else {
        PathProgress(b);
    }
    b->insideTrackArea = IsInsideTrackArea(b->centre.x, b->centre.y) ? 1 : 0;
    if (b->insideTrackArea) {
        b->areaPoint = b->centre;
        b->areaSequence = b->targetSequence;
        if (b->gatePassed) {
            b->gatePoint = b->centre;
            b->gateSequence = b->targetSequence;
            b->gateLap = b->owner ? b->owner->progressLap : 0;
        }
    }

    Vec3 h = {b->forward.x, b->forward.y, 0.0f};
    Vec3 t = {b->targetPoint.x - b->centre.x, b->targetPoint.y - b->centre.y, 0.0f};
    // No heading or no direction to the target: nothing to correct.
    if (h.x * h.x + h.y * h.y == 0.0f || t.x * t.x + t.y * t.y == 0.0f) return 0.0f;
    NormalizeVec3(&h);
    NormalizeVec3(&t);
    float d = DotVec3(&h, &t);
    // Rounding can push the dot product of two unit vectors just past 1, outside the range of the
    // arc cosine.
    d = d < -1.0f ? -1.0f : d > 1.0f ? 1.0f : d;
    const float e = MathAcos(d) * kDegreesPerRadian;
    // Heading (0,1) with the target towards (1,0) gives a cross product of 1, hence +90 degrees.
    return Cross2(t, h) < 0.0f ? -e : e;
}
