// Tables, table look-ups, conversions and the fast floating-point scope.

#include "base/Maths.h"

#include <cmath>

// The extra quarter lets LookupCos add 1024 to an index without wrapping: the highest, 4095 + 1024
// = 5119, is the last entry.
float SineTable[SINE_TABLE_SIZE];
uint32_t SqrtTable[SQRT_TABLE_SIZE];

// The routine is set from the start, so FloatToInt works before any scope is entered.
FastFpuState FastFpuScope = {0, false, false, &FloatToIntTruncate};

namespace {

float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t BitsFromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

int64_t TruncateToInt64(float value) {
    // 2^63 is exactly representable; anything at or beyond it (or NaN) has no
    // 64-bit value and yields "integer indefinite".
    if (!(value > -9223372036854775808.0f && value < 9223372036854775808.0f)) return INT64_MIN;
    return static_cast<int64_t>(value);
}

} // namespace

float ComputeSin(float radians) {
    return static_cast<float>(std::sin(static_cast<double>(radians)));
}

// The index fills the top 13 mantissa bits. FastSqrt uses the lowest exponent bit to pick the
// half: 4.0 has it set, reads entry 8192 with mantissa 0, and halving the exponent gives 2.0.
void BuildMathTables() {
    for (uint32_t i = 0; i < 8192; ++i) {
        // First table: mantissa of sqrt(2 (1 + i/8192)); second: sqrt(1 + i/8192).
        const float two = FloatFromBits((i << 10) | 0x40000000u);
        const float one = FloatFromBits((i << 10) | 0x3F800000u);
        SqrtTable[i] = BitsFromFloat(std::sqrt(two)) & 0x007FFFFFu;
        SqrtTable[8192 + i] = BitsFromFloat(std::sqrt(one)) & 0x007FFFFFu;
    }
    for (int32_t i = 0; i < SINE_TABLE_SIZE; ++i) {
        const float angle = static_cast<float>(i) * SINE_TABLE_STEP;
        SineTable[i] = ComputeSin(angle);
    }
}

int64_t FloatToIntTruncate(float value) { return TruncateToInt64(value); }

int64_t FloatToIntFast(float value) { return TruncateToInt64(value); }

// Only the outermost entry saves the mode and switches; nested entries just count, so each needs
// its own LeaveFastFpu.
void EnterFastFpu() {
    if (FastFpuScope.depth != 0) {
        ++FastFpuScope.depth;
        return;
    }
    FastFpuScope.depth = 1;
    FastFpuScope.savedTruncating = FastFpuScope.truncating;
    FastFpuScope.truncating = true;
    FastFpuScope.floatToInt = &FloatToIntFast;
}

void LeaveFastFpu() {
    // An unmatched leave is ignored, so the depth never goes negative.
    if (FastFpuScope.depth == 0) return;
    if (--FastFpuScope.depth == 0) {
        FastFpuScope.truncating = FastFpuScope.savedTruncating;
        FastFpuScope.floatToInt = &FloatToIntTruncate;
    }
}

bool IsFastFpuActive() { return FastFpuScope.depth != 0; }

int32_t IntersectSegments2D(float x1, float y1, float x2, float y2,
                            float x3, float y3, float x4, float y4) {
    const float dax = x2 - x1, day = y2 - y1;
    const float dbx = x3 - x4, dby = y3 - y4;
    const float dcx = x1 - x3, dcy = y1 - y3;

    // Bounding ranges first: cheap rejection, inclusive at the ends.
    float lo, hi;
    if (dax < 0.0f) { lo = x2; hi = x1; } else { lo = x1; hi = x2; }
    // dbx is x3 - x4, so a positive value means x4 is the lower end.
    if (dbx > 0.0f) {
        if (hi < x4 || x3 < lo) return 0;
    } else {
        if (hi < x3 || x4 < lo) return 0;
    }
    if (day < 0.0f) { lo = y2; hi = y1; } else { lo = y1; hi = y2; }
    if (dby > 0.0f) {
        if (hi < y4 || y3 < lo) return 0;
    } else {
        if (hi < y3 || y4 < lo) return 0;
    }

    // The crossing lies at fraction d/f along the first segment and e/f along the second.
    // Comparing numerators with f avoids dividing, and the tests flip with its sign. For
    // (0,0)-(2,2) and (0,2)-(2,0), f = -8 and d = e = -4, so both cross halfway.
    const float f = day * dbx - dax * dby;
    const float d = dby * dcx - dbx * dcy;
    if (f > 0.0f) {
        if (d < 0.0f || d > f) return 0;
    } else {
        if (d > 0.0f || d < f) return 0;
    }
    const float e = dax * dcy - day * dcx;
    if (f > 0.0f) {
        if (e < 0.0f || e > f) return 0;
    } else {
        if (e > 0.0f || e < f) return 0;
    }
    // With f zero the segments are parallel, and the tests above passed only if d and e were
    // exactly zero.
    return f == 0.0f ? 2 : 1;
}
