#pragma once
// The transform node of a scene object: a position and an optional
// orientation, combined into a world matrix once per rendered frame.

#include <cstdint>

#include "base/Maths.h"

class SceneNode {
public:
    SceneNode();
    // Nothing to release; virtual so that deleting through the base is sound.
    virtual ~SceneNode();

    void DestroySceneNode();
    // Copies 16 floats into the local (orientation) matrix.
    void SetSceneNodeMatrix(const float* matrix);
    void SetSceneNodePosition(float x, float y, float z);
    // World = local x translation: a point is turned first, then moved. Returns 1.
    virtual int32_t UpdateSceneNodeMatrix();

    Matrix4 localMatrix;
    int32_t matrixFlag;
    Vec3 position;
    int32_t positionFlag;
    Matrix4 worldMatrix;
    Vec3 worldPosition;
};
