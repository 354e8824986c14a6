/*
 * Checks the reading of collision meshes and the contacts of a body's sphere with their spheres,
 * capsules and boxes. Load writes mesh descriptions to bytes and reads them into the global
 * CollisionMeshes; Hit then places one body sphere, calls CollideSphereWithMesh on mesh 0 and
 * returns what the Record callback gathered. Sphere and capsule contacts arrive as surface events
 * and box faces as triangle events. Shapes with response 0 skip the callback and play the second
 * hit sound instead, through the global EventSounds. Both globals are emptied around each test.
 */
#include "world/CollisionMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "os/Rand.h"
#include "tests/platform/SoundTestSupport.h"
#include "tools/CollisionWriter.h"
#include "tools/WorldWriter.h"
#include "world/EventSounds.h"
#include "world/ObjectManager.h"


namespace {

using tools::CollisionBoxDesc;
using tools::CollisionCapsuleDesc;
using tools::CollisionMeshDesc;
using tools::CollisionSphereDesc;

// One flat copy of a callback's data, whichever event it came from. For triangle events strength
// and planeValue stay 0, as that part of the data is not read for them.
struct Contact {
    int32_t event;
    uint32_t sphere;
    Vec3 point;
    Vec3 normal;
    float strength;
    float planeValue;
    int32_t sound1, sound2;
};

// Contact callback of the fixture's body; user is the vector that SetUp stored in contactUser. The
// event decides which part of info is read: the surface part for a surface event, the triangle
// part otherwise.
int32_t Record(int32_t event, ContactInfo* info, void* user) {
    auto* out = static_cast<std::vector<Contact>*>(user);
    Contact c{event, info->ownSphereIndex, {}, {}, 0, 0, 0, 0};
    if (event == CONTACT_EVENT_SURFACE) {
        c.point = info->surface.point;
        c.normal = info->surface.normal;
        c.strength = info->surface.strength;
        c.planeValue = info->surface.planeValue;
        c.sound1 = info->surface.hitSound1;
        c.sound2 = info->surface.hitSound2;
    } else {
        c.point = info->triangle.point;
        c.normal = info->triangle.normal;
        c.sound1 = info->triangle.hitSound1;
        c.sound2 = info->triangle.hitSound2;
    }
    out->push_back(c);
    return 0;
}

float Length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// An instance's matrices as the world objects build them for an upright
// mesh: the direction frame mirrors x, then the scale, then the place.
struct Placement {
    Matrix4 world{};
    Matrix4 rotation{};
    float scale = 1.0f;
    // The world matrix carries the scale and the place, while the rotation has neither, so
    // directions turned by it keep their length. With scale 1.5 at (100, 50, 10), the mesh point
    // (1, 2, 3) lands at (98.5, 53, 14.5).
    Placement(float x, float y, float z, float s = 1.0f) : scale(s) {
        rotation.m[0] = -1;
        rotation.m[5] = 1;
        rotation.m[10] = 1;
        rotation.m[15] = 1;
        world.m[0] = -s;
        world.m[5] = s;
        world.m[10] = s;
        world.m[12] = x;
        world.m[13] = y;
        world.m[14] = z;
        world.m[15] = 1;
    }
};

class CollisionMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        // Emptied here as well as in TearDown, so a test that expects no meshes does not depend on
        // what ran before it.
        FreeCollisionMeshes();
        // The body only points at the fixture's spheres and contact list, so both must live as
        // long as it is used.
        body.spheres = spheres;
        body.sphereCount = 1;
        body.contact = Record;
        body.contactUser = &contacts;
    }
    void TearDown() override {
        FreeCollisionMeshes();
        // Drops any sound pointer a test left in a slot, since the sound's rig has gone by now.
        EventSounds = EventSoundBank{};
    }
    // The assertion leaves this helper only, not the calling test, which goes on with an empty
    // store after a failed load.
    void Load(const std::vector<CollisionMeshDesc>& meshes) {
        const auto bytes = tools::CollisionBody(meshes);
        ASSERT_EQ(LoadCollisionMeshesFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    }
    // One body sphere of radius r at p against mesh 0 at the origin.
    std::vector<Contact> Hit(Vec3 p, float r, const Placement& at = Placement(0, 0, 0),
                             const WorldObjectInstance* instance = nullptr) {
        // Cleared first and returned as a copy, so a result stays valid while later calls refill
        // the list. The 4 and 7 passed below are the first and second hit sound, which the tests
        // look for again in sound1, sound2 and the sound slots.
        contacts.clear();
        body.position = p;
        spheres[0].centre = {0, 0, 0};
        spheres[0].radius = r;
        CollideSphereWithMesh(&body, 0, at.scale, &at.world, &at.rotation, 4, 7, instance);
        return contacts;
    }

    CollisionSphere spheres[4] = {};
    CollisionBody body{};
    std::vector<Contact> contacts;
};

// ---------------------------------------------------------------------------
// Reading

TEST_F(CollisionMeshTest, ChunkRoundTripsAndIsPrepared) {
    CollisionMeshDesc bale{"HayBale", {{1, 2, 3, 0.5f, 1}, {4, 5, 6, 2, 0}}, {{0, 0, 0, 1, 10, 0, 0, 1}}, {}};
    CollisionMeshDesc gate{"StartGate", {}, {}, {{-5, -1, 0, 10, 2, 3, 0, 0, 0}}};
    Load({bale, gate});
    ASSERT_EQ(GetCollisionMeshCount(), 2);
    EXPECT_EQ(FindCollisionMesh("HayBale"), 0);
    EXPECT_EQ(FindCollisionMesh("StartGate"), 1);
    EXPECT_EQ(FindCollisionMesh("haybale"), -1);   // case matters
    EXPECT_EQ(FindCollisionMesh("Tree"), -1);
    EXPECT_EQ(GetCollisionVertexCount(0), 2u);
    EXPECT_EQ(GetCollisionVertexCount(1), 0u);
    // An index past the last mesh counts as a mesh without vertices.
    EXPECT_EQ(GetCollisionVertexCount(2), 0u);
    const CollisionMesh& m = CollisionMeshes.meshes[0];
    EXPECT_EQ(m.vertices[1].centre.z, 6.0f);
    EXPECT_EQ(m.vertices[1].response, 0.0f);
    // An unturned capsule runs along z.
    EXPECT_NEAR(m.capsules[0].end.z, 10.0f, 1e-4f);
    const CollisionBox& b = CollisionMeshes.meshes[1].boxes[0];
    EXPECT_TRUE(b.usable);
    // Outward normals in their stored order: the z pair, then x, then y, with the negative side
    // first in each pair.
    const Vec3 expected[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(b.normals[k].x, expected[k].x, 1e-3f) << k;
        EXPECT_NEAR(b.normals[k].y, expected[k].y, 1e-3f) << k;
        EXPECT_NEAR(b.normals[k].z, expected[k].z, 1e-3f) << k;
    }

    // The copy writes one entry for each vertex of the mesh, so the array needs at least
    // GetCollisionVertexCount entries, here 2.
    CollisionSphere out[2];
    // Marks that the copy must leave alone: it fills in centre and radius but keeps the previous
    // centre and the flags of the target.
    out[0].previousCentre = {9, 9, 9};
    out[0].flags = SPHERE_NOT_TARGET;
    CopyCollisionVertices(out, 0);
    EXPECT_EQ(out[0].centre.y, 2.0f);
    EXPECT_EQ(out[0].radius, 0.5f);
    EXPECT_EQ(out[0].previousCentre.x, 9.0f);
    EXPECT_EQ(out[0].flags, SPHERE_NOT_TARGET);
    EXPECT_EQ(out[1].radius, 2.0f);
}

TEST_F(CollisionMeshTest, DamagedChunksLeaveNoMeshes) {
    // Holds one shape of each kind, so every cut or altered count has real data behind it.
    const auto good = tools::CollisionBody({{"A", {{0, 0, 0, 1, 1}}, {{0, 0, 0, 1, 1, 0, 0, 1}}, {{0, 0, 0, 1, 1, 1}}}});
    // Writes v with the low byte first, into a copy, so good stays whole for the next case. A word
    // that would not fit leaves the bytes as they were.
    auto setWord = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        if (at + 4 > b.size()) return b;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The first mesh header starts after these 264 bytes, whose last word, at 260, is the mesh
    // count. Offsets 260 and 276 within a mesh header are the sphere and box counts, so the first
    // sphere count sits at 264 + 260 = 524.
    const size_t header = 264;
    // The wrapping case needs sizes worked out in more than 32 bits: at 20 bytes a sphere,
    // 0xCCCCCCCD spheres would come to 4 bytes after the wrap and seem to fit.
    std::vector<Case> cases = {
        {"shorter than the head", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"more headers than bytes", setWord(good, 260, 2)},
        {"a huge mesh count", setWord(good, 260, 0xFFFFFFFFu)},
        {"more spheres than bytes", setWord(good, header + 260, 2)},
        {"a sphere count that wraps 32 bits", setWord(good, header + 260, 0xCCCCCCCDu)},
        {"a huge box count", setWord(good, header + 276, 0x80000000u)},
        {"the last box cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const Case& c : cases) {
        // A good mesh is loaded first, so each case also shows that a failed load drops the old
        // meshes.
        Load({{"Old", {{0, 0, 0, 1, 1}}, {}, {}}});
        EXPECT_EQ(LoadCollisionMeshesFromBytes(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), COLLISION_E_DAMAGED)
            << c.what;
        EXPECT_EQ(GetCollisionMeshCount(), 0) << c.what;
        EXPECT_EQ(FindCollisionMesh("Old"), -1) << c.what;
    }
    // A longer body is fine: the world reader skips the rest.
    auto longer = good;
    longer.resize(good.size() + 50, 0xEE);
    EXPECT_EQ(LoadCollisionMeshesFromBytes(longer.data(), static_cast<uint32_t>(longer.size())), 0);
    EXPECT_EQ(GetCollisionMeshCount(), 1);
}

TEST_F(CollisionMeshTest, NamesAreCutAtTheirField) {
    auto bytes = tools::CollisionBody({{"x", {}, {}, {}}});
    // Fills the whole 256-byte name field of the first mesh. The reader keeps 255 characters and
    // ends the name itself, so neither strlen nor the lookup runs on into the next field.
    std::memset(bytes.data() + 264, 'N', 256);   // no terminator at all
    ASSERT_EQ(LoadCollisionMeshesFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    EXPECT_EQ(std::strlen(CollisionMeshes.meshes[0].name), 255u);
    EXPECT_EQ(FindCollisionMesh(std::string(255, 'N').c_str()), 0);
}

TEST_F(CollisionMeshTest, WithoutMeshesEverythingIsEmpty) {
    EXPECT_EQ(FindCollisionMesh("A"), -1);
    EXPECT_EQ(GetCollisionVertexCount(0), 0u);
    EXPECT_TRUE(Hit({0, 0, 0}, 5).empty());
    const Placement at(0, 0, 0);
    // FindCollisionMesh gives -1 for an unknown name, and with nothing loaded that index simply
    // touches nothing.
    EXPECT_EQ(CollideSphereWithMesh(&body, -1, 1, &at.world, &at.rotation, 0, 0, nullptr), 0);
}

// ---------------------------------------------------------------------------
// Spheres and capsules

TEST_F(CollisionMeshTest, SphereContactIsStrictAndOnTheSurface) {
    Load({{"S", {{0, 0, 0, 0.5f, 1}}, {}, {}}});
    // The radii add up to 1.5. At exactly that distance there is no contact, at 1.49 there is one.
    EXPECT_TRUE(Hit({1.5f, 0, 0}, 1).empty());
    const auto c = Hit({1.49f, 0, 0}, 1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].event, CONTACT_EVENT_SURFACE);
    EXPECT_NEAR(c[0].normal.x, 1.0f, 1e-3f);
    EXPECT_NEAR(c[0].point.x, 0.5f, 1e-3f);
    // The largest float stands in the strength of a mesh contact, and the plane value is 0.
    EXPECT_EQ(c[0].strength, 3.4028235e38f);
    EXPECT_EQ(c[0].planeValue, 0.0f);
    EXPECT_EQ(c[0].sound1, 4);
    EXPECT_EQ(c[0].sound2, 7);
    // Placed and scaled: a sphere at mesh (1, 0, 0) under the mirror sits at x = -2 + 10.
    Load({{"S", {{1, 0, 0, 0.5f, 1}}, {}, {}}});
    // The scale doubles the mesh radius to 1 around the centre (8, 0, 0). The body sphere is 1.5
    // above it, nearer than 1 + 1, so the contact point lies at z 1.
    const auto placed = Hit({8, 0, 1.5f}, 1, Placement(10, 0, 0, 2));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_NEAR(placed[0].point.z, 1.0f, 1e-3f);
    // Coincident centres still give a usable normal.
    const auto centred = Hit({8, 0, 0}, 1, Placement(10, 0, 0, 2));
    ASSERT_EQ(centred.size(), 1u);
    // With no direction between the centres the normal falls back to straight up, where a division
    // by the distance would give NaN.
    EXPECT_EQ(centred[0].normal.z, 1.0f);
}

TEST_F(CollisionMeshTest, CapsuleSidesFacesAndRims) {
    // Along z from 0 to 10, radius 1.
    Load({{"C", {}, {{0, 0, 0, 1, 10, 0, 0, 1}}, {}}});
    struct Case {
        const char* what;
        Vec3 at;
        float r;
        bool touches;
        Vec3 normal;
        Vec3 point;
    };
    const float h = 0.70710677f;
    // The ends are flat discs, not round caps: past the end but within the radius, the normal runs
    // along the axis. Outside the radius the nearest point is on the rim. From (1.5, 0, 10.5) to
    // (1, 0, 10) the offset is (0.5, 0, 0.5), about 0.71 long and so within reach; from (1.8, 0,
    // 10.8) it is 1.13 and misses.
    const Case cases[] = {
        {"beside the middle", {1.5f, 0, 5}, 1, true, {1, 0, 0}, {1, 0, 5}},
        {"beside, out of reach", {2.5f, 0, 5}, 1, false, {}, {}},
        {"at the start (t = 0) counts as beside", {1.5f, 0, 0}, 1, true, {1, 0, 0}, {1, 0, 0}},
        {"past the end within the radius", {0.5f, 0, 10.5f}, 1, true, {0, 0, 1}, {0.5f, 0, 10}},
        {"before the start within the radius", {0, -0.5f, -0.9f}, 1, true, {0, 0, -1}, {0, -0.5f, 0}},
        {"past the end beyond reach", {0, 0, 11.5f}, 1, false, {}, {}},
        {"past the end outside the radius: the rim", {1.5f, 0, 10.5f}, 1, true, {h, 0, h}, {1, 0, 10}},
        {"near the rim but not touching it", {1.8f, 0, 10.8f}, 1, false, {}, {}},
    };
    for (const Case& c : cases) {
        const auto got = Hit(c.at, c.r);
        // Must stop the test on a mismatch, because the lines below read the first contact.
        ASSERT_EQ(got.size(), c.touches ? 1u : 0u) << c.what;
        if (!c.touches) continue;
        EXPECT_EQ(got[0].event, CONTACT_EVENT_SURFACE) << c.what;
        EXPECT_NEAR(got[0].normal.x, c.normal.x, 2e-3f) << c.what;
        EXPECT_NEAR(got[0].normal.y, c.normal.y, 2e-3f) << c.what;
        EXPECT_NEAR(got[0].normal.z, c.normal.z, 2e-3f) << c.what;
        EXPECT_NEAR(got[0].point.x, c.point.x, 2e-3f) << c.what;
        EXPECT_NEAR(got[0].point.y, c.point.y, 2e-3f) << c.what;
        EXPECT_NEAR(got[0].point.z, c.point.z, 2e-3f) << c.what;
    }
}

TEST_F(CollisionMeshTest, DegenerateCapsulesGiveFiniteUnitNormals) {
    // Three capsules: no length, no radius, and neither. Each would put a zero under a division if
    // the axis or the offset from it were normalized without a check.
    Load({{"D",
           {},
           {{0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 0, 5, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1}},
           {}}});
    const Vec3 probes[] = {{0, 0, 0}, {0, 0, 0.5f}, {0.5f, 0, 0}, {0, 0, 5.5f}, {0, 0, -0.5f}, {0.3f, 0.3f, 2}};
    for (const Vec3& p : probes) {
        // How many contacts arrive is left open; what counts is that those reported hold finite
        // points and unit normals.
        for (const Contact& c : Hit(p, 1)) {
            EXPECT_TRUE(std::isfinite(c.point.x) && std::isfinite(c.point.y) && std::isfinite(c.point.z));
            EXPECT_NEAR(Length(c.normal), 1.0f, 1e-3f);
        }
    }
}

// ---------------------------------------------------------------------------
// Boxes

TEST_F(CollisionMeshTest, BoxFacesReportEventThree) {
    // 4 x 4 x 4 from the corner; under the mirror it spans x -4..0, y 0..4, z 0..4.
    Load({{"B", {}, {}, {{0, 0, 0, 4, 4, 4, 0, 0, 0}}}});
    // The sphere reaches down to z 3.5, below the top face at 4. The contact point is the centre
    // dropped onto the face, so x stays -2.
    const auto top = Hit({-2, 2, 4.5f}, 1);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].event, CONTACT_EVENT_TRIANGLE);
    EXPECT_NEAR(top[0].normal.z, 1.0f, 1e-3f);
    EXPECT_NEAR(top[0].point.z, 4.0f, 1e-3f);
    EXPECT_NEAR(top[0].point.x, -2.0f, 1e-3f);
    EXPECT_EQ(top[0].sound1, 4);
    // The face at x 0 is the mesh's own -x side; the mirror turns its outward normal to +x.
    const auto side = Hit({0.5f, 2, 2}, 1);
    ASSERT_EQ(side.size(), 1u);
    EXPECT_NEAR(side[0].normal.x, 1.0f, 1e-3f);
    // Far off, and beside an edge outside both faces' reach.
    EXPECT_TRUE(Hit({-2, 2, 6}, 1).empty());
    // The centre is 0.9 beyond both the x and the z face, so it is within 1 of either plane, but
    // the edge itself is about 1.27 away.
    EXPECT_TRUE(Hit({0.9f, 2, 4.9f}, 1.0f).empty());
}

TEST_F(CollisionMeshTest, InsideTheExpandedPlanesButOffEveryFace) {
    // Big enough sides that the 0.3 margin is small; the sphere sits off a
    // corner, inside all six planes moved out by its radius.
    Load({{"B", {}, {}, {{0, 0, 0, 40, 40, 40, 0, 0, 0}}}});
    // The corner is about 2.08 away, less than the radius of 2.5, and still nothing is reported:
    // boxes answer with their faces, and this centre is not over one of them.
    EXPECT_TRUE(Hit({1.2f, -1.2f, -1.2f}, 2.5f).empty());
    // The counterpart: over the middle of the top face, 1 above it with radius 2.
    EXPECT_FALSE(Hit({-20, 20, 41}, 2).empty());
}

TEST_F(CollisionMeshTest, FlatBoxesTouchNothing) {
    // One size of zero for each axis in turn, then all three. Such a box has faces without area,
    // which give no normal to work with.
    for (const CollisionBoxDesc& flat : {CollisionBoxDesc{0, 0, 0, 0, 4, 4}, CollisionBoxDesc{0, 0, 0, 4, 0, 4},
                                         CollisionBoxDesc{0, 0, 0, 4, 4, 0}, CollisionBoxDesc{0, 0, 0, 0, 0, 0}}) {
        Load({{"F", {}, {}, {flat}}});
        // Decided while loading, so the collision code can skip the box on this flag.
        EXPECT_FALSE(CollisionMeshes.meshes[0].boxes[0].usable);
        for (const Vec3& p : {Vec3{-2, 2, 2}, Vec3{0, 0, 0}, Vec3{50, 50, 50}, Vec3{-2, 2, 0.5f}})
            EXPECT_TRUE(Hit(p, 1).empty());
    }
}

// ---------------------------------------------------------------------------
// Every contact has a unit normal and lies on the shape it touched.

TEST_F(CollisionMeshTest, ContactsLieOnTheSurfaceWithUnitNormals) {
    const float s = 1.5f;
    const Placement at(100, 50, 10, s);
    // Sphere centre under the placement.
    auto place = [&](Vec3 v) { return Vec3{-v.x * s + 100, v.y * s + 50, v.z * s + 10}; };
    // A fixed seed gives the same 3000 spheres for each kind on every run, so a failure can be
    // repeated.
    os::SeedRand(7);
    // Maps the generator's range of 0 to 32767 onto lo to hi, both ends included.
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(os::Rand()) / 32767.0f; };
    int checked[3] = {0, 0, 0};
    for (int kind = 0; kind < 3; ++kind) {
        if (kind == 0) Load({{"S", {{1, 2, 3, 2, 1}}, {}, {}}});
        if (kind == 1) Load({{"C", {}, {{1, 2, 3, 2, 6, 0.4f, 0.3f, 1}}, {}}});
        if (kind == 2) Load({{"B", {}, {}, {{-2, -2, -2, 5, 6, 7, 0.3f, 0.5f, 0.2f}}}});
        for (int n = 0; n < 3000; ++n) {
            const Vec3 p = {100 + rnd(-16, 16), 50 + rnd(-16, 16), 10 + rnd(-16, 16)};
            for (const Contact& c : Hit(p, rnd(0.2f, 3), at)) {
                ASSERT_NEAR(Length(c.normal), 1.0f, 2e-3f);
                float off = 0;
                if (kind == 0) {
                    // The contact must lie on the scaled sphere, 2 * 1.5 = 3 from its placed
                    // centre.
                    off = Length(Sub(c.point, place({1, 2, 3}))) - 2 * s;
                } else if (kind == 1) {
                    // Uses the end points worked out by the loader, so the test needs no copy of
                    // the rule that turns the two angles into a direction.
                    const CollisionCapsule& e = CollisionMeshes.meshes[0].capsules[0];
                    const Vec3 a = place(e.start), b = place(e.end);
                    const Vec3 ab = Sub(b, a);
                    const float len = Length(ab);
                    const Vec3 u = {ab.x / len, ab.y / len, ab.z / len};
                    const Vec3 ap = Sub(c.point, a);
                    // Splits the contact point into t, the distance along the axis, and the
                    // remainder square to it, whose length is the distance from the axis.
                    const float t = ap.x * u.x + ap.y * u.y + ap.z * u.z;
                    const Vec3 radial = {ap.x - u.x * t, ap.y - u.y * t, ap.z - u.z * t};
                    const float d = Length(radial);
                    // On the side (d = radius, t within) or on an end disc (t at an end, d within).
                    const float side = std::fabs(d - 2 * s) + std::max(0.0f, std::max(-t, t - len));
                    const float disc = std::min(std::fabs(t), std::fabs(t - len)) + std::max(0.0f, d - 2 * s);
                    // A point needs to fit only one of the two surfaces, so the smaller error
                    // counts. On the rim both are near 0.
                    off = std::min(side, disc);
                } else {
                    // On the plane of the face whose normal it reports: through the
                    // corner, or a whole side away from it along the normal.
                    const CollisionBox& b = CollisionMeshes.meshes[0].boxes[0];
                    const Vec3 q = Sub(c.point, place(b.corner));
                    const float along = std::fabs(q.x * c.normal.x + q.y * c.normal.y + q.z * c.normal.z);
                    off = along;
                    for (float side : {b.size.x * s, b.size.y * s, b.size.z * s}) off = std::min(off, std::fabs(along - side));
                }
                EXPECT_NEAR(off, 0.0f, 0.02f) << "kind " << kind;
                ++checked[kind];
            }
        }
    }
    // The checks above run only for reported contacts, so a kind that never touched would pass
    // unseen without this count.
    for (int kind = 0; kind < 3; ++kind) EXPECT_GT(checked[kind], 20) << kind;
}

// ---------------------------------------------------------------------------
// Shapes of response 0 only sound

TEST_F(CollisionMeshTest, ResponseZeroPlaysTheSecondHitSound) {
    soundtest::Rig rig;
    ASSERT_EQ(rig.started, 0);
    SoundObject* sound = rig.Make(0, 2000);
    ASSERT_NE(sound, nullptr);
    // Slot 7 is the second hit sound that Hit passes on.
    EventSounds.slots[7] = sound;
    Load({{"Quiet", {{0, 0, 0, 1, 0}}, {}, {}}});
    // Made-up addresses that serve as identities; nothing may read through them.
    const auto* first = reinterpret_cast<const WorldObjectInstance*>(0x100);
    const auto* second = reinterpret_cast<const WorldObjectInstance*>(0x200);

    EXPECT_TRUE(Hit({1.5f, 0, 0}, 1, Placement(0, 0, 0), first).empty());   // no callback
    // The touch asks for the sound at the contact point, (1, 0, 0) on the quiet sphere, and
    // without looping. The request turns into a playing voice in the Update below.
    EXPECT_EQ(sound->playRequest, 1);
    EXPECT_EQ(sound->loop, 0);
    EXPECT_NEAR(sound->position.x, 1.0f, 1e-3f);
    rig.system.Update();
    const auto* voice = rig.VoiceOf(sound);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->playing);

    // The same instance again: played on, not rewound.
    rig.device.voices[sound->buffer].cursor = 600;
    sound->SetVolume(-900);
    Hit({1.5f, 0, 0}, 1, Placement(0, 0, 0), first);
    EXPECT_EQ(sound->playRequest, 1);
    EXPECT_EQ(sound->volume, -900);
    EXPECT_EQ(rig.device.voices[sound->buffer].cursor, 600u);

    // Another instance: full volume, from the start.
    Hit({1.5f, 0, 0}, 1, Placement(0, 0, 0), second);
    // Volumes go down from 0, so 0 is the loudest. The change from first to second is what
    // triggers the restart.
    EXPECT_EQ(sound->volume, 0);
    EXPECT_EQ(rig.device.voices[sound->buffer].cursor, 0u);
    EXPECT_EQ(sound->playRequest, 1);
    EXPECT_EQ(CollisionMeshes.soundingInstance, second);

    // A world unloaded forgets the instance.
    FreeCollisionMeshes();
    EXPECT_EQ(CollisionMeshes.soundingInstance, nullptr);
    // The rig and its sounds end with this function, before TearDown runs, so the slot is cleared
    // here.
    EventSounds.slots[7] = nullptr;
}

TEST_F(CollisionMeshTest, SilentWithoutASecondHitSound) {
    soundtest::Rig rig;
    SoundObject* sound = rig.Make();
    ASSERT_NE(sound, nullptr);
    EventSounds.slots[4] = sound;   // the first index is not the one that sounds
    // A sphere and a capsule, both with response 0 and both within reach, so each kind goes
    // through the silent path.
    Load({{"Quiet", {{0, 0, 0, 1, 0}}, {{0, 0, 0, 1, 5, 0, 0, 0}}, {}}});
    contacts.clear();
    body.position = {1.5f, 0, 0};
    spheres[0].radius = 1;
    const Placement at(0, 0, 0);
    // Called directly because Hit passes 7 as the second sound. Here it is -1, no sound, and the
    // valid first index must not be used in its place.
    CollideSphereWithMesh(&body, 0, 1, &at.world, &at.rotation, 4, -1, nullptr);
    EXPECT_TRUE(contacts.empty());
    EXPECT_EQ(sound->playRequest, 0);
    EventSounds.slots[4] = nullptr;
}

}  // namespace
