/*
 * Checks the table-driven maths routines against the standard library, values worked out by hand
 * and an exact integer reference. The fixture builds the lookup tables and unwinds the fast-FPU
 * scope before and after each test, because the depth of that scope is global and changes how
 * angles become table indices: rounded to nearest outside it, truncated inside. Results that are
 * exact by construction are compared for equality, and those that pass through a table mostly get
 * a tolerance taken from the table's step.
 */
#include "base/Maths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Gives each test built tables and a scope depth of 0. The loops are needed because the scope
// nests: a single leave would not undo several enters.
class MathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        while (IsFastFpuActive()) LeaveFastFpu();
    }
    // A test that ends inside the scope would otherwise change the angle rounding in the next one.
    void TearDown() override {
        while (IsFastFpuActive()) LeaveFastFpu();
    }
};

// Copies the bytes instead of casting the pointer, which the aliasing rules forbid. Comparing bits
// also tells +0 from -0, which compare equal as floats.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float FromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

constexpr float kPi = 3.14159265358979f;

// ---------------------------------------------------------------------------
// Square root

TEST_F(MathsTest, SqrtTableHoldsMantissasOfBothOctaves) {
    // The first 8192 entries belong to inputs from 2 up to 4 and the next 8192 to inputs from 1 up
    // to 2. A root halves the exponent, so odd and even exponents need separate halves. Entry 0 is
    // therefore the root of 2.
    EXPECT_EQ(SqrtTable[0], Bits(std::sqrt(2.0f)) & 0x7FFFFFu);
    EXPECT_EQ(SqrtTable[8192], 0u); // sqrt(1) has an empty mantissa
    // Shifting by 10 puts the 13 index bits at the top of the 23-bit mantissa. Index 4096, for
    // example, would stand for 3.0 in the first half and 1.5 in the second.
    for (uint32_t i : {1u, 100u, 4095u, 8191u}) {
        EXPECT_EQ(SqrtTable[i], Bits(std::sqrt(FromBits((i << 10) | 0x40000000u))) & 0x7FFFFFu) << i;
        EXPECT_EQ(SqrtTable[8192 + i], Bits(std::sqrt(FromBits((i << 10) | 0x3F800000u))) & 0x7FFFFFu) << i;
        // Sign and exponent bits are clear, so an exponent can be joined to the entry without
        // masking it first.
        EXPECT_EQ(SqrtTable[i] & ~0x7FFFFFu, 0u);
    }
}

TEST_F(MathsTest, FastSqrtExactPoints) {
    EXPECT_EQ(FastSqrt(4.0f), 2.0f);
    EXPECT_EQ(FastSqrt(1.0f), 1.0f);
    EXPECT_EQ(FastSqrt(0.25f), 0.5f);
    EXPECT_EQ(FastSqrt(2.0f), 1.4142135f);
    EXPECT_EQ(FastSqrt(2.0f), std::sqrt(2.0f));
    // Exact in spite of the table: 1.0e6 is 15625 x 64, and 15625 has 13 bits after its leading
    // one, so the index loses nothing. The other inputs are powers of two with an empty mantissa.
    EXPECT_EQ(FastSqrt(1.0e6f), 1000.0f);
}

TEST_F(MathsTest, FastSqrtOfZeroNegativeZeroAndDenormalsIsZero) {
    for (uint32_t bits : {0x00000000u, 0x80000000u, 0x00000001u, 0x007FFFFFu, 0x00400000u, 0x80000001u}) {
        // All these inputs have an exponent field of 0. The result is compared as bits because it
        // has to be +0 even for negative zero.
        const float r = FastSqrt(FromBits(bits));
        EXPECT_EQ(Bits(r), 0u) << std::hex << bits;
    }
}

TEST_F(MathsTest, FastSqrtRelativeErrorSweep) {
    // Every 97th pattern across normal floats from tiny to huge.
    double worst = 0.0;
    // The step moves on by 97 table entries and also shifts the ten bits below the index, so the
    // part that the table ignores varies from one sample to the next.
    for (uint32_t bits = 0x00800000u; bits < 0x7F000000u; bits += 97 * 1024 + 13) {
        const float x = FromBits(bits);
        const double exact = std::sqrt(static_cast<double>(x));
        const double err = std::fabs(static_cast<double>(FastSqrt(x)) - exact) / exact;
        if (err > worst) worst = err;
    }
    // Dropping the ten low bits changes the input by less than 1 part in 8192, and a root halves a
    // small relative error. The limit therefore leaves about a factor of two.
    EXPECT_LT(worst, 1.0 / 8192.0);
    EXPECT_GT(worst, 0.0); // a table, not the exact root
}

// ---------------------------------------------------------------------------
// Sine and cosine

TEST_F(MathsTest, SineTableEntries) {
    // A full turn has 4096 entries, so 1024 is a quarter turn and 3072 three quarters.
    EXPECT_EQ(SineTable[0], 0.0f);
    EXPECT_EQ(SineTable[1024], 1.0f);
    EXPECT_FLOAT_EQ(SineTable[3072], -1.0f);
    EXPECT_NEAR(SineTable[2048], 0.0f, 1e-6f);
    // The table runs a quarter turn past the full circle. A cosine can then read 1024 entries
    // further on without wrapping: the last index, 4095, leads to 5119.
    EXPECT_NEAR(SineTable[5119], std::sin(5119 * 2.0 * M_PI / 4096), 1e-6);
    // The expected value repeats the precision steps of the table: the angle as a float product,
    // the sine in double, the result cut to float. Working out the angle in double could differ in
    // the last bit.
    for (int i = 0; i < SINE_TABLE_SIZE; i += 37)
        EXPECT_EQ(SineTable[i], static_cast<float>(std::sin(static_cast<double>(static_cast<float>(i) * SINE_TABLE_STEP)))) << i;
}

TEST_F(MathsTest, LookupAtZeroAndNegativeAngles) {
    EXPECT_EQ(LookupSin(0.0f), 0.0f);
    EXPECT_EQ(LookupCos(0.0f), 1.0f);
    // Negative indices wrap by masking to 12 bits: -1024 becomes 3072, and -1 becomes 4095.
    EXPECT_EQ(AngleToTableIndex(-kPi / 2), 3072);
    EXPECT_FLOAT_EQ(LookupSin(-kPi / 2), -1.0f);
    EXPECT_EQ(AngleToTableIndex(-1.0f / ANGLE_SCALE), 4095);
}

TEST_F(MathsTest, HalfPiRoundsOutsideAndTruncatesInsideTheScope) {
    const float halfPi = 1.57079637f; // the float nearest pi/2
    // This float lies slightly below the true value, so its scaled index is just under 1024. That
    // makes it sensitive to the rounding mode: nearest gives 1024, truncation 1023.
    EXPECT_LT(static_cast<double>(halfPi) * static_cast<double>(ANGLE_SCALE), 1024.0);
    EXPECT_EQ(AngleToTableIndex(halfPi), 1024);
    EXPECT_EQ(LookupSin(halfPi), 1.0f);
    const float almostOneStep = 0.99f / ANGLE_SCALE;
    EXPECT_EQ(AngleToTableIndex(almostOneStep), 1);

    EnterFastFpu();
    EXPECT_EQ(AngleToTableIndex(halfPi), 1023);
    EXPECT_EQ(LookupSin(halfPi), SineTable[1023]);
    // The cosine adds its quarter turn after the angle has become an index, so it shares the
    // truncation: 1023 + 1024 = 2047.
    EXPECT_EQ(LookupCos(halfPi), SineTable[2047]);
    EXPECT_EQ(AngleToTableIndex(almostOneStep), 0);
    LeaveFastFpu();

    EXPECT_EQ(AngleToTableIndex(halfPi), 1024);
}

TEST_F(MathsTest, LookupRoundsToNearestAndSurvivesHugeAngles) {
    // Negative steps truncate towards zero, not downwards. -2.6 rounds to -3, which is entry 4093,
    // but truncates to -2, which is 4094. -4095.6 rounds to a full turn and entry 0, but truncates
    // to -4095 and entry 1.
    const struct { float steps; int32_t outside, inside; } cases[] = {
        {2.4f, 2, 2}, {2.6f, 3, 2}, {-2.4f, 4094, 4094}, {-2.6f, 4093, 4094}, {4096.4f, 0, 0}, {-4095.6f, 0, 1},
    };
    for (const auto& c : cases) {
        const float angle = c.steps / ANGLE_SCALE;
        EXPECT_EQ(AngleToTableIndex(angle), c.outside) << c.steps;
        EnterFastFpu();
        EXPECT_EQ(AngleToTableIndex(angle), c.inside) << c.steps;
        LeaveFastFpu();
    }
    // Out of the 32-bit range: the indefinite value masks to entry 0.
    EXPECT_EQ(AngleToTableIndex(1.0e30f), 0);
    EXPECT_EQ(AngleToTableIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(AngleToTableIndex(std::numeric_limits<float>::infinity()), 0);
}

TEST_F(MathsTest, LookupTracksLibmAcrossTurns) {
    // Rounding to nearest is off by at most half a step, about 0.00077 radians, and a sine or
    // cosine changes no faster than its angle. The tolerance of 0.002 leaves room for float error
    // over several turns.
    for (float a = -20.0f; a < 20.0f; a += 0.01f) {
        EXPECT_NEAR(LookupSin(a), std::sin(a), 2.0e-3f) << a;
        EXPECT_NEAR(LookupCos(a), std::cos(a), 2.0e-3f) << a;
    }
}

// ---------------------------------------------------------------------------
// Conversions and the fast scope

TEST_F(MathsTest, FloatToIntTruncatesInsideAndOutsideTheScope) {
    // Values just below a whole number tell truncation from rounding. 1.0e10 needs the 64-bit
    // result and is exactly representable as a float.
    const struct { float in; int64_t out; } cases[] = {
        {0.0f, 0}, {0.999f, 0}, {1.5f, 1}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -1}, {-2.999f, -2},
        {1.0e10f, 10000000000LL}, {16777216.0f, 16777216},
    };
    // The first pass runs outside the scope and the second inside. Unlike the angle lookup, all
    // three conversions have to give the same answer in both.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) EnterFastFpu();
        for (const auto& c : cases) {
            EXPECT_EQ(FloatToInt(c.in), c.out) << c.in << " pass " << pass;
            EXPECT_EQ(FloatToIntFast(c.in), c.out);
            EXPECT_EQ(FloatToIntTruncate(c.in), c.out);
        }
        if (pass == 1) LeaveFastFpu();
    }
    // Input that no 64-bit integer can hold gives the smallest one. Its low bits are all 0, which
    // fits the angle lookup ending at entry 0 for such input.
    EXPECT_EQ(FloatToInt(std::numeric_limits<float>::quiet_NaN()), INT64_MIN);
    EXPECT_EQ(FloatToInt(1.0e30f), INT64_MIN);
    EXPECT_EQ(FloatToInt(-1.0e30f), INT64_MIN);
}

TEST_F(MathsTest, ScopeNestsAndIgnoresExtraLeaves) {
    // The scope switches a function pointer along with its depth, so both are checked on the way
    // in and on the way out.
    EXPECT_EQ(FastFpuScope.floatToInt, &FloatToIntTruncate);
    const float halfPi = 1.57079637f;
    for (int i = 0; i < 3; ++i) EnterFastFpu();
    EXPECT_EQ(FastFpuScope.depth, 3);
    EXPECT_EQ(FastFpuScope.floatToInt, &FloatToIntFast);
    LeaveFastFpu();
    LeaveFastFpu();
    // Two leaves after three enters bring the depth to 1, so truncation has to stay in force until
    // the last one.
    EXPECT_TRUE(IsFastFpuActive());
    EXPECT_EQ(AngleToTableIndex(halfPi), 1023);
    LeaveFastFpu();
    EXPECT_FALSE(IsFastFpuActive());
    EXPECT_EQ(FastFpuScope.floatToInt, &FloatToIntTruncate);
    EXPECT_EQ(AngleToTableIndex(halfPi), 1024);
    LeaveFastFpu(); // at 0: nothing
    EXPECT_EQ(FastFpuScope.depth, 0);
    EXPECT_EQ(AngleToTableIndex(halfPi), 1024);
    // Had the extra leave taken the depth to -1, this enter would only bring it back to 0 and the
    // scope would stay off.
    EnterFastFpu();
    EXPECT_EQ(AngleToTableIndex(halfPi), 1023);
    LeaveFastFpu();
}

TEST_F(MathsTest, ScopeLeavesTheProcessorRoundingAlone) {
    EnterFastFpu();
    // These library calls obey the processor's rounding mode, by default nearest with ties to
    // even. If the scope switched the processor to truncation, 3.5 would give 3 and 1.7 would give
    // 1.
    EXPECT_EQ(std::nearbyint(2.5), 2.0);
    EXPECT_EQ(std::nearbyint(3.5), 4.0);
    EXPECT_EQ(std::lrint(1.7), 2);
    LeaveFastFpu();
}

// ---------------------------------------------------------------------------
// Segments

TEST_F(MathsTest, IntersectSegments2DCases) {
    // The eight numbers are the two end points of one segment, then those of the other. The result
    // is 1 for a meeting in one point, 2 for collinear segments that overlap, and 0 for none.
    // Sharing an end counts as 1 when the directions differ but as 2 when both lie on one line.
    const struct { float p[8]; int32_t expected; const char* what; } cases[] = {
        {{0, 0, 2, 2, 0, 2, 2, 0}, 1, "crossing X"},
        {{0, 0, 1, 1, 1, 1, 2, 0}, 1, "shared end point"},
        {{0, 0, 1, 0, 1, 0, 1, 5}, 1, "end on end, perpendicular"},
        {{0, 0, 2, 0, 1, 0, 1, 1}, 1, "T touching"},
        {{0, 0, 2, 0, 1, 0.01f, 1, 1}, 0, "T just short"},
        {{0, 0, 4, 0, 2, 0, 6, 0}, 2, "collinear overlap"},
        {{0, 0, 4, 0, 6, 0, 2, 0}, 2, "collinear overlap reversed"},
        {{0, 0, 2, 0, 2, 0, 5, 0}, 2, "collinear sharing an end"},
        {{0, 0, 1, 0, 2, 0, 3, 0}, 0, "collinear disjoint"},
        {{0, 0, 1, 1, 2, 2, 3, 3}, 0, "diagonal collinear disjoint"},
        {{0, 0, 1, 0, 2, 1, 3, 1}, 0, "parallel disjoint x ranges"},
        {{0, 0, 4, 0, 0, 1, 4, 1}, 0, "parallel overlapping x ranges"},
        {{0, 0, 4, 4, 1, 0, 5, 4}, 0, "parallel diagonals"},
        {{0, 0, 1, 1, 3, 0, 2, 1.5f}, 0, "lines cross beyond the ends"},
        {{2, 2, 0, 0, 2, 0, 0, 2}, 1, "crossing, reversed directions"},
        {{0, 0, 0, 2, -1, 1, 1, 1}, 1, "vertical and horizontal"},
    };
    for (const auto& c : cases) {
        const float* p = c.p;
        EXPECT_EQ(IntersectSegments2D(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]), c.expected) << c.what;
        // Swapping the segments does not change the answer.
        EXPECT_EQ(IntersectSegments2D(p[4], p[5], p[6], p[7], p[0], p[1], p[2], p[3]), c.expected) << c.what << " swapped";
    }
}

// Reference answer on small integer coordinates, where float arithmetic is exact.
int32_t ReferenceIntersect(const int p[8]) {
    // The sign of a cross product: 1 if the third point is left of the line through the first two,
    // -1 if it is right of it, 0 if it is on it.
    auto orient = [](int ax, int ay, int bx, int by, int cx, int cy) {
        const long long v = static_cast<long long>(bx - ax) * (cy - ay) - static_cast<long long>(by - ay) * (cx - ax);
        return (v > 0) - (v < 0);
    };
    auto within = [](int a, int b, int c) { return std::min(a, b) <= c && c <= std::max(a, b); };
    // Tests only the bounding box, so the answer is right only for a point already known to lie on
    // the segment's line.
    auto onSegment = [&](int ax, int ay, int bx, int by, int cx, int cy) {
        return within(ax, bx, cx) && within(ay, by, cy);
    };
    const int o1 = orient(p[0], p[1], p[2], p[3], p[4], p[5]);
    const int o2 = orient(p[0], p[1], p[2], p[3], p[6], p[7]);
    const int o3 = orient(p[4], p[5], p[6], p[7], p[0], p[1]);
    const int o4 = orient(p[4], p[5], p[6], p[7], p[2], p[3]);
    const bool parallel = static_cast<long long>(p[2] - p[0]) * (p[7] - p[5]) ==
                          static_cast<long long>(p[3] - p[1]) * (p[6] - p[4]);
    if (parallel) {
        if (o1 != 0 || o3 != 0) return 0; // parallel, not on one line
        // Three tests are enough. If neither end of the second segment lies on the first, they can
        // overlap only when the first lies wholly within the second, and then its starting point
        // does too.
        const bool overlap = onSegment(p[0], p[1], p[2], p[3], p[4], p[5]) ||
                             onSegment(p[0], p[1], p[2], p[3], p[6], p[7]) ||
                             onSegment(p[4], p[5], p[6], p[7], p[0], p[1]);
        return overlap ? 2 : 0;
    }
    // The ends of each segment have to lie on opposite sides of the other's line. A product of 0
    // means that an end touches the line, which counts as meeting; collinear segments have already
    // been dealt with above.
    if (o1 * o2 <= 0 && o3 * o4 <= 0) return 1;
    return 0;
}

TEST_F(MathsTest, IntersectSegments2DMatchesAReferenceOnAGrid) {
    uint32_t seed = 12345;
    // Gives coordinates from -3 to 3. On so small a grid, touching, parallel and collinear
    // segments turn up often, and the fixed seed lets a failure be repeated.
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return static_cast<int>((seed >> 16) & 0x7FFF) % 7 - 3;
    };
    int mismatches = 0;
    for (int n = 0; n < 20000; ++n) {
        int p[8];
        for (int& v : p) v = next();
        // Degenerate (point) segments are outside what the callers pass.
        if ((p[0] == p[2] && p[1] == p[3]) || (p[4] == p[6] && p[5] == p[7])) continue;
        const int32_t got = IntersectSegments2D(static_cast<float>(p[0]), static_cast<float>(p[1]),
                                                static_cast<float>(p[2]), static_cast<float>(p[3]),
                                                static_cast<float>(p[4]), static_cast<float>(p[5]),
                                                static_cast<float>(p[6]), static_cast<float>(p[7]));
        const int32_t want = ReferenceIntersect(p);
        // The count goes up only on a mismatch, because && skips the right side otherwise. Just
        // the first five are printed, but all are counted for the final check.
        if (got != want && ++mismatches <= 5) {
            ADD_FAILURE() << "(" << p[0] << "," << p[1] << ")-(" << p[2] << "," << p[3] << ") vs (" << p[4] << ","
                          << p[5] << ")-(" << p[6] << "," << p[7] << "): got " << got << " want " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------------------
// Vectors

TEST_F(MathsTest, VectorBasicsAllowAliasing) {
    Vec3 a = {1, 2, 3}, b = {4, -5, 6};
    Vec3 out;
    AddVec3(&a, &b, &out);
    EXPECT_EQ(out.x, 5); EXPECT_EQ(out.y, -3); EXPECT_EQ(out.z, 9);
    // The output is also an input here, which callers may do.
    SubtractVec3(&a, &b, &a);
    EXPECT_EQ(a.x, -3); EXPECT_EQ(a.y, 7); EXPECT_EQ(a.z, -3);
    a = {1, 2, 3};
    // Each component of a cross product needs two old components of both inputs. Writing x
    // straight into a would spoil y and z, so the result has to be finished before it is stored.
    CrossVec3(&a, &b, &a);
    EXPECT_EQ(a.x, 2 * 6 - 3 * -5); EXPECT_EQ(a.y, 3 * 4 - 1 * 6); EXPECT_EQ(a.z, 1 * -5 - 2 * 4);
    a = {1, 2, 3};
    EXPECT_EQ(DotVec3(&a, &b), 4 - 10 + 18);
    ScaleVec3(&a, &a, 2.0f);
    EXPECT_EQ(a.z, 6.0f);
    DivideVec3(&a, &a, 4.0f);
    EXPECT_EQ(a.x, 0.5f);

    Vec4 v = {1, 2, 3, 4}, w = {2, 2, 2, 2};
    EXPECT_EQ(DotVec4(&v, &w), 20.0f);
    ScaleVec4(&v, &v, 3.0f);
    EXPECT_EQ(v.w, 12.0f);
    DivideVec4(&v, &v, 2.0f);
    EXPECT_EQ(v.x, 1.5f);
}

TEST_F(MathsTest, LengthAndNormalize) {
    Vec3 v = {3, 4, 0};
    // The length goes through the square root table, so it gets that table's relative error and
    // not exact equality.
    EXPECT_NEAR(GetVec3Length(&v), 5.0f, 5.0f / 8192);
    Vec3 zero = {0, 0, 0};
    EXPECT_EQ(GetVec3Length(&zero), 0.0f);
    // A length of 0 has to leave the vector unchanged; dividing by it would fill it with NaN.
    NormalizeVec3(&zero);
    EXPECT_EQ(zero.x, 0.0f); EXPECT_EQ(zero.y, 0.0f); EXPECT_EQ(zero.z, 0.0f);
    EXPECT_FALSE(std::isnan(zero.x));
    NormalizeVec3(&v);
    EXPECT_NEAR(v.x, 0.6f, 1e-3f);
    EXPECT_NEAR(v.y, 0.8f, 1e-3f);

    // The corners run counterclockwise when seen from +z, so the normal points towards the viewer.
    const Vec3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Vec3 n;
    ComputeTriangleNormal(tri, &n);
    EXPECT_NEAR(n.z, 1.0f, 1e-3f);
    EXPECT_EQ(n.x, 0.0f);

    const Vec3 d = {1, -1, 0}, up = {0, 1, 0};
    Vec3 r;
    // The part along the normal is turned round: d . up is -1, so subtracting twice that times the
    // normal takes y from -1 to 1 and leaves x alone.
    ReflectVec3(&d, &up, &r);
    EXPECT_EQ(r.x, 1.0f); EXPECT_EQ(r.y, 1.0f); EXPECT_EQ(r.z, 0.0f);
}

TEST_F(MathsTest, RotateAboutAxisIsRightHanded) {
    const float quarter = kPi / 2;
    // The three rows are one rule moved round the axes: x turns to y, y to z and z to x. A swapped
    // sign in a single axis shows up in its own row.
    const struct { Vec3 axis, v, expected; } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        Vec3 out;
        RotateVec3AboutAxis(&c.axis, &c.v, quarter, &out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
    }
}

// ---------------------------------------------------------------------------
// Matrices

Vec4 Apply(const Matrix4& m, Vec4 v) {
    Vec4 out;
    TransformVec4(&m, &v, &out);
    return out;
}

TEST_F(MathsTest, RotationSigns) {
    const float a = 0.3f;
    // Taken from the same lookups as the matrix entries, so the comparisons below can be exact.
    // The library's sine would differ slightly.
    const float c = LookupCos(a), s = LookupSin(a);
    Matrix4 m;
    SetRotationMatrixX(&m, a);
    Vec4 p = Apply(m, {0, 1, 0, 1}); // y turns towards z
    EXPECT_EQ(p.y, c); EXPECT_EQ(p.z, s);
    SetRotationMatrixY(&m, a);
    p = Apply(m, {0, 0, 1, 1});      // z turns towards x
    EXPECT_EQ(p.x, s); EXPECT_EQ(p.z, c);
    SetRotationMatrixZ(&m, a);
    p = Apply(m, {1, 0, 0, 1});      // -angle: x turns away from y
    EXPECT_EQ(p.x, c); EXPECT_EQ(p.y, -s); EXPECT_EQ(p.z, 0.0f);
    p = Apply(m, {0, 1, 0, 1});      // y towards x
    EXPECT_EQ(p.x, s); EXPECT_EQ(p.y, c);
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST_F(MathsTest, TranslationScaleTransposeAndTransform) {
    Matrix4 t;
    SetTranslationMatrix4(&t, 1, 2, 3);
    Vec4 p = Apply(t, {10, 20, 30, 1});
    EXPECT_EQ(p.x, 11); EXPECT_EQ(p.y, 22); EXPECT_EQ(p.z, 33); EXPECT_EQ(p.w, 1);
    // With w = 0 the translation row is multiplied by 0.
    p = Apply(t, {10, 20, 30, 0}); // directions are not moved
    EXPECT_EQ(p.x, 10);
    Matrix4 s;
    SetScaleMatrix4(&s, 2);
    EXPECT_EQ(s.m[0], 2); EXPECT_EQ(s.m[10], 2); EXPECT_EQ(s.m[15], 1);
    TransposeMatrix4(&t);
    // The translation sits in elements 12 to 14, as vectors are rows multiplied from the left.
    // Transposing moves it to 3, 7 and 11.
    EXPECT_EQ(t.m[3], 1); EXPECT_EQ(t.m[7], 2); EXPECT_EQ(t.m[11], 3); EXPECT_EQ(t.m[12], 0);

    const Matrix3 m3 = {{1, 2, 3, 4, 5, 6, 7, 8, 9}};
    Vec3 v = {1, 0, -1};
    // Written over its own input, so the transform has to read all of v before storing. Each
    // result is a row vector times a column: x is 1 x 1 + 0 x 4 - 1 x 7.
    TransformVec3(&m3, &v, &v);
    EXPECT_EQ(v.x, 1 - 7); EXPECT_EQ(v.y, 2 - 8); EXPECT_EQ(v.z, 3 - 9);
}

TEST_F(MathsTest, MultiplyAppliesSecondArgumentFirstAndAllowsAliasing) {
    Matrix4 rot, move;
    SetRotationMatrixZ(&rot, -kPi / 2); // +90 degrees: x towards y
    SetTranslationMatrix4(&move, 10, 0, 0);
    Matrix4 out;
    // The order shows in the result: (1, 0, 0) turns to (0, 1, 0) and then moves to (10, 1, 0).
    // Moving first would give (0, 11, 0).
    MultiplyMatrix4(&move, &rot, &out); // rotate, then move
    Vec4 p = Apply(out, {1, 0, 0, 1});
    EXPECT_NEAR(p.x, 10.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);

    // Reference product, then every aliasing form.
    Matrix4 a, b;
    // Small whole numbers keep every product and sum exact in float, so neither the order of
    // adding nor a byte comparison can cause a false difference.
    for (int i = 0; i < 16; ++i) { a.m[i] = static_cast<float>(i + 1); b.m[i] = static_cast<float>((i * 7) % 5 - 2); }
    Matrix4 ref;
    MultiplyMatrix4(&a, &b, &ref);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            // A row of the second argument times a column of the first, which is why the second
            // argument acts first on a row vector.
            for (int k = 0; k < 4; ++k) sum += b.m[4 * r + k] * a.m[4 * k + c];
            EXPECT_EQ(ref.m[4 * r + c], sum);
        }
    // The output takes the place of the first argument, then of the second, then of both at once.
    // Each form would fail if an element were stored while later sums still needed the old one.
    Matrix4 x = a;
    MultiplyMatrix4(&x, &b, &x);
    EXPECT_EQ(std::memcmp(&x, &ref, sizeof ref), 0);
    x = b;
    MultiplyMatrix4(&a, &x, &x);
    EXPECT_EQ(std::memcmp(&x, &ref, sizeof ref), 0);
    x = a;
    Matrix4 sq;
    MultiplyMatrix4(&a, &a, &sq);
    MultiplyMatrix4(&x, &x, &x);
    EXPECT_EQ(std::memcmp(&x, &sq, sizeof sq), 0);
}

} // namespace
