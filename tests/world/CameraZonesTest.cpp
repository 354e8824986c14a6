/*
 * Checks how camera zones are read from a chunk and looked up by position. Bodies come from the
 * tools writer and go in as bytes, as a stream or inside a whole world file, and all end up in the
 * global CameraZones. Lookups then go through GetCameraZone by index and FindCameraZone by point,
 * the latter taking the index of the zone found last. A load replaces what was there before, even
 * when it fails, which is why the damage tests fill the store first.
 */
#include "world/CameraZones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/render/RenderBackendFixture.h"
#include "tools/CameraZoneWriter.h"
#include "tools/WorldWriter.h"
#include "world/World.h"

namespace {

using tools::CameraZoneDesc;
using tools::CameraZonesDesc;

// Puts the camera 3 and 4 units off the zone's lower corner, so that zones with different corners
// have different camera places. The two heights add up to the 37 that a lookup returns as z.
CameraZoneDesc Zone(float minX, float minY, float maxX, float maxY) {
    CameraZoneDesc z;
    z.cameraX = minX - 3;
    z.cameraY = minY - 4;
    z.baseHeight = 12;
    z.heightOffset = 25;
    z.minX = minX;
    z.minY = minY;
    z.maxX = maxX;
    z.maxY = maxY;
    return z;
}

// Zone 0 covers x 0..10, zone 1 x 5..15, both y 0..10.
CameraZonesDesc TwoOverlapping() {
    CameraZonesDesc d;
    d.zones = {Zone(0, 0, 10, 10), Zone(5, 0, 15, 10)};
    d.zones[1].cameraX = 100;
    return d;
}

// Hands back the status unchecked, because some callers expect the load to fail.
int32_t Load(const std::vector<uint8_t>& body) {
    return LoadCameraZonesFromBytes(body.data(), static_cast<uint32_t>(body.size()));
}

class CameraZonesTest : public ::testing::Test {
protected:
    // The zones are global, so they would otherwise carry over into the next test.
    void TearDown() override { FreeCameraZones(); }
};

TEST_F(CameraZonesTest, RecordsRoundTripThroughTheWriter) {
    CameraZonesDesc d;
    CameraZoneDesc z = Zone(-50.5f, 20, 70, 90.25f);
    z.lookIn = 0.95f;
    z.fixedDistance = 40;
    // The flags 1, 2 and -1 differ on purpose: they must come back as given, not reduced to 0 or
    // 1.
    z.fixedDistanceFlag = 1;
    z.minDistance = 25;
    z.minDistanceFlag = 2;
    z.maxDistance = 80;
    z.maxDistanceFlag = -1;
    // Inside the accepted range, so it is kept; an angle outside it would come back as 90.
    z.fov = 45;
    d.zones = {z, Zone(1, 2, 3, 4)};
    const auto body = tools::CameraZonesBody(d);
    // Pins the layout shared by writer and reader: one head, then fixed-size records with nothing
    // between them.
    ASSERT_EQ(body.size(), CAMERA_ZONE_HEAD_SIZE + 2 * CAMERA_ZONE_RECORD_SIZE);
    MemoryStream stream(body);
    ASSERT_EQ(LoadCameraZones(&stream, static_cast<uint32_t>(body.size())), 0);
    ASSERT_EQ(CameraZones.count, 2);
    const CameraZone* r = GetCameraZone(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cameraX, z.cameraX);
    EXPECT_EQ(r->cameraY, z.cameraY);
    EXPECT_EQ(r->baseHeight, 12.0f);
    EXPECT_EQ(r->heightOffset, 25.0f);
    EXPECT_EQ(r->minX, -50.5f);
    EXPECT_EQ(r->minY, 20.0f);
    EXPECT_EQ(r->maxX, 70.0f);
    EXPECT_EQ(r->maxY, 90.25f);
    EXPECT_EQ(r->lookIn, 0.95f);
    EXPECT_EQ(r->fixedDistance, 40.0f);
    EXPECT_EQ(r->fixedDistanceFlag, 1);
    EXPECT_EQ(r->minDistance, 25.0f);
    EXPECT_EQ(r->minDistanceFlag, 2);
    EXPECT_EQ(r->maxDistance, 80.0f);
    EXPECT_EQ(r->maxDistanceFlag, -1);
    EXPECT_EQ(r->fov, 45.0f);
    EXPECT_EQ(GetCameraZone(1)->maxY, 4.0f);
}

TEST_F(CameraZonesTest, FindsTheLastZoneFirstThenTheLowest) {
    ASSERT_EQ(Load(tools::CameraZonesBody(TwoOverlapping())), 0);
    struct Case {
        float x, y;
        int32_t last;
        int32_t expected;
    };
    // The point (7, 5) lies in both zones: with last zone 1 the answer is 1, with none it is the
    // lowest index, 0. At x 5 the point is on the edge of zone 1, so zone 0 has it, and at x 10
    // the roles swap. A NaN coordinate is in no zone, not even the last one.
    const Case cases[] = {
        {7, 5, 1, 1},     {7, 5, -1, 0},   {7, 5, 0, 0},    // overlap: the last zone keeps it
        {12, 5, 0, 1},                                      // left the last zone
        {7, 5, 2, 0},     {7, 5, 99, 0},   {7, 5, -7, 0},   // indices this world lacks
        {0, 5, -1, -1},   {5, 5, -1, 0},   {10, 5, -1, 1},  // edges are outside
        {15, 5, 1, -1},   {7, 0, -1, -1},  {7, 10, -1, -1},
        {20, 20, -1, -1}, {std::numeric_limits<float>::quiet_NaN(), 5, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " last " << c.last);
        // A z far below both zones shows that height plays no part in the search.
        const Vec3 p = {c.x, c.y, -500};
        // Preset values show that a miss leaves the output alone.
        Vec3 out = {1, 2, 3};
        EXPECT_EQ(FindCameraZone(&p, c.last, &out), c.expected);
        if (c.expected < 0) {
            EXPECT_EQ(out.x, 1.0f);
            EXPECT_EQ(out.z, 3.0f);
        } else {
            const CameraZone* z = GetCameraZone(c.expected);
            EXPECT_EQ(out.x, z->cameraX);
            EXPECT_EQ(out.y, z->cameraY);
            EXPECT_EQ(out.z, 37.0f);  // base height + offset
        }
    }
    for (int32_t i : {-1, 2, 1000}) EXPECT_EQ(GetCameraZone(i), nullptr);
}

TEST_F(CameraZonesTest, DamagedOrOtherVersionChunksLeaveNoZones) {
    CameraZonesDesc v1 = TwoOverlapping();
    v1.version = 1;
    CameraZonesDesc past = TwoOverlapping();
    // The head claims three records while the body still holds two.
    past.countOverride = 3;
    CameraZonesDesc huge = TwoOverlapping();
    huge.countOverride = 0xFFFFFFFFu;
    CameraZonesDesc wide = TwoOverlapping();
    wide.countOverride = 0x04000000;  // x 68 wraps a 32-bit product to 0
    auto cut = tools::CameraZonesBody(TwoOverlapping());
    cut.pop_back();
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
        int32_t status;
    };
    // Another version is not an error: it returns 0 and just gives no zones. The four-byte body
    // holds version 2 and stops before the count.
    const Case cases[] = {
        {"version 1", tools::CameraZonesBody(v1), 0},
        {"count past the body", tools::CameraZonesBody(past), CAMERA_ZONE_E_DAMAGED},
        {"count 0xFFFFFFFF", tools::CameraZonesBody(huge), CAMERA_ZONE_E_DAMAGED},
        {"count whose size wraps", tools::CameraZonesBody(wide), CAMERA_ZONE_E_DAMAGED},
        {"last record cut", cut, CAMERA_ZONE_E_DAMAGED},
        {"version only", {2, 0, 0, 0}, CAMERA_ZONE_E_DAMAGED},
        {"empty", {}, CAMERA_ZONE_E_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two good zones are loaded before each case, so the checks show that the old ones are
        // dropped as well.
        ASSERT_EQ(Load(tools::CameraZonesBody(TwoOverlapping())), 0);
        ASSERT_EQ(CameraZones.count, 2);
        EXPECT_EQ(Load(c.body), c.status);
        EXPECT_EQ(CameraZones.count, 0);
        EXPECT_TRUE(CameraZones.zones.empty());
        const Vec3 p = {7, 5, 0};
        // Asks with a last index that was valid a moment ago. The output pointer may be null when
        // only the index is wanted.
        EXPECT_EQ(FindCameraZone(&p, 0, nullptr), -1);
        EXPECT_EQ(GetCameraZone(0), nullptr);
    }
    // A body size the stream cannot deliver: a short read, no zones.
    const auto body = tools::CameraZonesBody(TwoOverlapping());
    MemoryStream stream(body);
    EXPECT_EQ(LoadCameraZones(&stream, static_cast<uint32_t>(body.size()) + 68), CAMERA_ZONE_E_DAMAGED);
    EXPECT_EQ(CameraZones.count, 0);
    EXPECT_EQ(LoadCameraZones(nullptr, 8), CAMERA_ZONE_E_DAMAGED);
    // No zones at all is a valid chunk.
    EXPECT_EQ(Load(tools::CameraZonesBody({})), 0);
    EXPECT_EQ(CameraZones.count, 0);
}

TEST_F(CameraZonesTest, FieldsOfViewOutsideTheLensRangeBecomeTheDefault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The two arrays run in step, one zone for each angle. The range is 10 to 170 with both ends
    // included: 9.99 and 170.5 turn into 90, while 10 and 170 stay.
    const float given[] = {nan, inf, -60, 0, 9.99f, 10, 45, 170, 170.5f, 360};
    const float kept[] = {90, 90, 90, 90, 90, 10, 45, 170, 90, 90};
    CameraZonesDesc d;
    for (float fov : given) {
        CameraZoneDesc z = Zone(0, 0, 1, 1);
        z.fov = fov;
        d.zones.push_back(z);
    }
    ASSERT_EQ(Load(tools::CameraZonesBody(d)), 0);
    for (int32_t i = 0; i < CameraZones.count; ++i) EXPECT_EQ(GetCameraZone(i)->fov, kept[i]) << given[i];
}

TEST_F(CameraZonesTest, TheWorldLoadsAndUnloadsTheZones) {
    const tools::WorldBox box{-100, -100, -10, 100, 100, 100};
    MemoryStream stream(tools::WriteWorldFile(
        {{"XZED", tools::WorldBoundsBody(box)}, {"CAMR", tools::CameraZonesBody(TwoOverlapping())}}));
    ASSERT_EQ(LoadWorldFromStream(&stream, nullptr, nullptr), 0);
    EXPECT_EQ(CameraZones.count, 2);
    // At x 12 only zone 1 matches, so the answer shows that both records came through the world
    // reader.
    const Vec3 p = {12, 5, 0};
    EXPECT_EQ(FindCameraZone(&p, -1, nullptr), 1);
    EXPECT_EQ(UnloadWorld(), 0);
    EXPECT_EQ(CameraZones.count, 0);
    // Passing the old index 1 must not bring back a zone of the unloaded world.
    EXPECT_EQ(FindCameraZone(&p, 1, nullptr), -1);
}

}  // namespace
