/*
 * Stores a node's matrix and position and combines them on request. The setters only store and
 * raise a flag, so the world values stay old until UpdateSceneNodeMatrix runs.
 */
#include "world/SceneNode.h"

SceneNode::SceneNode() : localMatrix{}, matrixFlag(0), position{0.0f, 0.0f, 0.0f},
                         positionFlag(0), worldMatrix{}, worldPosition{0.0f, 0.0f, 0.0f} {
    SetIdentityMatrix4(&localMatrix);
    SetIdentityMatrix4(&worldMatrix);
}

SceneNode::~SceneNode() = default;

void SceneNode::DestroySceneNode() {}

void SceneNode::SetSceneNodeMatrix(const float* matrix) {
    for (int i = 0; i < 16; ++i) localMatrix.m[i] = matrix[i];
    matrixFlag = 1;
}

void SceneNode::SetSceneNodePosition(float x, float y, float z) {
    position = {x, y, z};
    positionFlag = 1;
}

int32_t SceneNode::UpdateSceneNodeMatrix() {
    Matrix4 w;
    SetIdentityMatrix4(&w);
    if (positionFlag) {
        Matrix4 t;
        SetTranslationMatrix4(&t, position.x, position.y, position.z);
        // The result overwrites an operand, so MultiplyMatrix4 has to cope with that.
        MultiplyMatrix4(&w, &t, &w);
    }
    if (matrixFlag) MultiplyMatrix4(&w, &localMatrix, &w);
    worldMatrix = w;
    // Elements 12 to 14 hold the translation.
    worldPosition = {w.m[12], w.m[13], w.m[14]};
    return 1;
}
