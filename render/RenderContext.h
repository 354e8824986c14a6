#pragma once
// The per-frame camera view handed to the render hooks and to every draw
// callback. The caller owns the storage; the frame loop stores the adapter,
// the camera code fills the rest from the active camera each frame.

#include <cstdint>

#include "base/Maths.h"

class RenderDeviceAdapter;

// A point p lies inside when DotVec3(normal, p) + d >= 0.
struct FrustumPlane {
    Vec3 normal;
    float d;
};

enum FrustumPlaneIndex : int32_t {
    FRUSTUM_LEFT = 0,
    FRUSTUM_RIGHT = 1,
    FRUSTUM_TOP = 2,
    FRUSTUM_BOTTOM = 3,
    FRUSTUM_NEAR = 4,
    FRUSTUM_FAR = 5,
    FRUSTUM_PLANE_COUNT = 6,
};

struct RenderContext {
    Matrix4* cameraMatrix;      // the active camera's world matrix
    Matrix4* viewMatrix;
    Matrix4* projectionMatrix;
    Matrix4* viewportMatrix;
    Matrix4* viewProjectionMatrix;
    Matrix4* screenMatrix;      // view x projection x viewport, used for vertex transforms

    // Ground rectangle (x/y) the view can see out to the far plane.
    float groundMinX;
    float groundMaxX;
    float groundMinY;
    float groundMaxY;

    float fovHorizontal;        // radians
    float fovHorizontalHalfCos;
    float fovHorizontalHalfSin;
    float fovHorizontalHalfTan;
    float fovVertical;          // radians
    float fovVerticalHalfCos;
    float fovVerticalHalfSin;
    float fovVerticalHalfTan;

    // World-space planes in FrustumPlaneIndex order.
    FrustumPlane planes[FRUSTUM_PLANE_COUNT];

    Vec3 position;              // camera position
    Vec4 viewDirection;         // forward axis, w = 0
    int32_t viewportWidth;
    int32_t viewportHeight;
    float nearDistance;
    float farDistance;

    RenderDeviceAdapter* adapter;
};
