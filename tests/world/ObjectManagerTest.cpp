/*
 * Exercises the scene object manager through its public calls and its global record: the pool and
 * name search, placement in the sector grid, the step pass with its behaviours and contacts, and
 * the frame pass that draws. Each test gets a started manager from the fixture, and tests that
 * need another grid call InitObjectManager again before making objects. Callbacks can't return
 * results to a test, so they write into log structs that live on the test's stack. The step tests
 * rely on the live list being newest first, which fixes the order in which behaviours run.
 */
#include "world/ObjectManager.h"
#include "os/Log.h"

#include "tests/support/ModuleScope.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "render/RenderContext.h"
#include "world/SceneNode.h"

namespace {

class ObjectManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        objects.emplace();
        ASSERT_TRUE(objects->Started());
    }
    // Held as an optional so that the manager starts inside SetUp, after the math tables are
    // built, and not when the fixture is constructed.
    std::optional<testsupport::ObjectManagerScope> objects;

    // Creates an object or records a test failure. The failure doesn't stop the test, so a caller
    // may go on with the null that was never overwritten.
    static SceneObject* Make(const char* name, float x = 0, float y = 0, float z = 0, uint32_t type = 0) {
        SceneObjectDesc desc{};
        // May fill all 32 bytes without a terminator.
        std::memcpy(desc.name, name, std::min(std::strlen(name), sizeof desc.name));
        desc.type = type;
        desc.x = x;
        desc.y = y;
        desc.z = z;
        SceneObject* o = nullptr;
        EXPECT_EQ(CreateSceneObject(&o, &desc), 0);
        return o;
    }
};

// ---------------------------------------------------------------------------
// Pool and names

TEST_F(ObjectManagerTest, PoolHolds199AndReusesTheLastFreedRecord) {
    // The pool's capacity is 199 live objects. The names are distinct here, though the manager
    // also accepts equal ones.
    std::vector<SceneObject*> made;
    for (int i = 0; i < 199; ++i) made.push_back(Make(("obj" + std::to_string(i)).c_str()));
    EXPECT_EQ(ObjectManager.count, 199u);

    SceneObjectDesc desc{};
    std::strcpy(desc.name, "one too many");
    // Starts as a non-null junk pointer, so the null check further down proves that a failed
    // creation clears the output.
    SceneObject* extra = reinterpret_cast<SceneObject*>(&desc);
    {
        os::LogCapture log;
        EXPECT_EQ(CreateSceneObject(&extra, &desc), 1);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].module, "objects");
        EXPECT_EQ(log.Entries()[0].message, "Can not allocate another object");
    }
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(ObjectManager.count, 199u);

    EXPECT_EQ(DeleteSceneObject(made[50]), 0);
    EXPECT_EQ(ObjectManager.count, 198u);
    // The freed record is handed out first, yet it enters the live list as the newest object,
    // whatever its place in the pool.
    SceneObject* again = Make("again");
    EXPECT_EQ(again, made[50]);
    EXPECT_STREQ(again->name, "again");
    EXPECT_EQ(again->behaviour, nullptr);
    EXPECT_EQ(ObjectManager.liveHead, again);
}

TEST_F(ObjectManagerTest, DeletingTwiceOrAForeignRecordIsRefused) {
    SceneObject* a = Make("a");
    SceneObject* b = Make("b");
    EXPECT_EQ(DeleteSceneObject(a), 0);
    EXPECT_EQ(DeleteSceneObject(a), 1);
    EXPECT_EQ(ObjectManager.count, 1u);
    // Marked as in use, so the refusal has to come from the address and not from the flag.
    SceneObject foreign{};
    foreign.inUse = 1;
    EXPECT_EQ(DeleteSceneObject(&foreign), 1);
    EXPECT_EQ(DeleteSceneObject(nullptr), 1);
    // Points 4 bytes into a live record: inside the pool's memory, but not at the start of a
    // record.
    EXPECT_EQ(DeleteSceneObject(reinterpret_cast<SceneObject*>(reinterpret_cast<char*>(b) + 4)), 1);
    EXPECT_EQ(ObjectManager.liveHead, b);
    EXPECT_EQ(b->liveNext, nullptr);
    // The free list is intact: the next creation takes a's record.
    EXPECT_EQ(Make("c"), a);
}

TEST_F(ObjectManagerTest, LiveListIsNewestFirst) {
    SceneObject* a = Make("a");
    SceneObject* b = Make("b");
    SceneObject* c = Make("c");
    EXPECT_EQ(ObjectManager.liveHead, c);
    EXPECT_EQ(c->liveNext, b);
    EXPECT_EQ(b->liveNext, a);
    EXPECT_EQ(a->livePrev, b);
    // Removing the middle object must join its neighbours in both directions, hence the check of
    // c's next and a's previous link.
    DeleteSceneObject(b);
    EXPECT_EQ(c->liveNext, a);
    EXPECT_EQ(a->livePrev, c);
}

TEST_F(ObjectManagerTest, NamesAreCutAndFoundWithoutCase) {
    // A stored name keeps at most 31 characters plus the terminator, so the 32-character name is
    // found under its first 31.
    const std::string n31(31, 'x');
    const std::string n32 = n31 + "y";
    SceneObject* cam = Make("Main Camera", 0, 0, 0, BIKE_OBJECT_TYPE);
    EXPECT_EQ(cam->type, BIKE_OBJECT_TYPE);
    SceneObject* longName = Make(n32.c_str()); // fills all 32 bytes, no terminator
    EXPECT_EQ(std::string(longName->name), n31);

    SceneObject* found = nullptr;
    EXPECT_EQ(FindSceneObject("main camera", &found), 0);
    EXPECT_EQ(found, cam);
    EXPECT_EQ(FindSceneObject("MAIN CAMERA", &found), 0);
    EXPECT_EQ(found, cam);
    EXPECT_EQ(FindSceneObject(n31.c_str(), &found), 0);
    EXPECT_EQ(found, longName);

    // The search accepts one character more than a stored name can hold: 32 characters give result
    // 2 (not found), while 33 or none give result 1 and a log message. A longer or shorter
    // relative of an existing name must not match either.
    const struct { std::string name; int32_t result; bool message; } cases[] = {
        {n32, 2, false},              // passes the length check, matches nothing
        {n32 + "z", 1, true},         // 33 characters
        {"", 1, true},
        {"Main Camera2", 2, false},
        {"Main Camer", 2, false},
    };
    for (const auto& c : cases) {
        // Preset to a real object, so the null check at the end of the loop shows that each failed
        // search clears the output.
        found = cam;
        os::LogCapture log;
        EXPECT_EQ(FindSceneObject(c.name.c_str(), &found), c.result) << c.name;
        std::string out;
        for (const os::LogEntry& e : log.Entries()) out += e.message + "\n";
        EXPECT_EQ(out, c.message ? "ObjectName too long or zero sized\n" : "") << c.name;
        EXPECT_EQ(found, nullptr);
    }
    {
        os::LogCapture log;
        EXPECT_EQ(FindSceneObject(nullptr, &found), 1);
    }
}

TEST_F(ObjectManagerTest, FindReturnsTheNewestOfEqualNames) {
    Make("twin");
    // Equal names are allowed, even when they differ in case alone. The later object hides the
    // earlier one from the search.
    SceneObject* newer = Make("TWIN");
    SceneObject* found = nullptr;
    EXPECT_EQ(FindSceneObject("Twin", &found), 0);
    EXPECT_EQ(found, newer);
}

// ---------------------------------------------------------------------------
// Placement and the grid

TEST_F(ObjectManagerTest, PlacementIsPulledOntoTheBox) {
    // Creation places the object by a move from the origin, so the previous position is 0 while
    // the current one is already (1, 2, 3). The next move then stores (1, 2, 3) as previous.
    SceneObject* o = Make("o", 1, 2, 3);
    EXPECT_EQ(o->body.previousPosition.x, 0.0f);
    EXPECT_EQ(o->body.previousPosition.z, 0.0f);
    EXPECT_FLOAT_EQ(o->body.position.x, 1.0f);
    EXPECT_FLOAT_EQ(o->body.position.y, 2.0f);
    EXPECT_FLOAT_EQ(o->body.position.z, 3.0f);
    SetSceneObjectPosition(o, 9000, 0, 0);
    EXPECT_FLOAT_EQ(o->body.previousPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(o->body.previousPosition.y, 2.0f);
    EXPECT_NEAR(o->body.position.x, 8100.0f, 0.001f);
    // The upper limit must not be passed even by rounding, so this stands beside the tolerance
    // check. At the lower limit the result is exact: -4100 with a cell offset of 0.
    EXPECT_LE(o->body.position.x, 8100.0f);
    EXPECT_EQ(o->cell[0], 0u);
    EXPECT_EQ(o->node->position.x, o->body.position.x);

    SetSceneObjectPosition(o, -5000, 0, 99999);
    EXPECT_EQ(o->body.position.x, -4100.0f);
    EXPECT_EQ(o->cellOffset.x, 0.0f);
    EXPECT_NEAR(o->body.position.z, 7000.0f, 0.001f);
    Vec3 p;
    GetSceneObjectPosition(o, &p);
    EXPECT_EQ(p.x, -4100.0f);
}

TEST_F(ObjectManagerTest, SectorsAreClampedAndKeptInStep) {
    // Four by two by one cells over 400 x 200 x 100 make each cell 100 units wide. So x = 150
    // falls into cell 1 with an offset of 50.
    ASSERT_EQ(InitObjectManager(0, 4, 2, 1, 0, 0, 0, 400, 200, 100), 0);
    SceneObject* o = Make("o", 150, 50, 10);
    EXPECT_EQ(o->cell[0], 1u);
    EXPECT_EQ(o->cell[1], 0u);
    EXPECT_FLOAT_EQ(o->cellOffset.x, 50.0f);
    EXPECT_EQ(ObjectManager.sectors[1], o);

    SetSceneObjectPosition(o, 390, 150, 10);
    EXPECT_EQ(o->cell[0], 3u);
    EXPECT_EQ(o->cell[1], 1u);
    EXPECT_EQ(ObjectManager.sectors[1], nullptr);
    // Sectors are stored x first, then y, then z: (z * 2 + y) * 4 + x. Cell (3, 1, 0) is therefore
    // entry 7, and the object has to leave entry 1 when it arrives there.
    EXPECT_EQ(ObjectManager.sectors[(0 * 2 + 1) * 4 + 3], o);

    // Indices beyond the grid are cut, and the offset goes to the cell's far edge.
    EXPECT_EQ(ClampSceneObjectCell(o, 7, 0, 0xFFFFFFFFu), 0);
    EXPECT_EQ(o->cell[0], 3u);
    EXPECT_EQ(o->cell[1], 0u);
    EXPECT_EQ(o->cell[2], 0u);
    // The offset stays just short of the cell's width of 100, so the position still belongs to the
    // cell it was cut to.
    EXPECT_FLOAT_EQ(o->cellOffset.x, 100.0f - 0.00001f);
    EXPECT_FLOAT_EQ(o->cellOffset.z, 100.0f - 0.00001f);
    EXPECT_EQ(ObjectManager.sectors[3], o);
    EXPECT_EQ(ObjectManager.sectors[7], nullptr);
    EXPECT_EQ(DeleteSceneObject(o), 0);
    // Deletion must also take the object out of its sector, or later contact searches would walk
    // into a freed record.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ObjectManager.sectors[i], nullptr) << i;
}

TEST_F(ObjectManagerTest, InitRefusesAnEmptyGrid) {
    EXPECT_EQ(InitObjectManager(0, 0, 1, 1, 0, 0, 0, 1, 1, 1), 1);
    // After a refused start nothing can be created until an InitObjectManager call succeeds.
    SceneObjectDesc desc{};
    SceneObject* o = nullptr;
    EXPECT_EQ(CreateSceneObject(&o, &desc), 1);
    EXPECT_EQ(InitObjectManager(0, 1, 1, 1, 0, 0, 0, 1, 1, 1), 0);
}

// ---------------------------------------------------------------------------
// Step pass and contacts

struct ContactLog {
    // One contact as seen by the searching object. The values are copied during the callback, so
    // they can be checked after the step and even after an object was deleted.
    struct Entry {
        SceneObject* self;
        uint32_t ownIndex;
        SceneObject* other;
        uint32_t otherIndex;
        Vec3 normal;
        Vec3 offset;
    };
    // Filled in by Attach, because the contact callback receives the log but not the object it was
    // called for.
    SceneObject* self = nullptr;
    std::vector<Entry> entries;
    // Deleted at the next contact and then cleared, so one log deletes at most one object per
    // setting.
    SceneObject* deleteOnContact = nullptr;
};

// Contact callback that records first and deletes second. The order matters when the object to
// delete is one of the two in contact, since the entry is then already complete.
int32_t LogContact(int32_t event, ContactInfo* info, void* user) {
    auto* log = static_cast<ContactLog*>(user);
    EXPECT_EQ(event, CONTACT_EVENT_OBJECT);
    log->entries.push_back({log->self, info->ownSphereIndex, info->object.other, info->object.otherSphereIndex,
                            info->object.normal, info->object.contactOffset});
    if (log->deleteOnContact) {
        DeleteSceneObject(log->deleteOnContact);
        log->deleteOnContact = nullptr;
    }
    return 1;
}

// Does nothing itself. Its use is that an object with a behaviour has its bounding radius
// recomputed in the step pass, while one without keeps the old value.
int32_t Idle(SceneObject*, uint32_t, void*) { return 0; }

// Wires spheres and log straight into the body. The body keeps the pointers and not copies, so
// both must outlive any step in which the object takes part. Without a log the object gets no
// callback but can still be found by others.
void Attach(SceneObject* o, CollisionSphere* spheres, uint32_t n, ContactLog* log) {
    o->body.spheres = spheres;
    o->body.sphereCount = n;
    o->body.contact = log ? &LogContact : nullptr;
    o->body.contactUser = log;
    if (log) log->self = o;
}

TEST_F(ObjectManagerTest, SpheresTouchingAtExactlyTheSummedRadii) {
    // Both radii are 1, so contact begins at a distance of 2. A gap of exactly 2 counts as
    // touching and 2.001 does not.
    const struct { float gap; size_t contacts; } cases[] = {{2.0f, 1}, {1.5f, 1}, {2.001f, 0}};
    for (const auto& c : cases) {
        CollisionSphere sa = {{0, 0, 0}, {0, 0, 0}, 1.0f, 0};
        CollisionSphere sb = sa;
        ContactLog la, lb;
        SceneObject* a = Make("a", 100, 100, 100);
        SceneObject* b = Make("b", 100 + c.gap, 100, 100);
        Attach(a, &sa, 1, &la);
        Attach(b, &sb, 1, &lb);
        UpdateSceneObjects(10);
        ASSERT_EQ(la.entries.size(), c.contacts) << c.gap;
        ASSERT_EQ(lb.entries.size(), c.contacts) << c.gap;
        if (c.contacts) {
            EXPECT_EQ(la.entries[0].other, b);
            EXPECT_EQ(lb.entries[0].other, a);
            // The normal points from the searching object to the other one, so the two sides see
            // opposite signs.
            EXPECT_NEAR(la.entries[0].normal.x, 1.0f, 1e-3f);
            EXPECT_NEAR(lb.entries[0].normal.x, -1.0f, 1e-3f);
            // The offset is 1 for both touching gaps, the length of a radius. A point halfway
            // between the centres would give 0.75 for the gap of 1.5.
            EXPECT_NEAR(la.entries[0].offset.x, 1.0f, 1e-3f);
        }
        // The bodies point at spheres and logs local to this pass of the loop, so the objects must
        // go before those do.
        DeleteSceneObject(a);
        DeleteSceneObject(b);
    }
}

TEST_F(ObjectManagerTest, EveryTouchingPairIsReported) {
    // The second triple of a sphere is its centre relative to the object. Each object has spheres
    // at height 0 and 2, which gives the bounding radius checked below: 2 + 1 = 3.
    CollisionSphere sa[2] = {{{0, 0, 0}, {0, 0, 0}, 1.0f, 0}, {{0, 0, 0}, {0, 0, 2}, 1.0f, 0}};
    CollisionSphere sb[2] = {{{0, 0, 0}, {0, 0, 0}, 1.0f, 0}, {{0, 0, 0}, {0, 0, 2}, 1.0f, 0}};
    ContactLog la;
    SceneObject* a = Make("a", 0, 0, 0);
    SceneObject* b = Make("b", 1, 0, 0);
    Attach(a, sa, 2, &la);
    Attach(b, sb, 2, nullptr);
    SetSceneObjectBehaviour(b, &Idle); // gives b its bounding radius
    UpdateSceneObjects(10);
    EXPECT_FLOAT_EQ(b->body.boundingRadius, 3.0f);
    // Only the level pairs touch; the diagonal pairs are sqrt(5) apart.
    ASSERT_EQ(la.entries.size(), 2u);
    EXPECT_EQ(la.entries[0].ownIndex, 0u);
    EXPECT_EQ(la.entries[0].otherIndex, 0u);
    EXPECT_EQ(la.entries[1].ownIndex, 1u);
    EXPECT_EQ(la.entries[1].otherIndex, 1u);
}

TEST_F(ObjectManagerTest, BroadTestSkipsFarMultiSphereObjects) {
    // Object b stands at x = 10, but its spheres are offset by -10 and so lie at distances 0 and 1
    // from a's sphere, well within touching range.
    CollisionSphere sa = {{0, 0, 0}, {0, 0, 0}, 1.0f, 0};
    // Two spheres far from b's origin; b has no behaviour, so its bounding
    // radius stays 0 and the broad test rejects it although the spheres touch.
    CollisionSphere sb[2] = {{{0, 0, 0}, {-10, 0, 0}, 1.0f, 0}, {{0, 0, 0}, {-10, 0, 1}, 1.0f, 0}};
    ContactLog la;
    SceneObject* a = Make("a", 0, 0, 0);
    SceneObject* b = Make("b", 10, 0, 0);
    Attach(a, &sa, 1, &la);
    Attach(b, sb, 2, nullptr);
    UpdateSceneObjects(10);
    EXPECT_TRUE(la.entries.empty());
    // With a behaviour, b's radius becomes about 11 (the farther centre at sqrt(101), plus 1).
    // That covers the distance of 10 between the objects, so both spheres are now reported.
    SetSceneObjectBehaviour(b, &Idle);
    UpdateSceneObjects(10);
    EXPECT_EQ(la.entries.size(), 2u);
}

TEST_F(ObjectManagerTest, NotTargetSpheresFindButAreNotFound) {
    // Radii 2 and 1 reach over the distance of 2.5, so the spheres overlap. The flag makes the
    // contact one-sided: the pickup finds the bike, but the bike does not find the pickup.
    CollisionSphere pickup = {{0, 0, 0}, {0, 0, 0}, 2.0f, SPHERE_NOT_TARGET};
    CollisionSphere bike = {{0, 0, 0}, {0, 0, 0}, 1.0f, 0};
    ContactLog lp, lb;
    SceneObject* p = Make("pickup", 0, 0, 0);
    SceneObject* b = Make("bike", 2.5f, 0, 0, BIKE_OBJECT_TYPE);
    Attach(p, &pickup, 1, &lp);
    Attach(b, &bike, 1, &lb);
    p->body.boundingRadius = 5.0f; // recomputed because it has a behaviour
    SetSceneObjectBehaviour(p, &Idle);
    UpdateSceneObjects(10);
    // A plain sphere of radius 2 at the origin would give 2. The result 0 shows that a sphere with
    // this flag is left out of the bounding radius.
    EXPECT_EQ(p->body.boundingRadius, 0.0f);
    ASSERT_EQ(lp.entries.size(), 1u);
    EXPECT_EQ(lp.entries[0].other, b);
    EXPECT_TRUE(lb.entries.empty());
}

TEST_F(ObjectManagerTest, ObjectsWithoutBehaviourKeepTheirRadius) {
    // The centre is 5 units out (a 3-4-5 triangle) and the radius is 1, so the recomputed bound is
    // 6. The 42 below is an arbitrary value that must survive while there is no behaviour.
    CollisionSphere s = {{0, 0, 0}, {3, 4, 0}, 1.0f, 0};
    SceneObject* o = Make("o");
    Attach(o, &s, 1, nullptr);
    o->body.boundingRadius = 42.0f;
    UpdateSceneObjects(10);
    EXPECT_EQ(o->body.boundingRadius, 42.0f);
    SetSceneObjectBehaviour(o, &Idle);
    UpdateSceneObjects(10);
    EXPECT_NEAR(o->body.boundingRadius, 6.0f, 1e-3f);
}

struct Runner {
    // Shared by all runners of a test, so the names appear in the order in which the behaviours
    // ran.
    std::vector<std::string>* order;
    // RecordAndDelete deletes this object once. SpawnOnce uses the same field differently, to
    // remember that it has already created its object.
    SceneObject* victim;
    uint32_t lastStep;
};

// The name is stored before the deletion because the victim may be self. The runner belongs to the
// test and not to the object, so it can still be written afterwards.
int32_t RecordAndDelete(SceneObject* self, uint32_t step, void* data) {
    auto* r = static_cast<Runner*>(data);
    r->order->push_back(self->name);
    r->lastStep = step;
    if (r->victim) {
        DeleteSceneObject(r->victim);
        r->victim = nullptr;
    }
    return 0;
}

TEST_F(ObjectManagerTest, BehaviourDeletingAnotherObjectKeepsTheWalk) {
    std::vector<std::string> order;
    SceneObject* x = Make("x");
    SceneObject* y = Make("y");
    SceneObject* z = Make("z");
    // The newest object, z, runs first and deletes y, the very next one in the walk. The pass must
    // go on to x without running y.
    Runner rx{&order, nullptr, 0}, ry{&order, nullptr, 0}, rz{&order, y, 0};
    x->behaviourData = &rx;
    y->behaviourData = &ry;
    z->behaviourData = &rz;
    for (SceneObject* o : {x, y, z}) SetSceneObjectBehaviour(o, &RecordAndDelete);
    UpdateSceneObjects(10);
    EXPECT_EQ(order, (std::vector<std::string>{"z", "x"}));
    EXPECT_EQ(rx.lastStep, 10u);
    EXPECT_EQ(ObjectManager.count, 2u);
}

TEST_F(ObjectManagerTest, BehaviourDeletingItselfDoesNotBreakTheWalk) {
    std::vector<std::string> order;
    SceneObject* x = Make("x");
    SceneObject* y = Make("y");
    // Here y is its own victim: its record is freed while its behaviour is still running, and the
    // walk must still reach x.
    Runner rx{&order, nullptr, 0}, ry{&order, y, 0};
    x->behaviourData = &rx;
    y->behaviourData = &ry;
    SetSceneObjectBehaviour(x, &RecordAndDelete);
    SetSceneObjectBehaviour(y, &RecordAndDelete);
    UpdateSceneObjects(10);
    EXPECT_EQ(order, (std::vector<std::string>{"y", "x"}));
}

TEST_F(ObjectManagerTest, ContactCallbackDeletingTheOtherObjectKeepsTheWalk) {
    CollisionSphere s[4];
    for (auto& sp : s) sp = {{0, 0, 0}, {0, 0, 0}, 1.0f, 0};
    ContactLog la, lb, lc, ld;
    // The outermost objects are 1.5 apart and the radii add up to 2, so every object touches the
    // other three.
    SceneObject* a = Make("a", 0, 0, 0);
    SceneObject* b = Make("b", 0.5f, 0, 0);
    SceneObject* c = Make("c", 1.0f, 0, 0);
    SceneObject* d = Make("d", 1.5f, 0, 0);
    Attach(a, &s[0], 1, &la);
    Attach(b, &s[1], 1, &lb);
    Attach(c, &s[2], 1, &lc);
    Attach(d, &s[3], 1, &ld);
    // d runs first (newest) and meets c first in the sector list; deleting c
    // in the callback must not end or derail d's walk over b and a.
    ld.deleteOnContact = c;
    UpdateSceneObjects(10);
    EXPECT_FALSE(IsLiveSceneObject(c));
    EXPECT_EQ(ld.entries.size(), 3u); // c, b, a: the walk went on past the deleted c
    ld.entries.clear();
    lb.entries.clear();
    // After the first step a, b and d are left, and b touches both others. One entry in its log
    // shows that its search stops once b itself is gone.
    lb.deleteOnContact = b; // b deletes itself on its first contact
    UpdateSceneObjects(10);
    EXPECT_FALSE(IsLiveSceneObject(b));
    EXPECT_EQ(lb.entries.size(), 1u);
    EXPECT_EQ(ObjectManager.count, 2u);
}

// Records its name and, on the first call, creates an object with the same behaviour and the same
// runner. Because the runner is shared, the new object sees victim set and does not spawn again.
int32_t SpawnOnce(SceneObject* self, uint32_t, void* data) {
    auto* r = static_cast<Runner*>(data);
    r->order->push_back(self->name);
    if (r->victim == nullptr) {
        SceneObjectDesc desc{};
        std::strcpy(desc.name, "spawned");
        SceneObject* o = nullptr;
        CreateSceneObject(&o, &desc);
        SetSceneObjectBehaviour(o, &SpawnOnce);
        o->behaviourData = data;
        r->victim = o; // spawn only once
    }
    return 0;
}

TEST_F(ObjectManagerTest, ObjectCreatedByABehaviourRunsFromTheNextStep) {
    std::vector<std::string> order;
    Runner r{&order, nullptr, 0};
    SceneObject* x = Make("x");
    x->behaviourData = &r;
    SetSceneObjectBehaviour(x, &SpawnOnce);
    UpdateSceneObjects(10);
    EXPECT_EQ(order, (std::vector<std::string>{"x"}));
    // The new object entered at the head of the list, which the first walk had already passed. In
    // this second step it is the newest and so runs before x.
    UpdateSceneObjects(10);
    EXPECT_EQ(order, (std::vector<std::string>{"x", "spawned", "x"}));
}

TEST_F(ObjectManagerTest, ContactsAreSearchedWithinOneSectorOnly) {
    // Two cells of 100 units side by side. The objects at 99.5 and 100.5 are 1 apart, within the
    // summed radii of 2, but the cell border at 100 lies between them.
    ASSERT_EQ(InitObjectManager(0, 2, 1, 1, 0, 0, 0, 200, 100, 100), 0);
    CollisionSphere sa = {{0, 0, 0}, {0, 0, 0}, 1.0f, 0}, sb = sa;
    ContactLog la, lb;
    SceneObject* a = Make("a", 99.5f, 50, 50);
    SceneObject* b = Make("b", 100.5f, 50, 50);
    Attach(a, &sa, 1, &la);
    Attach(b, &sb, 1, &lb);
    EXPECT_NE(a->cell[0], b->cell[0]);
    UpdateSceneObjects(10);
    EXPECT_TRUE(la.entries.empty());
    EXPECT_TRUE(lb.entries.empty());
    // Still 1 apart from a, but now in the same cell, so the contact appears on both sides.
    SetSceneObjectPosition(b, 98.5f, 50, 50);
    UpdateSceneObjects(10);
    EXPECT_EQ(la.entries.size(), 1u);
    EXPECT_EQ(lb.entries.size(), 1u);
}

TEST_F(ObjectManagerTest, ShutdownDeletesEverythingAndAllowsAFreshStart) {
    for (int i = 0; i < 10; ++i) Make("o");
    EXPECT_EQ(ShutdownObjectManager(), 0);
    EXPECT_EQ(ObjectManager.count, 0u);
    EXPECT_EQ(ObjectManager.pool, nullptr);
    // Shutdown released the pool, so objects can be made again only after a new start.
    ASSERT_EQ(InitObjectManager(0, 1, 1, 1, -4100, -4100, -2000, 8100, 8100, 7000), 0);
    EXPECT_NE(Make("fresh"), nullptr);
}

// ---------------------------------------------------------------------------
// Frame pass

struct DrawLog {
    std::vector<std::string> drawn;
    float seenOtherX = 0;
    SceneObject* other = nullptr;
    RenderContext* context = nullptr;
};
// The draw callback has no user pointer, so its log has to be reached through a global.
DrawLog* g_drawLog = nullptr;

// Reads the other object's matrix from inside a draw. Element 12 is the x translation, which shows
// whether that node was already updated.
int32_t RecordDraw(SceneObject* self, RenderContext* context) {
    g_drawLog->drawn.push_back(self->name);
    g_drawLog->context = context;
    if (g_drawLog->other) {
        float m[16];
        GetSceneObjectMatrix(g_drawLog->other, m);
        g_drawLog->seenOtherX = m[12];
    }
    return 0;
}

TEST_F(ObjectManagerTest, NodesAreUpdatedBeforeAnyDrawCallback) {
    DrawLog log;
    g_drawLog = &log;
    SceneObject* older = Make("older", 5, 0, 0);
    SceneObject* newer = Make("newer", 1, 0, 0);
    // Only this object has a draw callback, so the log names it alone. The older object's node has
    // to be updated in the frame pass all the same.
    newer->draw = &RecordDraw; // drawn first, reads the older object's matrix
    log.other = older;
    float m[16];
    GetSceneObjectMatrix(older, m);
    EXPECT_EQ(m[12], 0.0f); // not updated before the frame pass
    RenderContext context{};
    RenderContext* ctx = &context;
    DrawSceneObjects(ctx);
    EXPECT_EQ(log.drawn, (std::vector<std::string>{"newer"}));
    EXPECT_FLOAT_EQ(log.seenOtherX, 5.0f);
    EXPECT_EQ(log.context, ctx);

    Matrix4 r;
    SetRotationMatrixX(&r, 0.5f);
    // Setting the matrix replaces the rotation and leaves the position alone: after the next frame
    // pass the x translation is still 5.
    SetSceneObjectMatrix(older, r.m);
    DrawSceneObjects(ctx);
    GetSceneObjectMatrix(older, m);
    EXPECT_EQ(m[5], r.m[5]);
    EXPECT_FLOAT_EQ(m[12], 5.0f);
    // The log is a local of this test, so the global must not keep pointing at it.
    g_drawLog = nullptr;
}

} // namespace
