// The balance wobble of a trick: a point that drifts by itself, turning now
// and then, and that the rider's inputs nudge; the rider falls when it leaves
// the unit range. Every update inside it earns balance points.
#pragma once

#include <cstdint>

#include "base/Maths.h"

constexpr float WOBBLE_NUDGE_STEP = 0.00025f;
constexpr float WOBBLE_START_DRIFT = 0.0001f;
constexpr float WOBBLE_MIN_DRIFT = 0.003f;
constexpr float WOBBLE_MAX_DRIFT = 0.008f;
constexpr int32_t WOBBLE_FIRST_TURN = 50;

struct BalanceWobble {
    Vec3 offset;
    Vec3 drift;
    float points;
    float nudgeStep;
    int32_t axes;   // 1: only x counts; 2: x and y
};

void InitBalanceWobble(BalanceWobble* wobble);
void StartBalanceWobble(BalanceWobble* wobble, int32_t axes);
// 1 while balanced, 0 once fallen.
int32_t UpdateBalanceWobble(BalanceWobble* wobble);
void NudgeWobbleLeft(BalanceWobble* wobble);
void NudgeWobbleRight(BalanceWobble* wobble);
void NudgeWobbleForward(BalanceWobble* wobble);
void NudgeWobbleBack(BalanceWobble* wobble);
