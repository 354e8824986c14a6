/*
 * Checks the spring and particle solver on the smallest body that can show a force: two unit
 * masses joined by one spring. The fixture builds that pair, a test then changes the spring, the
 * forces or the velocities, and the body is stepped whole or through its integration stage alone.
 * Order matters, because preparing takes the rest length from the positions of that moment, so a
 * particle moved afterwards stretches the spring. Expected values come from closed formulas for
 * free fall, momentum and energy, and from the exact edges of the length, force and speed limits.
 */
#include "sim/SpringBody.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SpringBodyTest : public ::testing::Test {
protected:
    // The tables come first, because vector lengths are computed with the table square root.
    void SetUp() override {
        BuildMathTables();
        InitSpringBody(&body_);
    }
    void TearDown() override { FreeSpringBody(&body_); }

    // Two unit masses on a spring of type 0, second at `at`.
    void Pair(Vec3 at, float k = 100.0f, float c = 0.0f) {
        // The counts are set before the allocation, which sizes the arrays by them. As a new
        // allocation replaces the old arrays, a test may call this again for a fresh pair.
        body_.particleCount = 2;
        body_.springCount = 1;
        AllocSpringBody(&body_);
        for (uint32_t i = 0; i < 2; ++i) {
            body_.particles[i] = SpringParticle{};
            body_.particles[i].mass = 1.0f;
        }
        body_.particles[1].position = at;
        body_.springs[0].first = 0;
        body_.springs[0].second = 1;
        body_.types[0] = {k, c, 1.0f};
        // Runs last, since it measures the spring: a pair 3 apart gets a rest length of 3.
        PrepareSpringBody(&body_);
    }

    SpringBody body_{};
};

TEST_F(SpringBodyTest, InitAndAllocSetTheDocumentedStart) {
    EXPECT_EQ(body_.timeStep, 0.01f);
    EXPECT_EQ(body_.particles, nullptr);
    EXPECT_EQ(body_.springs, nullptr);
    // Stepping a body without arrays does nothing (and does not crash).
    StepSpringBody(&body_);
    Pair({0, 0, 3});
    const Spring& s = body_.springs[0];
    EXPECT_EQ(s.enabled, 1);
    EXPECT_EQ(s.restFromCurrent, 1);
    EXPECT_EQ(s.limit, 0);
    EXPECT_EQ(s.force, 0.0f);
    EXPECT_FLOAT_EQ(s.restLength, 3.0f);
    // The inverse belongs to the step: 1 / 0.01 = 100.
    EXPECT_EQ(body_.inverseTimeStep, 100.0f);
    // A second allocation replaces the arrays.
    AllocSpringBody(&body_);
    EXPECT_NE(body_.springs, nullptr);
}

// The Part's edge cases, one row each: what happens to particle 0 and 1
// after one step.
TEST_F(SpringBodyTest, EdgeCases) {
    struct Case {
        const char* what;
        Vec3 second;
        bool limit;
        float minLength, maxLength;
        bool pinFirst;
        bool stretch;      // move particle 1 after preparing, before the step
        bool expectForce;  // particle 0 moved by a spring force
    };
    const Case cases[] = {
        {"coincident particles: no direction, no force", {0, 0, 0}, false, 0, 0, false, false, false},
        {"limit spring at its minimum", {0, 0, 4.5f}, true, 4.5f, 8.0f, false, false, false},
        {"limit spring at its maximum", {0, 0, 8.0f}, true, 4.5f, 8.0f, false, false, false},
        {"limit spring inside its range", {0, 0, 6.0f}, true, 4.5f, 8.0f, false, false, false},
        {"limit spring beyond its maximum", {0, 0, 9.0f}, true, 4.5f, 8.0f, false, false, true},
        {"plain spring stretched", {0, 0, 3.0f}, false, 0, 0, false, true, true},
        {"pinned particle stays", {0, 0, 3.0f}, false, 0, 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair(c.second);
        body_.springs[0].limit = c.limit;
        body_.springs[0].minLength = c.minLength;
        body_.springs[0].maxLength = c.maxLength;
        body_.particles[0].pinned = c.pinFirst;
        // The rest length stays at 3 while the distance becomes 4, so the spring pulls.
        if (c.stretch) body_.particles[1].position.z += 1.0f;
        // Preparing coincident particles would give a rest length of 0 and no force at all. With 2
        // the length error is real, and only the missing direction keeps the particles still.
        if (c.second.z == 0.0f) body_.springs[0].restLength = 2.0f;
        StepSpringBody(&body_);
        const SpringParticle& p = body_.particles[0];
        // The pair lies on the z axis, so movement along z is enough to tell.
        const bool moved = p.position.z != 0.0f || p.velocity.z != 0.0f;
        EXPECT_EQ(moved, c.expectForce);
        EXPECT_EQ(p.force.x, 0.0f);
        EXPECT_EQ(p.force.z, 0.0f);  // cleared at the end of the step, pinned or not
        if (c.second.z == 0.0f) {
            // The history is updated although no force acts.
            EXPECT_NE(body_.springs[0].force, 0.0f);
        }
        // Both ends of the range belong to it: at exactly 4.5 or 8.0 the limit spring exerts
        // nothing.
        if (c.limit && !c.expectForce) {
            EXPECT_EQ(body_.springs[0].force, 0.0f);
        }
    }
}

TEST_F(SpringBodyTest, DisabledSpringKeepsItsLastLength) {
    Pair({0, 0, 3});
    body_.springs[0].enabled = 0;
    // Moved while the spring is off, so the length remembered from preparing, 3, goes stale.
    body_.particles[1].position.z = 5.0f;
    StepSpringBody(&body_);
    EXPECT_FLOAT_EQ(body_.springs[0].lastLength, 3.0f);
    EXPECT_EQ(body_.particles[0].velocity.z, 0.0f);
    body_.springs[0].enabled = 1;
    body_.types[0] = {0.0f, 1.0f, 1.0f};  // damping only: the force is the rate against the old length
    const float z1 = body_.particles[1].position.z;
    StepSpringBody(&body_);
    // The length went from 3 to 5, which over 0.01 s is a rate of 200; with a damping of 1 the
    // force is about 200 too.
    EXPECT_NEAR(body_.springs[0].force, (z1 - 3.0f) * 100.0f, 0.1f);
}

TEST_F(SpringBodyTest, ForceAndSpeedClampsAreStrict) {
    Pair({0, 0, 3});
    body_.springs[0].enabled = 0;
    const Vec3 exact = {5000.0f, 0, 0};
    AddParticleForce(&body_, 0, &exact);
    const Vec3 over = {0, 10000.0f, 0};
    AddParticleForce(&body_, 1, &over);
    // Integrating alone leaves the forces in place to be read, whereas a full step clears them.
    IntegrateParticles(&body_);
    // A value exactly at the limit passes unchanged; 10000 is scaled down to about 5000.
    EXPECT_EQ(body_.particles[0].force.x, 5000.0f);
    EXPECT_NEAR(body_.particles[1].force.y, 5000.0f, 1.0f);
    Pair({0, 0, 3});
    body_.springs[0].enabled = 0;
    body_.particles[0].velocity = {300.0f, 0, 0};
    body_.particles[1].velocity = {0, 400.0f, 0};
    IntegrateParticles(&body_);
    EXPECT_EQ(body_.particles[0].velocity.x, 300.0f);
    EXPECT_NEAR(body_.particles[1].velocity.y, 300.0f, 0.1f);
}

TEST_F(SpringBodyTest, FreeFallFollowsGravityOnly) {
    Pair({0, 0, 3});
    body_.gravity = {0, 0, -60.0f};
    body_.timeStep = 0.005f;
    // The step was changed after the pair was prepared, so the body is prepared again.
    PrepareSpringBody(&body_);
    StepSpringBody(&body_);
    EXPECT_FLOAT_EQ(body_.particles[0].velocity.z, -60.0f * 0.005f);
    // The position includes the half-acceleration term: 0.5 * -60 * 0.005 * 0.005 = -0.00075. Both
    // masses fall alike, so the spring stays at rest.
    EXPECT_FLOAT_EQ(body_.particles[0].position.z, 0.5f * -60.0f * 0.005f * 0.005f);
}

TEST_F(SpringBodyTest, DampedPairKeepsMomentumAndLosesEnergy) {
    Pair({0, 0, 4}, 200.0f, 5.0f);
    body_.particles[0].velocity = {0, 0, 3.0f};
    body_.particles[1].velocity = {0, 0, -1.0f};
    auto energy = [&] {
        const Vec3 d = {0, 0, body_.particles[1].position.z - body_.particles[0].position.z};
        const float x = std::fabs(d.z) - body_.springs[0].restLength;
        float e = 0.5f * 200.0f * x * x;
        for (int i = 0; i < 2; ++i) {
            const Vec3& v = body_.particles[i].velocity;
            e += 0.5f * (v.x * v.x + v.y * v.y + v.z * v.z);
        }
        return e;
    };
    // The spring starts at rest length, so all energy is motion: 0.5 * 9 + 0.5 * 1 = 5.
    const float e0 = energy();
    for (int i = 0; i < 400; ++i) StepSpringBody(&body_);
    const float momentum = body_.particles[0].velocity.z + body_.particles[1].velocity.z;
    EXPECT_NEAR(momentum, 2.0f, 1e-3f);
    // The shared motion, momentum 2 on a total mass of 2, keeps an energy of 1 that damping cannot
    // remove. The other 4 dies away, so the total ends well below 2.5.
    EXPECT_LT(energy(), e0 * 0.5f);
}

}  // namespace
