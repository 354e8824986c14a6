/*
 * Checks how a scene node builds its world matrix from a local matrix and a position. The setters
 * only store their values, and UpdateSceneNodeMatrix combines them, turning first and moving
 * second. Without that call the world matrix keeps its old contents.
 */
#include "world/SceneNode.h"

#include <gtest/gtest.h>

namespace {

class SceneNodeTest : public ::testing::Test {
protected:
    void SetUp() override { BuildMathTables(); }
};

// In a flat array of 16 the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
void ExpectIdentity(const Matrix4& m) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST_F(SceneNodeTest, NewNodeStaysIdentity) {
    SceneNode node;
    ExpectIdentity(node.worldMatrix);
    EXPECT_EQ(node.UpdateSceneNodeMatrix(), 1);
    ExpectIdentity(node.worldMatrix);
    EXPECT_EQ(node.worldPosition.x, 0.0f);
}

TEST_F(SceneNodeTest, PositionOnlyIsATranslationAndTheLastPositionCounts) {
    SceneNode node;
    node.SetSceneNodePosition(7, 8, 9);
    node.SetSceneNodePosition(1, 2, 3);
    node.UpdateSceneNodeMatrix();
    Matrix4 t;
    SetTranslationMatrix4(&t, 1, 2, 3);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(node.worldMatrix.m[i], t.m[i]) << i;
    EXPECT_EQ(node.worldPosition.x, 1.0f);
    EXPECT_EQ(node.worldPosition.y, 2.0f);
    EXPECT_EQ(node.worldPosition.z, 3.0f);
}

TEST_F(SceneNodeTest, LocalMatrixTurnsBeforeTheMove) {
    SceneNode node;
    Matrix4 r;
    SetRotationMatrixZ(&r, 0.7f);
    node.SetSceneNodeMatrix(r.m);
    node.SetSceneNodePosition(10, 20, 30);
    // Nothing changes until the update runs.
    ExpectIdentity(node.worldMatrix);
    node.UpdateSceneNodeMatrix();
    const Vec4 p = {1, 0, 0, 1};
    Vec4 out;
    TransformVec4(&node.worldMatrix, &p, &out);
    // The point (1, 0, 0) picks out the matrix's first row, and the position is added unrotated.
    // Moving before turning would have rotated (10, 20, 30) as well.
    EXPECT_FLOAT_EQ(out.x, r.m[0] + 10);
    EXPECT_FLOAT_EQ(out.y, r.m[1] + 20);
    EXPECT_FLOAT_EQ(out.z, r.m[2] + 30);
    EXPECT_EQ(node.worldPosition.y, 20.0f);
}

TEST_F(SceneNodeTest, UpdateGoesThroughTheVirtualOperation) {
    struct CountingNode : SceneNode {
        int calls = 0;
        int32_t UpdateSceneNodeMatrix() override { ++calls; return SceneNode::UpdateSceneNodeMatrix(); }
    };
    CountingNode counting;
    // Called through the base type, so the count rises only if the call is dispatched virtually.
    SceneNode* base = &counting;
    base->UpdateSceneNodeMatrix();
    EXPECT_EQ(counting.calls, 1);
}

} // namespace
