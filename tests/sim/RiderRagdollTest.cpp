/*
 * Drives a rider's ragdoll through its life: springs and joint limits, single contacts, the ground
 * and water pass, and whole falls that have to come to rest. Some tests build a bare ragdoll in a
 * fixed pose; others make a racer, clear its riding flag and let the crash handling create the
 * crashed-rider object that steps it. In a bare ragdoll the particle positions come before the
 * springs, and the springs before the joint limits. Tests that run a fall to its end seed the
 * simulation's random numbers first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/ByteOrder.h"
#include "RiderTestSupport.h"
#include "sim/RiderRagdoll.h"
#include "sim/SimRandom.h"
#include "world/Terrain.h"

namespace {

using rider_test::RiderWorldTest;

// Lets a unique_ptr own a ragdoll. The voices are detached first, while the ragdoll they are
// reached through still exists.
struct RagdollDeleter {
    void operator()(RiderRagdoll* r) const {
        DetachRiderVoices(r);
        DestroyRiderRagdoll(r);
    }
};
using RagdollPtr = std::unique_ptr<RiderRagdoll, RagdollDeleter>;

// A ragdoll standing upright around (x, y, z), its springs and limits taken
// from that pose, as the crash handling leaves it.
RagdollPtr Standing(float x, float y, float z) {
    RagdollPtr r(CreateRiderRagdoll(nullptr));
    AttachRiderVoices(r.get());
    static const Vec3 pose[RAGDOLL_PARTICLES] = {
        {-0.55f, 0, 1.3f}, {0.55f, 0, 1.3f}, {0, 0, 0.1f},     {-0.8f, 0.3f, 0.6f}, {-0.7f, 0.8f, 0.1f},
        {0.8f, 0.3f, 0.6f}, {0.7f, 0.8f, 0.1f}, {-0.3f, 0.3f, -1.5f}, {-0.3f, 0.1f, -3.3f},
        {0.3f, 0.3f, -1.5f}, {0.3f, 0.1f, -3.3f}, {0, 0, 1.4f},    {0, 0.1f, 2.1f},
    };
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i)
        r->spring.particles[i].position = {pose[i].x + x, pose[i].y + y, pose[i].z + z};
    // Positions must be in place before this call, because the springs take their rest lengths
    // from them. The joint limits are then worked out from those rest lengths, so the two calls
    // cannot change places.
    PrepareSpringBody(&r->spring);
    PrepareJointLimits(r.get());
    return r;
}

float Distance(const Vec3& a, const Vec3& b) {
    Vec3 d;
    SubtractVec3(&a, &b, &d);
    return GetVec3Length(&d);
}


TEST_F(RiderWorldTest, RagdollLayoutHasItsMassesSpringsAndLimits) {
    RagdollPtr r(CreateRiderRagdoll(nullptr));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->spring.springs, nullptr);
    EXPECT_EQ(r->spring.particleCount, 13u);
    EXPECT_EQ(r->spring.springCount, 25u);
    EXPECT_FLOAT_EQ(r->spring.gravity.z, -30.0f);
    EXPECT_FLOAT_EQ(r->spring.timeStep, 0.001f);
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        EXPECT_FLOAT_EQ(r->spring.particles[i].mass, i <= 2 ? 4.0f : 1.0f) << i;
        EXPECT_FLOAT_EQ(r->spring.particles[i].radius, 1.0f);
        EXPECT_FLOAT_EQ(r->spheres[i].radius, 1.0f);
        EXPECT_EQ(r->spheres[i].flags, 0u);
    }
    // Bones on, limit springs off until a joint bends.
    for (int32_t i = 0; i < RAGDOLL_SPRINGS; ++i) {
        // Springs 0 to 10 and 19 to 22 are the 15 bones and use type 0. The other ten are limit
        // springs of type 1; the last of them, 24, serves joint limit 9.
        const bool bone = i <= 10 || (i >= 19 && i <= 22);
        EXPECT_EQ(r->spring.springs[i].enabled, bone ? 1 : 0) << i;
        EXPECT_EQ(r->spring.springs[i].type, bone ? 0u : 1u) << i;
    }
    EXPECT_FLOAT_EQ(r->spring.types[0].stiffness, 400.0f);
    EXPECT_FLOAT_EQ(r->spring.types[1].damping, 47.0f);
    ASSERT_NE(r->jointLimits, nullptr);
    EXPECT_EQ(r->jointLimits[8].outerA, 12);
    EXPECT_EQ(r->jointLimits[9].limitSpring, 24);
}

TEST_F(RiderWorldTest, SubStepsFollowTheTimeAccount) {
    RiderEntity* e = Make(RIDER_KIND_AI, 100.0f, 100.0f);
    RiderRagdoll* r = e->body->ragdoll;
    // 10 ms: 11 sub-steps, the ground pass on the eleventh.
    UpdateRagdollObject(nullptr, 10, e);
    EXPECT_NEAR(r->timeAccount, 0.0f, 1e-5f);
    EXPECT_EQ(r->groundCounter, 0);
    // 3 ms: 3 sub-steps, 0.3 carried.
    UpdateRagdollObject(nullptr, 3, e);
    EXPECT_NEAR(r->timeAccount, 0.3f, 1e-5f);
    // The ground pass comes round every eleven sub-steps: from 0 the count goes to 10, 9 and 8
    // here, and to 7, 6 and 5 in the next call.
    EXPECT_EQ(r->groundCounter, 8);
    // Each millisecond is worth 1.1 sub-steps, so 3 ms are 3.3. With the 0.3 carried that makes
    // 3.6: again 3 are run and 0.6 is kept. Dropping the rest would make the ragdoll run slow.
    UpdateRagdollObject(nullptr, 3, e);
    EXPECT_NEAR(r->timeAccount, 0.6f, 1e-5f);
    EXPECT_EQ(r->groundCounter, 5);
}

TEST_F(RiderWorldTest, AJointBentPastItsLimitIsHeldAtTheLimitDistance) {
    RagdollPtr r = Standing(0.0f, 0.0f, 200.0f);
    // Straighten the left arm: the elbow is past its limit of -0.9 at the crash.
    SpringParticle* p = r->spring.particles;
    // The upper arm runs from particle 0 to 3. Adding the same vector at the elbow puts particle 4
    // in line with it, about 1.60 from the shoulder, with both parts about 0.80 long.
    const Vec3 upper = {p[3].position.x - p[0].position.x, p[3].position.y - p[0].position.y,
                        p[3].position.z - p[0].position.z};
    p[4].position = {p[3].position.x + upper.x, p[3].position.y + upper.y, p[3].position.z + upper.z};
    PrepareSpringBody(&r->spring);
    PrepareJointLimits(r.get());
    EXPECT_EQ(r->tracking[1], 0);
    // A straight joint is tracked from its set-up distance.
    EXPECT_EQ(r->tracking[0], 1);
    // A joint that is set up past its limit is not tracked, and its limit spring stays off at
    // first. Switched on here, it would pull the arm to the limit at once.
    ApplyJointLimits(r.get());
    const JointLimit& j = r->jointLimits[1];
    const Spring& s = r->spring.springs[j.limitSpring];
    EXPECT_EQ(s.enabled, 0);
    // Fold it to a right angle: the limit spring takes over.
    p[4].position = {p[3].position.x, p[3].position.y, p[3].position.z + Distance(p[3].position, p[4].position)};
    // The fold brings particle 4 to about 0.40 from the shoulder. For a cosine of -0.9 and two
    // lengths of 0.80 the limit distance is sqrt(0.64 + 0.64 + 1.8 x 0.64), about 1.56, and that
    // becomes the rest length of the limit spring.
    ApplyJointLimits(r.get());
    EXPECT_EQ(s.enabled, 1);
    EXPECT_FLOAT_EQ(s.restLength, j.limitDistance);
    r->spring.gravity = {0.0f, 0.0f, 0.0f};
    r->settling = 0;
    for (int i = 0; i < 3000; ++i) {
        // The limits come before each step, so a spring is switched for the positions it is about
        // to act on. 3000 steps of 0.001 are three seconds, enough to come within 5 percent of the
        // limit distance.
        ApplyJointLimits(r.get());
        StepSpringBody(&r->spring);
    }
    EXPECT_NEAR(Distance(p[0].position, p[4].position), j.limitDistance, 0.05f * j.limitDistance);
    for (int32_t i = 0; i < RAGDOLL_JOINT_LIMITS; ++i) EXPECT_TRUE(r->jointLimits[i].limitDistance > 0.0f) << i;
}

TEST_F(RiderWorldTest, ARecordedBoneStretchedPastItsNeighboursGivesNoNaN) {
    // Rest lengths that make A² + B² - 2AB c negative must not reach the root.
    RagdollPtr r = Standing(0.0f, 0.0f, 200.0f);
    r->spring.springs[3].restLength = 0.0f;
    r->spring.springs[4].restLength = 0.0f;
    PrepareJointLimits(r.get());
    EXPECT_EQ(r->jointLimits[1].limitDistance, 0.0f);
}

// Times any of the ragdoll's pain copies was started.
int32_t PainPlays(const testsupport::SoundRig& rig, const RiderRagdoll* r) {
    int32_t n = 0;
    for (const SoundObject* s : r->painVoices) n += rig.Plays(s);
    return n;
}

TEST_F(RiderWorldTest, OnFlatGroundTheTorsoKeepsThirtyPercentOfItsBounce) {
    testsupport::SoundRig& rig = HearSounds(50.0f, 50.0f);
    RagdollPtr r = Standing(50.0f, 50.0f, 0.0f);
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        r->spring.particles[i].position.z = -0.2f;
        r->spring.particles[i].velocity = {0.0f, 0.0f, -10.0f};
    }
    r->torsoContact = 1;
    StepRiderRagdoll(r.get());
    rig.Update();
    // Of a speed of -10 the torso, particles 0 to 2, gives back 30 percent upwards, 3.0, and the
    // factor 0.94 + 0.0009 = 0.9409 leaves about 2.82. The limbs keep nothing.
    const float keep = 0.94f + 0.03f * 0.03f;
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        EXPECT_NEAR(r->spring.particles[i].velocity.z, i <= 2 ? 3.0f * keep : 0.0f, 1e-3f) << i;
        EXPECT_GE(r->spring.particles[i].position.z, 0.5f);
        EXPECT_EQ(r->spring.particles[i].contactTimer, 10);
    }
    EXPECT_EQ(r->torsoContact, 0);
    // Thirteen particles hit the ground at once: one groan.
    EXPECT_EQ(PainPlays(rig, r.get()), 1);
    ASSERT_GE(r->lastPainVoice, 0);
    EXPECT_TRUE(rig.Heard(r->painVoices[r->lastPainVoice]));
}

TEST_F(RiderWorldTest, ContactsOfEachKindMoveTheParticle) {
    RiderEntity* e = Make(RIDER_KIND_AI, 100.0f, 100.0f);
    BikeBody* b = e->body;
    RiderRagdoll* r = b->ragdoll;
    e->body->riding = 0;
    Slices(e, 1);
    ASSERT_NE(b->crashedRider, nullptr);
    const Vec3 up = {0, 0, 1};
    struct Case {
        int32_t kind;
        uint32_t particle;
        int32_t riding;
        float expectVz;   // after a hit straight down at 30
        int32_t torso;
    };
    // Each hit comes in at 30 straight down. A surface returns all of it, times 0.98: 29.4. A
    // triangle returns 0.8 of it for particle 1 with riding at 0, 23.52, and 0.3 for particle 6
    // with riding at 1, 8.82. The torso flag is raised for particles 0 and 1 but not for 5 and 6.
    const Case cases[] = {
        {CONTACT_EVENT_SURFACE, 0, 0, 30.0f * 0.98f, 1},
        {CONTACT_EVENT_SURFACE, 5, 0, 30.0f * 0.98f, 0},
        {CONTACT_EVENT_TRIANGLE, 1, 0, 30.0f * 0.8f * 0.98f, 1},
        {CONTACT_EVENT_TRIANGLE, 6, 1, 30.0f * 0.3f * 0.98f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + static_cast<int32_t>(c.particle));
        r->torsoContact = 0;
        b->riding = c.riding;
        SpringParticle& q = r->spring.particles[c.particle];
        q.velocity = {1.0f, 0.0f, -30.0f};
        q.contactTimer = 0;
        ContactInfo info{};
        info.ownSphereIndex = c.particle;
        info.ownSphere = &r->spheres[c.particle];
        if (c.kind == CONTACT_EVENT_SURFACE) {
            info.surface.point = {5, 6, 7};
            info.surface.normal = up;
            info.surface.strength = 3.0f;
            info.surface.hitSound1 = -1;
        } else {
            info.triangle.point = {5, 6, 7};
            info.triangle.normal = up;
            info.triangle.hitSound1 = -1;
        }
        EXPECT_EQ(OnRagdollContact(c.kind, &info, b), 1);
        EXPECT_NEAR(q.velocity.z, c.expectVz, 1e-3f);
        EXPECT_NEAR(q.velocity.x, 0.98f, 1e-5f);
        // The particle is set one radius off the surface along its normal, 7 + 1 = 8, wherever it
        // was before.
        EXPECT_FLOAT_EQ(q.position.z, 8.0f);
        EXPECT_EQ(q.contactTimer, 10);
        EXPECT_EQ(r->torsoContact, c.torso);
        if (c.kind == CONTACT_EVENT_SURFACE) {
            EXPECT_EQ(info.surface.strength, 0.0f);
        }
    }
    // Unknown kinds and spheres beyond the thirteen do nothing.
    ContactInfo bad{};
    // Index 200 would reach far past the particles, so the range has to be checked before the
    // index is used.
    bad.ownSphereIndex = 200;
    EXPECT_EQ(OnRagdollContact(CONTACT_EVENT_SURFACE, &bad, b), 1);
    bad.ownSphereIndex = 0;
    const Vec3 before = r->spring.particles[0].velocity;
    EXPECT_EQ(OnRagdollContact(7, &bad, b), 1);
    EXPECT_EQ(r->spring.particles[0].velocity.z, before.z);
}

TEST_F(RiderWorldTest, ObjectPushesWaitFourHundredSubStepsAndNeedADirection) {
    RiderEntity* e = Make(RIDER_KIND_AI, 100.0f, 100.0f);
    RiderEntity* other = Make(RIDER_KIND_AI, 100.0f, 110.0f);
    BikeBody* b = e->body;
    RiderRagdoll* r = b->ragdoll;
    b->riding = 0;
    Slices(e, 1);
    SceneObject* own = b->crashedRider;
    ASSERT_NE(own, nullptr);
    CollisionSphere otherSphere{{0, 0, 0}, {0, 0, 0}, 1.0f, 0};
    auto contact = [&](const Vec3& otherCentre) {
        other->object->body.position = other->object->body.previousPosition = otherCentre;
        ContactInfo info{};
        info.ownSphereIndex = 2;
        info.ownSphere = &r->spheres[2];
        info.object.other = other->object;
        info.object.otherSphere = &otherSphere;
        r->pushTimers[2] = 0;
        r->pushForces[2] = {0, 0, 0};
        OnRagdollContact(CONTACT_EVENT_OBJECT, &info, b);
    };
    const Vec3 ownCentre = {own->body.position.x + r->spheres[2].centre.x,
                            own->body.position.y + r->spheres[2].centre.y,
                            own->body.position.z + r->spheres[2].centre.z};
    own->body.previousPosition = own->body.position;
    r->spheres[2].previousCentre = r->spheres[2].centre;
    // The overlap is the same 0.5 as in the later push, but the contact-free time has not run out
    // yet, so the timer stays at 0.
    contact({ownCentre.x + 1.5f, ownCentre.y, ownCentre.z});
    EXPECT_EQ(r->pushTimers[2], 0);
    for (int i = 0; i < RAGDOLL_CONTACT_FREE_STEPS; ++i) UpdateRiderRagdoll(r);
    EXPECT_EQ(r->contactFreeTimer, 0);
    own->body.previousPosition = own->body.position;
    r->spheres[2].previousCentre = r->spheres[2].centre;
    const Vec3 centreNow = {own->body.position.x + r->spheres[2].centre.x,
                            own->body.position.y + r->spheres[2].centre.y,
                            own->body.position.z + r->spheres[2].centre.z};
    // Overlapping by 0.5 along +x: pushed along -x by 2000 x 0.5.
    contact({centreNow.x + 1.5f, centreNow.y, centreNow.z});
    EXPECT_EQ(r->pushTimers[2], 10);
    // Both radii are 1, so centres 1.5 apart overlap by 2 - 1.5 = 0.5, and 2000 x 0.5 gives 1000.
    EXPECT_NEAR(r->pushForces[2].x, -1000.0f, 1.0f);
    EXPECT_EQ(r->torsoContact, 1);
    // Coincident centres: no direction, no push, no division.
    contact(centreNow);
    // The timer still starts, but with a force of zero. Dividing by a distance of 0 would put NaN
    // into the force, and the springs would spread it through the whole body.
    EXPECT_EQ(r->pushTimers[2], 10);
    EXPECT_EQ(r->pushForces[2].x, 0.0f);
    EXPECT_EQ(r->pushForces[2].y, 0.0f);
    EXPECT_EQ(r->pushForces[2].z, 0.0f);
}

// Crashes the rider at `speed` along +y and runs the crashed-rider object
// for 8 s; returns how far the particle that moved most went in the last
// second. Speeds alone never settle: the ground pass runs every eleventh
// sub-step, so a lying particle buzzes at a few tenths between passes.
float RunFall(RiderEntity* e, float speed, uint64_t* hash = nullptr) {
    BikeBody* b = e->body;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) b->spring.particles[i].velocity = {0.0f, speed, 0.0f};
    b->meanVelocity = {0.0f, speed, 0.0f};
    b->riding = 0;
    HandleRiderCrash(e);
    SceneObject* o = b->crashedRider;
    // A huge distance stands for a crash that made no object: it fails a caller's limit on the
    // movement, and the null pointer is not used.
    if (!o) return 1e9f;
    RiderRagdoll* r = b->ragdoll;
    Vec3 anchor[RAGDOLL_PARTICLES];
    for (int ms = 10; ms <= 8000; ms += 10) {
        o->behaviour(o, 10, e);
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            const SpringParticle& p = r->spring.particles[i];
            if (ms == 7000) anchor[i] = p.position;
            EXPECT_GT(p.position.z, GetTerrainHeight(p.position.x, p.position.y) - 1.0f) << ms << " " << i;
            if (hash) {
                uint32_t bits;
                // The bits are hashed rather than a rounded value, so even a difference in the
                // last place changes the result. The multiplication makes the order of the values
                // count as well.
                std::memcpy(&bits, &p.position.z, 4);
                *hash = (*hash ^ bits) * 1099511628211ull;
            }
        }
    }
    float most = 0.0f;
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        const float d = Distance(r->spring.particles[i].position, anchor[i]);
        if (!(d <= most)) most = d;
    }
    return most;
}

void ExpectAtRest(const RiderRagdoll* r) {
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        const SpringParticle& p = r->spring.particles[i];
        EXPECT_TRUE(p.position.z == p.position.z) << i;
        EXPECT_GE(p.position.z, GetTerrainHeight(p.position.x, p.position.y)) << i;
    }
    for (int32_t i = 0; i < RAGDOLL_BONES; ++i) {
        const Spring& s = r->spring.springs[i];
        const float d = Distance(r->spring.particles[s.first].position, r->spring.particles[s.second].position);
        EXPECT_NEAR(d, RagdollStandardBoneLengths[i], 0.1f * RagdollStandardBoneLengths[i]) << i;
    }
    EXPECT_EQ(r->settling, 0);
}

TEST_F(RiderWorldTest, BailsAtSpeedComeToRestOnTheGround) {
    // Faster bails lie on the ground by 8 s with their bones whole, but a limb
    // may still be swinging; only the slow one is held to lying still.
    for (float speed : {20.0f, 40.0f, 60.0f}) {
        SCOPED_TRACE(speed);
        SeedSimRandom(7);
        RiderEntity* e = Make(RIDER_KIND_AI, 0.0f, -600.0f);
        const float moved = RunFall(e, speed);
        if (speed == 20.0f) {
            EXPECT_LT(moved, 0.25f);
        }
        const SpringParticle& pelvis = e->body->ragdoll->spring.particles[RAGDOLL_PELVIS];
        EXPECT_LT(pelvis.position.z, GetTerrainHeight(pelvis.position.x, pelvis.position.y) + 1.5f);
        ExpectAtRest(e->body->ragdoll);
        // HandleRiderCrash follows the riding flag: it was called with 0 to start the fall, and is
        // called with 1 here before the next racer is made.
        e->body->riding = 1;
        HandleRiderCrash(e);
    }
}

TEST_F(RiderWorldTest, TwoRidersCrashingTogetherBothSettle) {
    SeedSimRandom(3);
    RiderEntity* a = Make(RIDER_KIND_AI, 0.0f, 0.0f);
    RiderEntity* c = Make(RIDER_KIND_AI, 1.5f, 0.5f);
    for (RiderEntity* e : {a, c}) {
        e->body->riding = 0;
        HandleRiderCrash(e);
        ASSERT_NE(e->body->crashedRider, nullptr);
    }
    int still = 0, ms = 0;
    Vec3 anchor[2][RAGDOLL_PARTICLES];
    // Looks for a full second, 1000 ms in a row within the 8 s, in which no particle of either
    // body strays 0.25 from its anchor.
    for (; ms < 8000 && still < 1000; ms += 10) {
        UpdateSceneObjects(10);
        bool calm = true;
        for (int k = 0; k < 2; ++k)
            for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
                const SpringParticle& p = (k ? c : a)->body->ragdoll->spring.particles[i];
                // Anchors are taken when the calm count is 0. If a limb strays at 400 ms, the
                // count drops to 0 and the next pass takes new anchors. Measuring from an anchor
                // and not from the pass before also catches a slow slide.
                if (still == 0) anchor[k][i] = p.position;
                // Written as a negated less-than so that a NaN distance counts as movement.
                if (!(Distance(p.position, anchor[k][i]) < 0.25f)) calm = false;
            }
        still = calm ? still + 10 : 0;
    }
    EXPECT_GE(still, 1000);
    ExpectAtRest(a->body->ragdoll);
    ExpectAtRest(c->body->ragdoll);
    // One ragdoll's settled bones leave the other's settling alone.
    RagdollPtr fresh = Standing(0.0f, 0.0f, 100.0f);
    EXPECT_EQ(fresh->settling, 1);
    // The settling flag belongs to one ragdoll; a flag shared by all would be cleared for the
    // fresh one too.
    UpdateRiderRagdoll(a->body->ragdoll);
    EXPECT_EQ(fresh->settling, 1);
}

TEST_F(RiderWorldTest, TheSameSeedFallsTheSameWay) {
    // Both hashes start equal and take in 800 passes of 13 heights each. The second fall has the
    // same seed, place and speed. The first racer is still there, but RunFall steps only the
    // crashed rider it was given.
    uint64_t first = 1469598103934665603ull, second = first;
    SeedSimRandom(11);
    RiderEntity* e = Make(RIDER_KIND_AI, 0.0f, 0.0f);
    RunFall(e, 40.0f, &first);
    e->body->riding = 1;
    HandleRiderCrash(e);
    SeedSimRandom(11);
    RiderEntity* f = Make(RIDER_KIND_AI, 0.0f, 0.0f);
    RunFall(f, 40.0f, &second);
    EXPECT_EQ(first, second);
}

TEST_F(RiderWorldTest, ARemoteRagdollFollowsReceivedPelvisPointsAndIgnoresBadOnes) {
    RiderEntity* e = Make(RIDER_KIND_AI, 0.0f, 0.0f);
    BikeBody* b = e->body;
    b->riding = 0;
    HandleRiderCrash(e);
    SceneObject* o = b->crashedRider;
    ASSERT_NE(o, nullptr);
    // The racer crashes as a computer rider and is turned passive afterwards; from then on its
    // ragdoll is led by the pelvis point in the payload.
    b->kind = BODY_PASSIVE;
    RiderRagdoll* r = b->ragdoll;
    auto receive = [&](Vec3 p, Vec3 v) {
        uint8_t* at = e->payload + NET_STATE_RAGDOLL;
        WriteF32LE(at, p.x), WriteF32LE(at + 4, p.y), WriteF32LE(at + 8, p.z);
        WriteF32LE(at + 12, v.x), WriteF32LE(at + 16, v.y), WriteF32LE(at + 20, v.z);
    };
    receive({30.0f, 40.0f, 5.0f}, {1.0f, 2.0f, 0.0f});
    o->behaviour(o, 10, e);
    const Vec3& pelvis = r->spring.particles[RAGDOLL_PELVIS].position;
    EXPECT_NEAR(pelvis.x, 30.0f, 1e-3f);
    EXPECT_NEAR(pelvis.y, 40.0f, 1e-3f);
    EXPECT_NEAR(pelvis.z, 5.0f, 1e-3f);
    EXPECT_NEAR(r->spring.particles[RAGDOLL_PELVIS].velocity.x, 1.0f, 1e-3f);
    // The point is cleared once it has been used, so it moves the ragdoll once and not again on
    // each later step.
    EXPECT_EQ(ReadF32LE(e->payload + NET_STATE_RAGDOLL), 0.0f);
    EXPECT_NEAR(o->body.position.x, 30.0f, 1e-3f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row spoils one thing: a value that is not finite, a place far too distant, or a speed
    // that is too high.
    const Vec3 bad[][2] = {
        {{nan, 1, 1}, {0, 0, 0}}, {{31, 41, inf}, {0, 0, 0}}, {{31, 41, 5}, {nan, 0, 0}},
        {{1e9f, 41, 5}, {0, 0, 0}}, {{31, -1e9f, 5}, {0, 0, 0}}, {{31, 41, 5}, {0, 0, 1e8f}},
    };
    for (const auto& c : bad) {
        const Vec3 before = pelvis;
        receive(c[0], c[1]);
        o->behaviour(o, 10, e);
        // One NaN in a single particle would reach the others through the springs, so all of them
        // are looked at, not only the pelvis.
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            const SpringParticle& p = r->spring.particles[i];
            ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z));
            ASSERT_TRUE(std::isfinite(p.velocity.x) && std::isfinite(p.velocity.y) && std::isfinite(p.velocity.z));
        }
        EXPECT_LT(Distance(pelvis, before), 2.0f);
    }
}

}  // namespace

namespace {

TEST_F(RiderWorldTest, AWaterLevelCellGivesWaterGroundAndInWater) {
    tools::FlatWorldDesc desc;
    desc.surface = 200;   // a water level everywhere: depth (200 - 144) / 111
    ASSERT_EQ(tools::LoadRideWorld(tools::BuildFlatWorld(desc)), 0);
    testsupport::SoundRig& rig = HearSounds(20.0f, 20.0f);
    RagdollPtr r = Standing(20.0f, 20.0f, 0.0f);
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        r->spring.particles[i].position.z = i <= 1 ? -1.0f : -10.0f;
        r->spring.particles[i].velocity = {0.0f, 0.0f, -1.0f};
    }
    StepRiderRagdoll(r.get());
    rig.Update();
    EXPECT_EQ(r->inWater, 1);
    // This puts the water ground at about -5.05. Particles at -10 are lifted to it, while the two
    // at -1 are already above.
    const float ground = -56.0f * 0.009009009f * 10.0f;
    for (int32_t i = 2; i < RAGDOLL_PARTICLES; ++i) EXPECT_FLOAT_EQ(r->spring.particles[i].position.z, ground) << i;
    // Shoulders above the water ground stay where they are; no voices under water.
    EXPECT_FLOAT_EQ(r->spring.particles[0].position.z, -1.0f);
    EXPECT_EQ(PainPlays(rig, r.get()), 0);
    EXPECT_EQ(r->lastPainVoice, -1);
    // Out of the water the flag clears on the next pass.
    ASSERT_EQ(tools::LoadRideWorld(tools::BuildFlatWorld({})), 0);
    // With each particle above the ground nothing touches it, and the flag still has to be
    // cleared.
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) r->spring.particles[i].position.z = 5.0f;
    StepRiderRagdoll(r.get());
    EXPECT_EQ(r->inWater, 0);
}

}  // namespace
