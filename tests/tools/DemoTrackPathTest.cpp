// The demo track's path and collision shapes, as the game reads them.
#include "tools/gendemo/DemoTrackPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tools/gendemo/DemoTrack.h"
#include "tools/CameraZoneWriter.h"
#include "world/AiTrack.h"
#include "world/CameraZones.h"
#include "world/CollisionMesh.h"

namespace {

// Writes the demo's path and collision shapes to bytes and loads them through the game's readers
// before each test, so the tests query the world's own globals and not the generator's structures.
// A failed ASSERT in SetUp skips the test body, but TearDown still runs and empties the globals
// for the next test.
class DemoTrackPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        const auto path = tools::AiTrackBody(tools::DemoTrackPath());
        const WorldBoundsRecord box = {tools::kDemoTrackMin, tools::kDemoTrackMin, -100,
                                       tools::kDemoTrackMax, tools::kDemoTrackMax, 600};
        ASSERT_EQ(LoadAiTrackFromBytes(path.data(), static_cast<uint32_t>(path.size()), &box), 0);
        // Comes after the load because the index is built over the loaded nodes.
        BuildAiTrackIndex();
        const auto coll = tools::CollisionBody(tools::DemoCollisionMeshes());
        ASSERT_EQ(LoadCollisionMeshesFromBytes(coll.data(), static_cast<uint32_t>(coll.size())), 0);
    }
    void TearDown() override {
        FreeAiTrack();
        FreeCollisionMeshes();
    }
};

float Distance2D(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Walks the loop once along alternative 0, the main line, and tallies the side branches on the
// way; the totals are checked after the walk.
TEST_F(DemoTrackPathTest, SequencesFollowTheLoop) {
    ASSERT_EQ(GetAiTrackMaxSequence(), tools::kDemoPathSequences - 1);
    int two = 0, three = 0, typeTwo = 0, limited = 0, stunts = 0;
    for (int32_t s = 0; s < tools::kDemoPathSequences; ++s) {
        const int32_t count = GetAiTrackAlternativeCount(s);
        // Stops here if a sequence is empty, since alternative 0 is dereferenced below.
        ASSERT_GE(count, 1) << s;
        two += count == 2;
        three += count == 3;
        const AiTrackNode* main = GetAiTrackNode(s, 0);
        // The last sequence is followed by 0, which closes the loop.
        const AiTrackNode* next = GetAiTrackNode(s + 1 > GetAiTrackMaxSequence() ? 0 : s + 1, 0);
        // The first link is the next stretch's main line, about 80 units on.
        EXPECT_EQ(GetAiTrackLink(main, 0), next) << s;
        const float step = Distance2D(main->target, next->target);
        EXPECT_GT(step, 60.0f) << s;
        EXPECT_LT(step, 100.0f) << s;
        for (int32_t a = 0; a < count; ++a) {
            const AiTrackNode* n = GetAiTrackNode(s, a);
            EXPECT_NEAR(Distance2D(n->gateA, n->gateB), 56.0f, 0.5f);
            EXPECT_EQ(IsInsideTrackArea(n->target.x, n->target.y), 1) << s;
            // A node has as many links as the next sequence has alternatives, so a node before a
            // three-way split carries three.
            EXPECT_EQ(n->links.size(), static_cast<size_t>(GetAiTrackAlternativeCount(s + 1 > 84 ? 0 : s + 1)));
            typeTwo += n->kind == 2;
            limited += n->hint2 != 0;
            // Counted on the main line only; a hint1 on a side branch does not add to the four.
            stunts += n->hint1 != 0 && a == 0;
        }
    }
    EXPECT_GE(two, 2);
    EXPECT_EQ(three, 3);
    EXPECT_GE(typeTwo, 6);
    EXPECT_EQ(limited, typeTwo);
    EXPECT_EQ(stunts, 4);
    // Two or more double sequences and three triple ones add at least 2 + 6 = 8 nodes to the one
    // per sequence.
    EXPECT_GT(GetAiTrackNodeCount(), tools::kDemoPathSequences);
    // Off the loop is off the track.
    EXPECT_EQ(IsInsideTrackArea(100, 100), 0);
    EXPECT_EQ(IsInsideTrackArea(-1900, -1900), 0);
    EXPECT_EQ(AiTrack.areaWidth, 256);
    EXPECT_EQ(AiTrack.areaHeight, 256);
}

TEST_F(DemoTrackPathTest, RidersStartOnAStraightFacingAlongTheLoop) {
    const AiTrackNode* start = GetAiTrackStartNode();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->sequence, 0);
    EXPECT_EQ(start->kind, 0);
    const AiTrackNode* next = GetAiTrackNode(1, 0);
    Vec3 p, f;
    for (int32_t i = 0; i < 4; ++i) {
        GetStartPosition(i, 4, &p, &f);
        const Vec3 ahead = {next->target.x - p.x, next->target.y - p.y, 0};
        // Divides by the length of ahead alone, so this is the cosine only while the facing has
        // unit length in the plane. The limit of 0.95 allows about 18 degrees off the line to node
        // 1.
        const float cosine = (ahead.x * f.x + ahead.y * f.y) / std::hypot(ahead.x, ahead.y);
        EXPECT_GT(cosine, 0.95f) << i;
        EXPECT_EQ(IsInsideTrackArea(p.x, p.y), 1);
    }
}

TEST_F(DemoTrackPathTest, CollisionShapesOfEveryObject) {
    int soundOnly = 0;
    std::set<std::string> names;
    for (const CollisionMesh& m : CollisionMeshes.meshes) {
        // The set merges equal names, so the check below shows which names occur, not how many
        // meshes there are.
        names.insert(m.name);
        // Adds up over all meshes: exactly one vertex in the whole set may have a response of
        // zero.
        for (const CollisionVertex& v : m.vertices) soundOnly += v.response == 0.0f;
        for (const CollisionBox& b : m.boxes) EXPECT_TRUE(b.usable) << m.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"HayBale", "TyreStack", "Tree", "Banner", "StartGate", "Flag"}));
    EXPECT_EQ(soundOnly, 1);
    // The bale lies along x.
    const CollisionCapsule& bale = CollisionMeshes.meshes[static_cast<size_t>(FindCollisionMesh("HayBale"))].capsules[0];
    EXPECT_NEAR(bale.end.x, 1.5f, 1e-2f);
    EXPECT_NEAR(bale.end.z, 1.5f, 1e-2f);
}

}  // namespace

namespace {

// Loads the six zones as the game does, then checks their sizes and spacing, the settings
// particular to single zones, and finally that looking up points of the path finds them.
TEST(DemoCameraZonesTest, SixZonesAlongTheLoopAndApart) {
    BuildMathTables();
    const auto body = tools::CameraZonesBody({2, tools::DemoCameraZones()});
    ASSERT_EQ(LoadCameraZonesFromBytes(body.data(), static_cast<uint32_t>(body.size())), 0);
    // Must hold before the loops below, which dereference zones 0 to 5 without a null check.
    ASSERT_EQ(CameraZones.count, 6);
    for (int32_t i = 0; i < 6; ++i) {
        const CameraZone& a = *GetCameraZone(i);
        SCOPED_TRACE(i);
        EXPECT_GE(a.heightOffset, 15.0f);
        EXPECT_LE(a.heightOffset, 40.0f);
        // The base height is the ground under the camera's own position, not under the zone's
        // middle.
        EXPECT_NEAR(a.baseHeight, tools::DemoTrackHeight(a.cameraX, a.cameraY), 1e-3f);
        EXPECT_LT(a.maxX - a.minX, 600.0f);
        EXPECT_LT(a.maxY - a.minY, 600.0f);
        for (int32_t j = i + 1; j < 6; ++j) {
            const CameraZone& b = *GetCameraZone(j);
            // Two boxes are apart when a gap separates them on either axis; sharing an edge counts
            // as apart. Starting j at i + 1 tests each of the 15 pairs once.
            const bool apart = a.maxX <= b.minX || b.maxX <= a.minX || a.maxY <= b.minY || b.maxY <= a.minY;
            EXPECT_TRUE(apart) << "zones " << i << " and " << j << " overlap";
        }
    }
    // The riders line up in the start-straight zone.
    const tools::AiTrackDesc path = tools::DemoTrackPath();
    const auto& s = path.nodes[static_cast<size_t>(path.startNode)].target;
    const Vec3 startPoint = {s[0], s[1], s[2]};
    // The lookup returns a zone index, so the start node has to fall in zone 0, whose settings are
    // checked next.
    EXPECT_EQ(FindCameraZone(&startPoint, -1, nullptr), 0);
    const CameraZone& straight = *GetCameraZone(0);
    EXPECT_EQ(straight.fixedDistanceFlag, 1);
    EXPECT_EQ(straight.fixedDistance, 40.0f);
    EXPECT_EQ(straight.fov, 60.0f);
    const CameraZone& twin = *GetCameraZone(1);
    EXPECT_EQ(twin.minDistance, 25.0f);
    EXPECT_EQ(twin.maxDistance, 80.0f);
    // With flags of 0 or 1, a sum of 2 means both are set.
    EXPECT_EQ(twin.minDistanceFlag + twin.maxDistanceFlag, 2);
    EXPECT_EQ(twin.lookIn, 0.5f);
    EXPECT_EQ(twin.fov, 45.0f);
    EXPECT_EQ(GetCameraZone(2)->minDistanceFlag + GetCameraZone(3)->minDistanceFlag, 2);
    EXPECT_EQ(GetCameraZone(4)->maxDistanceFlag, 1);
    EXPECT_EQ(GetCameraZone(4)->fov, 70.0f);
    // 0.95 has no exact float form, so this equality needs the value to pass through the written
    // bytes unchanged.
    EXPECT_EQ(GetCameraZone(5)->lookIn, 0.95f);
    // Every path node of a zone's stretch is found in it: the zones cover the line.
    int32_t inZones = 0;
    for (const tools::AiNodeDesc& n : path.nodes) {
        const Vec3 p = {n.target[0], n.target[1], n.target[2]};
        // A negative index means no zone holds the point. Such nodes are passed over, as the zones
        // cover only stretches of the loop; the 12 required below are a total over the six zones,
        // not a count for each.
        if (FindCameraZone(&p, -1, nullptr) >= 0) ++inZones;
    }
    EXPECT_GE(inZones, 12);
    FreeCameraZones();
}

}  // namespace
