// The racers' draw callbacks on a recording adapter: what each racer draws
// (bike parts, rider, marker, arrows, shadow) under the event settings, the
// "Sun" and the crash.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/ConfigRecord.h"
#include "os/PathsTempFolder.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "sim/BikeModel.h"
#include "render/DynamicLights.h"
#include "sim/RacerDrawing.h"
#include "sim/RiderModel.h"
#include "tests/render/MeshTestSupport.h"
#include "tests/sim/RiderTestSupport.h"
#include "tools/gendemo/DemoBike.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "tools/gendemo/DemoRider.h"
#include "tools/gendemo/DemoSkins.h"
#include "world/Camera.h"
#include "world/WorldList.h"
#include "world/AiTrack.h"

namespace {

using rider_test::RiderWorldTest;

// Runs the draw callbacks against an adapter that only records its calls. The tests tell what was
// drawn by the vertex and index counts in those calls, so no display is needed.
class RacerDrawing : public RiderWorldTest {
protected:
    // The demo data file is written once for the whole suite, and each test's SetUp then loads it
    // into a fresh cache.
    static void SetUpTestSuite() {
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
    void SetUp() override {
        RiderWorldTest::SetUp();
        // The cache must be open before the shared racer assets are loaded from it.
        ASSERT_EQ(MakeLoadCache((folder_->Path() + tools::kDemoDataFileName).c_str()), 1);
        ASSERT_EQ(LoadSharedRacerAssets(&adapter_), 0);
        // Textures need a device; numbers stand in for them.
        SharedRacerAssets.shadowTexture = 77;
        context_ = RenderContext{};
        // A plane with a zero normal gives the same distance for each point, here 1 on the inner
        // side, so nothing is culled wherever the racer stands.
        for (FrustumPlane& p : context_.planes) p = {{0.0f, 0.0f, 0.0f}, 1.0f};
        SetIdentityMatrix4(&screen_);
        // The context only points at screen_, so a test that changes the matrix changes the
        // projection of its next draw.
        context_.screenMatrix = &screen_;
        context_.viewportWidth = 640;
        context_.viewportHeight = 480;
        context_.adapter = &adapter_;
        ASSERT_EQ(CreateCamera(&camera_, "Main Camera", nullptr), 0);
    }
    void TearDown() override {
        DestroyCamera(camera_);
        FreeSharedRacerAssets();
        FreeLoadCache();
        // Tests point this at entries on their own stack, so it must not outlive them, not even
        // when an assertion ends a test early.
        CurrentEvent = nullptr;
        RiderWorldTest::TearDown();
    }
    // A "Sun" scene object carrying its light, as the light pool makes it.
    DynamicLight* AddSun() {
        SceneObjectDesc d{};
        std::snprintf(d.name, sizeof d.name, "Sun");
        SceneObject* sun = nullptr;
        EXPECT_EQ(CreateSceneObject(&sun, &d), 0);
        // Starts from a fresh light, so nothing from an earlier call is kept.
        sunLight_ = DynamicLight{};
        sunLight_.object = sun;
        sunLight_.kind = 2;
        SetLightIntensity(&sunLight_, 0.75f);
        sun->behaviourData = &sunLight_;
        return &sunLight_;
    }
    // Three alternatives at sequence 0 and one at 1.
    static void Fork() {
        FreeAiTrack();
        // Nodes 0 to 2 lie at x -20, 0 and 20 with y 50 and share sequence 0. Node 3 lies at x 0,
        // y 150 with sequence 1, so the three ways meet again there.
        for (int i = 0; i < 4; ++i) {
            AiTrackNode n{};
            n.sequence = static_cast<uint8_t>(i < 3 ? 0 : 1);
            n.target = {static_cast<float>(i < 3 ? (i - 1) * 20 : 0), i < 3 ? 50.0f : 150.0f, 0.0f};
            AiTrack.nodes.push_back(n);
        }
        AiTrack.startNode = 0;
        // The index is built from the nodes, so it must be built anew after they change.
        BuildAiTrackIndex();
    }
    // Counts the transforms that have the mesh's number of vertices. Meshes of equal size would be
    // counted together, which is why TheMeshesHaveTellingSizes checks that they differ.
    int32_t Drawn(const MeshModel* mesh) const {
        int32_t n = 0;
        for (const auto& c : adapter_.calls)
            if ((c.kind == meshtest::Call::TRANSFORM || c.kind == meshtest::Call::TRANSFORM_LIST) &&
                c.a == mesh->vertexCount)
                ++n;
        return n;
    }
    // The shadow is not a loaded mesh; it is known by its draw call, which must match the grid in
    // both its vertices and its indices.
    int32_t Shadows() const {
        int32_t n = 0;
        for (const auto& c : adapter_.calls)
            if (c.kind == meshtest::Call::DRAW && c.a == SHADOW_GRID_VERTICES && c.b == SHADOW_GRID_INDICES) ++n;
        return n;
    }
    void Draw(RiderEntity* e) {
        // Forgets earlier calls, so the counts are for this one draw.
        adapter_.calls.clear();
        DrawRiderEntity(e->object, &context_);
    }

    // Static, because it is shared by all tests of the suite and made before any fixture object
    // exists.
    static os::TempFolder* folder_;
    meshtest::RecordingAdapter adapter_;
    RenderContext context_{};
    Matrix4 screen_{};
    CameraObject* camera_ = nullptr;
    DynamicLight sunLight_{};
};
os::TempFolder* RacerDrawing::folder_ = nullptr;

TEST_F(RacerDrawing, TheMeshesHaveTellingSizes) {
    std::vector<int32_t> sizes = {RiderModel.mesh->vertexCount, SharedRacerAssets.marker->vertexCount,
                                  SharedRacerAssets.arrow->vertexCount, SHADOW_GRID_VERTICES};
    for (const MeshModel* m : BikeModel.meshes) sizes.push_back(m->vertexCount);
    // The three bodies are alike; the rest must differ to be told apart.
    std::vector<int32_t> distinct(sizes.begin(), sizes.begin() + 4);
    // Starts at the wheel and so leaves out the bodies that come before it.
    for (int32_t i = BIKE_WHEEL; i < BIKE_MESHES; ++i) distinct.push_back(BikeModel.meshes[i]->vertexCount);
    // Sorting puts equal sizes side by side, so adjacent_find reaches the end only if no size
    // occurs twice.
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(std::adjacent_find(distinct.begin(), distinct.end()), distinct.end());
}

TEST_F(RacerDrawing, BikeRiderAndShadowUnderTheSun) {
    RiderEntity* e = Make(RIDER_KIND_AI);
    ASSERT_NE(e, nullptr);
    Draw(e);
    EXPECT_EQ(Drawn(RiderModel.mesh), 1);
    // One mesh serves both wheels and is transformed once for each.
    EXPECT_EQ(Drawn(BikeModel.meshes[BIKE_WHEEL]), 2);
    EXPECT_EQ(Drawn(BikeModel.meshes[BIKE_HANDLEBAR]), 1);
    EXPECT_EQ(Shadows(), 0) << "no Sun, no shadow";
    DynamicLight* sun = AddSun();
    // The same racer is drawn again with only the Sun added, so the new shadow can come from
    // nothing else.
    Draw(e);
    EXPECT_EQ(Shadows(), 1);
    EXPECT_FLOAT_EQ(sun->intensity, 0.75f) << "the Sun gets its intensity back";
    // The racer's rider frame is the bike model's body matrix.
    BikePartMatrices m;
    ComputeBikePartMatrices(e, &m);
    // Compared exactly and without a tolerance, as both must come from the same calculation on the
    // same pose.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(e->riderFrame.m[k], m.body.m[k]);
    WorldListEntry shadowless;
    shadowless.trackId = SHADOWLESS_WORLD_ID;
    CurrentEvent = &shadowless;
    Draw(e);
    EXPECT_EQ(Shadows(), 0) << "world 4001";
    CurrentEvent = nullptr;
    SharedRacerAssets.shadowTexture = 0;
    Draw(e);
    EXPECT_EQ(Shadows(), 0) << "no shadow texture: no white rectangle";
    // Out of view by more than 5: nothing at all.
    SharedRacerAssets.shadowTexture = 77;
    // Now each point lies 6 outside each plane, beyond the margin of 5 within which a racer is
    // still drawn.
    for (FrustumPlane& p : context_.planes) p = {{0.0f, 0.0f, 0.0f}, -6.0f};
    Draw(e);
    EXPECT_TRUE(adapter_.calls.empty());
}

TEST_F(RacerDrawing, TheWatchedRacerSeesTheWay) {
    Fork();
    RiderEntity* player = Make(RIDER_KIND_PLAYER);
    RiderEntity* ai = Make(RIDER_KIND_AI, 20.0f, 0.0f);
    ASSERT_TRUE(player && ai);
    // Both racers are heading for sequence 0, the one with three alternatives.
    player->body->targetSequence = 0;
    ai->body->targetSequence = 0;
    // Picks the middle alternative, node 1 at (0, 50). Its arrow points on to node 3 at (0, 150).
    ai->body->chosenAlternative = 1;
    const MeshModel* arrow = SharedRacerAssets.arrow;
    const MeshModel* marker = SharedRacerAssets.marker;
    Draw(player);
    EXPECT_EQ(Drawn(arrow), 0) << "not watched";
    // Being watched means being the camera's target. Nothing else differs from the draw before.
    camera_->target = player;
    Draw(player);
    EXPECT_EQ(Drawn(arrow), 3) << "one per alternative at the fork";
    camera_->target = ai;
    Draw(ai);
    EXPECT_EQ(Drawn(arrow), 1) << "a computer rider's chosen line";
    // In mode 2 the course marker takes the arrow's place for the same watched racer.
    Config.eventMode = 2;
    Draw(ai);
    EXPECT_EQ(Drawn(arrow), 0);
    EXPECT_EQ(Drawn(marker), 1);
    Config.eventMode = 0;
    WorldListEntry category2;
    category2.category = 2;
    CurrentEvent = &category2;
    Draw(ai);
    // The sum is zero only if neither was drawn, since counts cannot be negative.
    EXPECT_EQ(Drawn(arrow) + Drawn(marker), 0);
    CurrentEvent = nullptr;
    // A next point straight above P gives no heading: that arrow is left out.
    AiTrack.nodes[3].target = AiTrack.nodes[1].target;
    // Nodes 1 and 3 now both lie at (0, 50), so the way from one to the other has no length and no
    // direction.
    BuildAiTrackIndex();
    Draw(ai);
    EXPECT_EQ(Drawn(arrow), 0);
}

TEST_F(RacerDrawing, ACrashedRacerRidesNoMore) {
    RiderEntity* e = Make(RIDER_KIND_PLAYER);
    ASSERT_NE(e, nullptr);
    // The body is marked as no longer riding before the crash is handled, as the handler is called
    // directly here and not through an update.
    e->body->riding = 0;
    HandleRiderCrash(e);
    ASSERT_TRUE(e->body->crashedRiderPresent);
    ASSERT_NE(e->body->crashedRider, nullptr);
    // The fallen rider starts where the model's joints were.
    for (int32_t i : {2, 4, 12}) {
        Vec3 joint;
        GetJointPosition(i, &joint, e->model);
        // Joints are in the model's own space and particles in the world's, so the joint goes
        // through the rider frame first. The same index names the joint and its particle.
        const Vec4 in = {joint.x, joint.y, joint.z, 1.0f};
        Vec4 out;
        TransformVec4(&e->riderFrame, &in, &out);
        const Vec3 p = e->body->ragdoll->spring.particles[i].position;
        EXPECT_NEAR(p.x, out.x, 1e-4f) << i;
        EXPECT_NEAR(p.y, out.y, 1e-4f) << i;
        EXPECT_NEAR(p.z, out.z, 1e-4f) << i;
    }
    Draw(e);
    // After the crash the racer's own callback draws the bike alone. The rider's mesh comes from
    // the ragdoll entity, drawn separately below.
    EXPECT_EQ(Drawn(RiderModel.mesh), 0);
    EXPECT_EQ(Drawn(BikeModel.meshes[BIKE_HANDLEBAR]), 1);
    // Cleared by hand, because this draw does not go through Draw, which would do it.
    adapter_.calls.clear();
    DrawRagdollEntity(e->body->crashedRider, &context_);
    EXPECT_EQ(Drawn(RiderModel.mesh), 1);
}

TEST_F(RacerDrawing, RemoteRacersCarryTheirNames) {
    RiderEntityDesc d = Desc(RIDER_KIND_REMOTE);
    d.name = "Ann";
    d.netSlot = 2;
    RiderEntity* e = Make(d);
    ASSERT_NE(e, nullptr);
    // The label's glyphs go through the quad batch, which the fixture does not set up.
    ASSERT_EQ(InitQuadBatch(&adapter_, 64), 0);
    SetQuadBatchScreenSize(640, 480);
    // The camera looks along +y from behind the bike: w = distance ahead.
    screen_ = Matrix4{};
    screen_.m[0] = 1.0f;   // x
    screen_.m[6] = 1.0f;   // z to screen y
    screen_.m[9] = 0.01f;  // depth
    screen_.m[7] = 1.0f;   // w = y
    // Together with the line above this makes w = y + 10, as if the eye stood at y -10. A label
    // point at y 2.5 has w 12.5 and is in front.
    screen_.m[15] = 10.0f;
    Draw(e);
    int32_t quads = 0;
    // Each glyph is a quad of four vertices, so the three letters of the name make 12.
    for (const auto& c : adapter_.calls)
        if (c.kind == meshtest::Call::DRAW && c.a == 12) ++quads;
    EXPECT_EQ(quads, 1) << "three glyphs in one call";
    // Behind the eye: no label.
    screen_.m[7] = -1.0f;
    // Both signs are turned, so w = -y - 10 and the same point at y 2.5 now has w -12.5, behind
    // the eye.
    screen_.m[15] = -10.0f;
    Draw(e);
    quads = 0;
    for (const auto& c : adapter_.calls)
        if (c.kind == meshtest::Call::DRAW && c.a == 12) ++quads;
    EXPECT_EQ(quads, 0);
    // The batch was given the fixture's adapter, so it is freed while that still exists.
    FreeQuadBatch();
}

}  // namespace
