// The bike and rider models on the demo data: loading, part matrices, skins,
// the name label, the vertex-group files, posing and the bone transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "base/ConfigRecord.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/SkinSet.h"
#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/MeshModel.h"
#include "render/QuadBatcher.h"
#include "sim/BikeModel.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderControllers.h"
#include "sim/RiderEntity.h"
#include "sim/RiderGroupFiles.h"
#include "sim/RiderModel.h"
#include "sim/RiderRagdoll.h"
#include "sim/RiderSkeleton.h"
#include "tests/render/MeshTestSupport.h"
#include "tools/MeshWriter.h"
#include "tools/RiderGroupWriter.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"

namespace {

// Loads the global bike and rider models from a demo data file written to a temporary folder, and
// compares what they compute with worked numbers or with the mesh's own stored frames. The
// RacerModels tests share one file but load and free the models around each test, because the
// models are globals. Posing writes into a work frame that follows the stored ones, so a rider
// test poses an instance and then reads that frame. The DamagedSet tests write an altered file and
// call the loaders themselves. The tests of group files, pose cells and bone transforms need no
// data file.
bool Near(const Vec3& a, const Vec3& b, float eps) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
Vec3 Pos(const MeshVertex& v) { return {v.x, v.y, v.z}; }
Vec3 Translation(const Matrix4& m) { return {m.m[12], m.m[13], m.m[14]}; }

// The file is written once for the suite, since the tests just read it. The cache and the assets
// are made anew for each test, so a changed work frame or a freed model doesn't carry over to the
// next.
class RacerModels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        BuildMathTables();
        CreateImageHeap();
        folder_ = new os::TempFolder();
        tools::DemoDataFile data;
        tools::AddDemoSkins(data);
        tools::AddDemoMenuArt(data);
        tools::AddDemoBike(data);
        tools::AddDemoRider(data);
        ASSERT_TRUE(tools::WriteDemoDataFile(folder_->Path(), data));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // The cache has to be open on the data file before the assets load, as they are read through
    // it. TearDown releases them in the opposite order.
    void SetUp() override {
        ASSERT_EQ(MakeLoadCache((folder_->Path() + tools::kDemoDataFileName).c_str()), 1);
        ASSERT_EQ(LoadSharedRacerAssets(nullptr), 0);
    }
    void TearDown() override {
        FreeSharedRacerAssets();
        FreeLoadCache();
    }
    static os::TempFolder* folder_;
};
os::TempFolder* RacerModels::folder_ = nullptr;

TEST_F(RacerModels, TheDemoSetLoadsWhole) {
    for (int32_t i = 0; i < BIKE_MESHES; ++i) EXPECT_EQ(BikeModel.loaded[i], 1) << i;
    EXPECT_EQ(BikeModel.complete, 1);
    ASSERT_NE(RiderModel.mesh, nullptr);
    EXPECT_EQ(RiderModel.mesh->frameCount, RIDER_FRAMES);
    EXPECT_EQ(RiderModel.groupsLoaded, 1);
    EXPECT_NE(SharedRacerAssets.marker, nullptr);
    EXPECT_NE(SharedRacerAssets.arrow, nullptr);
    // Every vertex hangs on a bone once the seams joined.
    std::vector<int> seen(static_cast<size_t>(RiderModel.mesh->vertexCount), 0);
    // Counts how many bone groups name each vertex. A vertex may belong to more than one bone, so
    // the check is for at least one, not exactly one.
    for (const auto& b : RiderModel.bones)
        for (int32_t v : b.vertices) ++seen[static_cast<size_t>(v)];
    for (size_t v = 0; v < seen.size(); ++v) EXPECT_GE(seen[v], 1) << v;
    // Glyphs: code 32 is the first cell, 223 the last.
    EXPECT_FLOAT_EQ(BikeModel.glyphs[32][0], 0.5f / 128.0f);
    // Codes 32 to 223 make 192 cells, and the last one ends at 12 * 10 = 120 texels. Taking off
    // the half texel gives 119.5 / 128, just as the first cell starts half a texel in.
    EXPECT_FLOAT_EQ(BikeModel.glyphs[223][3], (12 * 10 - 0.5f) / 128.0f);
    // Code 31 lies just below the first cell, so its entry stays zero.
    EXPECT_FLOAT_EQ(BikeModel.glyphs[31][0], 0.0f);
}

TEST_F(RacerModels, PartMatricesFollowTheFrame) {
    RiderEntity e{};
    // With an identity bike frame the translations can be read directly as offsets in the bike's
    // own space.
    SetIdentityMatrix4(&e.bikeFrame);
    BikePartMatrices m;
    ComputeBikePartMatrices(&e, &m);
    EXPECT_TRUE(Near(Translation(m.body), {0.0f, 1.64561f, 0.48575f}, 1e-5f));
    // Forks and wheel are checked as offsets from the part before them. With the wheel at (0, 5,
    // 0), the forks are at (0, 4.49, 1.0199) and the handlebar at (0, 3.7776, 2.1858).
    const Vec3 forks = Translation(m.forks), handle = Translation(m.handlebar), wheel = Translation(m.frontWheel);
    EXPECT_TRUE(Near({forks.x - handle.x, forks.y - handle.y, forks.z - handle.z}, {0.0f, 0.7124f, -1.1659f}, 1e-4f));
    EXPECT_TRUE(Near({wheel.x - forks.x, wheel.y - forks.y, wheel.z - forks.z}, {0.0f, 0.51f, -1.0199f}, 1e-4f));
    // At rest the front axle is 5 ahead of the rear.
    EXPECT_TRUE(Near(wheel, {0.0f, 5.0f, 0.0f}, 1e-4f));
    // Steering 0.6 turns the handlebar, forks and front wheel by the same 0.3.
    e.steeringAngle = 0.6f;
    ComputeBikePartMatrices(&e, &m);
    Matrix4 turn;
    // The parts turn by minus half the steering angle, so 0.6 becomes -0.3 about z.
    SetRotationMatrixZ(&turn, -0.3f);
    // Elements 0, 1, 4 and 5 hold the cosine and sine terms of a turn about z. Translations differ
    // from part to part and are left out.
    for (const Matrix4* part : {&m.handlebar, &m.forks})
        for (int k : {0, 1, 4, 5}) EXPECT_NEAR(part->m[k], turn.m[k], 1e-5f);
    // The body matrix is the rider frame the crash code keeps.
    e.swingArmAngle = 0.3f;
    ComputeBikePartMatrices(&e, &m);
    Matrix4 rider;
    ComputeRiderFrame(&e.bikeFrame, e.swingArmAngle, &rider);
    // The comparison is exact, so both matrices must come from the same arithmetic. A second copy
    // of the formula that rounds differently would fail here.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m.body.m[k], rider.m[k]);
}

// Skins whose textures are made already, for the detail setting in force.
void FillSkins(SkinSet& set, std::initializer_list<int32_t> textures) {
    FreeSkinSet(set);
    set.adapter = &gRenderDeviceAdapter;
    for (int32_t n : textures) {
        SkinEntry e;
        e.texture = n;
        e.detail = Config.textureDetail;
        set.entries.push_back(e);
    }
    set.count = static_cast<int32_t>(set.entries.size());
}

// Clears the set by hand. The texture numbers put in by FillSkins are plain literals with no
// texture made for them, so there is nothing to release through an adapter.
void EmptySkins(SkinSet& set) {
    set.entries.clear();
    set.count = 0;
    set.adapter = nullptr;
}

TEST_F(RacerModels, SkinIndicesWrapBothWays) {
    FillSkins(BikeSkinSet, {11, 12, 13, 14, 15});
    FillSkins(RiderSkinSet, {21, 22, 23});
    RiderEntity e{};
    // With five bike skins and three rider skins, 7 reduces to 2 and 1. The C++ remainder keeps
    // the sign, so -11 leaves -1 and -2, and adding the count gives 4 and 1. The smallest int32_t
    // leaves -3 and -2, hence 2 and 1; it would overflow in a reduction that negates first.
    const struct {
        int32_t in, bike, rider;
    } cases[] = {{7, 2, 1}, {-1, 4, 2}, {0, 0, 0}, {-11, 4, 1}, {std::numeric_limits<int32_t>::min(), 2, 1}};
    for (const auto& c : cases) {
        e.bikeSkin = c.in;
        // The call returns the texture of the reduced index and also writes that index back into
        // the entity, so both results are checked.
        EXPECT_EQ(ReduceBikeSkin(&e), 11 + c.bike) << c.in;
        EXPECT_EQ(e.bikeSkin, c.bike) << c.in;
        RiderModelInstance m{};
        m.skin = c.in;
        EXPECT_EQ(ReduceRiderSkin(&m), 21 + c.rider) << c.in;
        EXPECT_EQ(m.skin, c.rider) << c.in;
    }
    EmptySkins(BikeSkinSet);
    EmptySkins(RiderSkinSet);
    // An empty set has no count to divide by: the result is texture 0, whatever the index.
    e.bikeSkin = 9;
    EXPECT_EQ(ReduceBikeSkin(&e), 0);
    RiderModelInstance m{};
    m.skin = -3;
    EXPECT_EQ(ReduceRiderSkin(&m), 0);
}

TEST_F(RacerModels, NameLabelsCentreOnWholeGlyphs) {
    ScreenQuad q[8];
    const float W = 640, H = 480;
    // The quads hold fractions of the viewport, so they are multiplied back to pixels. Four glyphs
    // 8 wide start two glyphs left of 320, at 304, and end at 336. The given y is the bottom edge,
    // with the 10 pixel height above it.
    ASSERT_EQ(BuildNameLabel("ABCD", 320.0f, 200.0f, 0.5f, 640, 480, q, 8), 4);
    EXPECT_FLOAT_EQ(q[0].x0 * W, 304.0f);
    EXPECT_FLOAT_EQ(q[3].x1 * W, 336.0f);
    EXPECT_FLOAT_EQ(q[0].y1 * H, 200.0f);
    EXPECT_NEAR(q[0].y0 * H, 190.0f, 1e-3f);
    // Half of five glyphs is rounded down to two, so the label still starts at 320 - 2 * 8 = 304
    // and the odd glyph extends the right side to 344.
    ASSERT_EQ(BuildNameLabel("ABCDE", 320.0f, 200.0f, 0.5f, 640, 480, q, 8), 5);
    EXPECT_FLOAT_EQ(q[0].x0 * W, 304.0f);
    EXPECT_FLOAT_EQ(q[4].x1 * W, 344.0f);
    // A code above 127 reads its own glyph, not one before the table.
    const char high[2] = {static_cast<char>(0xC8), 0};
    // Where char is signed, 0xC8 is -56, so the code has to become the unsigned 200 before it
    // indexes the glyph table.
    ASSERT_EQ(BuildNameLabel(high, 10.0f, 10.0f, 0.1f, 640, 480, q, 8), 1);
    EXPECT_EQ(q[0].texRect, BikeModel.glyphs[0xC8]);
}

TEST(RiderGroupFiles, RoundTripsAndDamage) {
    const std::vector<std::vector<int32_t>> nodes = {{0, 1, 2}, {3}, {4, 5}};
    std::vector<int32_t> out[3];
    std::vector<uint8_t> bytes = tools::WriteNodeGroups(nodes);
    ASSERT_EQ(ReadNodeGroups(bytes.data(), bytes.size(), 6, out, 3), GROUP_FILE_OK);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(out[g], nodes[static_cast<size_t>(g)]);
    // The third argument is the vertex count. Index 5 needs six vertices, so five make it out of
    // range, and the output is emptied so that no partly read groups remain.
    EXPECT_EQ(ReadNodeGroups(bytes.data(), bytes.size(), 5, out, 3), GROUP_FILE_BAD_INDEX);
    EXPECT_TRUE(out[0].empty());
    // One byte less cuts into the last index, which must be noticed before it is read.
    EXPECT_EQ(ReadNodeGroups(bytes.data(), bytes.size() - 1, 6, out, 3), GROUP_FILE_SHORT);
    // A count whose four-byte size wraps 32 bits.
    std::vector<uint8_t> wrap = {0x00, 0x00, 0x00, 0x40, 1, 0, 0, 0};
    // The count is 0x40000000, and four times that is 2 to the power 32, which is 0 in 32 bits. A
    // size check done in 32 bits would pass and the read would run past the eight bytes.
    EXPECT_EQ(ReadNodeGroups(wrap.data(), wrap.size(), 6, out, 1), GROUP_FILE_SHORT);
    // A node without vertices is an error, while a bone without them is accepted, as the empty
    // second bone below shows.
    const std::vector<uint8_t> empty = tools::WriteNodeGroups({{}, {1}});
    EXPECT_EQ(ReadNodeGroups(empty.data(), empty.size(), 6, out, 2), GROUP_FILE_EMPTY_NODE);

    const std::vector<std::vector<int32_t>> bones = {{300, 1}, {}, {7}};
    bytes = tools::WriteBoneGroups(bones);
    // Bone files store 16-bit words with the high byte first: 00 02 is the count of the first bone
    // and 01 2C is 256 + 44 = 300, its first vertex.
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x02);
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[3], 0x2C);
    ASSERT_EQ(ReadBoneGroups(bytes.data(), bytes.size(), 301, out, 3), GROUP_FILE_OK);
    for (int g = 0; g < 3; ++g) EXPECT_EQ(out[g], bones[static_cast<size_t>(g)]);
    EXPECT_EQ(ReadBoneGroups(bytes.data(), bytes.size(), 300, out, 3), GROUP_FILE_BAD_INDEX);
    EXPECT_EQ(ReadBoneGroups(bytes.data(), bytes.size() - 1, 301, out, 3), GROUP_FILE_SHORT);
    // Stored in 16 bits, -1 is 0xFFFF. Read as signed or unsigned, it lies outside the 301
    // vertices.
    bytes = tools::WriteBoneGroups({{-1}});
    EXPECT_EQ(ReadBoneGroups(bytes.data(), bytes.size(), 301, out, 1), GROUP_FILE_BAD_INDEX);
    bytes = tools::WriteBoneGroups({{}});
    bytes[0] = 0xFF;  // a negative count
    // The changed word 0xFF00 is -256 as a signed count, and it is reported as a bad index rather
    // than as a short file.
    EXPECT_EQ(ReadBoneGroups(bytes.data(), bytes.size(), 301, out, 1), GROUP_FILE_BAD_INDEX);
    // A null buffer of length zero counts as a short file and must not be read.
    EXPECT_EQ(ReadBoneGroups(nullptr, 0, 301, out, 1), GROUP_FILE_SHORT);
}

TEST_F(RacerModels, SeamsJoinTheBoneOfTheVertexTheyCopy) {
    const MeshModel* mesh = RiderModel.mesh;
    // One frame is enough here, because the groups name vertex numbers and these don't depend on
    // the frame count.
    const tools::DemoRiderData demo = tools::BuildDemoRider(1);
    // Without seam copies the loop below would have nothing to check and would pass.
    ASSERT_GE(demo.seamCopies, 10);
    int32_t largest = 0;
    for (const auto& b : demo.bones)
        for (int32_t v : b) largest = std::max(largest, v);
    // The written groups name vertices up to `largest`; those after it are the copies made at
    // texture seams. The loader must add each copy to the group found for it in frame 0, otherwise
    // it would be missing from the bone's vertex list.
    for (int32_t v = largest + 1; v < mesh->vertexCount; ++v) {
        const int32_t b = FindBoneGroupOfVertex(mesh->Frame(0), mesh->Frame(0)[v]);
        ASSERT_GE(b, 0) << v;
        const auto& group = RiderModel.bones[b].vertices;
        EXPECT_NE(std::find(group.begin(), group.end(), v), group.end()) << v;
    }
    // Bone 7 (the right glove) takes its copies.
    const auto& glove = RiderModel.bones[7].vertices;
    EXPECT_GT(std::count_if(glove.begin(), glove.end(), [&](int32_t v) { return v > largest; }), 0);
}

TEST_F(RacerModels, ClipsPlayAndEnd) {
    RiderModelInstance m{};
    m.livePose = 1;
    const MeshModel* mesh = RiderModel.mesh;
    // Frame(frameCount) is one past the last stored frame. Posing writes its result there, so the
    // pointer stays good for all the poses below.
    const MeshVertex* work = mesh->Frame(mesh->frameCount);
    const int32_t v = 5;
    ASSERT_EQ(StartRiderClip(&m, 1), 0);
    PoseRiderModel(&m);
    EXPECT_TRUE(Near(Pos(work[v]), Pos(mesh->Frame(40)[v]), 1e-4f));
    // Clip 1 starts at frame 40 and takes 110 of clipTime per frame. A time of 55 is therefore
    // halfway from frame 40 to 41, and 1320 = 12 * 110 reaches frame 52.
    m.clipTime = 55;
    PoseRiderModel(&m);
    const Vec3 a = Pos(mesh->Frame(40)[v]), b = Pos(mesh->Frame(41)[v]);
    EXPECT_TRUE(Near(Pos(work[v]), {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}, 1e-3f));
    m.clipTime = 1320;
    PoseRiderModel(&m);
    // Reaching the end clears the clip number and sets the progress to 1, but this pose still
    // shows the clip's last frame.
    EXPECT_EQ(m.clipNumber, 0);
    EXPECT_EQ(m.clipProgress, 1.0f);
    EXPECT_TRUE(Near(Pos(work[v]), Pos(mesh->Frame(52)[v]), 1e-4f));
    // The step ends it too, drawn or not.
    RiderEntity e{};
    e.model = &m;
    ASSERT_EQ(StartRiderClip(&m, 1), 0);
    // Eleven steps of 110 make 1210 of 1320, which is 11/12, so the clip still runs. The twelfth
    // step reaches the end without a call to PoseRiderModel.
    for (int i = 0; i < 11; ++i) AdvanceRiderClip(nullptr, 110, &e);
    EXPECT_EQ(m.clipNumber, 1);
    EXPECT_FLOAT_EQ(m.clipProgress, 11.0f / 12.0f);
    AdvanceRiderClip(nullptr, 110, &e);
    EXPECT_EQ(m.clipNumber, 0);
    EXPECT_EQ(m.clipProgress, 1.0f);
    // Clip 20 ends at once on the rest frame.
    ASSERT_EQ(StartRiderClip(&m, 20), 0);
    PoseRiderModel(&m);
    EXPECT_EQ(m.clipNumber, 0);
    EXPECT_TRUE(Near(Pos(work[v]), Pos(mesh->Frame(390)[v]), 1e-4f));
    // Clip number 0 means that no clip runs, so it can't be started; 37 and -1 are refused as
    // well.
    for (int32_t bad : {0, 37, -1}) EXPECT_EQ(StartRiderClip(&m, bad), -1) << bad;
    // Written past StartRiderClip and its range check, so posing has to check the number itself
    // and drop the clip.
    m.clipNumber = 99;  // as a damaged replay could leave it
    PoseRiderModel(&m);
    EXPECT_EQ(m.clipNumber, 0);
}

TEST_F(RacerModels, LiveBlendAndSequences) {
    RiderModelInstance m{};
    m.livePose = 1;
    const MeshModel* mesh = RiderModel.mesh;
    const MeshVertex* work = mesh->Frame(mesh->frameCount);
    // Compares the whole work frame with a stored frame, so a pose that moves just some of the
    // vertices correctly doesn't pass.
    auto same = [&](int32_t frame) {
        for (int32_t v = 0; v < mesh->vertexCount; ++v)
            if (!Near(Pos(work[v]), Pos(mesh->Frame(frame)[v]), 1e-3f)) return false;
        return true;
    };
    // With all six inputs at zero and no clip, the live pose is frame 35.
    PoseRiderModel(&m);
    EXPECT_TRUE(same(35));
    m.pose[2] = 1.0f;  // crouch +1, the key frame 2 at (0, 1, 0)
    PoseRiderModel(&m);
    EXPECT_TRUE(same(2));
    m.pose[2] = 0.0f;
    m.pose[5] = 1.0f;  // second foot all out: the sequence's third frame
    PoseRiderModel(&m);
    EXPECT_TRUE(same(352));
    // The sequence runs over frames 350 to 352, two intervals, so 0.75 * 2 = 1.5 lands halfway
    // between 351 and 352.
    m.pose[5] = 0.75f;
    PoseRiderModel(&m);
    {
        const Vec3 a = Pos(mesh->Frame(351)[7]), b = Pos(mesh->Frame(352)[7]);
        EXPECT_TRUE(Near(Pos(work[7]), {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}, 1e-2f));
    }
    // The second foot goes back to zero first, so that its sequence doesn't mix with the first
    // foot's.
    m.pose[5] = 0.0f;
    m.pose[4] = 1.0f;
    m.pose[3] = -1.0f;  // the first foot's steering variant to the negative side
    PoseRiderModel(&m);
    EXPECT_TRUE(same(638));
    // NaN and out-of-range inputs pose finitely.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float wild[][6] = {{nan, nan, nan, nan, nan, nan}, {5, -7, 9, -4, 0, 0}, {0.8f, 0.6f, 0, 0, -3, 0}};
    for (const auto& w : wild) {
        for (int i = 0; i < 6; ++i) m.pose[i] = w[i];
        PoseRiderModel(&m);
        for (int32_t v = 0; v < mesh->vertexCount; ++v) {
            ASSERT_TRUE(std::isfinite(work[v].x) && std::isfinite(work[v].y) && std::isfinite(work[v].z));
        }
        // The bytes are compared because NaN is unequal even to itself. Posing may clamp or
        // replace its inputs for its own use, but must not write them back to the instance.
        EXPECT_EQ(std::memcmp(&m.pose[0], &w[0], sizeof(float)), 0) << "the instance keeps its inputs";
    }
}

TEST(RiderPoseSpace, WeightsRebuildThePoint) {
    InitRiderSkeleton();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(0.1f, 1.0f);
    for (int32_t cell = 0; cell < RIDER_POSE_CELLS; ++cell)
        for (int i = 0; i < 40; ++i) {
            // Weights of at least 0.1 before scaling keep the points away from the cell faces.
            // Dividing by the sum makes them add up to 1.
            float w[4] = {d(rng), d(rng), d(rng), d(rng) * 0.5f};
            const float sum = w[0] + w[1] + w[2] + w[3];
            for (float& x : w) x /= sum;
            const int32_t* k = RIDER_POSE_CELL_TABLE[cell];
            const Vec3 a = RiderKeyPoses[k[0]], b = RiderKeyPoses[k[1]], c = RiderKeyPoses[k[2]];
            // The apex shares the point's crouch.
            const float y = (w[0] * a.y + w[1] * b.y + w[2] * c.y) / (1.0f - w[3]);
            const float side = (i % 2) ? 1.0f : -1.0f;
            // The fourth corner is the apex (0, y, side). As it has the point's own y, y = w0*a.y
            // + w1*b.y + w2*c.y + w3*y, and solving for y gives the division by 1 - w3 above.
            const Vec3 p = {w[0] * a.x + w[1] * b.x + w[2] * c.x, y, w[3] * side};
            float got[4];
            const int32_t found = FindRiderPoseCell(p, got);
            const int32_t* g = RIDER_POSE_CELL_TABLE[found];
            // The apex depends on the point and not on the cell, so it is the same corner even
            // when another cell is found.
            const Vec3 q = {0.0f, p.y, side};
            const Vec3 corners[4] = {RiderKeyPoses[g[0]], RiderKeyPoses[g[1]], RiderKeyPoses[g[2]], q};
            Vec3 r = {0, 0, 0};
            for (int n = 0; n < 4; ++n)
                r = {r.x + got[n] * corners[n].x, r.y + got[n] * corners[n].y, r.z + got[n] * corners[n].z};
            // A neighbouring cell within the containment tolerance may take it.
            EXPECT_TRUE(Near(r, p, found == cell ? 1e-4f : 0.1f)) << cell << " " << found;
            EXPECT_NEAR(got[0] + got[1] + got[2] + got[3], 1.0f, 1e-4f);
        }
}

TEST(RiderBones, LocalAndBackAgree) {
    // The turn about the bone reads the sine table, which must be built first.
    BuildMathTables();
    const Vec3 a = {1.0f, 2.0f, 3.0f}, b = {1.5f, 2.5f, 5.0f}, ref = {0.0f, 0.0f, 1.0f};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    for (int i = 0; i < 200; ++i) {
        const Vec3 p = {a.x + d(rng), a.y + d(rng), a.z + d(rng)};
        // The local form is a distance along the bone in x, a distance from its line in y and an
        // angle around it in z. The angle is measured from the reference direction.
        const Vec3 l = ComputeBoneLocal(p, a, b, ref);
        EXPECT_TRUE(l.z >= 0.0f && l.z < 6.2832f);
        const Vec3 back = BoneLocalToWorld(a, b, ref, l);
        // The turn comes from the sine table: its step times the radius.
        EXPECT_TRUE(Near(back, p, 0.008f * (1.0f + l.y))) << l.x << " " << l.y << " " << l.z << " | " << back.x - p.x << " "
                                          << back.y - p.y << " " << back.z - p.z;
    }
    // The bone along the reference, a vertex on the bone line, coinciding joints.
    const Vec3 up = {0.0f, 0.0f, 1.0f};
    // Each row is the point, the two joints and the reference. The angle or the bone's direction
    // is undefined in these cases, so just finite results are asked for, not a return to the same
    // point.
    const Vec3 cases[][4] = {
        {{0.3f, 0.2f, 1.0f}, {0, 0, 0}, {0, 0, 2}, up},
        {{0.0f, 0.0f, 1.0f}, {0, 0, 0}, {0, 0, 2}, {1, 0, 0}},
        {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, {1, 1, 1}, up},
    };
    for (const auto& c : cases) {
        const Vec3 l = ComputeBoneLocal(c[0], c[1], c[2], c[3]);
        EXPECT_TRUE(std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.z));
        const Vec3 back = BoneLocalToWorld(c[1], c[2], c[3], l);
        EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z));
    }
    // A bone of zero length gives no direction to move in, so the result is the first joint
    // whatever the local position.
    EXPECT_TRUE(Near(BoneLocalToWorld(a, a, ref, {0.5f, 1.0f, 1.0f}), a, 1e-6f));
}

TEST_F(RacerModels, JointsOfTheRestFrameRedrawIt) {
    MeshModel* mesh = RiderModel.mesh;
    // GetNodeCentre reads the mesh's current frame, so this must be set before the joints are
    // taken from it.
    mesh->currentFrame = mesh->Frame(RIDER_REST_FRAME);
    RiderRagdoll& ragdoll = *ConstructRiderRagdoll(new RiderRagdoll{});
    ASSERT_NE(ragdoll.spring.particles, nullptr);
    for (int32_t i = 0; i < RIDER_JOINTS; ++i) GetNodeCentre(i, &ragdoll.spring.particles[i].position);
    RiderModelInstance m{};
    // The bone reference of the set-up was taken in frame 0; the rest frame
    // puts the same three joints elsewhere, so compare against the
    // reference the bones were measured with.
    mesh->currentFrame = mesh->Frame(0);
    Vec3 c[3];
    for (int i = 0; i < 3; ++i) GetNodeCentre(i, &c[i]);
    Vec3 ref0;
    ComputeTriangleNormal(c, &ref0);
    Vec3 ref390;
    // Joints 0, 1 and 2 span the triangle whose normal is the bones' reference direction.
    const Vec3 p[3] = {ragdoll.spring.particles[0].position, ragdoll.spring.particles[1].position,
                       ragdoll.spring.particles[2].position};
    ComputeTriangleNormal(p, &ref390);
    ASSERT_TRUE(Near(ref0, ref390, 1e-3f)) << "frames 0 and 390 hold the torso alike";
    // Rebuilds the vertices from the 15 joints and the local positions measured at loading. With
    // the joints of the rest frame, the work frame has to match that frame.
    DrawRiderFromJoints(&ragdoll, &m, nullptr);
    const MeshVertex* work = mesh->Frame(mesh->frameCount);
    for (int32_t v = 0; v < mesh->vertexCount; ++v)
        EXPECT_TRUE(Near(Pos(work[v]), Pos(mesh->Frame(RIDER_REST_FRAME)[v]), 0.01f)) << v;
    DestroyRiderRagdoll(&ragdoll);  // frees the record too
}

TEST_F(RacerModels, JointsWithoutTheModelAreASeatedRider) {
    RiderModelInstance m{};
    Vec3 with, without;
    ASSERT_EQ(GetJointPosition(2, &with, &m), 0);
    // Frees the assets in mid-test to reach the paths without a model. The load at the end
    // restores the state that SetUp left.
    FreeSharedRacerAssets();
    ASSERT_EQ(GetJointPosition(2, &without, &m), 0);
    EXPECT_GT(without.z, 0.5f);
    EXPECT_EQ(GetJointPosition(15, &without, &m), -1);
    EXPECT_EQ(GetJointPosition(-1, &without, &m), -1);
    // Drawing calls without the model do nothing.
    Matrix4 id;
    SetIdentityMatrix4(&id);
    EXPECT_EQ(DrawRiderModel(&m, &id, nullptr), 0);
    EXPECT_EQ(DrawRiderFromJoints(nullptr, &m, nullptr), 0);
    RiderEntity e{};
    SetIdentityMatrix4(&e.bikeFrame);
    EXPECT_EQ(DrawBikeModel(&e, nullptr, "x"), 0);
    ASSERT_EQ(LoadSharedRacerAssets(nullptr), 0);
}

}  // namespace

namespace {

// A data file of the demo set with some members changed.
class DamagedSet : public ::testing::Test {
protected:
    // Applies the change after the whole demo set is added and before it is written. The cache is
    // then open but no model is loaded, so the test can check the loader's own result. A test that
    // calls this again must first free the model and the cache.
    void Write(const std::function<void(tools::DemoDataFile&)>& change) {
        BuildMathTables();
        CreateImageHeap();
        tools::DemoDataFile data;
        tools::AddDemoSkins(data);
        tools::AddDemoMenuArt(data);
        tools::AddDemoBike(data);
        tools::AddDemoRider(data);
        change(data);
        ASSERT_TRUE(tools::WriteDemoDataFile(folder_.Path(), data));
        ASSERT_EQ(MakeLoadCache((folder_.Path() + tools::kDemoDataFileName).c_str()), 1);
    }
    // A name that matches no member changes nothing and reports nothing, so case and backslashes
    // must be as in the demo set.
    static void Replace(tools::DemoDataFile& data, const std::string& name, std::vector<uint8_t> bytes) {
        for (auto& m : data.members)
            if (m.name == name) m.data = std::move(bytes);
    }
    static void Remove(tools::DemoDataFile& data, const std::string& name) {
        data.members.erase(std::remove_if(data.members.begin(), data.members.end(),
                                          [&](const auto& m) { return m.name == name; }),
                           data.members.end());
    }
    // Also runs after a test that has already freed its model and cache, so both calls must accept
    // having nothing to free.
    void TearDown() override {
        FreeSharedRacerAssets();
        FreeLoadCache();
    }
    os::TempFolder folder_;
};

TEST_F(DamagedSet, ARiderShortOfFramesIsRefused) {
    Write([](tools::DemoDataFile& d) { Replace(d, "RIDER\\Rider.jm5", tools::WriteJm5(tools::BuildDemoRider(722).mesh)); });
    // Too few frames are reported with this code as well, so it doesn't always mean that memory
    // ran out.
    EXPECT_EQ(LoadRiderModel(nullptr), RIDER_OUT_OF_MEMORY);
    EXPECT_EQ(RiderModel.mesh, nullptr);
    // Riding goes on: posing and joints without the model.
    RiderModelInstance m{};
    m.livePose = 1;
    PoseRiderModel(&m);
    Vec3 j;
    EXPECT_EQ(GetJointPosition(0, &j, &m), 0);
}

TEST_F(DamagedSet, DamagedGroupsKeepTheRiderButNotItsFall) {
    // The three kinds of damage are a count of one with no index after it, a vertex number beyond
    // the mesh, and fifteen nodes without vertices.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"RIDER\\NODE01.dmp", {1, 0, 0, 0}},
        {"RIDER\\BONE02.dmp", tools::WriteBoneGroups({{5000}})},
        {"RIDER\\NODE01.dmp", tools::WriteNodeGroups(std::vector<std::vector<int32_t>>(15))},
    };
    for (const auto& c : cases) {
        Write([&](tools::DemoDataFile& d) { Replace(d, c.name, c.bytes); });
        ASSERT_EQ(LoadRiderModel(nullptr), 0) << c.name;
        EXPECT_NE(RiderModel.mesh, nullptr);
        EXPECT_EQ(RiderModel.groupsLoaded, 0) << c.name;
        // One bad file empties the groups of every bone, so that no half-loaded set is used.
        for (const auto& b : RiderModel.bones) EXPECT_TRUE(b.vertices.empty());
        RiderModelInstance m{};
        Vec3 j;
        EXPECT_EQ(GetJointPosition(2, &j, &m), 0);
        EXPECT_GT(j.z, 0.5f) << "the seated stand-in joints";
        FreeRiderModel();
        FreeLoadCache();
    }
}

TEST_F(DamagedSet, AMissingMeshLeavesOnlyWhatLoadedBeforeIt) {
    Write([](tools::DemoDataFile& d) { Remove(d, "BIKES\\rearfrks.JM5"); });
    meshtest::RecordingAdapter adapter;
    EXPECT_EQ(LoadBikeModel(&adapter), BIKE_LOAD_INCOMPLETE);
    EXPECT_EQ(BikeModel.complete, 0);
    EXPECT_EQ(BikeModel.loaded[BIKE_WHEEL], 1);
    // The handlebar comes after the removed mesh in the load order and the wheel before it, so
    // loading stops at the first failure.
    EXPECT_EQ(BikeModel.loaded[BIKE_HANDLEBAR], 0);
    RiderEntity e{};
    SetIdentityMatrix4(&e.bikeFrame);
    RenderContext context{};
    context.adapter = &adapter;
    DrawBikeModel(&e, &context, nullptr);
    int32_t wheels = 0, others = 0;
    // Transform calls are told apart by their vertex count: one equal to the wheel mesh's counts
    // as a wheel, anything else as another part.
    for (const auto& c : adapter.calls)
        if (c.kind == meshtest::Call::TRANSFORM || c.kind == meshtest::Call::TRANSFORM_LIST)
            (c.a == BikeModel.meshes[BIKE_WHEEL]->vertexCount ? wheels : others)++;
    EXPECT_EQ(wheels, 1) << "the front wheel alone";
    EXPECT_EQ(others, 0) << "no handlebar that never loaded";
    FreeBikeModel();
}

}  // namespace
