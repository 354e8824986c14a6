// Racer records: creation by kind and its failures, the contact callback,
// the quad test, the start grid and the two wire records.
#include "tests/sim/RiderTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/LanguageText.h"
#include "world/Terrain.h"
#include "world/AiTrack.h"

namespace {

using rider_test::RiderWorldTest;

// One table row per kind is created at an x of ten times its kind, and the same checks run on
// each. The scene object points back twice: its behaviour data is the racer, while its contact
// user is the racer's body, because the contact callback works on a BikeBody.
TEST_F(RiderWorldTest, EachKindGetsItsControllerContactAndBodyKind) {
    struct Row {
        int32_t kind;
        SceneObjectBehaviour behaviour;
        bool contact;
        int32_t bodyKind;
    };
    const Row rows[] = {
        {RIDER_KIND_PLAYER, UpdatePlayerRider, true, BODY_PLAYER},
        {RIDER_KIND_AI, UpdateAiRider, true, BODY_COMPUTER},
        {RIDER_KIND_NONE, UpdateNoRider, true, BODY_PASSIVE},
        {RIDER_KIND_REMOTE, UpdateRemoteRider, true, BODY_PASSIVE},
        {RIDER_KIND_SHOWCASE, UpdateShowcaseRider, false, BODY_SHOWCASE},
        {RIDER_KIND_REPLAY, UpdateReplayRider, true, BODY_REPLAY},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        RiderEntity* e = Make(r.kind, 10.0f * r.kind, 0.0f);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->object->type, BIKE_OBJECT_TYPE);
        EXPECT_EQ(e->object->behaviour, r.behaviour);
        EXPECT_EQ(e->object->behaviourData, e);
        EXPECT_EQ(e->object->body.contact != nullptr, r.contact);
        EXPECT_EQ(e->object->body.contactUser, e->body);
        EXPECT_EQ(e->body->kind, r.bodyKind);
        EXPECT_EQ(e->body->owner, e);
        EXPECT_EQ(e->model->localPlayer, r.kind == RIDER_KIND_PLAYER ? 1 : 0);
        EXPECT_EQ(e->object->body.sphereCount, static_cast<uint32_t>(RIDER_SPHERES));
        EXPECT_EQ(e->spheres[4].flags, SPHERE_NOT_TARGET);
        EXPECT_FLOAT_EQ(e->startPosition.z, GetTerrainHeightExact(e->startPosition.x, 0.0f) + 2.0f);
        EXPECT_EQ(e->name, nullptr);
    }
}

TEST_F(RiderWorldTest, RemoteNamesBecomeGlyphsAndAreCutAt63) {
    RiderEntityDesc d = Desc(RIDER_KIND_REMOTE);
    d.name = "Abc";
    d.netSlot = 3;
    RiderEntity* e = Make(d);
    ASSERT_NE(e, nullptr);
    const char glyphs[4] = {static_cast<char>(MapAnsiToFontGlyph('A')), static_cast<char>(MapAnsiToFontGlyph('b')),
                            static_cast<char>(MapAnsiToFontGlyph('c')), 0};
    EXPECT_STREQ(e->name, glyphs);
    const std::string longName(200, 'x');
    d.name = longName.c_str();
    RiderEntity* f = Make(d);
    ASSERT_NE(f, nullptr);
    // Two hundred characters are cut to 63, so the stored name takes 64 bytes with its terminator.
    EXPECT_EQ(std::strlen(f->name), 63u);
}

// Each way to fail is followed by a comparison of the object count with its value at the start, so
// a creation that gives up half way and leaves its scene object behind is caught.
TEST_F(RiderWorldTest, FailedCreationsLeaveThePoolAsItWas) {
    const uint32_t before = ObjectManager.count;
    for (int32_t kind : {0, 7, -1}) {
        const RiderEntityDesc d = Desc(kind);
        EXPECT_EQ(CreateRiderEntity(&d), nullptr) << kind;
    }
    RiderEntityDesc remote = Desc(RIDER_KIND_REMOTE);
    for (int32_t slot : {-1, 8, 1000}) {
        remote.netSlot = slot;
        EXPECT_EQ(CreateRiderEntity(&remote), nullptr) << slot;
    }
    EXPECT_EQ(ObjectManager.count, before);

    auto* saved = RiderBodyAllocator;
    // With the allocator returning null, creation fails for want of a body. The saved pointer goes
    // back before any other racer is made, and the check in between is an EXPECT, which does not
    // leave the test, so the restore is reached even when it fails.
    RiderBodyAllocator = []() -> BikeBody* { return nullptr; };
    const RiderEntityDesc ai = Desc(RIDER_KIND_AI);
    EXPECT_EQ(CreateRiderEntity(&ai), nullptr);
    RiderBodyAllocator = saved;
    EXPECT_EQ(ObjectManager.count, before);

    // Fill the pool, then one more racer.
    std::vector<SceneObject*> filler;
    // CreateSceneObject returns 0 on success, so the loop below takes every free place and stops
    // at the first refusal. The objects are kept because they have to be deleted again before the
    // last count.
    SceneObjectDesc od{};
    SceneObject* o = nullptr;
    while (CreateSceneObject(&o, &od) == 0) filler.push_back(o);
    const RiderEntityDesc player = Desc(RIDER_KIND_PLAYER);
    EXPECT_EQ(CreateRiderEntity(&player), nullptr);
    for (SceneObject* f : filler) DeleteSceneObject(f);
    EXPECT_EQ(ObjectManager.count, before);
}

TEST_F(RiderWorldTest, DestroyRemovesTheCrashedRiderBeforeTheRacer) {
    RiderEntity* e = Make(RIDER_KIND_AI);
    // Clearing riding and running one slice makes the crashed rider, a second scene object beside
    // the racer's own. The count is taken after that, so destroying the racer must lower it by
    // two.
    e->body->riding = 0;
    Slices(e, 1);
    ASSERT_NE(e->body->crashedRider, nullptr);
    const uint32_t live = ObjectManager.count;
    Forget(e);
    DestroyRiderEntity(e);
    EXPECT_EQ(ObjectManager.count, live - 2);
}

// Contacts: one table of events, spheres and what they do to the bike.
TEST_F(RiderWorldTest, ContactsMoveBreakCrashAndGround) {
    RiderEntity* e = Make(RIDER_KIND_PLAYER);
    BikeBody* b = e->body;
    SpringParticle* p = b->spring.particles;
    ContactInfo info{};
    // Builds a surface contact from nothing for each call, so no field of the call before
    // survives. The record is captured by reference, which lets the checks read the strength that
    // the callback wrote back.
    auto surface = [&](uint32_t sphere, Vec3 point, Vec3 normal, float strength) {
        info = ContactInfo{};
        info.ownSphereIndex = sphere;
        info.ownSphere = &e->spheres[sphere];
        info.surface.point = point;
        info.surface.normal = normal;
        info.surface.strength = strength;
        info.surface.hitSound1 = info.surface.hitSound2 = -1;
        return OnRiderContact(CONTACT_EVENT_SURFACE, &info, b);
    };
    // Sphere 4 does nothing.
    const Vec3 p0 = p[0].position;
    EXPECT_EQ(surface(4, {0, 0, 0}, {0, 0, 1}, 1e30f), 1);
    EXPECT_EQ(p[0].position.x, p0.x);
    // A body sphere moves the whole bike out and zeroes the strength.
    Vec3 objectPos;
    GetSceneObjectPosition(e->object, &objectPos);
    const Vec3 c5 = {objectPos.x + e->spheres[5].centre.x, objectPos.y + e->spheres[5].centre.y,
                     objectPos.z + e->spheres[5].centre.z};
    const Vec3 p1 = p[1].position;
    surface(5, {c5.x - 1.0f, c5.y, c5.z}, {1, 0, 0}, 10.0f);
    // The hit was on sphere 5 but particle 1 is measured: the push of about 0.6 along the normal
    // has to reach the rest of the bike, not just the part that touched.
    EXPECT_NEAR(p[1].position.x - p1.x, 0.6f, 1e-4f);
    EXPECT_EQ(info.surface.strength, 0.0f);
    // A wheel closing on a fence above its strength breaks it, keeping half its speed.
    b->meanVelocity = {0, -50, 0};
    // The wheel closes at 50 against a normal of +y, above the fence strength of 30. The fence
    // gives way, its strength goes to 0 and the wheel's -50 becomes -25.
    p[1].velocity = {0, -50, 0};
    const Vec3 wheel = p[1].position;
    surface(1, wheel, {0, 1, 0}, 30.0f);
    EXPECT_EQ(info.surface.strength, 0.0f);
    EXPECT_FLOAT_EQ(p[1].velocity.y, -25.0f);
    EXPECT_EQ(p[1].position.y, wheel.y) << "not pushed back";
    // Frame points: 41 into a world object crashes, 39 does not.
    for (float speed : {39.0f, 41.0f}) {
        // The state is set up again on each pass, because the contact changes both riding and the
        // velocity. The limit lies at 40: a speed of 39 leaves riding at 1 and 41 clears it.
        b->riding = 1;
        b->up = {0, 0, 1};
        p[2].velocity = {0, 0, -speed};
        info = ContactInfo{};
        info.ownSphereIndex = 2;
        info.ownSphere = &e->spheres[2];
        info.triangle.point = p[2].position;
        info.triangle.normal = {0, 0, 1};
        info.triangle.hitSound1 = info.triangle.hitSound2 = -1;
        OnRiderContact(CONTACT_EVENT_TRIANGLE, &info, b);
        EXPECT_EQ(b->riding, speed > 40.0f ? 0 : 1) << speed;
        EXPECT_FLOAT_EQ(p[2].velocity.z, 0.0f) << "only the speed along the surface stays";
    }
    // A wheel on a mesh takes the object surface and a contact of 10 steps.
    p[0].contactTimer = 0;
    surface(0, p[0].position, {0, 0, 1}, std::numeric_limits<float>::max());
    EXPECT_EQ(p[0].contactTimer, 10);
    EXPECT_EQ(b->handling.surface.id, 999);
    // Other events do nothing.
    EXPECT_EQ(OnRiderContact(7, &info, b), 1);
}

TEST_F(RiderWorldTest, OverlappingWheelsPushApartAndSoundACrash) {
    HearSounds();
    RiderEntity* a = Make(RIDER_KIND_AI, 0.0f, 0.0f);
    RiderEntity* c = Make(RIDER_KIND_AI, 50.0f, 0.0f);
    // Place the other object so that wheel spheres 0 overlap by 0.5, still.
    Vec3 pa;
    GetSceneObjectPosition(a->object, &pa);
    c->object->body.position = {pa.x + 1.9f, pa.y, pa.z};
    // Previous positions and previous sphere centres are made equal to the current ones, so
    // neither wheel has moved since the last step and the force comes from the overlap alone.
    c->object->body.previousPosition = c->object->body.position;
    a->object->body.previousPosition = a->object->body.position;
    a->spheres[0].previousCentre = a->spheres[0].centre = {0, 0, 0};
    c->spheres[0].previousCentre = c->spheres[0].centre = {0, 0, 0};
    ClearSpringForces(&a->body->spring);
    ContactInfo info{};
    info.ownSphereIndex = 0;
    info.ownSphere = &a->spheres[0];
    info.object.other = c->object;
    info.object.otherSphere = &c->spheres[0];
    OnRiderContact(CONTACT_EVENT_OBJECT, &info, a->body);
    // Lengths come from the table square root, a little off 1.9.
    EXPECT_NEAR(a->body->spring.particles[0].force.x, -750.0f, 0.5f);
    ASSERT_NE(a->body->soundSet, nullptr);
    ASSERT_GE(a->body->soundSet->lastCrash, 0);
    EXPECT_NEAR(a->body->soundSet->sounds[BIKE_SOUND_CRASH1 + a->body->soundSet->lastCrash]->volume, -3025, 2);
    // Own sphere 4 never pushes.
    ClearSpringForces(&a->body->spring);
    info.ownSphereIndex = 4;
    info.ownSphere = &a->spheres[4];
    OnRiderContact(CONTACT_EVENT_OBJECT, &info, a->body);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a->body->spring.particles[i].force.x, 0.0f);
}

// The corners have heights of 0, 5, -3 and 100 and one point lies at -1000, so the answer can rest
// only on x and y. Points on a side, such as (5, 0), and on a corner, (10, 10), count as outside.
TEST(PointInQuad, SidesAreOutsideAndHeightsDoNotCount) {
    const Vec3 a{0, 0, 0}, b{10, 0, 5}, c{10, 10, -3}, d{0, 10, 100};
    struct Case {
        Vec3 p;
        bool inside;
    };
    const Case cases[] = {{{5, 5, 0}, true}, {{5, 5, -1000}, true}, {{5, 0, 0}, false},
                          {{0, 5, 7}, false}, {{11, 5, 0}, false}, {{10, 10, 0}, false}};
    for (const Case& k : cases) EXPECT_EQ(PointInQuad(&k.p, &a, &b, &c, &d), k.inside) << k.p.x << "," << k.p.y;
    // Either winding.
    const Vec3 p{5, 5, 0};
    EXPECT_TRUE(PointInQuad(&p, &d, &c, &b, &a));
}

TEST_F(RiderWorldTest, DropStartGridWritesFortyPositionsTenBelowTheGround) {
        Vec3 positions[START_GRID_POSITIONS];
    for (int i = 0; i < START_GRID_POSITIONS; ++i) positions[i] = {static_cast<float>(i), 5.0f, 999.0f};
    DropStartGridToGround(positions);
    for (int i = 0; i < START_GRID_POSITIONS; ++i) {
        EXPECT_EQ(AiTrack.startGrid[i].x, static_cast<float>(i));
        EXPECT_FLOAT_EQ(AiTrack.startGrid[i].z, GetTerrainHeight(static_cast<float>(i), 5.0f) - 10.0f);
    }
}

// Pins the byte layout as well as the values: four positions take the first 0x30 bytes, four
// velocities the next 0x30, and the shorter fields follow from 0x78, low byte first.
TEST(RiderRecords, NetStateAndControlsRoundTripAtTheirOffsets) {
    RiderNetState s{};
    for (int i = 0; i < 4; ++i) {
        s.position[i] = {1.0f + i, 2.0f, 3.0f};
        s.velocity[i] = {-1.0f, 0.5f * i, 7.0f};
    }
    s.ragdollPosition = {9, 8, 7};
    s.ragdollVelocity = {6, 5, 4};
    s.slideRamp = 0xBEEF;
    s.steering = -12345;
    s.flags = NET_FLAG_RIDING | NET_FLAG_GATE;
    s.stunt = 17;
    s.controls.bits = CONTROL_THROTTLE | CONTROL_BAIL;
    s.controls.axes[0] = -32700;
    s.controls.axes[3] = 123;
    s.orderKey = 3007.25f;
    uint8_t bytes[RIDER_NET_STATE_SIZE];
    WriteRiderNetState(s, bytes);
    EXPECT_EQ(bytes[0x30 + 12 * 1 + 4], 0x00);   // velocity 1 y = 0.5: 0x3F000000
    EXPECT_EQ(bytes[0x30 + 12 * 1 + 7], 0x3F);
    EXPECT_EQ(bytes[0x78], 0xEF);
    EXPECT_EQ(bytes[0x79], 0xBE);
    EXPECT_EQ(bytes[0x7C], 0x05);
    EXPECT_EQ(bytes[0x7D], 17);
    EXPECT_EQ(bytes[0x7E], 0);
    EXPECT_EQ(bytes[0x80], 0x10);
    EXPECT_EQ(bytes[0x81], 0x02);
    EXPECT_EQ(bytes[0x8A], 0);
    RiderNetState back{};
    ReadRiderNetState(bytes, &back);
    uint8_t again[RIDER_NET_STATE_SIZE];
    WriteRiderNetState(back, again);
    // Neither buffer was cleared, so the writer has to fill each byte itself, including those
    // expected to be 0. A skipped byte would hold stray stack data and could break this
    // comparison.
    EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
    EXPECT_EQ(back.steering, -12345);
    EXPECT_EQ(back.controls.axes[0], -32700);
    EXPECT_EQ(back.orderKey, 3007.25f);
}

// Converting a float that does not fit an integer type is undefined in C++, so values are limited
// first. A NaN fails every ordered comparison and needs its own result, here 0.
TEST(RiderRecords, PackingSaturatesTheSixteenBitFields) {
    EXPECT_EQ(SaturateToI16(1e9f), 32767);
    EXPECT_EQ(SaturateToI16(-1e9f), -32768);
    EXPECT_EQ(SaturateToI16(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(SaturateToU16(70000.0f), 65535);
    EXPECT_EQ(SaturateToU16(-3.0f), 0);
    EXPECT_EQ(SaturateToI16(-1234.0f), -1234);
}

TEST_F(RiderWorldTest, ControlsPackAndUnpackThroughTheBody) {
    RiderEntity* e = Make(RIDER_KIND_PLAYER);
    BikeBody* b = e->body;
    b->throttle = b->steerRight = b->hop = 1;
    b->bail = 1;
    b->axes[AXIS_STEER] = 0.5f;
    ControlRecord c{};
    // Bail is set on the body, but the plain control record leaves it out; the network packing
    // below adds CONTROL_BAIL.
    PackRiderState(b, &c);
    EXPECT_EQ(c.bits, CONTROL_THROTTLE | CONTROL_STEER_RIGHT | CONTROL_HOP);
    PackRiderNetState(b, nullptr, &c);
    EXPECT_EQ(c.bits, CONTROL_THROTTLE | CONTROL_STEER_RIGHT | CONTROL_HOP | CONTROL_BAIL);
    // An axis is scaled by 32700, so 0.5 becomes 16350 and unpacking turns it back into 0.5.
    EXPECT_EQ(c.axes[0], 16350);
    BikeBody other;
    std::memset(static_cast<void*>(&other), 0, sizeof other);
    UnpackRiderState(&other, &c);
    EXPECT_EQ(other.throttle, 1);
    EXPECT_EQ(other.bail, 1);
    EXPECT_EQ(other.steerLeft, 0);
    EXPECT_FLOAT_EQ(other.axes[AXIS_STEER], 0.5f);
}

// Starts from a state that is accepted and spoils a copy of it in one way at a time, so a refusal
// points to a single cause.
TEST(RiderRecords, InsaneStatesAreRefused) {
    WorldBounds = {0, 0, 0, 100, 100, 50};
    RiderNetState s{};
    const Vec3 layout[4] = {{50, 48, 1}, {50, 52, 1}, {50, 49, 3}, {50, 51, 3}};
    for (int i = 0; i < 4; ++i) s.position[i] = layout[i];
    EXPECT_TRUE(IsRiderNetStateSane(s));
    RiderNetState t = s;
    t.position[2].x = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(IsRiderNetStateSane(t));
    t = s;
    t.velocity[1].y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(IsRiderNetStateSane(t));
    t = s;
    // The box is 100 wide in x, so the upper limit is 100 + 100 = 200. Points at 50 + 148 = 198
    // pass, and 3 more makes 201, which is refused. All four move together, so the shape of the
    // bike stays good.
    for (Vec3& p : t.position) p.x += 148.0f;   // the box widened by its size
    EXPECT_TRUE(IsRiderNetStateSane(t));
    for (Vec3& p : t.position) p.x += 3.0f;
    EXPECT_FALSE(IsRiderNetStateSane(t));
    // Not one bike: two points on top of each other (the springs would have
    // no direction), or a point far from the others.
    t = s;
    t.position[1] = t.position[0];
    EXPECT_FALSE(IsRiderNetStateSane(t));
    t = s;
    t.position[3].z += 30.0f;
    EXPECT_FALSE(IsRiderNetStateSane(t));
    t = s;
    t.velocity[3] = {10001.0f, 0, 0};
    EXPECT_FALSE(IsRiderNetStateSane(t));
    t = s;
    t.orderKey = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsRiderNetStateSane(t)) << "the lap stays, the state goes on";
}

}  // namespace
