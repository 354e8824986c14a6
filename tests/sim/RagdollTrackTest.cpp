// Crashed riders off the flat: bails across the demo track's slopes come to
// lie on the ground, whole; a ragdoll dropped onto a world object's collision
// box lands on its top, and one dropped onto a collision sphere stays out of it.
#include "tests/sim/RiderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/DataStream.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/RiderRagdoll.h"
#include "sim/SimRandom.h"
#include "tools/CollisionWriter.h"
#include "tools/MeshShapes.h"
#include "tools/WorldObjectWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/CollisionMesh.h"
#include "world/Terrain.h"
#include "world/WorldObjects.h"

namespace {

using rider_test::RiderWorldTest;

float Distance(const Vec3& a, const Vec3& b) {
    Vec3 d;
    SubtractVec3(&a, &b, &d);
    return GetVec3Length(&d);
}

struct Slope {
    float x, y;
    Vec3 down;     // unit, along the ground plane
    float grade;   // height per unit
};

// The steepest places of the loaded terrain no steeper than `maxGrade`, at
// least 150 apart.
std::vector<Slope> SteepestSlopes(int32_t count, float maxGrade) {
    const WorldBoundsRecord& b = WorldBounds;
    std::vector<Slope> all;
    const float margin = 200.0f, step = 25.0f, d = 2.0f;
    for (float x = b.minX + margin; x < b.maxX - margin; x += step)
        for (float y = b.minY + margin; y < b.maxY - margin; y += step) {
            const float gx = (GetTerrainHeight(x + d, y) - GetTerrainHeight(x - d, y)) / (2.0f * d);
            const float gy = (GetTerrainHeight(x, y + d) - GetTerrainHeight(x, y - d)) / (2.0f * d);
            const float g = std::sqrt(gx * gx + gy * gy);
            if (g > 0.0f && g <= maxGrade) all.push_back({x, y, {-gx / g, -gy / g, 0.0f}, g});
        }
    std::sort(all.begin(), all.end(), [](const Slope& a, const Slope& c) { return a.grade > c.grade; });
    std::vector<Slope> out;
    for (const Slope& s : all) {
        bool apart = true;
        for (const Slope& o : out)
            if (std::hypot(o.x - s.x, o.y - s.y) < 150.0f) apart = false;
        if (apart) out.push_back(s);
        if (static_cast<int32_t>(out.size()) == count) break;
    }
    return out;
}

struct FallResult {
    float lowest = 1e9f;         // least height of a particle above the ground, over the fall
    bool finite = true;
    float lastSecond = 0.0f;     // farthest a particle moved in the last second
    float centreLastSecond = 0.0f;
    float pelvisAbove = 0.0f;
    float worstBone = 0.0f;      // relative error at the end
};

FallResult Fall(RiderEntity* e, Vec3 velocity, int32_t ms = 8000) {
    BikeBody* b = e->body;
    for (int32_t i = 0; i < BIKE_PARTICLES; ++i) b->spring.particles[i].velocity = velocity;
    b->meanVelocity = velocity;
    b->riding = 0;
    HandleRiderCrash(e);
    FallResult out;
    SceneObject* o = b->crashedRider;
    if (!o) {
        out.finite = false;
        return out;
    }
    RiderRagdoll* r = b->ragdoll;
    Vec3 second[RAGDOLL_PARTICLES] = {};
    for (int32_t t = 10; t <= ms; t += 10) {
        o->behaviour(o, 10, e);
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            const SpringParticle& p = r->spring.particles[i];
            if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y) || !std::isfinite(p.position.z) ||
                !std::isfinite(p.velocity.x) || !std::isfinite(p.velocity.y) || !std::isfinite(p.velocity.z))
                out.finite = false;
            const float above = p.position.z - GetTerrainHeight(p.position.x, p.position.y);
            if (above < out.lowest) out.lowest = above;
            if (t == ms - 1000) second[i] = p.position;
        }
    }
    Vec3 c0 = {0, 0, 0}, c1 = {0, 0, 0};
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        const float m = Distance(r->spring.particles[i].position, second[i]);
        if (m > out.lastSecond) out.lastSecond = m;
        AddVec3(&c0, &second[i], &c0);
        AddVec3(&c1, &r->spring.particles[i].position, &c1);
    }
    out.centreLastSecond = Distance(c0, c1) / static_cast<float>(RAGDOLL_PARTICLES);
    const Vec3& pelvis = r->spring.particles[RAGDOLL_PELVIS].position;
    out.pelvisAbove = pelvis.z - GetTerrainHeight(pelvis.x, pelvis.y);
    for (int32_t i = 0; i < RAGDOLL_BONES; ++i) {
        const Spring& s = r->spring.springs[i];
        const float len = Distance(r->spring.particles[s.first].position, r->spring.particles[s.second].position);
        const float err = std::fabs(len - RagdollStandardBoneLengths[i]) / RagdollStandardBoneLengths[i];
        if (err > out.worstBone) out.worstBone = err;
    }
    return out;
}

class RagdollTrackTest : public RiderWorldTest {
public:
    RiderEntity* MakeAi(float x, float y) { return Make(RIDER_KIND_AI, x, y); }
    // Ends the crash and removes the racer.
    void Drop(RiderEntity* e) {
        e->body->riding = 1;
        HandleRiderCrash(e);
        Forget(e);
        DestroyRiderEntity(e);
    }

protected:
    void LoadWorld(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(tools::LoadRideWorld(bytes), 0);
        const WorldBoundsRecord& b = WorldBounds;
        ShutdownObjectManager();
        ASSERT_EQ(InitObjectManager(0, 8, 8, 2, b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ), 0);
    }
};

// The ground pass damps a lying particle only every eleventh sub-step, so a
// ragdoll on a slope keeps sliding slowly (about 5.5 x the slope's sine a
// second) and a fast bail may still tumble at 8 s; what must hold is that it
// lies on the ground, whole and finite, and has lost its speed.
void ExpectFallsOn(const std::vector<Slope>& slopes, float maxCentreSpeed, RagdollTrackTest* test) {
    for (const Slope& s : slopes) {
        for (float speed : {20.0f, 40.0f, 60.0f}) {
            SCOPED_TRACE(testing::Message() << "at (" << s.x << ", " << s.y << ") grade " << s.grade << " speed "
                                            << speed);
            SeedSimRandom(5);
            RiderEntity* e = test->MakeAi(s.x, s.y);
            ASSERT_NE(e, nullptr);
            const FallResult f = Fall(e, {s.down.x * speed, s.down.y * speed, 0.0f});
            EXPECT_TRUE(f.finite);
            EXPECT_GE(f.lowest, -0.05f) << "below the terrain";
            EXPECT_LT(f.worstBone, 0.1f);
            EXPECT_LT(f.pelvisAbove, 1.5f) << "lying";
            EXPECT_LT(f.centreLastSecond, maxCentreSpeed);
            EXPECT_EQ(e->body->ragdoll->settling, 0);
            test->Drop(e);
        }
    }
}

TEST_F(RagdollTrackTest, BailsAcrossTheDemoTracksSlopesLieOnTheGroundWholeAndSlowed) {
    LoadWorld(tools::BuildDemoTrackWorld());
    // Slopes a rider meets on the course (up to 17 degrees), then the steepest hillsides.
    const std::vector<Slope> course = SteepestSlopes(3, 0.3f);
    ASSERT_EQ(course.size(), 3u);
    ExpectFallsOn(course, 4.0f, this);
    const std::vector<Slope> hills = SteepestSlopes(2, 10.0f);
    ASSERT_EQ(hills.size(), 2u);
    EXPECT_GT(hills[0].grade, 0.6f);
    ExpectFallsOn(hills, 16.0f, this);
}

// Meshes of world objects load through an adapter; nothing is drawn here.
class QuietAdapter : public RenderDeviceAdapter {
public:
    int32_t TransformVertices(const Matrix4*, TLVertex*, int32_t, const void*, uint32_t) override { return 0; }
    int32_t TransformVertexList(const Matrix4*, TLVertex*, int32_t, const void*, uint32_t, const int32_t*) override {
        return 0;
    }
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t, const uint16_t*, uint32_t) override {
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
    int32_t SetTableTexture(TextureTable*, int32_t) override { return 0; }
};

class ChunkStream : public DataStream {
public:
    explicit ChunkStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int32_t IsOpen() override { return 1; }
    int32_t Read(void* buffer, uint32_t count) override {
        if (count > bytes_.size() - pos_) {
            pos_ = bytes_.size();
            return kStreamReadError;
        }
        std::memcpy(buffer, bytes_.data() + pos_, count);
        pos_ += count;
        return kStreamOk;
    }
    int32_t Size() override { return static_cast<int32_t>(bytes_.size()); }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    int32_t Seek(int32_t offset, int32_t whence) override {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(pos_)
                                                                          : static_cast<int64_t>(bytes_.size());
        if (base + offset < 0 || base + offset > static_cast<int64_t>(bytes_.size())) return kStreamSeekError;
        pos_ = static_cast<size_t>(base + offset);
        return kStreamOk;
    }
    int32_t Close() override { return kStreamOk; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

QuietAdapter ObjectsAdapter;

constexpr float kBaleTop = 2.0f;
constexpr float kBaleHalf = 3.0f;
constexpr float kBallX = 60.0f, kBallRadius = 2.5f;

// A square bale (a 6 x 6 x 2 collision box) at the origin and a ball (a
// collision sphere of radius 2.5 resting on the ground) further along x.
class RagdollObjectsTest : public RagdollTrackTest {
protected:
    void SetUp() override {
        RagdollTrackTest::SetUp();
        FreeWorldObjects(nullptr);
        FreeCollisionMeshes();
        tools::CollisionMeshDesc bale{"Bale", {}, {}, {{-kBaleHalf, -kBaleHalf, 0.0f, 2.0f * kBaleHalf, 2.0f * kBaleHalf, kBaleTop, 0, 0, 0}}};
        tools::CollisionMeshDesc ball{"Ball", {{0.0f, 0.0f, kBallRadius, kBallRadius, 1.0f}}, {}, {}};
        const std::vector<uint8_t> coll = tools::CollisionBody({bale, ball});
        ASSERT_EQ(LoadCollisionMeshesFromBytes(coll.data(), static_cast<uint32_t>(coll.size())), 0);
        tools::WorldObjectsDesc d;
        auto box = [](Vec3 half) {
            tools::MeshBuilder b;
            b.AddBox({0, 0, half.z}, half, b.AddMaterial("straw", 0));
            return b.Build();
        };
        d.meshes.push_back({"Bale", box({kBaleHalf, kBaleHalf, kBaleTop * 0.5f}), {}, "None", "None"});
        d.meshes.push_back({"Ball", box({kBallRadius, kBallRadius, kBallRadius}), {}, "None", "None"});
        tools::WorldObjectPlacement a, c;
        c.x = kBallX;
        c.mesh = 1;
        c.id = 1;
        d.instances = {a, c};
        ChunkStream objt(tools::WorldObjectsBody(d));
        ASSERT_EQ(LoadWorldObjects(&objt, static_cast<uint32_t>(objt.Size()), &ObjectsAdapter, nullptr), 0);
        BuildWorldObjects();
        ASSERT_EQ(WorldObjects.instances.size(), 2u);
        ASSERT_GE(WorldObjects.instances[0].collisionMesh, 0);
    }
    void TearDown() override {
        FreeWorldObjects(&ObjectsAdapter);
        FreeCollisionMeshes();
        RagdollTrackTest::TearDown();
    }
    // Crashes a rider far off, lays its ragdoll (as it fell) with the pelvis
    // over (x, y) at height z, and runs it for `ms`, calling `check` after
    // every step with the time.
    template <typename Check>
    RiderRagdoll* DropOnto(float x, float y, float z, int32_t ms, Check check) {
        RiderEntity* e = MakeAi(0.0f, -500.0f);
        if (!e) return nullptr;
        BikeBody* b = e->body;
        b->riding = 0;
        HandleRiderCrash(e);
        SceneObject* o = b->crashedRider;
        if (!o) return nullptr;
        RiderRagdoll* r = b->ragdoll;
        const Vec3 pelvis = r->spring.particles[RAGDOLL_PELVIS].position;
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            SpringParticle& p = r->spring.particles[i];
            // Lying along x, a little over the drop height.
            const Vec3 rel = {p.position.z - pelvis.z, p.position.x - pelvis.x, p.position.y - pelvis.y};
            p.position = {x + rel.x, y + rel.y, z + rel.z * 0.2f};
            p.velocity = {0.0f, 0.0f, 0.0f};
        }
        for (int32_t t = 10; t <= ms; t += 10) {
            o->behaviour(o, 10, e);
            check(t, r);
        }
        return r;
    }
};

bool Finite(const SpringParticle& p) {
    return std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z) &&
           std::isfinite(p.velocity.x) && std::isfinite(p.velocity.y) && std::isfinite(p.velocity.z);
}

// It lands on the box's top and lies there, never sinking into the box. It
// does not stay: object contacts keep 98% of the speed along the surface
// each step, so a lying ragdoll slides off the edge in time.
TEST_F(RagdollObjectsTest, ARagdollDroppedOntoABalesCollisionBoxLandsOnItsTop) {
    int32_t inside = 0, lyingOnTop = 0;
    RiderRagdoll* r = DropOnto(0.0f, 0.0f, kBaleTop + 4.0f, 5000, [&](int32_t, RiderRagdoll* q) {
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            const SpringParticle& p = q->spring.particles[i];
            ASSERT_TRUE(Finite(p)) << i;
            const bool over = std::fabs(p.position.x) < kBaleHalf - 0.5f && std::fabs(p.position.y) < kBaleHalf - 0.5f;
            if (over && p.position.z < kBaleTop + 0.5f) ++inside;
        }
        const Vec3& pelvis = q->spring.particles[RAGDOLL_PELVIS].position;
        const bool onTop = std::fabs(pelvis.x) < kBaleHalf && std::fabs(pelvis.y) < kBaleHalf &&
                           pelvis.z > kBaleTop + 0.5f && pelvis.z < kBaleTop + 1.5f;
        lyingOnTop += onTop ? 10 : 0;
    });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(inside, 0) << "particle steps inside the box";
    EXPECT_GE(lyingOnTop, 500) << "ms the pelvis lay on the top";
}

TEST_F(RagdollObjectsTest, ARagdollDroppedOntoACollisionSphereNeverSinksIntoIt) {
    const Vec3 centre = {kBallX, 0.0f, kBallRadius};
    int32_t inside = 0, touched = 0;
    RiderRagdoll* r = DropOnto(kBallX, 0.0f, 2.0f * kBallRadius + 4.0f, 5000, [&](int32_t, RiderRagdoll* q) {
        for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
            const SpringParticle& p = q->spring.particles[i];
            ASSERT_TRUE(Finite(p)) << i;
            const float d = Distance(p.position, centre);
            if (d < kBallRadius * 0.9f) ++inside;
            if (d < kBallRadius + 1.2f) ++touched;
        }
    });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(inside, 0) << "particle steps inside the ball";
    EXPECT_GT(touched, 0) << "it fell onto the ball";
    for (int32_t i = 0; i < RAGDOLL_PARTICLES; ++i) {
        const SpringParticle& p = r->spring.particles[i];
        EXPECT_GT(p.position.z, GetTerrainHeight(p.position.x, p.position.y)) << i;
    }
}

}  // namespace
