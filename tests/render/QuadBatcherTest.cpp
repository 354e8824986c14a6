/*
 * Checks how screen quads given in fractions of the screen become pixel vertices and indices in a
 * single adapter call. The fixture sets up a batch of 256 quads on a recording adapter with a 640
 * by 480 screen, and the tests read back what arrived there. The batch is state shared behind free
 * functions, so it has to be initialised before drawing and freed after each test. Refused draws
 * are recognised by a return of 1.
 */
#include "render/QuadBatcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/RenderDeviceAdapter.h"

namespace {

// Records the one call the batcher makes.
class RecordingAdapter : public RenderDeviceAdapter {
public:
    struct Call {
        int32_t primitive;
        std::vector<os::TLVertex> vertices;
        std::vector<uint16_t> indices;
        uint32_t flags;
    };
    int32_t DrawIndexedTriangles(int32_t primitiveType, int32_t vertexCount, const os::TLVertex* vertices,
                                 int32_t indexCount, const uint16_t* indices, uint32_t flags) override {
        // Copies both arrays, so a record stays readable after the batch storage is filled again
        // or freed.
        calls.push_back({primitiveType, std::vector<os::TLVertex>(vertices, vertices + vertexCount),
                         std::vector<uint16_t>(indices, indices + indexCount), flags});
        return 0;
    }
    std::vector<Call> calls;
};

class QuadBatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitQuadBatch(&adapter, 256), 0);
        SetQuadBatchScreenSize(640, 480);
    }
    // The batch was given the adapter's address, so it is released while that member still exists.
    void TearDown() override { FreeQuadBatch(); }
    RecordingAdapter adapter;
};

// Left, top, right and bottom of the texture rectangle, all different so that a swapped pair shows
// up.
const float kTex[4] = {0.25f, 0.5f, 0.75f, 1.0f};

TEST_F(QuadBatcherTest, FullScreenQuad) {
    const ScreenQuad q = {0, 0, 1, 1, 0.5f, 0x80FF0000u, kTex};
    EXPECT_EQ(DrawQuad(&q), 0);
    ASSERT_EQ(adapter.calls.size(), 1u);
    const auto& c = adapter.calls[0];
    EXPECT_EQ(c.primitive, 4);
    EXPECT_EQ(c.flags, 0u);
    ASSERT_EQ(c.vertices.size(), 4u);
    // Corners run from top left to top right, bottom right and bottom left; both triangles share
    // the diagonal from 0 to 2.
    EXPECT_EQ(c.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    const struct { float x, y, u, v; } expected[4] = {
        {0, 0, 0.25f, 0.5f}, {640, 0, 0.75f, 0.5f}, {640, 480, 0.75f, 1.0f}, {0, 480, 0.25f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.vertices[i].x, expected[i].x) << i;
        EXPECT_EQ(c.vertices[i].y, expected[i].y) << i;
        EXPECT_EQ(c.vertices[i].u, expected[i].u) << i;
        EXPECT_EQ(c.vertices[i].v, expected[i].v) << i;
        EXPECT_EQ(c.vertices[i].z, 0.5f);
        EXPECT_EQ(c.vertices[i].rhw, 1.0f);
        EXPECT_EQ(c.vertices[i].diffuse, 0x80FF0000u);
        EXPECT_EQ(c.vertices[i].specular, 0xFF000000u);
    }
}

TEST_F(QuadBatcherTest, MirroredTextureAndScreenSize) {
    // Takes effect on the existing batch without a new InitQuadBatch: 0.25 * 800 = 200 and 0.5 *
    // 600 = 300.
    SetQuadBatchScreenSize(800, 600);
    const float mirrored[4] = {1, 0, 0, 1};
    const ScreenQuad q = {0.25f, 0.5f, 0.5f, 1.0f, 0, 0xFFFFFFFFu, mirrored};
    DrawQuad(&q);
    const auto& v = adapter.calls.at(0).vertices;
    EXPECT_EQ(v[0].x, 200.0f);
    EXPECT_EQ(v[0].y, 300.0f);
    EXPECT_EQ(v[2].x, 400.0f);
    EXPECT_EQ(v[2].y, 600.0f);
    EXPECT_EQ(v[0].u, 1.0f); // left edge shows the texture's right edge
    EXPECT_EQ(v[1].u, 0.0f);
}

TEST_F(QuadBatcherTest, ArraysGoInOneCallUpToTheCapacity) {
    std::vector<ScreenQuad> quads(257);
    for (size_t i = 0; i < quads.size(); ++i)
        quads[i] = {static_cast<float>(i) / 256.0f, 0, 1, 1, 0, static_cast<uint32_t>(i), kTex};
    // One quad too many refuses the whole array instead of drawing the first 256, and an empty
    // array is refused as well. Neither reaches the adapter.
    EXPECT_EQ(DrawQuads(quads.data(), 257), 1);
    EXPECT_EQ(DrawQuads(quads.data(), 0), 1);
    EXPECT_TRUE(adapter.calls.empty());
    EXPECT_EQ(DrawQuads(quads.data(), 256), 0);
    ASSERT_EQ(adapter.calls.size(), 1u);
    const auto& c = adapter.calls[0];
    EXPECT_EQ(c.vertices.size(), 1024u);
    EXPECT_EQ(c.indices.size(), 1536u);
    // The last index of quad 255 is entry 1535 and names vertex 1023, so indices count on through
    // the batch instead of restarting at each quad.
    EXPECT_EQ(c.indices[6 * 255 + 5], 4 * 255 + 3);
    EXPECT_EQ(c.vertices[4 * 200].diffuse, 200u);
    // Quad 200 starts at 200 / 256 = 0.78125 of the width, exactly 500 of 640 pixels.
    EXPECT_EQ(c.vertices[4 * 200].x, 500.0f);
}

TEST_F(QuadBatcherTest, RefusesWithoutStorage) {
    // Undoes the batch from SetUp so the draws below find no storage.
    FreeQuadBatch();
    const ScreenQuad q = {0, 0, 1, 1, 0, 0, nullptr};
    EXPECT_EQ(DrawQuad(&q), 1);
    EXPECT_EQ(DrawQuads(&q, 1), 1);
    EXPECT_EQ(InitQuadBatch(&adapter, 0), 1);
    // Four vertices per quad would number up to 79999, while a uint16_t index ends at 65535.
    EXPECT_EQ(InitQuadBatch(&adapter, 20000), 1); // vertex numbers would pass 16 bits
    ASSERT_EQ(InitQuadBatch(&adapter, 4), 0);
    EXPECT_EQ(DrawQuad(&q), 0);
    EXPECT_EQ(adapter.calls.at(0).vertices[2].u, 1.0f); // null rectangle: whole texture
}

} // namespace
