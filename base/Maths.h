#pragma once
// Vector, matrix and angle conventions of the whole game.
//
// Matrices are row-major; points and directions are row vectors multiplied
// from the left (v' = v x M), so the translation of a Matrix4 is its fourth
// row and "first A, then B" is the product A x B. Angles are radians; the
// ground plane is x/y with z up (right-handed).

#include <cstdint>
#include <cstring>

struct Vec3 {
    float x, y, z;
};

struct Vec4 {
    float x, y, z, w;
};

// Element (r, c) at index 3r + c.
struct Matrix3 {
    float m[9];
};

// Element (r, c) at index 4r + c.
struct Matrix4 {
    float m[16];
};

// ---------------------------------------------------------------------------
// Tables

constexpr int32_t SINE_TABLE_SIZE = 5120;  // one turn of 4096 steps plus a quarter
constexpr int32_t SINE_STEPS_PER_TURN = 4096;
constexpr int32_t SQRT_TABLE_SIZE = 16384; // two tables of 8192 words
constexpr float SINE_TABLE_STEP = 0.0015339808f; // 2 pi / 4096
constexpr float ANGLE_SCALE = 651.8986206f;      // 4096 / 2 pi

extern float SineTable[SINE_TABLE_SIZE];
extern uint32_t SqrtTable[SQRT_TABLE_SIZE];

// Fills SqrtTable and SineTable; called once at start-up before any look-up.
void BuildMathTables();

// Exact sine; only used to fill the table.
float ComputeSin(float radians);

// ---------------------------------------------------------------------------
// Fast floating-point scope and conversions
//
// The scope never touches the processor's rounding mode. It is a nestable
// flag: while it is on, table angle indices truncate toward zero instead of
// rounding to nearest. Float-to-integer conversion truncates either way.

using FloatToIntRoutine = int64_t (*)(float);

struct FastFpuState {
    int32_t depth;                 // nesting counter, 0 outside the scope
    bool savedTruncating;          // rounding mode in force before the outermost entry
    bool truncating;               // current (logical) rounding mode
    FloatToIntRoutine floatToInt;  // what FloatToInt forwards to
};

extern FastFpuState FastFpuScope;

void EnterFastFpu();
void LeaveFastFpu();
bool IsFastFpuActive();

// Conversion toward zero. NaN and values outside the 64-bit range give
// INT64_MIN, as the processor's "integer indefinite" does.
int64_t FloatToIntTruncate(float value);
int64_t FloatToIntFast(float value);
inline int64_t FloatToInt(float value) { return FastFpuScope.floatToInt(value); }

// Table index of an angle in the current rounding mode, masked to one turn.
inline int32_t AngleToTableIndex(float radians) {
    // The product is formed in double so that, e.g., the float pi/2 lands
    // just below 1024 steps as it does in extended precision.
    const double steps = static_cast<double>(radians) * static_cast<double>(ANGLE_SCALE);
    int64_t n;
    if (!(steps > -2147483648.0 && steps < 2147483648.0)) {
        n = INT32_MIN; // 32-bit "integer indefinite"
    } else if (FastFpuScope.truncating) {
        n = static_cast<int64_t>(steps);
    } else {
        // Round half to even, as the default rounding mode does.
        n = static_cast<int64_t>(steps);
        double frac = steps - static_cast<double>(n); // exact in this range
        if (frac < 0.0) { n -= 1; frac = steps - static_cast<double>(n); }
        if (frac > 0.5 || (frac == 0.5 && (n & 1) != 0)) n += 1;
    }
    return static_cast<int32_t>(n & (SINE_STEPS_PER_TURN - 1));
}

inline float LookupSin(float radians) { return SineTable[AngleToTableIndex(radians)]; }
inline float LookupCos(float radians) { return SineTable[AngleToTableIndex(radians) + 1024]; }

// Table square root, relative error below 2^-13. Zero, negative zero and
// denormals give 0; other negative arguments are outside the domain.
inline float FastSqrt(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x7F800000u) == 0) return 0.0f;
    // Halve the unbiased exponent (rounding down) with an arithmetic shift.
    const int32_t unbiased = static_cast<int32_t>(bits - 0x3F800000u);
    const uint32_t exponent = (static_cast<uint32_t>(unbiased >> 1) & 0xFF800000u) + 0x3F800000u;
    const uint32_t mantissa = SqrtTable[(bits & 0x00FFFC00u) >> 10];
    const uint32_t out = exponent | mantissa;
    float result;
    std::memcpy(&result, &out, sizeof result);
    return result;
}

// Whether segment p1-p2 meets segment p3-p4: 0 no, 1 one crossing point,
// 2 collinear and overlapping. Touching at an end point counts.
int32_t IntersectSegments2D(float x1, float y1, float x2, float y2,
                            float x3, float y3, float x4, float y4);

// ---------------------------------------------------------------------------
// Vectors. Outputs may alias inputs, except where said.

void AddVec3(const Vec3* a, const Vec3* b, Vec3* out);
void SubtractVec3(const Vec3* a, const Vec3* b, Vec3* out);
void ScaleVec3(const Vec3* v, Vec3* out, float s);
void DivideVec3(const Vec3* v, Vec3* out, float s);
float DotVec3(const Vec3* a, const Vec3* b);
void CrossVec3(const Vec3* a, const Vec3* b, Vec3* out);
float GetVec3Length(const Vec3* v);
// In place; a vector of squared length exactly 0 is left unchanged.
void NormalizeVec3(Vec3* v);
// p points at three consecutive points p0, p1, p2.
void ComputeTriangleNormal(const Vec3* p, Vec3* out);
// n must be a unit normal.
void ReflectVec3(const Vec3* v, const Vec3* n, Vec3* out);
// Rotates v by +angle about the unit axis (right-hand rule).
void RotateVec3AboutAxis(const Vec3* axis, const Vec3* v, float angle, Vec3* out);

float DotVec4(const Vec4* a, const Vec4* b);
void ScaleVec4(const Vec4* v, Vec4* out, float s);
void DivideVec4(const Vec4* v, Vec4* out, float s);

// ---------------------------------------------------------------------------
// Matrices

void TransformVec3(const Matrix3* m, const Vec3* v, Vec3* out);
// All four components, no division by w.
void TransformVec4(const Matrix4* m, const Vec4* v, Vec4* out);
// out = B x A: transforming by out is transforming by B, then by A.
// out may be A or B.
void MultiplyMatrix4(const Matrix4* a, const Matrix4* b, Matrix4* out);
void TransposeMatrix4(Matrix4* m);
void SetIdentityMatrix4(Matrix4* m);
void SetTranslationMatrix4(Matrix4* m, float x, float y, float z);
void SetScaleMatrix4(Matrix4* m, float s);
// X and Y turn points by +angle (right-hand rule); Z turns them by -angle
// (a point (1, 0, 0) becomes (cos, -sin, 0)). Heading code relies on this.
void SetRotationMatrixX(Matrix4* m, float angle);
void SetRotationMatrixY(Matrix4* m, float angle);
void SetRotationMatrixZ(Matrix4* m, float angle);

// ---------------------------------------------------------------------------
// Arithmetic-only trigonometry for the simulation: the same bits on every
// machine and library, as replays and network peers need. Accurate to the
// float; NaN passes through.

// Arc cosine in [0, pi]; arguments beyond [-1, 1] are clamped.
float MathAcos(float x);
// Sine of any finite angle (reduced in double); infinities give NaN.
float MathSin(float radians);
