/*
 * Checks the objects placed in a world, from the chunk bytes to collision and drawing. Loading
 * fills the global WorldObjects with meshes and instances, and BuildWorldObjects then prepares
 * them, so contacts and draws are tested after that second step. The tools write the chunk bodies
 * from a description, and one test patches or cuts the bytes. Contacts come back through a
 * callback that copies them, draws through an adapter that records each matrix and its flags.
 */
#include "world/WorldObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "render/MeshModel.h"
#include "tests/world/TerrainTestSupport.h"
#include "tools/ByteWriter.h"
#include "tools/CollisionWriter.h"
#include "tools/MeshShapes.h"
#include "tools/WorldObjectWriter.h"
#include "world/CollisionMesh.h"
#include "world/ObjectManager.h"

namespace {

using tools::WorldObjectPlacement;
using tools::WorldObjectsDesc;

// A 4 x 4 square lying flat at z = 0, facing up in its own winding.
tools::MeshSource FlatSquare() {
    // The corners run counterclockwise seen from above, so the winding gives +z like the stored
    // normals. Each corner is sqrt(8), about 2.83, from the centre; the radius and grid checks
    // rest on that.
    tools::MeshBuilder b;
    const uint16_t m = b.AddMaterial("floor", 0);
    const uint16_t v0 = b.AddVertex({-2, -2, 0}, {0, 0, 1}, 0, 0), v1 = b.AddVertex({2, -2, 0}, {0, 0, 1}, 1, 0);
    const uint16_t v2 = b.AddVertex({2, 2, 0}, {0, 0, 1}, 1, 1), v3 = b.AddVertex({-2, 2, 0}, {0, 0, 1}, 0, 1);
    b.AddQuad(v0, v1, v2, v3, m);
    return b.Build();
}

tools::MeshSource SmallBox() {
    tools::MeshBuilder b;
    b.AddBox({0, 0, 1}, {1, 1, 1}, b.AddMaterial("box", 0));
    return b.Build();
}

// Mesh 0 is the square and mesh 1 the crate in each chunk made here. The lists argument says how
// many lists of hit sound names follow the instances: 0 for none, 1 for the first name of each
// mesh, 2 for both. The crate's first name is the text "None", which gives sound slot -1.
WorldObjectsDesc Objects(std::vector<WorldObjectPlacement> instances, int32_t lists = 2) {
    WorldObjectsDesc d;
    d.meshes.push_back({"Square", FlatSquare(), {}, "bangmain.wav", "bangpost.wav"});
    d.meshes.push_back({"Crate", SmallBox(), {}, "None", "bangbig.wav"});
    d.instances = std::move(instances);
    d.soundLists = lists;
    return d;
}

// The scale stays at the writer's default. The removal test shows it to be 1, as the square's
// radius comes out as sqrt(8) there.
WorldObjectPlacement At(float x, float y, uint32_t mesh = 0, uint32_t id = 0, uint32_t flags = 0) {
    WorldObjectPlacement p;
    p.x = x;
    p.y = y;
    p.mesh = mesh;
    p.id = id;
    p.flags = flags;
    return p;
}

// Records every mesh draw: the matrix it was drawn with and the draw flags.
class ObjectAdapter : public RenderDeviceAdapter {
public:
    std::vector<Matrix4> matrices;
    std::vector<uint32_t> flags;
    int32_t TransformVertices(const Matrix4* m, TLVertex*, int32_t, const void*, uint32_t f) override {
        // A null matrix is stored as a default one, so matrices and flags stay the same length and
        // one index fits both.
        matrices.push_back(m ? *m : Matrix4{});
        flags.push_back(f);
        return 0;
    }
    int32_t TransformVertexList(const Matrix4* m, TLVertex* out, int32_t count, const void* in, uint32_t f,
                                const int32_t*) override {
        // Goes through the call above, so a draw is recorded the same way whichever of the two
        // transforms is used.
        return TransformVertices(m, out, count, in, f);
    }
    int32_t DrawIndexedTriangles(int32_t, int32_t, const TLVertex*, int32_t, const uint16_t*, uint32_t) override {
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
    int32_t SetTableTexture(TextureTable*, int32_t) override { return 0; }
};

struct Contact {
    int32_t event;
    uint32_t sphere;
    Vec3 point, normal;
    int32_t sound1, sound2;
};

// The user pointer must be the vector that Collide sets up. Values come from info->triangle for a
// triangle event and from info->surface for any other, and are copied so that they can be checked
// after the collision call has returned.
int32_t Record(int32_t event, ContactInfo* info, void* user) {
    auto* out = static_cast<std::vector<Contact>*>(user);
    const bool tri = event == CONTACT_EVENT_TRIANGLE;
    out->push_back({event, info->ownSphereIndex, tri ? info->triangle.point : info->surface.point,
                    tri ? info->triangle.normal : info->surface.normal,
                    tri ? info->triangle.hitSound1 : info->surface.hitSound1,
                    tri ? info->triangle.hitSound2 : info->surface.hitSound2});
    return 0;
}

class WorldObjectsTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        BuildMathTables();
        // Objects and collision meshes are global, so leftovers are dropped before the first load.
        FreeWorldObjects(nullptr);
        FreeCollisionMeshes();
    }
    void TearDown() override {
        // The terrain a whole-world test loads holds this fixture's adapter: it goes first.
        FreeTerrain();
        FreeWorldObjects(&adapter_);
        FreeCollisionMeshes();
        RendererTest::TearDown();
    }
    int32_t Load(const std::vector<uint8_t>& body) {
        MemoryStream stream(body);
        return LoadWorldObjects(&stream, static_cast<uint32_t>(body.size()), &adapter_, nullptr);
    }
    int32_t LoadAndBuild(const WorldObjectsDesc& d) {
        // The build runs even after a failed load, so the returned status is the load's alone.
        const int32_t status = Load(tools::WorldObjectsBody(d));
        BuildWorldObjects();
        return status;
    }
    // Runs one sphere through the objects and returns the contacts in the order they were
    // reported. The sphere has no offset in the body, so position is its centre.
    std::vector<Contact> Collide(Vec3 position, float radius) {
        CollisionSphere sphere{};
        sphere.radius = radius;
        CollisionBody body{};
        body.position = position;
        body.spheres = &sphere;
        body.sphereCount = 1;
        body.boundingRadius = radius;
        std::vector<Contact> out;
        body.contact = Record;
        body.contactUser = &out;
        CollideWithWorldObjects(&body);
        return out;
    }
    // Resets the whole context first, so a test that needs a camera matrix has to set it after
    // this call.
    void View(RenderContext* c, float minX, float maxX, float minY, float maxY) {
        *c = RenderContext{};
        c->groundMinX = minX;
        c->groundMaxX = maxX;
        c->groundMinY = minY;
        c->groundMaxY = maxY;
        c->adapter = &adapter_;
    }
    ObjectAdapter adapter_;
};

TEST_F(WorldObjectsTest, ReadsTheRecordsAndTheHitSoundNames) {
    WorldObjectPlacement a = At(10, 20, 0, 7);
    a.z = 3;
    a.rotationZ = 0.5f;
    a.scale = 2;
    a.heightOffset = 1.5f;
    a.flags = 9;
    // The writer is given id 99, but a 52-byte record ends before the id, so it must read back as
    // 0. The values of the third record show that reading went on at the right place after the
    // short one.
    WorldObjectPlacement shortOne = At(-4, 5, 1, 99);
    shortOne.length = 52;   // no id
    WorldObjectPlacement longOne = At(1, 2, 1, 5);
    longOne.length = 64;    // a later tool's tail: skipped
    ASSERT_EQ(LoadAndBuild(Objects({a, shortOne, longOne})), 0);
    ASSERT_EQ(WorldObjects.instances.size(), 3u);
    const WorldObjectRecord& r = WorldObjects.instances[0].file;
    EXPECT_EQ(r.position.x, 10.0f);
    EXPECT_EQ(r.position.z, 3.0f);
    EXPECT_EQ(r.rotationZ, 0.5f);
    EXPECT_EQ(r.heightOffset, 1.5f);
    EXPECT_EQ(r.flags, 9u);
    EXPECT_EQ(r.id, 7u);
    EXPECT_EQ(WorldObjects.instances[1].file.id, 0u);
    EXPECT_EQ(WorldObjects.instances[1].file.mesh, 1u);
    EXPECT_EQ(WorldObjects.instances[2].file.id, 5u);
    EXPECT_EQ(WorldObjects.instances[2].file.position.y, 2.0f);
    // Radius: the square's corner (2, 2) at scale 2.
    EXPECT_NEAR(WorldObjects.instances[0].radius, 2.0f * std::sqrt(8.0f), 1e-3f);
    EXPECT_EQ(WorldObjects.meshes[0].hitSound1, "bangmain.wav");
    EXPECT_EQ(WorldObjects.meshes[1].hitSound2, "bangbig.wav");
    // Names are found in the bank's list; with nothing loaded the slot is empty.
    EXPECT_EQ(WorldObjects.meshes[0].sound1, 19);
    EXPECT_EQ(WorldObjects.meshes[0].sound2, 20);
    EXPECT_EQ(WorldObjects.meshes[1].sound1, -1);
    EXPECT_EQ(GetWorldObjectMeshSound(0), nullptr);
    EXPECT_EQ(GetWorldObjectMesh(1), WorldObjects.meshes[1].model.get());
    EXPECT_EQ(GetWorldObjectMesh(2), nullptr);
    // The stored normals are turned back.
    EXPECT_FLOAT_EQ(GetWorldObjectMesh(0)->Frame(0)[0].nz, 1.0f);
}

TEST_F(WorldObjectsTest, ChunkEndingAfterTheInstancesGivesNone) {
    for (int32_t lists : {0, 1}) {
        ASSERT_EQ(LoadAndBuild(Objects({At(0, 0)}, lists)), 0) << lists;
        // Both arms read "None": without a list it is the default, with one list it is the name
        // the crate itself stores.
        EXPECT_EQ(WorldObjects.meshes[1].hitSound1, lists == 0 ? "None" : "None");
        EXPECT_EQ(WorldObjects.meshes[0].hitSound1, lists == 0 ? "None" : "bangmain.wav");
        EXPECT_EQ(WorldObjects.meshes[0].hitSound2, "None");
        EXPECT_EQ(WorldObjects.meshes[0].sound1, lists == 0 ? -1 : 19);
        EXPECT_EQ(WorldObjects.meshes[0].sound2, -1);
    }
}

TEST_F(WorldObjectsTest, NamesEndAtTheirFirstZero) {
    std::vector<uint8_t> body = tools::WorldObjectsBody(Objects({At(0, 0)}, 0));
    tools::ByteWriter w;
    // The first literal is nine bytes plus its ending zero, with another zero after "bang"; "x" is
    // padded with zeros to the same size. Each name takes 4 + 9 + 1 = 14 bytes in the chunk. The
    // reader must skip the last byte whatever it holds, or it would take the second length word
    // one byte early.
    const char names[2][10] = {"bang\0tail", "x"};
    for (const char* name : names) {
        w.U32(9);
        w.Bytes(name, 9);
        w.U8('!');   // the terminator slot, not a zero
    }
    body.insert(body.end(), w.Data().begin(), w.Data().end());
    ASSERT_EQ(Load(body), 0);
    EXPECT_EQ(WorldObjects.meshes[0].hitSound1, "bang");
    EXPECT_EQ(WorldObjects.meshes[1].hitSound1, "x");
}

TEST_F(WorldObjectsTest, DamagedChunksAreRejectedWhole) {
    const std::vector<uint8_t> good = tools::WorldObjectsBody(Objects({At(0, 0), At(5, 5, 1)}));
    ASSERT_EQ(Load(good), 0);
    // Offsets: texture block 12 bytes; mesh block head 12; then the meshes.
    const size_t meshCountAt = 12 + 8;
    size_t instanceHead = 24;
    {
        // The place of the instance block depends on the size of the meshes, so both are read from
        // offset 24 and the stream is asked where it stands.
        MemoryStream s(good);
        s.Seek(24, SEEK_SET);
        MeshModel m(nullptr);
        for (int k = 0; k < 2; ++k) ASSERT_EQ(m.LoadFromStream(&s, 0), 0);
        instanceHead = static_cast<size_t>(s.Tell());
    }
    // Overwrites four bytes, lowest first, in a fresh copy, so each patched case has a single
    // fault: 256 becomes 00 01 00 00.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(value >> (8 * k));
        return b;
    };
    // The instance block opens with 8 bytes, its count at offset 4. A record starts with its
    // length word and takes 60 bytes here, so the first name's length word is at firstRecord + 2 *
    // 60. The mesh index sits 32 bytes behind the length word.
    const size_t firstRecord = instanceHead + 8;
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    };
    const Case cases[] = {
        {"256 textures", patched(8, 256)},
        {"a texture count past the body", patched(8, 0xFFFFFFFFu)},
        {"a mesh count past the body", patched(meshCountAt, 0x40000000u)},
        {"an instance count past the body", patched(instanceHead + 4, 0x3FFFFFFFu)},
        {"a record length past the body", patched(firstRecord, 0xFFFFFFF0u)},
        {"a mesh index the chunk lacks", patched(firstRecord + 4 + 32, 2)},
        {"cut in the meshes", std::vector<uint8_t>(good.begin(), good.begin() + 300)},
        {"cut in the instances", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(firstRecord + 20))},
        {"cut in a name", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"a name length past the body", patched(firstRecord + 2 * 60, 0xFFFFFFFFu)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        // A good chunk goes in first, so the checks below show that a failed load also clears what
        // was there before.
        ASSERT_EQ(Load(good), 0) << c.what;
        EXPECT_EQ(Load(c.body), WORLD_OBJECT_E_DAMAGED) << c.what;
        EXPECT_TRUE(WorldObjects.instances.empty()) << c.what;
        EXPECT_TRUE(WorldObjects.meshes.empty()) << c.what;
        BuildWorldObjects();
        EXPECT_EQ(WorldObjects.grid.columns, 0) << c.what;
        EXPECT_TRUE(Collide({0, 0, 0}, 5).empty()) << c.what;
    }
}

TEST_F(WorldObjectsTest, GridSizes) {
    struct Case {
        std::vector<WorldObjectPlacement> instances;
        float scale;
        int32_t columns, rows;
    };
    // Square radius sqrt(8) x scale.
    const float tenRadius = 10.0f / std::sqrt(8.0f);
    // The figures fit one cell to roughly 31 units, rounded down: 1020.1 units give 32 columns and
    // 320.1 give 10 rows. An extent of 20.1 is less than one cell and still gets one.
    const Case cases[] = {
        {{At(0, 0)}, tenRadius, 1, 1},                        // extent 20.1: 0.64 cells
        {{At(0, 0), At(4000, 0)}, tenRadius, 64, 1},          // 128 capped
        {{At(0, 0), At(1000, 300)}, tenRadius, 32, 10},       // 1020.1 x 320.1
    };
    for (const Case& c : cases) {
        auto instances = c.instances;
        for (auto& i : instances) i.scale = c.scale;
        ASSERT_EQ(LoadAndBuild(Objects(instances)), 0);
        EXPECT_EQ(WorldObjects.grid.columns, c.columns);
        EXPECT_EQ(WorldObjects.grid.rows, c.rows);
        EXPECT_NEAR(WorldObjects.grid.minX, -10.0f, 1e-3f);
        const auto& g = WorldObjects.grid;
        // The last cell ends at the far edge of the last instance, which has the largest x in each
        // case, plus 0.1. For x 4000 that is 4010.1, so the 64 capped cells grow to about 62.8
        // units each.
        EXPECT_NEAR(g.cellWidth * static_cast<float>(g.columns) + g.minX,
                    instances.back().x + 10.0f + 0.1f, 0.01f);
        for (const WorldObjectInstance& i : WorldObjects.instances) {
            EXPECT_GE(i.firstColumn, 0);
            EXPECT_LE(i.firstColumn + i.columns, g.columns);
            EXPECT_LE(i.firstRow + i.rows, g.rows);
        }
    }
    // No instances: no grid, nothing to draw or collide.
    ASSERT_EQ(LoadAndBuild(Objects({})), 0);
    EXPECT_EQ(WorldObjects.grid.columns, 0);
    RenderContext c;
    View(&c, -100, 100, -100, 100);
    RenderWorldObjects(&c);
    EXPECT_TRUE(adapter_.matrices.empty());
}

TEST_F(WorldObjectsTest, DirectionFramesAreMirrors) {
    // Directions without length, with a length other than 1, or with NaN must still give three
    // unit rows. The cross product of the first two rows points against the third, hence -1, where
    // a plain rotation would give +1.
    for (Vec3 d : {Vec3{0, 0, 1}, Vec3{0, 0, 0}, Vec3{0, 0, 5}, Vec3{1, 0, 0}, Vec3{-3, 0, 0}, Vec3{0.3f, 0.4f, 0.5f},
                   Vec3{NAN, 0, 1}}) {
        Matrix4 m;
        WorldObjectDirectionFrame(d, &m);
        const Vec3 r0{m.m[0], m.m[1], m.m[2]}, r1{m.m[4], m.m[5], m.m[6]}, r2{m.m[8], m.m[9], m.m[10]};
        Vec3 c;
        CrossVec3(&r0, &r1, &c);
        EXPECT_NEAR(DotVec3(&c, &r2), -1.0f, 1e-3f) << d.x << "," << d.y << "," << d.z;
        for (const Vec3& r : {r0, r1, r2}) EXPECT_NEAR(GetVec3Length(&r), 1.0f, 1e-3f);
    }
    Matrix4 up, zero, scaled;
    WorldObjectDirectionFrame({0, 0, 1}, &up);
    WorldObjectDirectionFrame({0, 0, 0}, &zero);
    WorldObjectDirectionFrame({0, 0, 5}, &scaled);
    EXPECT_EQ(std::memcmp(&up, &zero, sizeof up), 0);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(up.m[k], scaled.m[k], 1e-5f);
    EXPECT_FLOAT_EQ(up.m[0], -1.0f);   // the mirror is in x
}

TEST_F(WorldObjectsTest, OwnTrianglesReportFromTheirPlaneOutwards) {
    WorldObjectPlacement floor = At(50, 60, 0, 1, WORLD_OBJECT_OWN_TRIANGLES);
    floor.z = 10;
    // The plane ends up at z = 10 + 2 = 12, since the height offset is added to the position.
    floor.heightOffset = 2;
    ASSERT_EQ(LoadAndBuild(Objects({floor})), 0);
    ASSERT_EQ(WorldObjects.instances[0].planes.size(), 2u);
    EXPECT_NEAR(WorldObjects.instances[0].planes[0].normal.z, 1.0f, 1e-5f);
    // A sphere centred on the plane (dist 0) inside a triangle reports.
    std::vector<Contact> on = Collide({49.5f, 59.0f, 12.0f}, 1.0f);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].event, CONTACT_EVENT_TRIANGLE);
    EXPECT_NEAR(on[0].point.x, 49.5f, 1e-4f);
    EXPECT_NEAR(on[0].point.z, 12.0f, 1e-4f);
    EXPECT_NEAR(on[0].normal.z, 1.0f, 1e-5f);
    EXPECT_EQ(on[0].sound1, 19);   // "bangmain.wav"
    // Just behind it: nothing; above within the radius: a contact under the centre.
    EXPECT_TRUE(Collide({49.5f, 59.0f, 11.999f}, 1.0f).empty());
    // The distance from the plane is 12.8 - 12 = 0.8, inside the radius of 1; at 13.1 it is 1.1
    // and the sphere misses. Behind the plane there is no such reach: -0.001 already ends the
    // contact.
    std::vector<Contact> above = Collide({51.0f, 61.0f, 12.8f}, 1.0f);
    ASSERT_EQ(above.size(), 1u);
    EXPECT_NEAR(above[0].point.z, 12.0f, 1e-4f);
    EXPECT_TRUE(Collide({51.0f, 61.0f, 13.1f}, 1.0f).empty());
    // Outside the square, and on its diagonal (within the margin of both triangles): nothing.
    EXPECT_TRUE(Collide({53.0f, 60.0f, 12.5f}, 1.0f).empty());
    // (50, 60) is the middle of the square, so it lies on the diagonal whichever way the quad is
    // split.
    EXPECT_TRUE(Collide({50.0f, 60.0f, 12.5f}, 1.0f).empty());
}

TEST_F(WorldObjectsTest, CollisionMeshInstancesUseTheMirroredMatrices) {
    // The collision mesh is tied to the object mesh by the name "Crate" and is loaded before the
    // objects are built. The square has no namesake and gets -1.
    MemoryStream coll(tools::CollisionBody({{"Crate", {}, {}, {{-1, -1, 0, 2, 2, 2, 0, 0, 0}}}}));
    ASSERT_EQ(LoadCollisionMeshes(&coll, static_cast<uint32_t>(coll.Size())), 0);
    WorldObjectPlacement crate = At(100, 100, 1, 3);
    crate.rotationZ = 0.7f;
    ASSERT_EQ(LoadAndBuild(Objects({crate, At(-100, -100, 0, 4)})), 0);
    EXPECT_EQ(WorldObjects.instances[0].collisionMesh, 0);
    EXPECT_EQ(WorldObjects.instances[1].collisionMesh, -1);
    // The top of the box is at z 2, so a sphere of radius 1 at 2.5 overlaps it by 0.5. The turn of
    // 0.7 about z leaves the top where it is.
    const std::vector<Contact> top = Collide({100, 100, 2.5f}, 1.0f);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].event, CONTACT_EVENT_TRIANGLE);
    EXPECT_NEAR(top[0].normal.z, 1.0f, 1e-4f);
    EXPECT_NEAR(top[0].point.z, 2.0f, 1e-4f);
    EXPECT_EQ(top[0].sound2, 4);   // "bangbig.wav"
    // Neither a collision mesh nor flag 1: never collides.
    EXPECT_TRUE(Collide({-100, -100, 0}, 3.0f).empty());
    // Off the grid: nothing, without touching a cell.
    EXPECT_TRUE(Collide({1e30f, 0, 0}, 1.0f).empty());
    // NaN fails each ordered comparison, and turning it into an integer cell index is undefined in
    // C++, so it has to be caught while still a float.
    EXPECT_TRUE(Collide({NAN, 0, 0}, 1.0f).empty());
}

TEST_F(WorldObjectsTest, ContactsStayTheSameAfterDrawingFromTwoCameras) {
    MemoryStream coll(tools::CollisionBody({{"Crate", {}, {}, {{-1, -1, 0, 2, 2, 2, 0, 0, 0}}}}));
    ASSERT_EQ(LoadCollisionMeshes(&coll, static_cast<uint32_t>(coll.Size())), 0);
    ASSERT_EQ(LoadAndBuild(Objects({At(0, 0, 1, 1, WORLD_OBJECT_FACES_CAMERA)})), 0);
    const std::vector<Contact> before = Collide({0.9f, 0.2f, 1.0f}, 0.5f);
    ASSERT_FALSE(before.empty());
    for (float yaw : {0.6f, 2.4f}) {
        Matrix4 camera;
        SetRotationMatrixZ(&camera, yaw);
        camera.m[12] = 30;
        RenderContext c;
        View(&c, -50, 50, -50, 50);
        c.cameraMatrix = &camera;
        RenderWorldObjects(&c);
        ASSERT_FALSE(adapter_.matrices.empty());
        // Drawn turned to the camera: its first row is the camera's.
        EXPECT_NEAR(adapter_.matrices.back().m[0], camera.m[0], 1e-5f);
        EXPECT_NEAR(adapter_.matrices.back().m[1], camera.m[1], 1e-5f);
    }
    const std::vector<Contact> after = Collide({0.9f, 0.2f, 1.0f}, 0.5f);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        // Compared exactly, not within a tolerance: the turn towards the camera belongs to the
        // draw and must leave the collision data untouched.
        EXPECT_EQ(after[k].point.x, before[k].point.x);
        EXPECT_EQ(after[k].normal.x, before[k].normal.x);
        EXPECT_EQ(after[k].normal.y, before[k].normal.y);
    }
}

TEST_F(WorldObjectsTest, DrawsEachInstanceOnceAndHonoursVisibility) {
    ASSERT_EQ(LoadAndBuild(Objects({At(0, 0, 0, 1), At(2, 0, 1, 2), At(300, 300, 0, 3)})), 0);
    RenderContext c;
    View(&c, -20, 20, -20, 20);
    RenderWorldObjects(&c);
    EXPECT_EQ(adapter_.matrices.size(), 2u);   // both near ones, each once, though they share cells
    for (uint32_t f : adapter_.flags) EXPECT_EQ(f, 0u);   // not prelit: no lights
    adapter_.matrices.clear();
    // The first argument is the id, not the index: the crate at x 2 goes and the square at x 0
    // remains. Index 2 would be the far one at 300.
    SetWorldObjectVisible(2, 0);
    RenderWorldObjects(&c);
    ASSERT_EQ(adapter_.matrices.size(), 1u);
    EXPECT_EQ(adapter_.matrices[0].m[12], 0.0f);
    // Huge, inverted and NaN views end at once.
    for (float lo : {-1e30f, NAN}) {
        adapter_.matrices.clear();
        View(&c, lo, 1e30f, lo, 1e30f);
        RenderWorldObjects(&c);
        // One of the three instances is hidden by now, so 2 is the most that a view of everything
        // may draw.
        EXPECT_LE(adapter_.matrices.size(), 2u);
    }
}

// Packs alpha, x and radius into one colour: 255, 3 and 100 give 0xFF000364. x must not be
// negative and must stay below 65536, and the radius below 256, or the fields run into each other.
void PaintVertices(const Matrix4* m, float radius, const void*, TLVertex* out, int32_t count, int32_t alpha) {
    // The instance's place in the colour, to tell the instances apart.
    for (int32_t k = 0; k < count; ++k)
        out[k].diffuse = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(m->m[12]) << 8 |
                         static_cast<uint32_t>(radius);
}

TEST_F(WorldObjectsTest, PrelightingStoresEveryLevelsColoursAndDrawsWithThem) {
    ASSERT_EQ(LoadAndBuild(Objects({At(3, 0, 1, 1), At(5, 0, 1, 2, WORLD_OBJECT_NOT_PRELIT)})), 0);
    // No light hook: nothing is lit, every instance draws as not prelit.
    AdapterLightVertices = nullptr;
    PrelightWorldObjects();
    EXPECT_TRUE(WorldObjects.instances[0].colours.empty());
    AdapterLightVertices = PaintVertices;
    PrelightWorldObjects();
    AdapterLightVertices = nullptr;
    const MeshModel* crate = GetWorldObjectMesh(1);
    // One colour for each vertex of the mesh and of its detail levels, all in one array. A child
    // slot may be null and then adds nothing.
    size_t expected = static_cast<size_t>(crate->vertexCount);
    for (const auto& child : crate->lodChildren)
        if (child) expected += static_cast<size_t>(child->vertexCount);
    ASSERT_EQ(WorldObjects.instances[0].colours.size(), expected);
    EXPECT_EQ(WorldObjects.instances[0].colours[0], 0xFF000364u);   // at x 3, object radius 100
    EXPECT_TRUE(WorldObjects.instances[1].colours.empty());
    RenderContext c;
    View(&c, -20, 20, -20, 20);
    RenderWorldObjects(&c);
    ASSERT_EQ(adapter_.flags.size(), 2u);
    EXPECT_EQ(adapter_.flags[0], MESH_DRAW_COLOURS);
    EXPECT_EQ(adapter_.flags[1], 0u);
}

TEST_F(WorldObjectsTest, RemovalAndTheOtherAccessors) {
    ASSERT_EQ(Load(tools::WorldObjectsBody(Objects({At(1, 0, 0, 5), At(2, 0, 1, 6), At(3, 0, 0, 5)}))), 0);
    WorldObjectRecord out{};
    float radius = -1;
    // An unknown id leaves the list and the radius output untouched, which the starting value of
    // -1 makes visible.
    RemoveWorldObject(42, &out, &radius);
    EXPECT_EQ(WorldObjects.instances.size(), 3u);
    EXPECT_EQ(radius, -1.0f);
    EXPECT_EQ(FindWorldObject(6), 1);
    EXPECT_EQ(FindWorldObject(42), -1);
    // Two instances share id 5 and only the first one goes, with its record and radius handed out
    // through the two pointers.
    RemoveWorldObject(5, &out, &radius);
    ASSERT_EQ(WorldObjects.instances.size(), 2u);
    EXPECT_EQ(out.position.x, 1.0f);
    EXPECT_NEAR(radius, std::sqrt(8.0f), 1e-3f);
    EXPECT_EQ(WorldObjects.instances[0].file.id, 6u);   // the later ones move down
    EXPECT_EQ(FindWorldObject(5), 1);                    // the second 5 stays
    GetWorldObjectRecord(5, &out, &radius);
    EXPECT_EQ(out.position.x, 3.0f);
    BuildWorldObjects();
    // Takes an index, unlike the calls by id around it: index 1 is the instance at x 3. The height
    // lands in m[14], and x in m[12] must stay.
    EXPECT_EQ(SetWorldObjectHeight(1, 7.5f), 7.5f);
    EXPECT_EQ(WorldObjects.instances[1].world.m[14], 7.5f);
    EXPECT_EQ(WorldObjects.instances[1].world.m[12], 3.0f);
    // A removal after the build keeps the grid in step with the array.
    RemoveWorldObject(6, nullptr, nullptr);
    RenderContext c;
    View(&c, -20, 20, -20, 20);
    RenderWorldObjects(&c);
    ASSERT_EQ(adapter_.matrices.size(), 1u);
    EXPECT_EQ(adapter_.matrices[0].m[12], 3.0f);
}

// A wrapping terrain 5000 wide: near its minimum x border the instances by
// the maximum border are drawn again one terrain width towards negative x.
TEST_F(WorldObjectsTest, WrapCopiesOnTheRecordingDevice) {
    const tools::WorldBox box{-2500, -2500, -100, 2500, 2500, 500};
    const auto terrain = tools::TerrainBody(tools::MakeTerrainDesc(box, 2, 2, 2, 2, [](float, float) { return 0.0f; }));
    const auto objects = tools::WorldObjectsBody(Objects({At(2480, 0, 0, 1), At(-2400, 0, 0, 2), At(0, 2480, 0, 3)}));
    ASSERT_EQ(world_test::LoadBytes(world_test::WorldWith({{"XZED", tools::WorldBoundsBody(box)},
                                                           {"SLND", terrain},
                                                           {"OBJT", objects}}),
                                    &adapter_),
              0);
    ASSERT_TRUE(Terrain.wraps);
    // The grid spans the terrain, so a copy is whole columns away.
    EXPECT_EQ(WorldObjects.grid.minX, -2500.0f);
    EXPECT_FLOAT_EQ(WorldObjects.grid.cellWidth * static_cast<float>(WorldObjects.grid.columns), 5000.0f);
    RenderContext c;
    // The object at x 2480 has its copy at 2480 - 5000 = -2520, inside this view together with the
    // instance at -2400. The check does not depend on the draw order, as it takes the sum: -2520 -
    // 2400 = -4920.
    View(&c, -2560, -2300, -100, 100);
    RenderWorldObjects(&c);
    std::vector<float> xs;
    for (const Matrix4& m : adapter_.matrices) xs.push_back(m.m[12]);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(xs[0] + xs[1], (2480.0f - 5000.0f) + -2400.0f, 1e-2f);
    // Far past the seam in y and a thousand terrain widths off in x: still the
    // right copies, found without stepping a grid at a time.
    adapter_.matrices.clear();
    // 5e6 is 1000 widths of 5000, and the y range from -2600 to -2440 holds the copy at -2520.
    // Floats near 5e6 are 0.5 apart, so x gets a tolerance of 1.
    View(&c, 5e6f - 100, 5e6f + 100, 2400 - 5000, 2560 - 5000);
    RenderWorldObjects(&c);
    ASSERT_EQ(adapter_.matrices.size(), 1u);
    EXPECT_NEAR(adapter_.matrices[0].m[13], 2480.0f - 5000.0f, 1e-2f);
    EXPECT_NEAR(adapter_.matrices[0].m[12], 5e6f, 1.0f);
    // The instances themselves are where the file put them.
    EXPECT_EQ(WorldObjects.instances[0].world.m[12], 2480.0f);
    UnloadWorld();
}

}  // namespace
