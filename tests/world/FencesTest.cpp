/*
 * Builds fence chunks in memory, loads them and checks the resulting segments, contacts, breakage,
 * sounds and draw calls. Chunk supplies a small material and sound table around the fences a test
 * describes. Load turns that into bytes and runs LoadFences, then BuildFences, which fills the
 * batches that collision and drawing read. Collide hands one body to CollideWithFences and gathers
 * contacts in a ContactLog. The results live in the globals Fences and FenceTextures, so the
 * fixture frees the fences around every test and the texture count is reset before a load.
 */
#include "world/Fences.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/RenderContext.h"
#include "tests/world/WorldContentSupport.h"
#include "tools/BmpWriter.h"
#include "tools/FenceWriter.h"
#include "tools/TextureChunk.h"
#include "tools/WorldContentSeeds.h"

namespace {

using namespace world_content;

std::vector<uint8_t> Texture(uint8_t level) {
    return tools::WriteTextureChunk("tape", tools::BmpFromRgb24(8, 8, std::vector<uint8_t>(8 * 8 * 3, level)));
}

// A straight fence from (0, 0) to (length, 0) along +x.
tools::FenceDesc Straight(float length, int32_t segments, float height, int32_t material, float y = 0.0f) {
    tools::FenceDesc f;
    const float step = length / 3.0f;
    // Six points, one of them beyond either end. The curve runs only between the second point and
    // the last but one: for length 40 the points lie at about -13.3, 0, 13.3, 26.7, 40 and 53.3,
    // and the fence covers 0 to 40.
    for (int i = -1; i <= 4; ++i) f.points.push_back({step * static_cast<float>(i), y, 0.0f});
    f.height = height;
    // The number of material entries is the number of segments, so passing 0 segments describes a
    // fence that the loader must refuse.
    f.materials.assign(static_cast<size_t>(segments), material);
    return f;
}

// Materials: 1 a wall, 2 tape (breakable, strength 8) that tears to 3, 3 torn tape.
tools::FenceChunkDesc Chunk(std::vector<tools::FenceDesc> fences, uint32_t version = 1002) {
    tools::FenceChunkDesc d;
    d.version = version;
    d.textureChunks = {Texture(200), Texture(120), Texture(60)};
    d.fences = std::move(fences);
    // The third value is the material a piece turns into, counted from 0, while fences name their
    // materials from 1. Tape's 2 therefore means material 3. The sound that plays on a break is
    // the one of the material turned into, matched to its record without the ".wav".
    d.materials = {{0, 0.0f, 0, "rail", "None"}, {1, 8.0f, 2, "tape", "None"}, {0, 0.0f, 2, "torn", "TapeSnap.wav"}};
    d.soundRecords = {SoundRecord("Other"), SoundRecord("TapeSnap")};
    return d;
}

class FencesTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        BuildMathTables();
        ASSERT_EQ(LoadFlatTerrain(), 0);
        // The fences are global, so they are emptied here for tests that expect a world without
        // any.
        FreeFences(nullptr);
    }
    void TearDown() override {
        FreeFences(&adapter_);
        UnloadWorld();
        RendererTest::TearDown();
    }
    // Returns the status of LoadFences but builds in either case, so a refused chunk also shows
    // that building from it yields no batches.
    int32_t Load(const tools::FenceChunkDesc& d) {
        // Some tests load several chunks in a row, and the texture list is global, so the count
        // starts again from zero.
        FenceTextures.count = 0;
        const std::vector<uint8_t> body = tools::FenceBody(d);
        MemoryStream stream(body);
        const int32_t status = LoadFences(&stream, static_cast<uint32_t>(body.size()), &adapter_);
        BuildFences();
        return status;
    }
    // One body of the given spheres (centres relative to p).
    int32_t Collide(Vec3 p, std::vector<CollisionSphere> spheres, ContactLog* log, float reach = 3.0f) {
        CollisionBody body{};
        body.position = p;
        // The body only points at the spheres. The by-value vector keeps them alive until the call
        // returns, so the body must not outlive this function.
        body.spheres = spheres.data();
        body.sphereCount = static_cast<uint32_t>(spheres.size());
        // The reach has to cover the outermost sphere: the wheels 1.5 off centre with radius 0.6
        // need 2.1, within the default of 3.
        body.boundingRadius = reach;
        body.contact = ContactLog::Record;
        body.contactUser = log;
        return CollideWithFences(&body);
    }
    static CollisionSphere Sphere(float radius, Vec3 centre = {0, 0, 0}) {
        CollisionSphere s{};
        s.centre = centre;
        s.radius = radius;
        return s;
    }
    TestSound sound_;
    CountingAdapter adapter_;
};

TEST_F(FencesTest, CutsTheCurveIntoQuadsStandingOnTheTerrain) {
    ASSERT_EQ(Load(Chunk({Straight(40, 4, 2.0f, 1)})), 0);
    ASSERT_EQ(Fences.batches.size(), 1u);
    const FenceBatch& b = Fences.batches[0];
    ASSERT_EQ(b.segments.size(), 4u);
    for (int j = 0; j < 4; ++j) {
        const FenceSegment& s = b.segments[static_cast<size_t>(j)];
        // Length 40 in 4 segments gives 10 units each, so quad 2 runs from x = 20 to 30. Corners 0
        // and 1 are at the foot, 2 and 3 at the top.
        EXPECT_NEAR(s.v[0].x, 10.0f * j, 1e-3f) << j;
        EXPECT_NEAR(s.v[1].x, 10.0f * (j + 1), 1e-3f) << j;
        EXPECT_NEAR(s.v[0].z, 0.0f, 1e-4f);
        EXPECT_NEAR(s.v[2].z, 2.0f, 1e-4f) << "tops stand the height above the ground";
        EXPECT_NEAR(s.v[3].z, 2.0f, 1e-4f);
        EXPECT_FLOAT_EQ(s.v[0].u, 1.0f / 256);
        EXPECT_FLOAT_EQ(s.v[3].v, 1.0f / 256);
        // Only the axis is checked, not the sign: a fence along x has its normal along y, and
        // contacts are turned towards the sphere later.
        EXPECT_NEAR(std::fabs(b.normals[static_cast<size_t>(j)].y), 1.0f, 1e-4f);
    }
    EXPECT_NEAR(b.maxX, 40.0f, 1e-3f);
}

TEST_F(FencesTest, ACornerStartsANewBatch) {
    tools::FenceDesc f;
    // The first and last points only shape the curve, which runs from (0, 0) to (60, 60) and turns
    // at (60, 0).
    f.points = {{0, -10, 0}, {0, 0, 0}, {30, 0, 0}, {60, 0, 0}, {60, 30, 0}, {60, 60, 0}, {60, 70, 0}};
    f.height = 1.0f;
    f.materials.assign(16, 1);
    ASSERT_EQ(Load(Chunk({f})), 0);
    EXPECT_GE(Fences.batches.size(), 2u);
    size_t total = 0;
    for (const FenceBatch& b : Fences.batches) total += b.segments.size();
    // The split may fall where it likes, but it must neither lose nor repeat a segment.
    EXPECT_EQ(total, 16u);
}

TEST_F(FencesTest, ContactsFaceTheSphereAndAWallNeverBreaks) {
    ASSERT_EQ(Load(Chunk({Straight(40, 4, 2.0f, 1)})), 0);
    for (float side : {1.0f, -1.0f}) {
        ContactLog log;
        // The callback agrees to give way, so the missing hit mark below comes from the material
        // and not from the callback's answer.
        log.giveWay = true;
        // The centre is 0.5 from the fence plane and the radius is 1, so the sphere overlaps from
        // either side. x = 15 lies in segment 1, which covers 10 to 20.
        EXPECT_EQ(Collide({15.0f, 0.5f * side, 1.0f}, {Sphere(1.0f)}, &log), 1);
        ASSERT_EQ(log.contacts.size(), 1u);
        const Contact& c = log.contacts[0];
        EXPECT_EQ(c.event, CONTACT_EVENT_SURFACE);
        EXPECT_NEAR(GetVec3Length(&c.normal), 1.0f, 1e-4f);
        EXPECT_GT(c.normal.y * side, 0.99f) << "towards the sphere";
        EXPECT_NEAR(c.point.y, 0.0f, 1e-4f);
        EXPECT_EQ(c.strength, FENCE_UNBREAKABLE);
    }
    EXPECT_EQ(Fences.batches[0].hit[1], 0);
    // Out of reach, above the top, past the end.
    for (Vec3 p : {Vec3{15, 1.5f, 1}, Vec3{15, 0.5f, 4.5f}, Vec3{45, 0.5f, 1}}) {
        ContactLog log;
        EXPECT_EQ(Collide(p, {Sphere(1.0f)}, &log), 0);
        EXPECT_TRUE(log.contacts.empty());
    }
}

TEST_F(FencesTest, TwoWheelsOnOneTapeBreakItOnce) {
    ASSERT_EQ(Load(Chunk({Straight(40, 4, 1.2f, 2)})), 0);
    SoundObject* snap = Fences.sounds[1];
    ASSERT_STREQ(snap->name, "TapeSnap");
    ContactLog log;
    log.giveWay = true;
    // Front and rear wheel both against segment 1.
    EXPECT_EQ(Collide({15.0f, 0.4f, 0.6f}, {Sphere(0.6f, {1.5f, 0, 0}), Sphere(0.6f, {-1.5f, 0, 0})}, &log), 1);
    ASSERT_EQ(log.contacts.size(), 1u);
    EXPECT_EQ(log.contacts[0].strength, 8.0f);
    EXPECT_EQ(Fences.batches[0].materials[1], 3);
    EXPECT_EQ(Fences.batches[0].hit[1], 1);
    EXPECT_EQ(snap->playRequest, 1);
    EXPECT_EQ(snap->loop, 0);
    // The sound plays at the wheel that broke the tape, the first in the list: 15 + 1.5.
    EXPECT_NEAR(snap->position.x, 16.5f, 1e-3f);
    EXPECT_EQ(snap->minDistance, 100.0f);
    EXPECT_EQ(Fences.sounds[0]->playRequest, 0);
    // Torn: the bike rides on through.
    ContactLog after;
    EXPECT_EQ(Collide({15.0f, 0.2f, 0.6f}, {Sphere(0.6f)}, &after), 0);
    EXPECT_TRUE(after.contacts.empty());
}

// The contact is reported whatever happens next. It is the callback's answer that decides whether
// the material changes and the sound is requested.
TEST_F(FencesTest, TapeHeldByTheCallbackStays) {
    ASSERT_EQ(Load(Chunk({Straight(40, 4, 1.2f, 2)})), 0);
    ContactLog log;   // does not give way
    Collide({15.0f, 0.4f, 0.6f}, {Sphere(0.6f)}, &log);
    EXPECT_EQ(log.contacts.size(), 1u);
    EXPECT_EQ(Fences.batches[0].materials[1], 2);
    EXPECT_EQ(Fences.sounds[1]->playRequest, 0);
}

TEST_F(FencesTest, DegenerateSegmentsNeverCollide) {
    // No height, and a curve whose points all coincide.
    tools::FenceDesc dot;
    // Four points are enough to pass the loader, so this fence loads without error and the
    // zero-length segments have to be handled during collision.
    dot.points.assign(4, {50, 50, 0});
    dot.materials = {1, 1};
    ASSERT_EQ(Load(Chunk({Straight(40, 4, 0.0f, 1), dot})), 0);
    // Both spheres overlap the degenerate geometry (the first is about 0.14 from the line, with
    // radius 1), so distance alone would not rule out a contact.
    for (Vec3 p : {Vec3{15, 0.1f, 0.1f}, Vec3{50, 50, 0.5f}}) {
        ContactLog log;
        EXPECT_EQ(Collide(p, {Sphere(1.0f)}, &log), 0);
        EXPECT_TRUE(log.contacts.empty());
    }
}

TEST_F(FencesTest, BreakableWithoutStrengthReportsNothing) {
    tools::FenceChunkDesc d = Chunk({Straight(40, 4, 2.0f, 2)});
    // Index 1 here is the material that fences call 2. The sphere below stands where an ordinary
    // wall does report a contact.
    d.materials[1].strength = 0.0f;
    ASSERT_EQ(Load(d), 0);
    ContactLog log;
    EXPECT_EQ(Collide({15.0f, 0.5f, 1.0f}, {Sphere(1.0f)}, &log), 0);
    EXPECT_TRUE(log.contacts.empty());
}

TEST_F(FencesTest, DrawsOncePerTextureNotPerQuad) {
    tools::FenceDesc mixed = Straight(40, 4, 2.0f, 1);
    mixed.materials = {1, 2, 1, 2};
    ASSERT_EQ(Load(Chunk({mixed, Straight(40, 8, 2.0f, 1, 20.0f)})), 0);
    RenderContext c{};
    c.groundMinX = -100, c.groundMaxX = 100, c.groundMinY = -100, c.groundMaxY = 100;
    // Emptied so that the set holds only the textures this drawing adds.
    adapter_.textures.clear();
    RenderFences(&c, &adapter_);
    // Material 1 covers 2 quads of the first fence and all 8 of the second, material 2 the other
    // 2. That makes 12 quads, 24 triangles, and one draw for each of the two textures.
    EXPECT_EQ(adapter_.draws, 2);
    EXPECT_EQ(adapter_.triangles, 2 * 12);
    EXPECT_EQ(adapter_.textures.size(), 2u);
    EXPECT_EQ(adapter_.cullNone, 1);
    EXPECT_EQ(adapter_.cullBack, 1);
    // Out of view: nothing, not even the states.
    c.groundMinX = 500, c.groundMaxX = 600;
    RenderFences(&c, &adapter_);
    EXPECT_EQ(adapter_.draws, 2);
    EXPECT_EQ(adapter_.cullNone, 1);
}

TEST_F(FencesTest, OlderLayoutHasNoSounds) {
    ASSERT_EQ(Load(Chunk({Straight(40, 4, 1.2f, 2)}, 1000)), 0);
    EXPECT_TRUE(Fences.sounds.empty());
    ASSERT_EQ(Fences.materials.size(), 3u);
    // The description names a sound for this material, but the 1000 layout does not carry it, so
    // the loader fills in "None".
    EXPECT_EQ(Fences.materials[2].sound, "None");
    EXPECT_EQ(Fences.materials[1].strength, 8.0f);
    ContactLog log;
    log.giveWay = true;
    Collide({15.0f, 0.4f, 0.6f}, {Sphere(0.6f)}, &log);
    EXPECT_EQ(Fences.batches[0].materials[1], 3) << "breaks silently";
}

TEST_F(FencesTest, RefusesWhatDoesNotFit) {
    struct Case {
        const char* what;
        tools::FenceChunkDesc desc;
    };
    std::vector<Case> cases;
    // With three materials a segment may use 1 to 3, so both 4 here and 0 in the next case are
    // refused.
    tools::FenceChunkDesc d = Chunk({Straight(40, 4, 1, 4)});
    cases.push_back({"material past T", d});
    d = Chunk({Straight(40, 4, 1, 0)});
    cases.push_back({"material 0", d});
    d = Chunk({Straight(40, 0, 1, 1)});
    cases.push_back({"no segments", d});
    d = Chunk({Straight(40, 4, 1, 1)});
    // Four points are the minimum, since the curve needs a neighbour beyond either end of a span.
    d.fences[0].points.resize(3);
    cases.push_back({"three points", d});
    d = Chunk({Straight(40, 4, 1, 1)});
    // Counted from 0, so with three materials the last valid value is 2.
    d.materials[1].broken = 3;
    cases.push_back({"broken index past T", d});
    d = Chunk({Straight(40, 4, 1, 1)});
    // 1001 lies between the two accepted versions, so a mere range check would let it through.
    d.version = 1001;
    cases.push_back({"unknown version", d});
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.desc), FENCE_E_DAMAGED) << c.what;
        EXPECT_TRUE(Fences.batches.empty()) << c.what;
        EXPECT_TRUE(Fences.textures.empty()) << c.what;
        ContactLog log;
        EXPECT_EQ(Collide({15.0f, 0.5f, 1.0f}, {Sphere(1.0f)}, &log), 0) << c.what;
    }
    // A body cut short anywhere before its sounds loads nothing; cut in the
    // sounds, it keeps the fences and the sounds read so far.
    const std::vector<uint8_t> whole = tools::FenceBody(Chunk({Straight(40, 4, 1, 1)}));
    tools::FenceChunkDesc silent = Chunk({Straight(40, 4, 1, 1)});
    silent.soundRecords.clear();
    const size_t sounds = tools::FenceBody(silent).size() - 12;
    for (size_t cut = 0; cut < sounds; cut += 97) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        // The stream keeps its full length, so a reader that ignores the chunk size gets filler
        // bytes instead of a read error.
        part.resize(whole.size(), 0xEE);   // what follows is not the chunk's
        MemoryStream stream(part);
        FenceTextures.count = 0;
        // LoadFences is called directly because the size passed must be the cut length, not the
        // length of the buffer as in Load.
        const int32_t status = LoadFences(&stream, static_cast<uint32_t>(cut), &adapter_);
        EXPECT_NE(status, 0) << cut;
        EXPECT_TRUE(Fences.fences.empty()) << cut;
        FreeFences(&adapter_);
    }
}

TEST_F(FencesTest, ABadSoundEndsTheList) {
    tools::FenceChunkDesc d = Chunk({Straight(40, 4, 1.2f, 2)});
    std::vector<uint8_t> bad = SoundRecord("Broken");
    // Little-endian, these four bytes read as 0x7FFFFFFF.
    bad[64 + 8] = 0xFF, bad[64 + 9] = 0xFF, bad[64 + 10] = 0xFF, bad[64 + 11] = 0x7F;   // data size past everything
    d.soundRecords = {SoundRecord("First"), bad, SoundRecord("TapeSnap")};
    ASSERT_EQ(Load(d), 0);
    // The third record is sound but is dropped too, because without a usable size for the second
    // its start is unknown. The fences still load with status 0.
    ASSERT_EQ(Fences.sounds.size(), 1u);
    EXPECT_STREQ(Fences.sounds[0]->name, "First");
}

TEST_F(FencesTest, AWorldWithoutFencesCollidesNothing) {
    ContactLog log;
    EXPECT_EQ(Collide({0, 0, 0}, {Sphere(5.0f)}, &log), 0);
    RenderContext c{};
    RenderFences(&c, &adapter_);
    EXPECT_EQ(adapter_.draws, 0);
}

}  // namespace

namespace {

TEST_F(FencesTest, SeedBodiesOfBothVersionsRoundTrip) {
    for (uint32_t version : {1002u, 1000u}) {
        FenceTextures.count = 0;
        const std::vector<uint8_t> body = tools::SeedFenceBody(version);
        MemoryStream stream(body);
        ASSERT_EQ(LoadFences(&stream, static_cast<uint32_t>(body.size()), &adapter_), 0) << version;
        // Checked for both layouts, so a field read in the wrong version would show as a wrong end
        // position.
        EXPECT_EQ(stream.Tell(), static_cast<int32_t>(body.size())) << "read to the end";
        ASSERT_EQ(Fences.fences.size(), 2u);
        EXPECT_EQ(Fences.fences[1].materials.size(), 8u);
        EXPECT_FLOAT_EQ(Fences.fences[0].height, 1.2f);
        EXPECT_EQ(Fences.materials[1].sound, version == 1002 ? "TapeSnap.wav" : "None");
        EXPECT_EQ(Fences.sounds.size(), version == 1002 ? 1u : 0u);
        BuildFences();
        EXPECT_GE(Fences.batches.size(), 2u);
        FreeFences(&adapter_);
    }
}

}  // namespace
