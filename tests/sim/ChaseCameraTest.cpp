// The chase camera over a flat world (ground at 0) with an active camera of
// the default projection: smoothing, the distance modes, the ground rule and
// the axes of the matrix in every case, including degenerate goals.
#include "sim/ChaseCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/BikeRide.h"
#include "tools/FlatWorld.h"
#include "world/Camera.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace {

class ChaseCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools::FlatWorldDesc desc;
        desc.kicker = true;  // a slope to test the ground rule on
        ASSERT_EQ(tools::LoadRideWorld(tools::BuildFlatWorld(desc)), 0);
        const WorldBoundsRecord& b = WorldBounds;
        ShutdownObjectManager();
        ASSERT_EQ(InitObjectManager(0, 4, 4, 1, b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ), 0);
        ASSERT_EQ(CreateCamera(&camera_, "Main Camera", nullptr), 0);
        SetActiveCamera(camera_);
        SetViewportSize(640, 480);
        InitChaseCamera(&c_);
    }
    void TearDown() override {
        DestroyCamera(camera_);
        ShutdownObjectManager();
        UnloadWorld();
    }
    static Vec3 Row(const Matrix4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }
    static float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static void ExpectOrthonormal(const Matrix4& m) {
        for (float f : m.m) ASSERT_TRUE(std::isfinite(f));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(Dot(Row(m, i), Row(m, i)), 1.0f, 2e-3f) << "row " << i;
            for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(Dot(Row(m, i), Row(m, j)), 0.0f, 2e-3f) << i << "." << j;
        }
        EXPECT_EQ(m.m[15], 1.0f);
    }
    Matrix4 Place(const Vec3& eye, const Vec3& look) {
        SnapChaseCamera(&c_, &eye, &look);
        Matrix4 m;
        ConstrainChaseCamera(&c_, &m);
        return m;
    }

    CameraObject* camera_ = nullptr;
    ChaseCamera c_{};
};

TEST_F(ChaseCameraTest, InitialValuesAndTheJumpToTheGoals) {
    EXPECT_EQ(c_.positionSmoothing, 0.01f);
    EXPECT_EQ(c_.lookSmoothing, 0.6f);
    EXPECT_EQ(c_.distanceMode, CHASE_DISTANCE_FREE);
    EXPECT_EQ(c_.fixedDistance, 10.0f);
    const Vec3 eye{12.5f, -3.0f, 40.0f}, look{100.0f, 7.0f, 3.0f};
    SetChaseTarget(&c_, &eye, &look);
    EXPECT_EQ(c_.position.x, 0.0f) << "only the goals move";
    UpdateChaseCamera(&c_, 0);
    EXPECT_EQ(c_.position.x, eye.x);
    EXPECT_EQ(c_.position.y, eye.y);
    EXPECT_EQ(c_.position.z, eye.z);
    EXPECT_EQ(c_.lookPoint.x, look.x);
    EXPECT_EQ(c_.lookPoint.z, look.z);
}

TEST_F(ChaseCameraTest, OneStepClosesTheEyeToAbout90Point4OfAHundred) {
    const Vec3 start{0.0f, 0.0f, 50.0f}, look{0.0f, 500.0f, 50.0f};
    SnapChaseCamera(&c_, &start, &look);
    const Vec3 goal{100.0f, 0.0f, 50.0f};
    SetChaseTarget(&c_, &goal, &look);
    UpdateChaseCamera(&c_, 10);
    EXPECT_NEAR(goal.x - c_.position.x, 100.0f * std::pow(0.99f, 10.0f), 0.01f);  // 90.44
    // The look point closes 1 - 0.4^10 of its gap.
    const Vec3 far{0.0f, 600.0f, 50.0f};
    SetChaseTarget(&c_, &goal, &far);
    UpdateChaseCamera(&c_, 10);
    EXPECT_NEAR(c_.lookPoint.y, 600.0f, 0.02f);
}

TEST_F(ChaseCameraTest, DistanceModes) {
    // Fixed: on the line from the position at the fixed distance from the look point.
    c_.distanceMode = CHASE_DISTANCE_FIXED;
    c_.fixedDistance = 25.0f;
    Matrix4 m = Place({0.0f, 0.0f, 60.0f}, {0.0f, 100.0f, 60.0f});
    EXPECT_NEAR(m.m[13], 75.0f, 0.02f);
    // Fixed with the position on the look point: no direction, so the eye
    // is the look point and the axes stay those of the last matrix.
    const Matrix4 before = m;
    m = Place({5.0f, 5.0f, 60.0f}, {5.0f, 5.0f, 60.0f});
    EXPECT_EQ(m.m[12], 5.0f);
    EXPECT_EQ(m.m[13], 5.0f);
    EXPECT_EQ(m.m[14], 60.0f);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.m[i], before.m[i]) << i;
    ExpectOrthonormal(m);

    // Free: look-in, then the minimum and maximum distances.
    c_.distanceMode = CHASE_DISTANCE_FREE;
    c_.lookIn = 0.5f;
    m = Place({0.0f, 0.0f, 60.0f}, {0.0f, 100.0f, 60.0f});
    EXPECT_NEAR(m.m[13], 50.0f, 0.01f);
    c_.minDistanceFlag = 1;
    c_.minDistance = 70.0f;
    m = Place({0.0f, 0.0f, 60.0f}, {0.0f, 100.0f, 60.0f});
    EXPECT_NEAR(m.m[13], 30.0f, 0.02f);
    c_.minDistanceFlag = 0;
    c_.maxDistanceFlag = 1;
    c_.maxDistance = 20.0f;
    m = Place({0.0f, 0.0f, 60.0f}, {0.0f, 100.0f, 60.0f});
    EXPECT_NEAR(m.m[13], 80.0f, 0.02f);
    // Free with a look-in of 1: the eye lands on the look point.
    c_.maxDistanceFlag = 0;
    c_.lookIn = 1.0f;
    m = Place({0.0f, 0.0f, 60.0f}, {0.0f, 100.0f, 60.0f});
    ExpectOrthonormal(m);
    EXPECT_NEAR(m.m[13], 100.0f, 0.01f);
}

TEST_F(ChaseCameraTest, TheGroundRuleRaisesButNeverLowers) {
    // Looking level along +y at the default near plane (1 unit, 90 degrees,
    // 4:3): the bottom corners lie 0.75 below the eye.
    const Vec3 look{0.0f, -1500.0f, 0.0f};
    Matrix4 m = Place({0.0f, 0.0f, 2.0f + 0.75f - 0.5f}, {look.x, look.y, 2.25f});
    EXPECT_NEAR(m.m[14], 2.75f, 1e-3f) << "raised by the 0.5 it was below ground + 2";
    EXPECT_EQ(c_.position.z, 2.25f) << "the stored position keeps its height";
    m = Place({0.0f, 0.0f, 40.0f}, {0.0f, -1500.0f, 40.0f});
    EXPECT_EQ(m.m[14], 40.0f) << "a camera above the ground stays where it is";
    // The stored matrix is the returned one.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c_.matrix.m[i], m.m[i]);
}

TEST_F(ChaseCameraTest, LookingStraightDownOrUpKeepsAFiniteFrame) {
    for (const float dz : {-50.0f, 50.0f}) {
        InitChaseCamera(&c_);
        const Matrix4 m = Place({10.0f, 10.0f, 60.0f}, {10.0f, 10.0f, 60.0f + dz});
        ExpectOrthonormal(m);
        EXPECT_NEAR(m.m[6], dz < 0 ? -1.0f : 1.0f, 1e-3f) << "forward along the view";
        EXPECT_NEAR(m.m[0], 1.0f, 1e-3f) << "right is the world-aligned one of init";
    }
    // After a normal view, straight down keeps that view's right axis.
    InitChaseCamera(&c_);
    Place({0.0f, 0.0f, 60.0f}, {100.0f, 0.0f, 60.0f});  // right is -y
    const Matrix4 m = Place({0.0f, 0.0f, 60.0f}, {0.0f, 0.0f, 10.0f});
    ExpectOrthonormal(m);
    EXPECT_NEAR(m.m[1], -1.0f, 1e-3f);
}

TEST_F(ChaseCameraTest, RandomGoalsGiveOrthonormalRowsAndClearTheGround) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<float> xy(-300.0f, 300.0f), z(-20.0f, 120.0f), f(0.0f, 1.0f);
    for (int i = 0; i < 3000; ++i) {
        c_.distanceMode = f(rng) < 0.3f ? CHASE_DISTANCE_FIXED : CHASE_DISTANCE_FREE;
        c_.fixedDistance = 6.0f + f(rng) * 90.0f;
        c_.lookIn = f(rng) < 0.5f ? 0.0f : f(rng);
        c_.minDistanceFlag = f(rng) < 0.3f;
        c_.minDistance = f(rng) * 50.0f;
        c_.maxDistanceFlag = f(rng) < 0.3f;
        c_.maxDistance = f(rng) * 100.0f;
        Vec3 eye{xy(rng), xy(rng) + 400.0f, z(rng)}, look{xy(rng), xy(rng) + 400.0f, z(rng)};
        const float shape = f(rng);
        if (shape < 0.05f) look = eye;                        // on the eye
        else if (shape < 0.1f) look = {eye.x, eye.y, eye.z - 30.0f};  // straight down
        SetChaseTarget(&c_, &eye, &look);
        UpdateChaseCamera(&c_, 1 + static_cast<int32_t>(f(rng) * 20.0f));
        Matrix4 m;
        ConstrainChaseCamera(&c_, &m);
        ExpectOrthonormal(m);
        Vec3 corners[4];
        ASSERT_EQ(ComputeNearPlaneCorners(&m, corners), 0);
        for (const Vec3& p : corners)
            ASSERT_GE(p.z, GetTerrainHeight(p.x, p.y) + CHASE_GROUND_CLEARANCE - 0.01f) << "goal " << i;
        if (HasFatalFailure()) return;
    }
}

}  // namespace
