/*
 * Checks the particle pool from spawning through ageing to the quads sent to the device. The tests
 * share the global ParticleSystems, so each one that needs particles loads a pool of its own size
 * and TearDown releases it. Templates made by Dirt are spawned into numbered lists, and the tests
 * then walk those lists, step time in 40 ms updates or build quads from them. Only the last test
 * starts the display and a quad batch, because it counts real device draws.
 */
#include "render/ParticleSystems.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/QuadBatcher.h"
#include "render/RenderContext.h"
#include "tests/render/RenderBackendFixture.h"

namespace {

Particle Dirt(Vec3 at = {0, 10, 0}) {
    Particle p;
    MakeDirtParticle(&p, at, {0, 0, 0}, 0, 0.0f, 0xFF806040u);
    return p;
}

class ParticleSystemsTest : public RendererTest {
protected:
    // Runs after tests that never made a pool or a batch too, so both calls have to accept that.
    // The fixture's display is destroyed only after this returns.
    void TearDown() override {
        FreeParticleSystems();
        FreeQuadBatch();
    }
    // Walks the links instead of trusting the live counter, so the two can be checked against each
    // other.
    int32_t Count(int32_t list) {
        int32_t n = 0;
        for (Particle* p = ParticleSystems.lists[list].head; p; p = p->next) ++n;
        return n;
    }
};

TEST_F(ParticleSystemsTest, PoolSizesByDetailAndTheFullPool) {
    EXPECT_EQ(ParticlePoolSizeForDetail(0), 128);
    EXPECT_EQ(ParticlePoolSizeForDetail(1), 256);
    EXPECT_EQ(ParticlePoolSizeForDetail(2), 512);
    EXPECT_EQ(ParticlePoolSizeForDetail(3), 0);
    EXPECT_EQ(ParticlePoolSizeForDetail(-1), 0);
    ASSERT_EQ(LoadParticleSystems(nullptr, ParticlePoolSizeForDetail(0)), 0);
    const Particle t = Dirt();
    // One template serves all 128 spawns, each of which takes its own node from the pool.
    for (int i = 0; i < 128; ++i) ASSERT_NE(SpawnParticle(&t, 0), nullptr) << i;
    EXPECT_EQ(SpawnParticle(&t, 0), nullptr);  // the 129th does nothing
    EXPECT_EQ(Count(0), 128);
    EXPECT_EQ(ParticleSystems.live, 128);
}

TEST_F(ParticleSystemsTest, WithoutAPoolNothingSpawnsOrUpdates) {
    const Particle t = Dirt();
    EXPECT_EQ(SpawnParticle(&t, 0), nullptr);
    UpdateParticleSystems(40);
    // Both arguments are null, so without a pool the draw has to return before using them.
    DrawParticleSystems(nullptr, nullptr);
    EXPECT_FALSE(ParticlePoolExists());
}

TEST_F(ParticleSystemsTest, GroundIdsPickTheirLists) {
    struct Case {
        int32_t id, list;
    };
    // The lists do not follow plain ranges of ids: 33 lies between 16 and 48, which share list 1,
    // yet it goes to list 2.
    for (const Case c : {Case{0, 0}, {2, 0}, {16, 1}, {48, 1}, {254, 1}, {33, 2}, {64, 3}, {81, 4},
                         {PARTICLE_EXHAUST_ID, PARTICLE_LIST_EXHAUST}})
        EXPECT_EQ(ParticleListForGround(c.id), c.list) << c.id;
}

TEST_F(ParticleSystemsTest, DirtLivesTwentyUpdatesAndExhaustRises) {
    ASSERT_EQ(LoadParticleSystems(nullptr, 16), 0);
    Particle d = Dirt();
    // Fixes the starting frame because the lifetime depends on it. From frame 0, 19 updates make
    // 760 ms, still under 792, and the 20th makes 800.
    d.frameIndex = 0;
    ASSERT_NE(SpawnParticle(&d, 1), nullptr);
    for (int i = 0; i < 19; ++i) UpdateParticleSystems(40);
    EXPECT_EQ(Count(1), 1);
    UpdateParticleSystems(40);
    EXPECT_EQ(Count(1), 0);  // 792 ms run out at the 20th update
    // One that starts late in its frames ends when it reaches the last one.
    d.frameIndex = 21;
    // List 1 is empty again here, so the counts below concern this particle alone. It is still
    // there after 80 ms and gone after 120.
    ASSERT_NE(SpawnParticle(&d, 1), nullptr);
    UpdateParticleSystems(40);
    UpdateParticleSystems(40);
    EXPECT_EQ(Count(1), 1);
    UpdateParticleSystems(40);
    EXPECT_EQ(Count(1), 0);

    Particle e;
    MakeExhaustParticle(&e, {0, 0, 0}, {0, 0, 0}, 1);
    Particle* p = SpawnParticle(&e, PARTICLE_LIST_EXHAUST);
    ASSERT_NE(p, nullptr);
    float previous = 0.0f;
    for (int i = 1; i <= 5; ++i) {
        UpdateParticleSystems(40);
        EXPECT_GT(p->velocity.z, previous);
        // Each update keeps 99% of the upward speed and adds 7 * 0.04 = 0.28: first 0.28, then
        // 0.2772 + 0.28 = 0.5572.
        EXPECT_NEAR(p->velocity.z - previous * 0.99f, 7.0f * 0.04f, 1e-4f) << i;
        previous = p->velocity.z;
    }
    EXPECT_EQ(p->cell, &ParticleSystems.cells[1][static_cast<size_t>(p->frameIndex) * 4]);
}

TEST_F(ParticleSystemsTest, QuadsBehindTheCameraOrPastTheFarPlaneAreNotDrawn) {
    ASSERT_EQ(LoadParticleSystems(nullptr, 8), 0);
    // A view-projection that keeps x and z and maps depth y to y / 100 (w = 1).
    Matrix4 m = {};
    m.m[0] = 1.0f, m.m[5] = 0.01f, m.m[10] = 1.0f, m.m[15] = 1.0f;
    // The depths become -0.05, 0, 0.5, 1 and 1.5. Only 0.5 survives, so a point exactly on either
    // limit is dropped as well.
    for (float y : {-5.0f, 0.0f, 50.0f, 100.0f, 150.0f}) {
        Particle p = Dirt({0, y, 0});
        SpawnParticle(&p, 2);
    }
    std::vector<ScreenQuad> out(8);
    ASSERT_EQ(BuildParticleQuads(ParticleSystems.lists[2], &m, out.data(), 8), 1);
    EXPECT_FLOAT_EQ(out[0].z, 0.5f);
    EXPECT_LT(out[0].x0, 0.5f);
    EXPECT_GT(out[0].x1, 0.5f);
    // A negative w would turn a point behind the eye into a depth inside the view.
    Matrix4 flipped = m;
    // At y = 50 this gives depth -0.5 and w = -1, which divide to 0.5 again, so only the sign of w
    // can reject it.
    flipped.m[5] = -0.01f, flipped.m[15] = -1.0f;
    EXPECT_EQ(BuildParticleQuads(ParticleSystems.lists[2], &flipped, out.data(), 8), 0);
    // Off to the side by more than its size: dropped too.
    Particle far = Dirt({5, 50, 0});
    // Uses another list because list 2 still holds the particle that is drawn with m.
    SpawnParticle(&far, 3);
    EXPECT_EQ(BuildParticleQuads(ParticleSystems.lists[3], &m, out.data(), 8), 0);
}

TEST_F(ParticleSystemsTest, ThreeHundredQuadsGoToTheDeviceInTwoCalls) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
    SetQuadBatchScreenSize(640, 480);
    ASSERT_EQ(LoadParticleSystems(&gRenderDeviceAdapter, 512), 0);
    for (int i = 0; i < 300; ++i) {
        Particle p = Dirt({0, 10, 0});
        SpawnParticle(&p, 0);
    }
    Matrix4 m = {};
    m.m[0] = 1.0f, m.m[5] = 0.01f, m.m[10] = 1.0f, m.m[15] = 1.0f;
    RenderContext context{};
    context.viewProjectionMatrix = &m;
    context.adapter = &gRenderDeviceAdapter;
    gRenderDeviceAdapter.BeginFrame();
    // Cleared after BeginFrame so that start-up and frame-opening calls stay out of the log.
    device_.calls.clear();
    DrawParticleSystems(&context, &gRenderDeviceAdapter);
    // Comes before the log is read, so triangles the adapter may still be holding are counted too.
    gRenderDeviceAdapter.FlushAlphaTriangles();
    int draws = 0, triangles = 0;
    for (const auto& c : device_.calls) {
        if (c.name != "DrawIndexed") continue;
        ++draws;
        triangles += static_cast<int>(c.args[2]) / 3;
    }
    gRenderDeviceAdapter.EndFrame();
    // A batch of 256 cannot hold 300 quads but two can, as 256 + 44. Two triangles per quad make
    // 600, so none may be lost at the split.
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(triangles, 600);
}

}  // namespace
