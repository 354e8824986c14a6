/*
 * Writes AI tracks as bytes, loads them and queries the result: nodes by position in the chunk,
 * nodes by sequence and alternative, the area map, and the start places drawn from them. Loading
 * fills one global track and the index build that follows makes it searchable by sequence and
 * places the area map in the world box. The last tests send the same chunks through a whole world
 * file, together with collision chunks. Damaged input has to leave an empty track behind, not the
 * previous one.
 */
#include "world/AiTrack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "os/Rand.h"
#include "base/ConfigRecord.h"
#include "tests/render/RenderBackendFixture.h"
#include "tools/AiTrackWriter.h"
#include "tools/CollisionWriter.h"
#include "tools/WorldWriter.h"
#include "world/CollisionMesh.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

using tools::AiNodeDesc;
using tools::AiTrackDesc;

// Minimum x, y, z, then maximum x, y, z.
constexpr WorldBoundsRecord kBox = {-100, -50, -10, 300, 150, 200};

// The gate is 20 units wide along x with the target in its middle, and its heights are left as the
// description has them. No links makes a dead end.
AiNodeDesc Node(float x, float y, uint8_t sequence, std::vector<int32_t> links = {}) {
    AiNodeDesc n;
    n.target[0] = x;
    n.target[1] = y;
    n.target[2] = 5;
    n.gateA[0] = x - 10;
    n.gateA[1] = y;
    n.gateB[0] = x + 10;
    n.gateB[1] = y;
    n.radius = 12;
    n.sequence = sequence;
    n.links = std::move(links);
    return n;
}

// Nodes 0..count-1 in a ring, one per sequence.
AiTrackDesc Ring(int32_t count) {
    AiTrackDesc d;
    // Node i stands at x = 10 * i, which lets later checks tell nodes apart by x. The last one
    // links back to node 0.
    for (int32_t i = 0; i < count; ++i) d.nodes.push_back(Node(10.0f * i, 0, static_cast<uint8_t>(i), {(i + 1) % count}));
    return d;
}

// The track, Config, CurrentEvent and the terrain bounds are globals, so each test starts from a
// freed track and default config, and what was saved is put back afterwards.
class AiTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        FreeAiTrack();
        savedConfig = Config;
        Config = DefaultConfigRecord();
        savedEvent = CurrentEvent;
        CurrentEvent = nullptr;
    }
    void TearDown() override {
        FreeAiTrack();
        Config = savedConfig;
        CurrentEvent = savedEvent;
        Terrain.bounds = {};
    }
    // The index is built even when the read failed, so that queries after a rejected chunk are
    // tested too. The returned status is that of the read.
    static int32_t Load(const AiTrackDesc& d, const WorldBoundsRecord& box = kBox) {
        const auto bytes = tools::AiTrackBody(d);
        const int32_t status = LoadAiTrackFromBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), &box);
        BuildAiTrackIndex();
        return status;
    }
    ConfigRecord savedConfig{};
    WorldListEntry* savedEvent = nullptr;
};

// ---------------------------------------------------------------------------
// Reading and the index

TEST_F(AiTrackTest, BothLayoutsRoundTrip) {
    for (bool current : {true, false}) {
        AiTrackDesc d = Ring(4);
        d.currentLayout = current;
        d.startNode = 2;
        d.nodes[1].kind = 2;
        d.nodes[1].hint1 = 7;
        d.nodes[1].hint2 = 9;
        // Two links on one node show that their order survives: link 1 must lead to node 2.
        d.nodes[3].links = {0, 2};
        ASSERT_EQ(Load(d), 0) << current;
        ASSERT_EQ(GetAiTrackNodeCount(), 4);
        const AiTrackNode* start = GetAiTrackStartNode();
        EXPECT_EQ(GetAiTrackNodeIndex(start), 2);
        const AiTrackNode* n1 = GetAiTrackNodeAt(1);
        EXPECT_EQ(n1->target.x, 10.0f);
        EXPECT_EQ(n1->gateB.x, 20.0f);
        EXPECT_EQ(n1->radius, 12.0f);
        EXPECT_EQ(n1->kind, 2);
        EXPECT_EQ(n1->hint1, 7);
        EXPECT_EQ(n1->hint2, 9);
        EXPECT_EQ(GetAiTrackLink(n1, 0), GetAiTrackNodeAt(2));
        EXPECT_EQ(GetAiTrackLink(GetAiTrackNodeAt(3), 1), GetAiTrackNodeAt(2));
        // Node 1 has a single link, so asking for the second gives null and not a neighbour's
        // link.
        EXPECT_EQ(GetAiTrackLink(n1, 1), nullptr);
        EXPECT_EQ(GetAiTrackMaxSequence(), 3);
        EXPECT_EQ(GetAiTrackNode(3, 0), GetAiTrackNodeAt(3));
        // Row 100 stands for the lap's end and repeats the nodes of sequence 0.
        EXPECT_EQ(GetAiTrackNode(100, 0), GetAiTrackNodeAt(0));
        EXPECT_EQ(GetAiTrackNode(3, 1), nullptr);
        EXPECT_EQ(IsInsideTrackArea(1e6f, 1e6f), 1);   // no map
    }
}

TEST_F(AiTrackTest, StartPastTheEndAndShortRecords) {
    AiTrackDesc d = Ring(3);
    // The nodes are 0 to 2, so 3 is one past the end; this falls back to node 0 and is not treated
    // as damage.
    d.startNode = 3;
    // Target 12 bytes, count 4, address 4. Fields beyond the stored length read as zero, which the
    // checks on gate, radius and sequence below rely on.
    d.nodes[1].recordLength = 20;   // target, link count and the address only
    d.nodes[1].links = {};
    ASSERT_EQ(Load(d), 0);
    EXPECT_EQ(GetAiTrackNodeIndex(GetAiTrackStartNode()), 0);
    const AiTrackNode* n1 = GetAiTrackNodeAt(1);
    EXPECT_EQ(n1->target.x, 10.0f);
    EXPECT_EQ(n1->gateA.x, 0.0f);
    EXPECT_EQ(n1->radius, 0.0f);
    EXPECT_EQ(n1->sequence, 0);
    // Node 1 fell to sequence 0: it joins node 0 there and in row 100.
    EXPECT_EQ(GetAiTrackAlternativeCount(0), 2);
    EXPECT_EQ(GetAiTrackNode(100, 1), n1);
}

TEST_F(AiTrackTest, AlternativesShareARowAndRowHundredRepeatsTheFirst) {
    AiTrackDesc d;
    for (int i = 0; i < 3; ++i) d.nodes.push_back(Node(0, 10.0f * i, 0));
    d.nodes.push_back(Node(50, 0, 1));
    d.nodes.push_back(Node(90, 0, 4));   // sequences 2 and 3 are missing
    ASSERT_EQ(Load(d), 0);
    EXPECT_EQ(GetAiTrackAlternativeCount(0), 3);
    // A gap in the sequences leaves an empty row, and numbers outside 0 to 100 count as empty as
    // well.
    EXPECT_EQ(GetAiTrackAlternativeCount(2), 0);
    EXPECT_EQ(GetAiTrackAlternativeCount(-1), 0);
    EXPECT_EQ(GetAiTrackAlternativeCount(101), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetAiTrackNode(0, i), GetAiTrackNodeAt(i));
        EXPECT_EQ(GetAiTrackNode(100, i), GetAiTrackNodeAt(i));
    }
    // Index 3 is an unused place among the five a sequence may have; index 5 lies past them.
    EXPECT_EQ(GetAiTrackNode(0, 3), nullptr);
    EXPECT_EQ(GetAiTrackNode(0, 5), nullptr);
    EXPECT_EQ(GetAiTrackNode(101, 0), nullptr);
    EXPECT_EQ(GetAiTrackMaxSequence(), 4);
    // A path with nothing: every query is empty.
    FreeAiTrack();
    // Building over a freed track must clear the old rows, or they would still lead to freed
    // nodes.
    BuildAiTrackIndex();
    EXPECT_EQ(GetAiTrackNodeCount(), 0);
    EXPECT_EQ(GetAiTrackStartNode(), nullptr);
    EXPECT_EQ(GetAiTrackMaxSequence(), 0);
    EXPECT_EQ(GetAiTrackNode(0, 0), nullptr);
    EXPECT_EQ(GetAiTrackNode(100, 0), nullptr);
}

TEST_F(AiTrackTest, ChunksBreakingTheLimitsAreRejected) {
    // Takes the bytes by value and returns a changed copy, low byte first, so each case below
    // damages one word of an otherwise good chunk.
    auto word = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    AiTrackDesc good = Ring(2);
    good.hasArea = true;
    good.areaWidth = 16;
    good.areaHeight = 2;
    // 16 cells fit in 2 bytes, times 2 rows.
    good.areaMap.assign(4, 0xFF);
    const auto bytes = tools::AiTrackBody(good);
    // Version, N, S, then node 0: length at 12, record at 16 (links at 28), one link at 76.
    AiTrackDesc six;
    // All six share sequence 3, one more than a row can hold.
    for (int i = 0; i < 6; ++i) six.nodes.push_back(Node(0, 0, 3));
    AiTrackDesc seq = Ring(2);
    seq.nodes[1].sequence = 100;
    // The chunk ends with width, height and 4 map bytes, so the width starts 12 bytes before the
    // end and the height 4 bytes later. The word in front of them is the area flag.
    const size_t mapHead = bytes.size() - 4 - 8;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Counts that are huge or negative have to be refused before they are used as sizes. A start
    // node of -1 is damage, unlike the one past the end, which falls back to node 0.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"a record longer than 60 bytes", word(bytes, 12, 61)},
        {"a negative start node", word(bytes, 8, 0xFFFFFFFFu)},
        {"a negative node count", word(bytes, 4, 0x80000000u)},
        {"more nodes than bytes", word(bytes, 4, 1000000)},
        {"a link to no node", word(bytes, 76, 2)},
        {"a negative link", word(bytes, 76, 0xFFFFFFFFu)},
        {"a huge link count", word(bytes, 28, 0x40000000u)},
        {"a negative link count", word(bytes, 28, 0xFFFFFFFFu)},
        {"sequence 100", tools::AiTrackBody(seq)},
        {"a sixth alternative", tools::AiTrackBody(six)},
        {"a map larger than the chunk", word(bytes, mapHead + 4, 1000)},
        {"a map of negative width", word(bytes, mapHead, 0xFFFFFFF0u)},
        {"a map of huge height", word(bytes, mapHead + 4, 0x7FFFFFFFu)},
        {"the map cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"no area flag", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(mapHead) - 4)},
    };
    for (const Case& c : cases) {
        // A good track is loaded first, so the empty results below prove that a rejected chunk
        // also removes what was there.
        ASSERT_EQ(Load(Ring(3)), 0);
        EXPECT_EQ(LoadAiTrackFromBytes(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &kBox), AI_TRACK_E_DAMAGED)
            << c.what;
        BuildAiTrackIndex();
        EXPECT_EQ(GetAiTrackNodeCount(), 0) << c.what;
        EXPECT_EQ(GetAiTrackNode(0, 0), nullptr) << c.what;
        // With no map left every place counts as track.
        EXPECT_EQ(IsInsideTrackArea(0, 0), 1) << c.what;
    }
    // Five alternatives are fine.
    six.nodes.pop_back();
    EXPECT_EQ(Load(six), 0);
    EXPECT_EQ(GetAiTrackAlternativeCount(3), 5);
}

// ---------------------------------------------------------------------------
// The track-area map

TEST_F(AiTrackTest, AreaMapCellsAndClamping) {
    // 100 by 50 units over 10 by 5 cells makes each cell 10 units square.
    const WorldBoundsRecord box = {0, 0, 0, 100, 50, 10};
    AiTrackDesc d = Ring(2);
    d.hasArea = true;
    d.areaWidth = 10;
    d.areaHeight = 5;
    // Ten cells need 2 bytes per row, so 5 rows take 10 bytes.
    d.areaMap.assign(2 * 5, 0);
    tools::SetAreaCell(d.areaMap, 10, 0, 0, true);
    tools::SetAreaCell(d.areaMap, 10, 9, 4, true);
    tools::SetAreaCell(d.areaMap, 10, 8, 2, true);
    ASSERT_EQ(Load(d, box), 0);
    EXPECT_EQ(AiTrack.areaMap.size(), 10u);
    // Cell 0 is the lowest bit of its byte.
    EXPECT_EQ(AiTrack.areaMap[0], 1);
    struct Case {
        float x, y;
        int32_t inside;
    };
    // A cell owns its lower edge: x = 10 is already in column 1, which is off the track. Points
    // outside the box are clamped to the nearest cell, so 5000, 5000 reads cell 9, 4. The point
    // 85, 25 lies in cell 8, 2, and its neighbours above and to the left are clear.
    const Case cases[] = {
        {0, 0, 1},       {5, 5, 1},       {10, 0, 0},     {-1000, -1000, 1}, {99.9f, 49.9f, 1},
        {5000, 5000, 1}, {85, 25, 1},     {85, 35, 0},    {75, 25, 0},       {NAN, NAN, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(IsInsideTrackArea(c.x, c.y), c.inside) << c.x << ", " << c.y;

    AiTrackDesc wide = Ring(2);
    wide.hasArea = true;
    wide.areaWidth = 256;
    wide.areaHeight = 256;
    wide.areaMap.assign(32 * 256, 0);
    tools::SetAreaCell(wide.areaMap, 256, 255, 255, true);
    ASSERT_EQ(Load(wide, box), 0);
    // Column 255 is bit 7 of byte 31 in its row, the very last bit of the map.
    EXPECT_EQ(wide.areaMap[32 * 255 + 31], 0x80);
    EXPECT_EQ(IsInsideTrackArea(1e9f, 1e9f), 1);
    EXPECT_EQ(IsInsideTrackArea(0, 0), 0);
}

TEST_F(AiTrackTest, AMapWithoutAWorldBoxIsNoMap) {
    AiTrackDesc d = Ring(2);
    d.hasArea = true;
    d.areaWidth = 8;
    d.areaHeight = 8;
    d.areaMap.assign(8, 0);   // nothing is track
    // A box without extent gives the cells no size, so the map is kept aside and the all-clear
    // cells do not count.
    ASSERT_EQ(Load(d, WorldBoundsRecord{}), 0);
    EXPECT_FALSE(AiTrack.areaInUse);
    EXPECT_EQ(IsInsideTrackArea(3, 3), 1);
    // The box arrives later in the file: the index build takes it.
    BuildAiTrackIndex(&kBox);
    EXPECT_TRUE(AiTrack.areaInUse);
    EXPECT_EQ(IsInsideTrackArea(3, 3), 0);
    const WorldBoundsRecord flipped = {10, 10, 0, -10, 20, 5};
    // The minimum x lies above the maximum here, so the map is taken out of use again, although
    // the box before it had worked.
    BuildAiTrackIndex(&flipped);
    EXPECT_EQ(IsInsideTrackArea(3, 3), 1);
}

// ---------------------------------------------------------------------------
// Start places and course points

TEST_F(AiTrackTest, StartPlacesAlongTheGate) {
    Vec3 p, f;
    // With no track loaded there is a fixed place, facing along y.
    GetStartPosition(0, 4, &p, &f);
    EXPECT_EQ(p.x, 500.0f);
    EXPECT_EQ(p.z, 100.0f);
    EXPECT_EQ(f.y, 1.0f);

    AiTrackDesc d = Ring(2);
    d.nodes[0].gateA[0] = 0;
    d.nodes[0].gateA[1] = 0;
    d.nodes[0].gateB[0] = 10;
    d.nodes[0].gateB[1] = 0;
    ASSERT_EQ(Load(d), 0);
    GetStartPosition(0, 1, &p, &f);
    EXPECT_NEAR(f.x, 0.0f, 1e-4f);
    EXPECT_NEAR(f.y, 1.0f, 1e-3f);
    EXPECT_NEAR(p.x, 4.0f, 1e-4f);   // A + d / 2.5
    EXPECT_NEAR(p.y, 1.0f, 1e-3f);   // one unit ahead
    // The last of four places still lies short of the gate's far end.
    GetStartPosition(3, 4, &p, &f);
    EXPECT_LT(p.x, 10.0f);
    // A gate of no width faces along y.
    d.nodes[0].gateB[0] = 0;
    ASSERT_EQ(Load(d), 0);
    GetStartPosition(0, 2, &p, &f);
    EXPECT_EQ(f.x, 0.0f);
    EXPECT_EQ(f.y, 1.0f);
    // Normalising a zero-length gate would divide by zero, so the result is checked for being
    // finite.
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST_F(AiTrackTest, RandomCoursePointsStayOnTheTrack) {
    Terrain.bounds = {0, 0, 0, 80, 80, 10};
    AiTrackDesc d = Ring(3);
    d.hasArea = true;
    d.areaWidth = 8;
    d.areaHeight = 8;
    d.areaMap.assign(8, 0);
    // Cells are 10 units wide, so the one open cell 2, 5 covers x 20 to 30 and y 50 to 60, the
    // limits checked below.
    tools::SetAreaCell(d.areaMap, 8, 2, 5, true);
    ASSERT_EQ(Load(d, {0, 0, 0, 80, 80, 10}), 0);
    Vec3* grid = GetStartGrid();
    // Marker values show which parts of a point get written.
    for (int i = 0; i < START_GRID_SIZE; ++i) grid[i] = {-1, -1, 77};
    int32_t count = 0;
    Config.eventMode = 0;
    // In mode 0 the count is reported but the grid keeps its markers.
    PickRandomStartGrid(&count);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(grid[5].x, -1.0f);

    Config.eventMode = 2;
    // A fixed seed makes the random picks repeat from run to run.
    os::SeedRand(3);
    PickRandomStartGrid(&count);
    EXPECT_EQ(count, 40);
    for (int i = 0; i < START_GRID_SIZE; ++i) {
        EXPECT_GE(grid[i].x, 20.0f);
        EXPECT_LE(grid[i].x, 30.0f);
        EXPECT_GE(grid[i].y, 50.0f);
        EXPECT_LE(grid[i].y, 60.0f);
        EXPECT_EQ(grid[i].z, 77.0f);   // left for the drop onto the ground
    }
}

TEST_F(AiTrackTest, AnEmptyAreaMapEndsAndFallsBackToNodes) {
    Terrain.bounds = {0, 0, 0, 80, 80, 10};
    AiTrackDesc d = Ring(3);
    d.hasArea = true;
    d.areaWidth = 8;
    d.areaHeight = 8;
    // No cell is track, so no random pick can succeed and the search has to give up by itself.
    d.areaMap.assign(8, 0);
    ASSERT_EQ(Load(d, {0, 0, 0, 80, 80, 10}), 0);
    Config.eventMode = 2;
    int32_t count = 0;
    const auto begin = std::chrono::steady_clock::now();
    PickRandomStartGrid(&count);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    const Vec3* grid = GetStartGrid();
    // The fallback deals the nodes out in turn: place 4 gets node 1, at x = 10.
    for (int i = 0; i < START_GRID_SIZE; ++i) EXPECT_EQ(grid[i].x, 10.0f * (i % 3)) << i;
}

TEST_F(AiTrackTest, TheCentralTrackKeepsToTheMiddle) {
    WorldListEntry event;
    event.trackId = CENTRAL_COURSE_TRACK_ID;
    CurrentEvent = &event;
    // The fixture does not save WorldBounds, so this test puts it back itself. CurrentEvent, which
    // points at a local here, is reset by TearDown.
    const WorldBoundsRecord saved = WorldBounds;
    WorldBounds = {0, 0, 0, 100, 100, 10};
    Terrain.bounds = WorldBounds;
    ASSERT_EQ(Load(Ring(2), WorldBounds), 0);
    Config.eventMode = 2;
    os::SeedRand(11);
    int32_t count = 0;
    PickRandomStartGrid(&count);
    for (int i = 0; i < START_GRID_SIZE; ++i) {
        // The picks keep a fifth of the box clear on each side: 20 to 80 out of 0 to 100.
        EXPECT_GE(GetStartGrid()[i].x, 20.0f);
        EXPECT_LE(GetStartGrid()[i].x, 80.0f);
        EXPECT_GE(GetStartGrid()[i].y, 20.0f);
        EXPECT_LE(GetStartGrid()[i].y, 80.0f);
    }
    WorldBounds = saved;
}

TEST_F(AiTrackTest, HostCoursePoints) {
    Vec3* grid = GetStartGrid();
    for (int i = 0; i < START_GRID_SIZE; ++i) grid[i] = {0, 0, 0};
    const Vec3 four[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // A marker just past the four points shows that no more than four are written.
    grid[4] = {99, 99, 99};
    EXPECT_EQ(SetStartGrid(4, four), 0);
    EXPECT_EQ(Config.raceCount, 4);
    EXPECT_EQ(grid[3].z, 12.0f);
    EXPECT_EQ(grid[4].x, 99.0f);

    // One more than the 40 points that are accepted at the end of this test.
    std::vector<Vec3> many(41, Vec3{1, 1, 1});
    // The first point is good and the second is not; the list is refused as a whole.
    const Vec3 bad[2] = {{1, 2, 3}, {INFINITY, 0, 0}};
    const Vec3 nan[1] = {{0, NAN, 0}};
    EXPECT_EQ(SetStartGrid(0, four), -1);
    EXPECT_EQ(SetStartGrid(-3, four), -1);
    EXPECT_EQ(SetStartGrid(41, many.data()), -1);
    EXPECT_EQ(SetStartGrid(2, bad), -1);
    EXPECT_EQ(SetStartGrid(1, nan), -1);
    EXPECT_EQ(SetStartGrid(3, nullptr), -1);
    // None of the refused calls may have changed the count set by the good one.
    EXPECT_EQ(Config.raceCount, 4);
    EXPECT_EQ(grid[0].x, 1.0f);
    EXPECT_EQ(SetStartGrid(40, many.data()), 0);
    EXPECT_EQ(Config.raceCount, 40);
}

// ---------------------------------------------------------------------------
// In a world file

TEST_F(AiTrackTest, WorldFileHandsTheChunksOnAndUnloadFreesThem) {
    AiTrackDesc path = Ring(5);
    path.hasArea = true;
    path.areaWidth = 8;
    path.areaHeight = 8;
    // An empty map makes its placement visible: once it is in use, 0, 0 is off the track, where an
    // unplaced map would answer 1.
    path.areaMap.assign(8, 0);
    const auto coll = tools::CollisionBody({{"HayBale", {{0, 0, 0, 1, 1}}, {}, {}}});
    const tools::WorldBox box{-100, -50, -10, 300, 150, 200};
    // The path stands before the world box; its map still gets placed.
    const auto file = tools::WriteWorldFile({{"AITK", tools::AiTrackBody(path)},
                                            {"COLL", coll},
                                            {"XZED", tools::WorldBoundsBody(box)}});
    MemoryStream stream(file);
    ASSERT_EQ(LoadWorldFromStream(&stream, nullptr, nullptr), 0);
    EXPECT_EQ(GetAiTrackNodeCount(), 5);
    EXPECT_EQ(GetAiTrackMaxSequence(), 4);
    EXPECT_EQ(GetAiTrackNode(2, 0), GetAiTrackNodeAt(2));
    EXPECT_TRUE(AiTrack.areaInUse);
    EXPECT_EQ(IsInsideTrackArea(0, 0), 0);
    EXPECT_EQ(FindCollisionMesh("HayBale"), 0);
    // Unloading the world has to release both the track and the collision meshes, since they live
    // in globals outside it.
    EXPECT_EQ(UnloadWorld(), 0);
    EXPECT_EQ(GetAiTrackNodeCount(), 0);
    EXPECT_EQ(GetAiTrackNode(2, 0), nullptr);
    EXPECT_EQ(FindCollisionMesh("HayBale"), -1);

    // A damaged path chunk does not stop the rest of the world.
    auto broken = tools::AiTrackBody(Ring(3));
    // These are the low bytes of the node count, which becomes 65535 with three nodes present.
    broken[4] = 0xFF;
    broken[5] = 0xFF;
    MemoryStream second(tools::WriteWorldFile({{"XZED", tools::WorldBoundsBody(box)}, {"AITK", broken}, {"COLL", coll}}));
    ASSERT_EQ(LoadWorldFromStream(&second, nullptr, nullptr), 0);
    EXPECT_EQ(GetAiTrackNodeCount(), 0);
    // The collision chunk stands after the damaged one, so finding its mesh shows that reading
    // went on at the right place.
    EXPECT_EQ(FindCollisionMesh("HayBale"), 0);
    UnloadWorld();

    // A second collision chunk replaces the first.
    const auto other = tools::CollisionBody({{"Tree", {}, {{0, 0, 0, 1, 5, 0, 0, 1}}, {}}});
    MemoryStream third(tools::WriteWorldFile({{"COLL", coll}, {"COLL", other}}));
    ASSERT_EQ(LoadWorldFromStream(&third, nullptr, nullptr), 0);
    EXPECT_EQ(GetCollisionMeshCount(), 1);
    EXPECT_EQ(FindCollisionMesh("HayBale"), -1);
    EXPECT_EQ(FindCollisionMesh("Tree"), 0);
    UnloadWorld();
}

TEST_F(AiTrackTest, BodySizesBeyondTheStreamFailCleanly) {
    // As a compressed stream that claims more than it holds would hand them over.
    const auto path = tools::AiTrackBody(Ring(3));
    MemoryStream a(path);
    // The claimed size is close to the 32-bit limit, so adding to it could wrap around; it has to
    // be checked against what the stream holds.
    EXPECT_EQ(LoadAiTrack(&a, 0xFFFFFFF0u, &kBox), AI_TRACK_E_DAMAGED);
    EXPECT_EQ(GetAiTrackNodeCount(), 0);
    const auto coll = tools::CollisionBody({{"A", {{0, 0, 0, 1, 1}}, {}, {}}});
    MemoryStream b(coll);
    EXPECT_EQ(LoadCollisionMeshes(&b, 0xFFFFFFF0u), COLLISION_E_DAMAGED);
    EXPECT_EQ(GetCollisionMeshCount(), 0);
    MemoryStream c(coll);
    // The same bytes with their true size load, so it was the size that was refused above.
    EXPECT_EQ(LoadCollisionMeshes(&c, static_cast<uint32_t>(coll.size())), 0);
    EXPECT_EQ(GetCollisionMeshCount(), 1);
    // TearDown does not free collision meshes, so the test does it here.
    FreeCollisionMeshes();
    EXPECT_EQ(LoadCollisionMeshes(nullptr, 10), COLLISION_E_DAMAGED);
}

}  // namespace
