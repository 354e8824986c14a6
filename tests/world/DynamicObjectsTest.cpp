/*
 * Tests a world's dynamic objects from bytes to behaviour: a test fills a chunk description, the
 * writers turn it into bytes, and the loader takes them either as a bare chunk body or inside a
 * whole world file whose instances the records name by id. After a world load the scene is stepped
 * in small fixed times, and the tests look at the records, states, world objects and sounds that
 * result. The racer hooks, profile, replay flag, network state and random streams are global, so
 * they have to be set before the step that reads them, and the fixture takes its hooks and profile
 * away again at the end.
 */
#include "world/DynamicObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/SimRandom.h"
#include "net/NetSession.h"
#include "os/Rand.h"
#include "tests/world/WorldContentSupport.h"
#include "tools/CollisionWriter.h"
#include "tools/DynamicObjectWriter.h"
#include "tools/MeshShapes.h"
#include "tools/WorldObjectWriter.h"
#include "tools/WorldContentSeeds.h"
#include "tests/support/PickupProfileFake.h"
#include "world/WorldObjects.h"

namespace {

using namespace world_content;
using tools::DynamicObjectDesc;

tools::MeshSource Box() {
    tools::MeshBuilder b;
    b.AddBox({0, 0, 1}, {1, 1, 1}, b.AddMaterial("box", 0));
    return b.Build();
}

tools::WorldObjectPlacement At(float x, float y, uint32_t mesh, uint32_t id, float z = 0.0f) {
    tools::WorldObjectPlacement p;
    p.x = x, p.y = y, p.z = z, p.mesh = mesh, p.id = id;
    return p;
}

// A looped square path of side 40 around the instance, 100 long-ish.
tools::AnimTrackDesc Loop(float side = 40.0f) {
    tools::AnimTrackDesc t;
    // Four corners as x, y, z triples, all at z 0. Other tests count on the four: a banked record
    // needs four angles to go with this path.
    t.points = {0, 0, 0, side, 0, 0, side, side, 0, 0, side, 0};
    t.looped = 1;
    return t;
}

DynamicObjectDesc Record(uint32_t id, int32_t kind) {
    DynamicObjectDesc d;
    d.id = id;
    d.kind = kind;
    return d;
}

// Meshes 0 "Mover" (with a collision mesh of two spheres) and 1 "Star" (one
// sphere); instances 10, 11, 12, 13 of the mover and 20, 21 of the star.
std::vector<uint8_t> World(const tools::DynamicChunkDesc& dyno) {
    tools::FlatWorldDesc flat;
    std::vector<uint8_t> terrain = tools::BuildFlatWorld(flat);
    tools::WorldObjectsDesc o;
    o.meshes.push_back({"Mover", Box(), {}, "None", "None"});
    o.meshes.push_back({"Star", Box(), {}, "None", "None"});
    // The positions are part of the expected results: instance 12 starts at z 5, so a lift that
    // rises 10 must stop at 15, and star 20 at (500, 100) is where the pickup tests put their
    // bikes.
    o.instances = {At(100, 100, 0, 10), At(200, 100, 0, 11), At(300, 100, 0, 12, 5.0f), At(400, 100, 0, 13),
                   At(500, 100, 1, 20), At(600, 100, 1, 21)};
    const std::vector<tools::CollisionMeshDesc> coll = {
        {"Mover", {{0, 0, 1, 1.5f, 1}, {2, 0, 1, 1.0f, 1}}, {}, {}}, {"Star", {{0, 0, 1, 2.0f, 1}}, {}, {}}};
    // The flat world's chunks, then ours.
    std::vector<tools::WorldChunk> chunks;
    // The first chunk starts after the 8 bytes of file header. Each chunk is a 4-byte tag, a
    // 4-byte size and the body, and the size leaves out those 8 bytes.
    size_t at = 8;
    while (at + 8 <= terrain.size()) {
        const std::string tag(reinterpret_cast<const char*>(&terrain[at]), 4);
        // The size is little-endian. The top byte is widened to unsigned first, because a shift by
        // 24 in a signed int could run into the sign bit.
        const uint32_t size = terrain[at + 4] | terrain[at + 5] << 8 | terrain[at + 6] << 16 | uint32_t(terrain[at + 7]) << 24;
        chunks.push_back({tag, std::vector<uint8_t>(terrain.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                    terrain.begin() + static_cast<std::ptrdiff_t>(at + 8 + size))});
        at += 8 + size;
    }
    // The instances and the collision meshes go in ahead of the records that refer to them by id
    // and by mesh name.
    chunks.push_back({"OBJT", tools::WorldObjectsBody(o)});
    chunks.push_back({"COLL", tools::CollisionBody(coll)});
    chunks.push_back({"DYNO", tools::DynamicObjectsBody(dyno)});
    return tools::WriteWorldFile(chunks);
}

// What the racer hooks read and write: the one object that counts as the player, null for none,
// and the texts shown so far.
struct RacerLog {
    SceneObject* player = nullptr;
    std::vector<std::string> messages;
};
// The hooks are plain functions without captures, so they reach the running test's log through
// this pointer. It must be set for as long as the hooks are installed.
RacerLog* gRacers = nullptr;

// Gives each test a started renderer, an empty object manager and hooks that record. It also owns
// the adapter, the profile and the bike spheres that the globals point at, so those pointers must
// be dropped or replaced before the fixture goes.
class DynamicObjectsTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        BuildMathTables();
        ASSERT_EQ(InitObjectManager(0, 8, 8, 1, -2000, -2000, -100, 2000, 2000, 500), 0);
        profile_ = testsupport::PickupProfileRecord{};
        testsupport::UsePickupProfile(&profile_);
        testsupport::PickupReplayUsedFlag() = 0;
        gRacers = &racers_;
        PickupRacers.isPlayer = [](SceneObject* o) { return o == gRacers->player ? 1 : 0; };
        PickupRacers.showMessage = [](SceneObject*, const char* text, int32_t ms) {
            // Checked inside the hook, so every message in any test must have the standard
            // duration without the test asking for it.
            EXPECT_EQ(ms, PICKUP_MESSAGE_MS);
            gRacers->messages.push_back(text);
        };
        SeedSimRandom(7);
    }
    // Takes things down in reverse: the world goes first, while the object manager that holds its
    // objects still runs, and the log pointer is cleared only after the hooks that read it are
    // gone.
    void TearDown() override {
        UnloadWorld();
        WorldReader.adapter = nullptr;   // ours goes with the fixture
        ShutdownObjectManager();
        testsupport::UsePickupProfile(nullptr);
        PickupRacers = PickupRacerHooks{};
        gRacers = nullptr;
        RendererTest::TearDown();
    }
    // Unloads first, so one test can load several worlds in a row. States found before the call
    // must be looked up again after it, as unloading empties the list.
    int32_t Load(const tools::DynamicChunkDesc& d) {
        UnloadWorld();
        MemoryStream stream(World(d));
        return LoadWorldFromStream(&stream, &adapter_, nullptr);
    }
    // Searches by the id in the record, not by position in the list, because a record whose
    // instance is missing gets no state. Gives null for such an id.
    DynamicObjectState* State(uint32_t id) {
        for (DynamicObjectState* s : DynamicObjects.states)
            if (s->record->id == id) return s;
        return nullptr;
    }
    static Vec3 Position(const DynamicObjectState* s) { return s->object->body.position; }
    // A racer's object of one sphere at (x, y, z).
    SceneObject* Bike(float x, float y, float z) {
        SceneObjectDesc d{};
        std::snprintf(d.name, sizeof d.name, "bike%d", bikes_);
        d.type = BIKE_OBJECT_TYPE;
        d.x = x, d.y = y, d.z = z;
        SceneObject* o = nullptr;
        EXPECT_EQ(CreateSceneObject(&o, &d), 0);
        // The body only points at its sphere, so the storage has to outlive the object. The 16
        // entries are used in turn: a 17th bike would share the first one's sphere.
        CollisionSphere& sphere = bikeSpheres_[bikes_++ % 16];
        sphere.radius = 1.0f;
        o->body.spheres = &sphere;
        o->body.sphereCount = 1;
        return o;
    }
    // Advances the scene by n times ms; at the default 10 ms, Step(100) is one second.
    void Step(int n, uint32_t ms = 10) {
        for (int i = 0; i < n; ++i) UpdateSceneObjects(ms);
    }
    CountingAdapter adapter_;
    testsupport::PickupProfileRecord profile_;
    RacerLog racers_;
    CollisionSphere bikeSpheres_[16] = {};
    int bikes_ = 0;
    TestSound sound_;
};

TEST_F(DynamicObjectsTest, ReadsTheThreeLayouts) {
    for (uint32_t version : {1u, 2u, 3u}) {
        tools::DynamicChunkDesc d;
        d.version = version;
        DynamicObjectDesc a = Record(10, 0);
        a.hasPath = true;
        a.path = Loop();
        a.params[0] = 12.5f;
        a.level = 1;
        a.hasSound = 1;
        a.soundVolume = 0.5f;
        a.bank = {0.1f, 0.2f, 0.3f, 0.4f};
        DynamicObjectDesc b = Record(11, 4);
        b.word44 = PICKUP_EXTRA_POINTS;
        b.amount = 50;
        d.objects = {a, b};
        const std::vector<uint8_t> body = tools::DynamicObjectsBody(d);
        // Two records of 292, 312 or 316 bytes. Version 3 adds a bank count to each record and
        // four angles of 4 bytes to the first: 4 + 16 for it and 4 for the second, whose count is
        // zero.
        const size_t records = version == 1 ? 2 * 292 : version == 2 ? 2 * 312 : 2 * 316 + 4 + 16 + 4;
        // Around the records come 8 bytes of chunk header and the one path, 24 fixed bytes and 16
        // for each of its four points. Version 1 thus makes 8 + 584 + 24 + 64 = 680.
        EXPECT_EQ(body.size(), 8 + records + 24 + 4 * 16) << version;
        MemoryStream stream(body);
        ASSERT_EQ(LoadDynamicObjects(&stream, static_cast<uint32_t>(body.size())), 0) << version;
        ASSERT_EQ(DynamicObjects.records.size(), 2u);
        const DynamicObject& r = DynamicObjects.records[0];
        EXPECT_EQ(r.params[0], 12.5f);
        ASSERT_NE(r.path, nullptr);
        EXPECT_EQ(r.path->curve.count, 4);
        EXPECT_EQ(r.path->looped, 1);
        // Older layouts hold no angles, yet the loaded record still has one per path point, filled
        // with zeros, so bank[3] exists in every version.
        ASSERT_EQ(r.bank.size(), 4u);
        EXPECT_EQ(r.bank[3], version == 3 ? 0.4f : 0.0f) << version;
        EXPECT_EQ(r.level, version == 1 ? 0 : 1) << "version 1 lacks the field";
        EXPECT_EQ(r.soundVolume, version == 1 ? 0.0f : 0.5f);
        EXPECT_EQ(DynamicObjects.records[1].amount, 50);
        EXPECT_EQ(DynamicObjects.records[1].path, nullptr);
        FreeDynamicObjects();
    }
}

TEST_F(DynamicObjectsTest, RefusesBadCountsAndWeights) {
    struct Case {
        const char* what;
        tools::DynamicChunkDesc desc;
    };
    std::vector<Case> cases;
    DynamicObjectDesc banked = Record(10, 0);
    banked.hasPath = true;
    banked.path = Loop();
    // Three angles against the four points of the path.
    banked.bank = {0, 0, 0};
    cases.push_back({"fewer bank angles than points", {3, {banked}, -1}});
    DynamicObjectDesc weighted = Record(10, 2);
    weighted.weight[3] = -1;
    cases.push_back({"negative weight", {3, {weighted}, -1}});
    // The last value is the record count written to the chunk: here 5 with a single record behind
    // it. The cases that test something else pass -1.
    cases.push_back({"count past the body", {3, {Record(10, 0)}, 5}});
    cases.push_back({"count past the pool", {3, {}, static_cast<int32_t>(DYNAMIC_MAX_RECORDS + 1)}});
    DynamicObjectDesc huge = Record(10, 0);
    // At 4 bytes an angle this is 0x100000000 bytes, which wraps to 0 in 32 bits. A size check
    // that multiplied in 32 bits would let it through.
    huge.bankCountOverride = 0x40000000;
    cases.push_back({"bank count past the body", {3, {huge}, -1}});
    DynamicObjectDesc pathless = Record(10, 0);
    pathless.hasPath = true;
    pathless.path.points = {};
    cases.push_back({"path missing from the body", {3, {pathless}, -1}});
    for (Case& c : cases) {
        std::vector<uint8_t> body = tools::DynamicObjectsBody(c.desc);
        // A path without points is just its 24 fixed bytes. Cutting them off leaves a record that
        // says it has a path at the very end of the body.
        if (std::string(c.what) == "path missing from the body") body.resize(body.size() - 24);
        MemoryStream stream(body);
        EXPECT_EQ(LoadDynamicObjects(&stream, static_cast<uint32_t>(body.size())), DYNAMIC_E_DAMAGED) << c.what;
        // A refused chunk must leave nothing behind, not even the records read before the damage
        // was found.
        EXPECT_TRUE(DynamicObjects.records.empty()) << c.what;
    }
}

TEST_F(DynamicObjectsTest, SpawnTakesOverTheInstances) {
    tools::DynamicChunkDesc d;
    DynamicObjectDesc mover = Record(10, 0);
    mover.hasPath = true;
    mover.path = Loop();
    DynamicObjectDesc still = Record(11, 0);           // no path: the instance stays, hidden
    DynamicObjectDesc lift = Record(13, 1);            // stands after removed instances
    lift.params[1] = 12.0f;
    lift.params[2] = 6.0f;
    DynamicObjectDesc star = Record(20, 4);
    DynamicObjectDesc ghost = Record(99, 0);           // no such instance: left out
    d.objects = {mover, still, lift, star, ghost};
    ASSERT_EQ(Load(d), 0);
    // Five records make four states, since nothing can be spawned for id 99.
    ASSERT_EQ(DynamicObjects.states.size(), 4u);
    SceneObject* found = nullptr;
    // Object names are "obj" and the id in hexadecimal: 10 gives objA and 20 gives obj14.
    EXPECT_EQ(FindSceneObject("objA", &found), 0);
    EXPECT_EQ(found, State(10)->object);
    EXPECT_EQ(FindSceneObject("obj14", &found), 0);
    EXPECT_EQ(FindWorldObject(10), -1) << "a mover leaves the world objects";
    EXPECT_EQ(FindWorldObject(20), -1);
    // A missing id gives -1, which would turn into a huge index in the next line, so the test
    // stops here if the instance is gone.
    ASSERT_GE(FindWorldObject(11), 0);
    EXPECT_EQ(WorldObjects.instances[static_cast<size_t>(FindWorldObject(11))].visible, 0);
    EXPECT_EQ(State(10)->spheres.size(), 2u);
    EXPECT_EQ(State(20)->spheres[0].flags, SPHERE_NOT_TARGET);
    EXPECT_EQ(State(20)->object->body.contact, OnPickupContact);
    EXPECT_EQ(State(11)->spheres.size(), 0u);
    // The lift moves its own world object, found after the removals.
    DynamicObjectState* l = State(13);
    EXPECT_EQ(l->liftIndex, FindWorldObject(13));
    Step(100);
    // One second at 6 units a second from z 0, halfway to the upper end at 12.
    EXPECT_NEAR(WorldObjects.instances[static_cast<size_t>(l->liftIndex)].file.position.z, 6.0f, 0.1f);
    EXPECT_EQ(State(10)->object->draw, DrawDynamicObject);
}

TEST_F(DynamicObjectsTest, PathFollowersKeepTheirSpeed) {
    tools::DynamicChunkDesc d;
    DynamicObjectDesc mover = Record(10, 0);
    mover.hasPath = true;
    mover.path = Loop();
    mover.params[0] = 10.0f;   // units per second
    d.objects = {mover};
    ASSERT_EQ(Load(d), 0);
    DynamicObjectState* s = State(10);
    const float length = GetAnimTrackLength(s->record->path);
    Step(1);
    // The first step turns units per second into a share of the whole path per millisecond. On a
    // path 100 long, 10 units a second would be 0.0001.
    EXPECT_FLOAT_EQ(s->record->params[3], 10.0f / length * 0.001f);
    Step(99);
    // Both calls together make 100 steps, or 1000 ms. params[2] is the place on the path from 0 to
    // 1, here 10 / length.
    EXPECT_NEAR(s->record->params[2], 1000.0f * 10.0f / length * 0.001f, 1e-4f);
    // On the path around the instance, flat, its spheres turned with it.
    const Vec3 p = Position(s);
    // The instance stands at x 100 and the loop is 40 wide, so 100 to 140 with 5 units of slack
    // for the curve.
    EXPECT_GE(p.x, 100.0f - 5.0f);
    EXPECT_LE(p.x, 140.0f + 5.0f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    const Vec3 c = s->spheres[1].centre;
    // The second sphere sits 2 units out in x. Turning it about the vertical changes x and y but
    // keeps x² + y² at 4.
    EXPECT_NEAR(c.x * c.x + c.y * c.y, 4.0f, 1e-3f);
    // Backwards: from 0 to 1 again.
    s->record->params[3] = -0.001f;
    // One step of 10 ms moves it by -0.01, from 0.005 to -0.005. Going below 0 puts it at exactly
    // 1 and does not carry the remainder over to 0.995.
    s->record->params[2] = 0.005f;
    Step(1);
    EXPECT_EQ(s->record->params[2], 1.0f);
}

TEST_F(DynamicObjectsTest, RandomisedPathsStayInBoundsAndIgnoreTheGameStream) {
    tools::DynamicChunkDesc d;
    DynamicObjectDesc mover = Record(10, 3);
    mover.hasPath = true;
    mover.path = Loop();
    // Over the 300 steps of 10 ms this is 1200 units, several times round the loop, so the points
    // are moved again and again.
    mover.params[0] = 400.0f;
    mover.params[1] = 5.0f;    // randomisation
    d.objects = {mover};
    std::vector<Vec3> first;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(Load(d), 0);
        // Seeded after the load, so both runs begin their steps with the same simulation stream
        // whatever the loading drew.
        SeedSimRandom(11);
        os::SeedRand(static_cast<uint32_t>(run * 1000 + 1));
        DynamicObjectState* s = State(10);
        std::vector<Vec3> seen;
        for (int i = 0; i < 60; ++i) {
            Step(5);
            // The first run draws nothing here and the second draws seven after each group of
            // steps, on top of a different seed. If the paths used this stream, the two runs would
            // part.
            for (int k = 0; k < 7 * run; ++k) os::Rand();
            seen.push_back(Position(s));
            // The state moves the points of its own copy. The record's path stays as loaded and is
            // what the offsets are measured from, so they cannot add up lap after lap.
            const AnimTrack* copy = s->path;
            EXPECT_EQ(copy->curve.points[0].x, 0.0f) << "point 0 never moves";
            for (int k = 1; k < 4; ++k) {
                Vec3 off;
                SubtractVec3(&copy->curve.points[k], &s->record->path->curve.points[k], &off);
                EXPECT_LE(GetVec3Length(&off), 5.0f + 1e-3f);
            }
        }
        if (run == 0) {
            first = seen;
        } else {
            // Compared exactly, not nearly: with equal seeds the movement has to repeat to the
            // last bit.
            for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].x, first[i].x) << i;
        }
    }
}

TEST_F(DynamicObjectsTest, LiftsTurnAtTheirEnds) {
    tools::DynamicChunkDesc d;
    DynamicObjectDesc lift = Record(12, 1);   // instance at z 5
    lift.params[0] = 0.0f;
    lift.params[1] = 10.0f;
    lift.params[2] = 5.0f;
    DynamicObjectDesc stuck = Record(13, 1);
    // Equal ends leave no room to travel even though the speed is 5; the lift must settle at its
    // end, 3 above an instance at z 0.
    stuck.params[0] = stuck.params[1] = 3.0f;
    stuck.params[2] = 5.0f;
    d.objects = {lift, stuck};
    ASSERT_EQ(Load(d), 0);
    DynamicObjectState* s = State(12);
    auto height = [&](const DynamicObjectState* st) {
        return WorldObjects.instances[static_cast<size_t>(st->liftIndex)].file.position.z;
    };
    // 2 s at 5 units a second reach the upper end, and the extra step goes past it. The height is
    // held at 5 + 10 = 15 and word44 turns to -1 for the way down.
    Step(201);
    EXPECT_NEAR(height(s), 15.0f, 1e-3f);
    EXPECT_EQ(s->record->word44, -1);
    Step(100);
    // One second down at 5 units a second: 15 - 5.
    EXPECT_NEAR(height(s), 10.0f, 0.1f);
    EXPECT_NEAR(height(State(13)), 3.0f, 1e-4f) << "equal ends stand";
}

TEST_F(DynamicObjectsTest, WeightedStatesAreDrawnFromTheGameStream) {
    DynamicObject r;
    r.weight[2] = 5;
    r.weight[3] = 5;
    r.firstFrame[2] = 4, r.lastFrame[2] = 4;
    r.firstFrame[3] = 9, r.lastFrame[3] = 9;
    DynamicObjectState s;
    s.record = &r;
    // No world is loaded here, so the sum of the weights, 5 + 5, is filled in by hand.
    s.weightSum = 10;
    int counts[16] = {};
    os::SeedRand(3);
    for (int i = 0; i < 2000; ++i) {
        // Without a current state the animator must choose one, so each round makes a fresh draw.
        s.state = -1;
        StepRandomStateAnimator(&s, 10);
        ++counts[s.state];
    }
    EXPECT_EQ(counts[0] + counts[1], 0);
    // Equal weights should give about 1000 each out of 2000; 850 leaves plenty of room for chance.
    EXPECT_GT(counts[2], 850);
    EXPECT_GT(counts[3], 850);
    // A single weight of 1: its state, and no number drawn.
    DynamicObject one;
    one.weight[5] = 1;
    one.firstFrame[5] = 2;
    one.lastFrame[5] = 3;
    DynamicObjectState t;
    t.record = &one;
    t.weightSum = 1;
    os::SeedRand(5);
    // The first number after this seed. The seed is then set again, so getting the same number
    // after the step proves that the step drew none.
    const int expected = os::Rand();
    os::SeedRand(5);
    StepRandomStateAnimator(&t, 10);
    EXPECT_EQ(t.state, 5);
    EXPECT_EQ(t.frame, 2.0f);
    EXPECT_EQ(os::Rand(), expected);
    // 7 frames a second by default: 3 is passed after 1.15 s.
    for (int i = 0; i < 14; ++i) StepRandomStateAnimator(&t, 10);
    // The first step only set the frame to 2. Fourteen more are 0.14 s, and 7 * 0.14 = 0.98
    // frames.
    EXPECT_NEAR(t.frame, 2.98f, 1e-3f);
}

// Loads a world with a single pickup and keeps its state at hand. Each LoadPickup replaces
// pickup_, so anything read from the old one must be read before it.
class PickupTest : public DynamicObjectsTest {
protected:
    // Star 20 at (500, 100) with the given kind and amount.
    void LoadPickup(int32_t kind, int32_t amount) {
        tools::DynamicChunkDesc d;
        DynamicObjectDesc star = Record(20, 4);
        star.word44 = kind;
        star.amount = amount;
        d.objects = {star};
        ASSERT_EQ(Load(d), 0);
        pickup_ = State(20);
        ASSERT_NE(pickup_, nullptr);
    }
    DynamicObjectState* pickup_ = nullptr;
};

TEST_F(PickupTest, PaysByKind) {
    struct Case {
        int32_t kind, amount;
        float bikePoints;
        uint32_t unlocks;
        const char* message;
        float extraAfter, bikeAfter;
        uint32_t unlocksAfter;
    };
    // Each unlock is a bit: 1, 2 and 4 for the tracks here and 8 for the bike, so owning 1 and
    // finding track 2 gives 3. Bike points stop at 350: from 340 a pickup of 25 pays 10, and the
    // message names what was paid. An empty text means no message.
    const Case cases[] = {
        {PICKUP_EXTRA_POINTS, 50, 0, 0, "50 EXTRA POINTS", 50, 0, 0},
        {PICKUP_TRACK_1, 0, 0, 0, "NEW TRACK UNLOCKED", 0, 0, 1},
        {PICKUP_TRACK_2, 0, 0, 1, "NEW TRACK UNLOCKED", 0, 0, 3},
        {PICKUP_TRACK_4, 0, 0, 0, "NEW TRACK UNLOCKED", 0, 0, 4},
        {PICKUP_SPECIAL_BIKE, 0, 0, 0, "SPECIAL BIKE UNLOCKED", 0, 0, 8},
        {PICKUP_BIKE_POINTS, 25, 340, 0, "10 BIKE POINTS", 0, 350, 0},
        {PICKUP_BIKE_POINTS, 25, 350, 0, "", 0, 350, 0},
        {PICKUP_BIKE_POINTS, -20, 100, 0, "", 0, 100, 0},
        {PICKUP_BIKE_POINTS, 0, 100, 0, "", 0, 100, 0},
        {9, 40, 0, 0, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        LoadPickup(c.kind, c.amount);
        profile_ = testsupport::PickupProfileRecord{};
        profile_.values[PICKUP_PROFILE_BIKE_POINTS] = c.bikePoints;
        profile_.unlocks = c.unlocks;
        racers_.messages.clear();
        // The bike's sphere of radius 1 lies on the centre of the star's sphere of radius 2, so
        // they touch on the first step.
        racers_.player = Bike(500, 100, 1);
        Step(1);
        EXPECT_EQ(racers_.messages.size(), c.message[0] ? 1u : 0u) << c.kind << " " << c.amount;
        if (!racers_.messages.empty()) {
            EXPECT_EQ(racers_.messages[0], c.message);
        }
        EXPECT_EQ(profile_.values[PICKUP_PROFILE_EXTRA_POINTS], c.extraAfter);
        EXPECT_EQ(profile_.values[PICKUP_PROFILE_BIKE_POINTS], c.bikeAfter);
        EXPECT_EQ(profile_.unlocks, c.unlocksAfter);
        // This holds for the rows that pay nothing as well: a full, negative or unknown pickup is
        // used up by the touch.
        EXPECT_EQ(pickup_->object->body.contact, nullptr) << "collected once";
        Step(1);
        EXPECT_LE(racers_.messages.size(), 1u);
        // Each row starts with just its own bike standing at the star.
        DeleteSceneObject(racers_.player);
    }
}

TEST_F(PickupTest, NeverPaysInReplaysNetworkGamesOrForOthers) {
    // A replay used, even on the very first step.
    LoadPickup(PICKUP_EXTRA_POINTS, 50);
    // Set after the load but before any step, so the check must come ahead of the first contact
    // and not one step later.
    testsupport::PickupReplayUsedFlag() = 1;
    racers_.player = Bike(500, 100, 1);
    Step(1);
    EXPECT_EQ(profile_.values[PICKUP_PROFILE_EXTRA_POINTS], 0.0f);
    EXPECT_EQ(pickup_->object->body.contact, nullptr);
    testsupport::PickupReplayUsedFlag() = 0;
    // A network game, likewise from the first step.
    LoadPickup(PICKUP_EXTRA_POINTS, 50);
    NetSession.state = 2;
    racers_.player = Bike(500, 100, 1);
    Step(1);
    // Put back before the checks, so later loads and tests do not run as a network game.
    NetSession.state = 0;
    EXPECT_EQ(profile_.values[PICKUP_PROFILE_EXTRA_POINTS], 0.0f);
    EXPECT_EQ(pickup_->object->body.contact, nullptr);
    EXPECT_TRUE(racers_.messages.empty());
    // A computer rider, and no profile.
    LoadPickup(PICKUP_EXTRA_POINTS, 50);
    racers_.player = nullptr;
    SceneObject* other = Bike(500, 100, 1);
    Step(3);
    EXPECT_EQ(profile_.values[PICKUP_PROFILE_EXTRA_POINTS], 0.0f);
    // A touch by another rider does not use the pickup up; it stays there for the player.
    EXPECT_EQ(pickup_->object->body.contact, OnPickupContact);
    racers_.player = other;
    testsupport::UsePickupProfile(nullptr);
    Step(3);
    EXPECT_TRUE(racers_.messages.empty());
    testsupport::UsePickupProfile(&profile_);
    Step(1);
    // Neither the other rider nor the missing profile cost the player anything: the same pickup
    // pays in full once both are right.
    EXPECT_EQ(profile_.values[PICKUP_PROFILE_EXTRA_POINTS], 50.0f);
    // An unlock already owned is switched off at the next step, untouched.
    LoadPickup(PICKUP_TRACK_2, 0);
    // Bit 2 is the one that this pickup would set.
    profile_.unlocks = 2;
    Step(1);
    EXPECT_EQ(pickup_->object->body.contact, nullptr);
}

TEST_F(DynamicObjectsTest, EachObjectHearsItsOwnSound) {
    tools::DynamicChunkDesc d;
    DynamicObjectDesc a = Record(10, 0), b = Record(11, 0);
    for (DynamicObjectDesc* r : {&a, &b}) {
        r->hasPath = true;
        r->path = Loop();
        r->params[0] = 20.0f;
        r->hasSound = 1;
        r->soundMin = 5;
        r->soundMax = 90;
    }
    a.soundVolume = 1.5f;
    b.soundVolume = 0.25f;
    DynamicObjectDesc c = Record(12, 3);
    c.hasPath = true;
    c.path = Loop();
    c.params[2] = c.params[3] = -4.0f;   // bad pauses: none
    c.hasSound = 1;
    d.objects = {a, b, c};
    ASSERT_EQ(Load(d), 0);
    SoundObject* shared = sound_.Make("car", 22050);
    ASSERT_NE(shared, nullptr);
    for (uint32_t id : {10u, 11u, 12u}) StartDynamicObjectSound(State(id), shared);
    SoundObject* sa = State(10)->sound;
    SoundObject* sb = State(11)->sound;
    ASSERT_TRUE(sa && sb);
    EXPECT_NE(sa, sb);
    EXPECT_NE(sa, shared);
    // The volume is (v - 1) * 10000 with v held to at most 1: 1.5 gives 0 and 0.25 gives -7500.
    EXPECT_EQ(sa->volume, 0) << "over 1 is full, not louder";
    EXPECT_EQ(sb->volume, -7500);
    EXPECT_EQ(sa->loop, 1);
    EXPECT_EQ(sa->maxDistance, 90.0f);
    Step(10);
    EXPECT_NEAR(sa->position.x, Position(State(10)).x, 1e-3f);
    EXPECT_NEAR(sb->position.x, Position(State(11)).x, 1e-3f);
    // The two paths are alike but their instances are 100 apart in x, so equal positions would
    // mean a shared sound.
    EXPECT_NE(sa->position.x, sb->position.x);
    // Kind 3 plays once at once, for the sample's length at its own rate.
    SoundObject* sc = State(12)->sound;
    EXPECT_EQ(sc->loop, 0);
    EXPECT_EQ(sc->playRequest, 1);
    // The sample lasts 1000 ms. The first of the ten steps starts it and the other nine count down
    // 10 ms each.
    EXPECT_NEAR(State(12)->record->params[6], 1000.0f - 90.0f, 1.0f);
    // The states play copies, so the original remains the test's to delete.
    delete shared;
}

TEST_F(DynamicObjectsTest, UnloadDeletesTheObjects) {
    tools::DynamicChunkDesc d;
    d.objects = {Record(10, 2), Record(20, 4)};
    ASSERT_EQ(Load(d), 0);
    const uint32_t before = ObjectManager.count;
    EXPECT_GE(before, 2u);
    UnloadWorld();
    // One object for each record, the one without a path included.
    EXPECT_EQ(ObjectManager.count, before - 2);
    EXPECT_TRUE(DynamicObjects.states.empty());
}

TEST(DynamicLookMatrix, KeepsThePreviousWhenDegenerate) {
    BuildMathTables();
    Matrix4 m;
    SetIdentityMatrix4(&m);
    // A value no rotation has, so any write to the matrix by a failed call would show.
    m.m[0] = 7.0f;
    // Eye and target are the same point, so there is no direction to look in. In the next call the
    // direction is straight along the up vector, which leaves no sideways axis.
    EXPECT_FALSE(BuildLookMatrix({1, 1, 1}, {1, 1, 1}, {0, 0, 1}, &m));
    EXPECT_FALSE(BuildLookMatrix({1, 1, 1}, {1, 1, 5}, {0, 0, 1}, &m));
    EXPECT_EQ(m.m[0], 7.0f);
    ASSERT_TRUE(BuildLookMatrix({0, 0, 0}, {0, 5, 0}, {0, 0, 1}, &m));
    // Looking along +y puts the direction in the second row, (0, 1, 0), with the side axis on x
    // and up on z.
    EXPECT_NEAR(m.m[4], 0.0f, 1e-5f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-5f);
    EXPECT_NEAR(m.m[0], 1.0f, 1e-5f);
    EXPECT_NEAR(m.m[10], 1.0f, 1e-5f);
}

}  // namespace

namespace {

TEST_F(DynamicObjectsTest, SeedBodiesOfEveryLayoutRoundTrip) {
    for (uint32_t version : {1u, 2u, 3u}) {
        const std::vector<uint8_t> body = tools::SeedDynamicBody(version);
        MemoryStream stream(body);
        ASSERT_EQ(LoadDynamicObjects(&stream, static_cast<uint32_t>(body.size())), 0) << version;
        // The reader must end exactly at the end of the body; stopping short or running over would
        // put a following chunk out of step.
        EXPECT_EQ(stream.Tell(), static_cast<int32_t>(body.size()));
        ASSERT_EQ(DynamicObjects.records.size(), 6u);
        EXPECT_EQ(DynamicObjects.records[3].path->curve.count, 6);
        EXPECT_EQ(DynamicObjects.records[3].path->curve.knots[2], 0.3f);
        EXPECT_EQ(DynamicObjects.records[0].bank[1], version == 3 ? 0.2f : 0.0f);
        EXPECT_EQ(DynamicObjects.records[4].word44, 6);
        FreeDynamicObjects();
    }
}

}  // namespace
