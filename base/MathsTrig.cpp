// Trigonometry built from + - * / only, so that no library routine (whose
// last bit may differ between versions) reaches the simulation.

#include "base/Maths.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPiHi = 6.283185307179586;
constexpr double kTwoPiLo = 2.4492935982947064e-16;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kTanPi12 = 0.2679491924311227;

double Sqrt(double a) {
    if (!(a > 0.0)) return 0.0;
    double y = static_cast<double>(FastSqrt(static_cast<float>(a)));
    if (!(y > 0.0)) y = 1.0;
    for (int i = 0; i < 4; ++i) y = 0.5 * (y + a / y);
    return y;
}

// |v| <= tan(pi / 12): the series converges fast enough for a double.
double AtanSmall(double v) {
    const double v2 = v * v;
    double term = v, sum = 0.0;
    for (int k = 0; k < 12; ++k) {
        sum += term / static_cast<double>(2 * k + 1);
        term = -term * v2;
    }
    return sum;
}

// t >= 0.
double Atan(double t) {
    bool inverted = false;
    if (t > 1.0) {
        t = 1.0 / t;
        inverted = true;
    }
    double r;
    if (t > kTanPi12) {
        r = kPi / 6.0 + AtanSmall((t * kSqrt3 - 1.0) / (t + kSqrt3));
    } else {
        r = AtanSmall(t);
    }
    return inverted ? kHalfPi - r : r;
}

}  // namespace

float MathAcos(float x) {
    if (x != x) return x;
    if (x >= 1.0f) return 0.0f;
    if (x <= -1.0f) return static_cast<float>(kPi);
    const double d = static_cast<double>(x);
    return static_cast<float>(2.0 * Atan(Sqrt((1.0 - d) / (1.0 + d))));
}

float MathSin(float radians) {
    if (radians != radians) return radians;
    const double x = static_cast<double>(radians);
    if (!(x > -1e15 && x < 1e15)) return static_cast<float>(x - x);
    // Nearest whole turn, rounded half away from zero without a library call.
    const double turns = x / kTwoPiHi;
    int64_t k = static_cast<int64_t>(turns < 0.0 ? turns - 0.5 : turns + 0.5);
    double r = (x - static_cast<double>(k) * kTwoPiHi) - static_cast<double>(k) * kTwoPiLo;
    if (r > kHalfPi) r = kPi - r;
    if (r < -kHalfPi) r = -kPi - r;
    const double r2 = r * r;
    double term = r, sum = 0.0;
    for (int n = 1; n <= 19; n += 2) {
        sum += term;
        term = -term * r2 / static_cast<double>((n + 1) * (n + 2));
    }
    return static_cast<float>(sum);
}
