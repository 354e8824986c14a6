/*
 * Carries a stunt from request to points. A request stores the number and arms a countdown;
 * UpdateStunt runs it down, lets SelectStuntPose check place, speed and control scheme, and starts
 * the clip. When the clip ends, a second countdown leads to the points. All progress is kept in
 * the body's fields, so the order of the blocks in UpdateStunt matters.
 */
#include "sim/Stunts.h"

#include "sim/BikeBody.h"

const StuntPose StuntPoseTable[STUNT_COUNT] = {
    {1, 2, 1, 1},  {2, 2, 1, 1},  {3, 2, 1, 2},  {4, 0, 0, 1},  {5, 2, 1, 2},  {6, 2, 1, 2},
    {7, 2, 1, 2},  {8, 0, 0, 1},  {9, 0, 0, 1},  {10, 2, 1, 1}, {11, 0, 0, 1}, {12, 0, 0, 1},
    {15, 2, 1, 2}, {19, 2, 1, 2}, {24, 2, 1, 2}, {25, 2, 1, 2}, {26, 2, 1, 2}, {27, 1, 1, 2},
    {29, 2, 1, 1}, {32, 2, 1, 2}, {33, 2, 1, 1}, {34, 1, 1, 1}, {35, 2, 1, 2}, {36, 1, 1, 1},
};

StuntPose LookUpStuntPose(int32_t stunt, int32_t placeRule) {
    if (stunt >= 1 && stunt <= STUNT_COUNT) return StuntPoseTable[stunt - 1];
    return {0, placeRule, 1, 1};
}

namespace {

RiderModelInstance* ModelOf(BikeBody* b) { return b->owner ? b->owner->model : nullptr; }

}  // namespace

void RequestStunt(BikeBody* b, int32_t stunt) {
    b->stuntNumber = stunt;
    if (stunt == 0) return;
    const RiderModelInstance* m = ModelOf(b);
    // A body without a model counts as having its feet up.
    const bool feetUp = !m || (m->pose[POSE_FIRST_FOOT] == 0.0f && m->pose[POSE_SECOND_FOOT] == 0.0f);
    // A repeated request replaces the number but does not restart a running countdown.
    if (feetUp && b->stuntStartDelay == 0) b->stuntStartDelay = STUNT_START_DELAY;
}

int32_t SelectStuntPose(BikeBody* b) {
    const StuntPose pose = LookUpStuntPose(b->stuntNumber, b->stuntPlaceRule);
    b->stuntPlaceRule = pose.placeRule;
    b->wobbleActive = pose.wobbleActive;
    const bool grounded = b->contactBits != 0;
    const int32_t scheme = b->handling.controlScheme;
    const bool brainKind = b->kind == BODY_COMPUTER || b->kind == BODY_SHOWCASE;
    int32_t trick = pose.trick;
    if (pose.placeRule == STUNT_PLACE_AIR && grounded) trick = 0;
    if (pose.placeRule == STUNT_PLACE_FAST_ON_GROUND && grounded && b->speed < 50.0f) trick = 0;
    if (pose.wobbleActive && scheme == 0 && !brainKind) trick = 0;
    if (pose.wobbleAxes == 2 && scheme != 2) trick = 0;
    // The wobble is started even when the trick was refused above.
    StartBalanceWobble(&b->wobble, pose.wobbleAxes);
    return trick;
}

void UpdateStunt(BikeBody* b) {
    RiderModelInstance* m = ModelOf(b);
    if (b->stuntStartDelay > 0 && --b->stuntStartDelay == 0) b->stuntStartNow = 1;
    if (b->stuntAwardDelay > 0) {
        // Points are read as the countdown ends, not when the clip does.
        if (b->stuntAwardDelay == 1) b->pendingPoints += b->wobbleActive ? b->wobble.points : STUNT_GROUND_POINTS;
        --b->stuntAwardDelay;
    }
    if (b->stuntStartNow) {
        // If another clip is still playing, the start is dropped rather than postponed.
        if (IsRiderClipDone(m)) {
            b->trick = SelectStuntPose(b);
            StartRiderClip(m, b->trick);
            if (b->trick != 0) PlayCheerSound(b->soundSet);
        } else {
            b->trick = 0;
        }
        b->stuntStartNow = 0;
    }
    // Asked again, since the start above may have changed the answer.
    const bool done = IsRiderClipDone(m);
    if (done && b->trick != 0) {
        b->stuntNumber = 0;
        StopRiderClip(m);
        b->trick = 0;
        if (m) {
            m->pose[POSE_FORE_AFT] = m->pose[POSE_SIDE] = m->pose[POSE_CROUCH] = 0.0f;
            m->clipProgress = 0.0f;
        }
        if (b->riding) b->stuntAwardDelay = STUNT_AWARD_DELAY;
    }
    // Drops a request that led to no trick, once neither countdown is running.
    if (done && b->stuntNumber != 0 && b->stuntStartDelay == 0 && b->stuntAwardDelay == 0) {
        b->stuntNumber = 0;
        b->trick = 0;
    }
}
