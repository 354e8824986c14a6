/*
 * Moves a balance point by its drift on each update, tests it against the unit range and scores
 * how near the centre it stays. StartBalanceWobble has to set the axes and a drift direction
 * before the updates. The countdown to the next turn lives in StuntGlobals, so wobbles running
 * together would share it.
 */
#include "sim/BalanceWobble.h"

#include "sim/SimRandom.h"
#include "sim/StuntState.h"

namespace {

float SignedFraction() {
    return (static_cast<float>(SimRand()) / static_cast<float>(SIM_RAND_LIMIT) - 0.5f) * 2.0f;
}

void ScaleToLength(Vec3* v, float length) {
    const float l = GetVec3Length(v);
    // Written as a negated test so that NaN is turned away along with zero, which has no direction
    // to scale.
    if (!(l > 0.0f)) return;
    ScaleVec3(v, v, length / l);
}

}  // namespace

void InitBalanceWobble(BalanceWobble* w) {
    w->offset = {0.0f, 0.0f, 0.0f};
    w->drift = {0.0f, 0.0f, 0.0f};
    w->points = 0.0f;
    w->nudgeStep = WOBBLE_NUDGE_STEP;
    w->axes = 1;
}

void StartBalanceWobble(BalanceWobble* w, int32_t axes) {
    StuntGlobals.wobbleCounter = WOBBLE_FIRST_TURN;
    w->points = 0.0f;
    w->axes = axes;
    const float x = SignedFraction();
    const float y = axes == 2 ? SignedFraction() : 0.0f;
    w->drift = {x, y, 0.0f};
    // This is below WOBBLE_MIN_DRIFT, so the first update already lifts it to 0.003; what lasts is
    // the direction.
    ScaleToLength(&w->drift, WOBBLE_START_DRIFT);
    w->offset = {0.0f, 0.0f, 0.0f};
}

int32_t UpdateBalanceWobble(BalanceWobble* w) {
    StuntProcessState& g = StuntGlobals;
    if (--g.wobbleCounter <= 0) {
        g.wobbleCounter = g.wobblePeriod;
        // At right angles to the drift, so adding up to 0.002 along it mainly turns the drift to
        // one side.
        Vec3 p = {-w->drift.y, w->drift.x, 0.0f};
        NormalizeVec3(&p);
        Vec3 turn;
        ScaleVec3(&p, &turn, 0.002f * SignedFraction());
        AddVec3(&w->drift, &turn, &w->drift);
    }
    const float l = GetVec3Length(&w->drift);
    if (l > WOBBLE_MAX_DRIFT) {
        ScaleToLength(&w->drift, WOBBLE_MAX_DRIFT);
    } else if (l < WOBBLE_MIN_DRIFT) {
        ScaleToLength(&w->drift, WOBBLE_MIN_DRIFT);
    }
    AddVec3(&w->offset, &w->drift, &w->offset);
    if (w->axes == 2) {
        const float a = GetVec3Length(&w->offset);
        if (!(a <= 1.0f)) return 0;
        const float r = 1.0f - a;
        // Points fall with the cube of the distance: at 0.5 from the centre, two axes earn 0.375
        // and one axis 0.125.
        w->points += r * r * r * 3.0f;
        return 1;
    }
    const float a = w->offset.x < 0.0f ? -w->offset.x : w->offset.x;
    if (!(a <= 1.0f)) return 0;
    const float r = 1.0f - a;
    w->points += r * r * r;
    return 1;
}

void NudgeWobbleLeft(BalanceWobble* w) { w->offset.x -= w->nudgeStep; }
void NudgeWobbleRight(BalanceWobble* w) { w->offset.x += w->nudgeStep; }
void NudgeWobbleForward(BalanceWobble* w) {
    if (w->axes == 2) w->offset.y += w->nudgeStep;
}
void NudgeWobbleBack(BalanceWobble* w) {
    if (w->axes == 2) w->offset.y -= w->nudgeStep;
}
