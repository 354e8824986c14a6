// The demo's raceable loops and the mini maps drawn from the riders' paths:
// every world loads headless with a path of more than three nodes, its start
// places on the ground inside the box, and every path node's map pixel lies
// on the drawn line, where the HUD puts a racer's dot.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/BikeRide.h"
#include "tools/gendemo/DemoArenas.h"
#include "tools/gendemo/DemoRaceTracks.h"
#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoTrackMap.h"
#include "tools/gendemo/DemoTrackPath.h"
#include "world/AiTrack.h"
#include "world/TrackInfo.h"
#include "world/World.h"

namespace {

// The picture's pixel (red, green, blue) at a column and row: 24-bit rows,
// top first, blue first.
tools::DemoRgb PixelAt(const tools::BmpPicture& p, int column, int row) {
    const size_t at = (static_cast<size_t>(row) * p.width + static_cast<size_t>(column)) * 3;
    return {p.pixels[at + 2], p.pixels[at + 1], p.pixels[at]};
}

void ExpectNodesOnTheLine(const tools::AiTrackDesc& path, const tools::DemoMapBox& box, const char* what) {
    const tools::DemoRgb line = {255, 255, 255}, ground = {0, 0, 0};
    const tools::BmpPicture map = tools::DemoPathMap(path, box, ground, line);
    ASSERT_EQ(map.width, tools::kDemoMapSize);
    ASSERT_EQ(map.height, tools::kDemoMapSize);
    int off = 0, lit = 0;
    for (const tools::AiNodeDesc& n : path.nodes) {
        int column, row;
        tools::DemoMapPixel(box, n.target[0], n.target[1], &column, &row);
        off += PixelAt(map, column, row).r != 255;
    }
    for (uint32_t r = 0; r < map.height; ++r)
        for (uint32_t c = 0; c < map.width; ++c) lit += PixelAt(map, static_cast<int>(c), static_cast<int>(r)).r == 255;
    EXPECT_EQ(off, 0) << what;
    // A line, not a filled map.
    EXPECT_GT(lit, 60) << what;
    EXPECT_LT(lit, static_cast<int>(map.width * map.height) / 3) << what;
}

TEST(DemoTrackMap, PixelsFollowTheWorldBoxWithRowsFromTheTop) {
    const tools::DemoMapBox box = {-100.0f, -100.0f, 100.0f, 100.0f};
    const struct {
        float x, y;
        int column, row;
    } cases[] = {{-100, -100, 0, 63}, {99.9f, 99.9f, 63, 0}, {0, 0, 32, 32}, {-100, 99.9f, 0, 0},
                 {500, -500, 63, 63}, {NAN, 0, 0, 32}};
    for (const auto& c : cases) {
        int column = -1, row = -1;
        tools::DemoMapPixel(box, c.x, c.y, &column, &row);
        EXPECT_EQ(column, c.column) << c.x << ", " << c.y;
        EXPECT_EQ(row, c.row) << c.x << ", " << c.y;
    }
}

TEST(DemoTrackMap, TheValleysNodesLieOnItsLine) {
    ExpectNodesOnTheLine(tools::DemoTrackPath(),
                         {tools::kDemoTrackMin, tools::kDemoTrackMin, tools::kDemoTrackMax, tools::kDemoTrackMax}, "valley");
}

TEST(DemoRaceTracks, EachLoadsWithAPathNamesAndItsMap) {
    for (uint32_t k = 0; k < tools::kDemoRaceTrackCount; ++k) {
        const tools::DemoRaceTrack& t = tools::kDemoRaceTracks[k];
        SCOPED_TRACE(t.file);
        ASSERT_EQ(tools::LoadRideWorld(tools::BuildDemoRaceTrack(k)), 0);
        EXPECT_EQ(TrackInfo.valid, 1);
        EXPECT_EQ(TrackInfo.trackId, t.id);
        EXPECT_EQ(TrackInfo.category, t.category);
        // Four names, '@' between them.
        int parts = 1;
        for (const char* c = TrackInfo.name; *c; ++c) parts += *c == '@';
        EXPECT_EQ(parts, 4);
        EXPECT_FALSE(TrackInfo.description.empty());
        EXPECT_NE(TrackInfo.preview, nullptr);
        EXPECT_GT(GetAiTrackNodeCount(), 3);
        ASSERT_NE(GetAiTrackStartNode(), nullptr);
        // The grid stands inside the box, facing along the path.
        for (int32_t rider = 0; rider < 8; ++rider) {
            Vec3 at, facing;
            GetStartPosition(rider, 8, &at, &facing);
            EXPECT_GT(at.x, WorldBounds.minX);
            EXPECT_LT(at.x, WorldBounds.maxX);
            EXPECT_GT(at.y, WorldBounds.minY);
            EXPECT_LT(at.y, WorldBounds.maxY);
            EXPECT_NEAR(facing.x * facing.x + facing.y * facing.y, 1.0f, 1e-3f);
        }
        const tools::AiTrackDesc path = tools::DemoRaceTrackPath(k);
        ExpectNodesOnTheLine(path, {WorldBounds.minX, WorldBounds.minY, WorldBounds.maxX, WorldBounds.maxY}, t.file);
        UnloadWorld();
    }
}

// The arena and the quarry carry paths too: the arena's laps count, and a
// freestyle rider starts on the quarry's ring.
TEST(DemoRaceTracks, TheArenaAndTheQuarryHavePaths) {
    for (const auto& world : {tools::BuildArenaWorld(), tools::BuildQuarryWorld()}) {
        ASSERT_EQ(tools::LoadRideWorld(world), 0);
        EXPECT_EQ(TrackInfo.valid, 1);
        EXPECT_GT(GetAiTrackNodeCount(), 3) << TrackInfo.trackId;
        Vec3 at, facing;
        GetStartPosition(0, 1, &at, &facing);
        EXPECT_GT(at.x, WorldBounds.minX);
        EXPECT_LT(at.x, WorldBounds.maxX);
        EXPECT_NE(IsInsideTrackArea(at.x, at.y), 0) << TrackInfo.trackId;
        UnloadWorld();
    }
}

}  // namespace
