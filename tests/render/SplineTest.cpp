/*
 * Tests a spline through 3D points: the formula for one segment, the knots that spread t from 0 to
 * 1 along the length, and sampling with awkward parameters or points. Each insertion brings the
 * length and knots up to date, and a sample uses the knots to find its segment and evaluates it
 * from four neighbouring points. The curve runs from the second point to the last but one; the
 * outer two only shape its ends. The last test applies this to the demo's track path.
 */
#include "base/Spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tools/gendemo/DemoTrackPath.h"

namespace {

class SplineTest : public ::testing::Test {
protected:
    void SetUp() override { BuildMathTables(); }
    void TearDown() override { FreeAnimTrack(curve_); }

    SplineCurve* Build(const std::vector<Vec3>& points) {
        // Frees the curve of an earlier Build in the same test. The first time the pointer is
        // null, which FreeAnimTrack accepts.
        FreeAnimTrack(curve_);
        curve_ = CreateSpline();
        // Inserting at the current count appends, so the points keep the order of the list.
        for (const Vec3& p : points) EXPECT_TRUE(InsertSplinePoint(curve_, &p, curve_->count));
        return curve_;
    }

    Vec3 Sample(float t) {
        // The starting value is one no test curve passes through, so it shows when SampleSpline
        // has written nothing.
        Vec3 out = {-7, -7, -7};
        SampleSpline(curve_, t, &out);
        return out;
    }

    SplineCurve* curve_ = nullptr;
};

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

constexpr Vec3 kA = {0, 0, 0}, kB = {10, 0, 0}, kC = {10, 10, 5}, kD = {0, 10, 5}, kE = {-5, 5, 0};

TEST_F(SplineTest, SegmentsRunBetweenTheirMiddlePoints) {
    Vec3 out;
    EvaluateSplineSegment(&kA, &kB, &kC, &kD, 0.0f, &out);
    ExpectNear(out, kB, 0.0f);
    EvaluateSplineSegment(&kA, &kB, &kC, &kD, 1.0f, &out);
    ExpectNear(out, kC, 0.0f);
    // On a straight evenly spaced line the curve is the line.
    const Vec3 p[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    EvaluateSplineSegment(&p[0], &p[1], &p[2], &p[3], 0.25f, &out);
    // A quarter of the way from the second point, 1, to the third, 2, is 1.25.
    ExpectNear(out, {1.25f, 0, 0}, 1e-6f);
}

TEST_F(SplineTest, ClosedCurveStartsAndEndsOnItsDoubledPoint) {
    Build({kA, kA, kB, kC, kA, kA});
    ExpectNear(Sample(0.0f), kA);
    ExpectNear(Sample(1.0f), kA);
    // The straight distances are 10 from A to B, about 11.2 from B to C and 15 back to A, some
    // 36.2 in all. The curve cannot be shorter than that.
    EXPECT_GT(curve_->totalLength, 30.0f);
    EXPECT_EQ(curve_->knots[0], 0.0f);
    EXPECT_EQ(curve_->knots[1], 0.0f);
    EXPECT_EQ(curve_->knots[4], 1.0f);
    EXPECT_EQ(curve_->knots[5], 1.0f);
    EXPECT_LT(curve_->knots[2], curve_->knots[3]);
}

TEST_F(SplineTest, ParameterWrapsIntoTheCurve) {
    Build({kE, kA, kB, kC, kD, kE});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float t;
        float same;
    };
    // Whole turns are dropped and negative rests are moved up by one: -1.5 leaves -0.5, which
    // becomes 0.5. Huge values have no fraction left and give 0, as do NaN and the infinities.
    const Case cases[] = {{-0.25f, 0.75f}, {1.25f, 0.25f}, {2.5f, 0.5f}, {-1.5f, 0.5f}, {-1.0f, 0.0f},
                          {2.0f, 0.0f},    {1e30f, 0.0f},  {-1e30f, 0.0f}, {nan, 0.0f},  {inf, 0.0f},
                          {-inf, 0.0f},    {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const Vec3 got = Sample(c.t);
        ExpectNear(got, Sample(c.same));
        EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z));
    }
    // 1.0 is the end of the curve, not its start.
    ExpectNear(Sample(1.0f), kD);
    ExpectNear(Sample(0.0f), kA);
}

TEST_F(SplineTest, TooFewPointsLeaveTheOutputAlone) {
    // A segment needs four points. With three the length stays 0 and sampling must not touch the
    // output.
    Build({kA, kB, kC});
    EXPECT_EQ(curve_->totalLength, 0.0f);
    ExpectNear(Sample(0.5f), {-7, -7, -7}, 0.0f);
    Build({});
    ExpectNear(Sample(0.5f), {-7, -7, -7}, 0.0f);
}

TEST_F(SplineTest, CoincidentPointsAndZeroLengthSegments) {
    Build({kC, kC, kC, kC, kC});
    // The length is kept above zero so that the knots can be divided by it. The last knot is set
    // to 1 even though no distance was covered.
    EXPECT_FLOAT_EQ(curve_->totalLength, 0.01f);
    EXPECT_EQ(curve_->knots[2], 0.0f);
    EXPECT_EQ(curve_->knots[3], 1.0f);
    for (float t : {0.0f, 0.3f, 1.0f}) ExpectNear(Sample(t), kC);
    // A first segment of no length: its start, not 0 / 0.
    Build({kC, kC, kC, kC, kD, kE});
    EXPECT_EQ(curve_->knots[2], 0.0f);
    EXPECT_GT(curve_->knots[3], 0.0f);
    const Vec3 start = Sample(0.0f);
    EXPECT_TRUE(std::isfinite(start.x));
    ExpectNear(start, kC);
}

TEST_F(SplineTest, DamagedPointsStayInsideTheArrays) {
    // Infinite lengths give knots that never reach t: the last segment answers.
    const float inf = std::numeric_limits<float>::infinity();
    Build({kA, kB, {inf, 0, 0}, kC, kD});
    // No result is compared, since infinite input has no useful answer. What matters is that the
    // search for a segment ends inside the arrays.
    for (float t : {0.0f, 0.5f, 1.0f}) Sample(t);
}

TEST_F(SplineTest, InsertionIndexIsClampedToTheCurve) {
    SplineCurve* c = Build({kB, kC});
    // Index -5 is taken as 0 and puts A in front; 99 is taken as the end and appends E. Index 3
    // then places D before E.
    ASSERT_TRUE(InsertSplinePoint(c, &kA, -5));
    ASSERT_TRUE(InsertSplinePoint(c, &kE, 99));
    ASSERT_TRUE(InsertSplinePoint(c, &kD, 3));
    ASSERT_EQ(c->count, 5);
    const Vec3 order[5] = {kA, kB, kC, kD, kE};
    for (int i = 0; i < 5; ++i) ExpectNear(c->points[i], order[i], 0.0f);
    EXPECT_GT(c->totalLength, 0.0f);
    FreeAnimTrack(nullptr);
}

// The fly-over's curve: the start node doubled, the path from it, the start
// doubled again. Equal steps of t move nearly equal distances.
TEST_F(SplineTest, DemoFlyoverMovesAtANearlyEvenPace) {
    const tools::AiTrackDesc path = tools::DemoTrackPath();
    ASSERT_GT(path.nodes.size(), 3u);
    auto at = [&](int32_t i) {
        const auto& t = path.nodes[static_cast<size_t>(i)].target;
        return Vec3{t[0], t[1], t[2] + 50.0f};
    };
    std::vector<Vec3> points = {at(path.startNode), at(path.startNode)};
    std::vector<bool> seen(path.nodes.size(), false);
    seen[static_cast<size_t>(path.startNode)] = true;
    for (int32_t n = path.startNode;;) {
        const auto& links = path.nodes[static_cast<size_t>(n)].links;
        // Follows the first link of each node and stops at a dead end or at a node already
        // visited, so a closed track cannot loop for ever.
        if (links.empty() || seen[static_cast<size_t>(links[0])]) break;
        n = links[0];
        seen[static_cast<size_t>(n)] = true;
        points.push_back(at(n));
    }
    points.push_back(at(path.startNode));
    points.push_back(at(path.startNode));
    ASSERT_GT(points.size(), 20u);
    Build(points);
    constexpr int kSteps = 200;
    float shortest = 1e30f, longest = 0.0f;
    Vec3 previous = Sample(0.0f);
    for (int k = 1; k <= kSteps; ++k) {
        const Vec3 p = Sample(static_cast<float>(k) / kSteps);
        const float d = std::sqrt((p.x - previous.x) * (p.x - previous.x) + (p.y - previous.y) * (p.y - previous.y) +
                                  (p.z - previous.z) * (p.z - previous.z));
        shortest = std::min(shortest, d);
        longest = std::max(longest, d);
        previous = p;
    }
    EXPECT_GT(shortest, 0.0f);
    // Knots based on length keep the steps alike: over 200 equal steps of t, the longest may be at
    // most twice the shortest.
    EXPECT_LE(longest, 2.0f * shortest) << shortest << " .. " << longest;
    ExpectNear(Sample(1.0f), Sample(0.0f));
}

}  // namespace
