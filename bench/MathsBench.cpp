// Table sine, cosine and square root against the C library in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/Maths.h"

namespace {

// Runs float functions over 4096 inputs prepared in advance and sums the results, so the table
// versions and the C library go through the same loop. RunOver builds the tables first and
// switches the fast FPU mode on around the loop for both sides. The matrix benchmark stands apart
// and times repeated products.
std::vector<float> Angles() {
    std::vector<float> v(4096);
    // The angles run from -25 to about 25.37, roughly four turns either side of zero, so negative
    // input is covered too.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) * 0.0123f - 25.0f;
    return v;
}

std::vector<float> SquaredLengths() {
    std::vector<float> v(4096);
    // The offset keeps the first value above zero; the last is about 15151.51.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) * 3.7f + 0.01f;
    return v;
}

// The function is a template argument, so the compiler knows the target of each call and may
// inline it.
template <float (*F)(float)>
void RunOver(benchmark::State& state, const std::vector<float>& in) {
    BuildMathTables();
    EnterFastFpu();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : in) sum += F(x);
        benchmark::DoNotOptimize(sum);
    }
    LeaveFastFpu();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

// std::sin is overloaded, so these wrappers give RunOver one plain float function to name.
float LibSin(float x) { return std::sin(x); }
float LibCos(float x) { return std::cos(x); }
float LibSqrt(float x) { return std::sqrt(x); }

void BM_LookupSin(benchmark::State& s) { RunOver<LookupSin>(s, Angles()); }
void BM_LibmSin(benchmark::State& s) { RunOver<LibSin>(s, Angles()); }
void BM_LookupCos(benchmark::State& s) { RunOver<LookupCos>(s, Angles()); }
void BM_LibmCos(benchmark::State& s) { RunOver<LibCos>(s, Angles()); }
void BM_FastSqrt(benchmark::State& s) { RunOver<FastSqrt>(s, SquaredLengths()); }
void BM_LibmSqrt(benchmark::State& s) { RunOver<LibSqrt>(s, SquaredLengths()); }

void BM_MultiplyMatrix4(benchmark::State& state) {
    BuildMathTables();
    Matrix4 a, b;
    SetRotationMatrixZ(&a, 0.3f);
    SetRotationMatrixX(&b, 0.2f);
    for (auto _ : state) {
        // b is both an operand and the destination, so each product feeds the next.
        MultiplyMatrix4(&a, &b, &b);
        benchmark::DoNotOptimize(b);
    }
}

} // namespace

BENCHMARK(BM_LookupSin);
BENCHMARK(BM_LibmSin);
BENCHMARK(BM_LookupCos);
BENCHMARK(BM_LibmCos);
BENCHMARK(BM_FastSqrt);
BENCHMARK(BM_LibmSqrt);
BENCHMARK(BM_MultiplyMatrix4);
