/*
 * Builds animation tracks from points or from stored bytes and checks their times, length,
 * sampling and segment search. Each point has a time from 0 to 1 that follows the distance along
 * the curve. On an open track the first and last points only shape the curve, so it runs from the
 * second point to the last but one; a looped track visits all points and closes back to the first.
 * Sampling leaves its output alone when it has no answer.
 */
#include "world/AnimTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/render/RenderBackendFixture.h"
#include "tools/DynamicObjectWriter.h"

namespace {

// The times are derived from the points, so the rebuild has to come after they are filled in. The
// caller owns the result and hands it to a TrackPtr.
AnimTrack* Track(std::vector<Vec3> points, int32_t looped) {
    AnimTrack* t = CreateAnimTrack(static_cast<int32_t>(points.size()), looped);
    for (size_t i = 0; i < points.size(); ++i) t->curve.points[i] = points[i];
    RebuildAnimTrackTimes(t);
    return t;
}

struct TrackDeleter {
    void operator()(AnimTrack* t) const { FreeAnimTrack(t); }
};
using TrackPtr = std::unique_ptr<AnimTrack, TrackDeleter>;

// A square of side 10 in the ground plane.
std::vector<Vec3> Square() { return {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}; }

class AnimTrackTest : public ::testing::Test {
protected:
    void SetUp() override { BuildMathTables(); }
};

TEST_F(AnimTrackTest, ReadsTheStoredFormAndCountsItsBytes) {
    tools::AnimTrackDesc d;
    for (int i = 0; i < 6; ++i) d.points.insert(d.points.end(), {float(i) * 10.0f, 0.0f, 1.0f});
    // The doubled 0 and 1 belong to the shaping points at both ends.
    d.times = {0, 0, 0.3f, 0.6f, 1, 1};
    d.looped = 0;
    d.length = 30.0f;
    MemoryStream stream(tools::AnimTrackBytes(d));
    uint32_t used = 0;
    TrackPtr t(ReadAnimTrack(&stream, 1000, &used));
    ASSERT_TRUE(t);
    // Six points of 12 bytes and six times of 4 make 96; the other 24 bytes are the fixed fields.
    EXPECT_EQ(used, 120u);
    EXPECT_EQ(t->curve.count, 6);
    // Usable times are kept as stored and not recomputed.
    EXPECT_EQ(t->curve.knots[2], 0.3f);
    EXPECT_EQ(t->curve.points[5].x, 50.0f);
    EXPECT_EQ(t->curve.totalLength, 30.0f);
    // Too long for what is left, or a negative count: nothing.
    MemoryStream again(tools::AnimTrackBytes(d));
    // One byte less than the track needs; the used count must then fall back to 0.
    EXPECT_EQ(ReadAnimTrack(&again, 119, &used), nullptr);
    EXPECT_EQ(used, 0u);
    std::vector<uint8_t> bytes = tools::AnimTrackBytes(d);
    // Bytes 4 to 7 hold the point count, which becomes -1.
    bytes[4] = 0xFF, bytes[5] = 0xFF, bytes[6] = 0xFF, bytes[7] = 0xFF;
    MemoryStream negative(bytes);
    EXPECT_EQ(ReadAnimTrack(&negative, 1000, &used), nullptr);
}

TEST_F(AnimTrackTest, DamagedTimesAreRebuilt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In turn: times that run backwards, one that is not a number, one above 1 and one below 0.
    const std::vector<std::vector<float>> damaged = {
        {0, 0, 0.7f, 0.4f, 1, 1}, {0, 0, nan, 0.5f, 1, 1}, {0, 0, 0.5f, 2.0f, 1, 1}, {-1, 0, 0.5f, 0.6f, 1, 1}};
    for (const auto& times : damaged) {
        tools::AnimTrackDesc d;
        for (int i = 0; i < 6; ++i) d.points.insert(d.points.end(), {float(i) * 10.0f, 0.0f, 0.0f});
        d.times = times;
        MemoryStream stream(tools::AnimTrackBytes(d));
        uint32_t used = 0;
        TrackPtr t(ReadAnimTrack(&stream, 1000, &used));
        ASSERT_TRUE(t);
        EXPECT_TRUE(AnimTrackTimesUsable(t.get()));
        EXPECT_EQ(t->curve.knots[1], 0.0f);
        // The curve runs from x = 10 to x = 40 in three equal steps, so the first inner time is a
        // third.
        EXPECT_NEAR(t->curve.knots[2], 1.0f / 3.0f, 1e-3f);
        EXPECT_EQ(t->curve.knots[4], 1.0f);
    }
}

TEST_F(AnimTrackTest, RebuildGivesArcLengthTimes) {
    // Open, 5 points: 0, 0, a, 1, 1.
    TrackPtr open(Track({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {30, 0, 0}, {30, 0, 0}}, 0));
    const float a = open->curve.knots[2];
    EXPECT_EQ(open->curve.knots[0], 0.0f);
    EXPECT_EQ(open->curve.knots[1], 0.0f);
    // The straight distances are 10 and 20, a share of one third, but the curve between points is
    // not straight, hence the wide limits.
    EXPECT_GT(a, 0.2f);
    EXPECT_LT(a, 0.5f);
    EXPECT_EQ(open->curve.knots[3], 1.0f);
    EXPECT_EQ(open->curve.knots[4], 1.0f);
    // Looped square: quarter times, and the stored length is the measured one.
    TrackPtr loop(Track(Square(), 1));
    // The fourth point comes at 0.75, and the closing side takes the last quarter.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(loop->curve.knots[i], 0.25f * i, 1e-4f);
    EXPECT_FLOAT_EQ(loop->curve.totalLength, GetAnimTrackLength(loop.get()));
    // All points at one place: 0.01 stored, 0 measured.
    TrackPtr still(Track({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 1));
    // The stored length stays above zero even though the track covers no distance.
    EXPECT_EQ(still->curve.totalLength, 0.01f);
    EXPECT_EQ(GetAnimTrackLength(still.get()), 0.0f);
    // Fewer than 4 points: no length and nothing sampled.
    TrackPtr shortOne(Track({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0));
    EXPECT_EQ(shortOne->curve.totalLength, 0.0f);
    Vec3 p{-7, -7, -7};
    SampleAnimTrack(shortOne.get(), 0.5f, &p);
    EXPECT_EQ(p.x, -7.0f);
}

TEST_F(AnimTrackTest, SamplesOpenAndLoopedTracks) {
    TrackPtr open(Track({{0, 0, 0}, {10, 0, 0}, {20, 5, 0}, {30, 0, 0}, {40, 0, 0}}, 0));
    Vec3 p{};
    SampleAnimTrack(open.get(), 0.0f, &p);
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    SampleAnimTrack(open.get(), 1.0f, &p);
    EXPECT_NEAR(p.x, 30.0f, 1e-4f);
    // Beyond the end, or t not a number: nothing written.
    p = {-1, -1, -1};
    for (float t : {1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SampleAnimTrack(open.get(), t, &p);
        EXPECT_EQ(p.x, -1.0f) << t;
    }
    TrackPtr loop(Track(Square(), 1));
    SampleAnimTrack(loop.get(), 0.0f, &p);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    // This is 96 percent of the way along the closing side, so close to the first point.
    SampleAnimTrack(loop.get(), 0.99f, &p);
    EXPECT_LT(p.x, 1.5f);   // on the closing side from (0, 10) to (0, 0)
    EXPECT_LT(p.y, 1.5f);
    Vec3 q{};
    SampleLoopedAnimTrack(loop.get(), 0.99f, &q);
    EXPECT_EQ(q.x, p.x);
}

TEST_F(AnimTrackTest, FindsTheLoopedSegment) {
    TrackPtr loop(Track(Square(), 1));
    struct Case {
        float t;
        int32_t index;
        float fraction;
    };
    // Segment 2 runs from 0.5 to 0.75, so 0.6 gives (0.6 - 0.5) / 0.25 = 0.4. A time exactly on a
    // border belongs to the segment that ends there: 0.25 is the end of segment 0.
    for (const Case& c : {Case{0.6f, 2, 0.4f}, Case{0.8f, 3, 0.2f}, Case{0.0f, 0, 0.0f}, Case{0.25f, 0, 1.0f}}) {
        int32_t i = -9;
        float f = -9;
        FindAnimTrackSegment(loop.get(), c.t, &i, &f);
        EXPECT_EQ(i, c.index) << c.t;
        EXPECT_NEAR(f, c.fraction, 1e-4f) << c.t;
    }
    // Equal times (an open track's first two, or a damaged one) give fraction 0, not NaN.
    TrackPtr open(Track({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}}, 0));
    int32_t i = -1;
    float f = -1;
    FindAnimTrackSegment(open.get(), 0.0f, &i, &f);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(f, 0.0f);
    FindAnimTrackSegment(open.get(), std::numeric_limits<float>::quiet_NaN(), &i, &f);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(f, 0.0f);
}

TEST_F(AnimTrackTest, CopyOwnsItsArrays) {
    TrackPtr loop(Track(Square(), 1));
    TrackPtr copy(CopyAnimTrack(loop.get()));
    ASSERT_TRUE(copy);
    // Both tracks are freed on their own, so a shared array would be freed twice.
    EXPECT_NE(copy->curve.points, loop->curve.points);
    EXPECT_EQ(copy->looped, 1);
    EXPECT_EQ(copy->curve.totalLength, loop->curve.totalLength);
    copy->curve.points[1].x = 99.0f;
    EXPECT_EQ(loop->curve.points[1].x, 10.0f);
}

}  // namespace
