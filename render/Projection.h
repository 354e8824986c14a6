// The projection every view uses: the cameras' and the frame drawn without one.
#pragma once

#include <cstdint>

#include "base/Maths.h"

constexpr float CAMERA_DEFAULT_FOV = 1.5707964f; // 90 degrees, horizontal
constexpr float CAMERA_DEFAULT_NEAR = 1.0f;
constexpr float CAMERA_DEFAULT_FAR = 2000.0f;

// The projection and viewport matrices of a horizontal field of view, near and
// far distances and a viewport, and their product (projection, then viewport).
void BuildProjectionMatrices(float fov, float nearDistance, float farDistance, int32_t width, int32_t height,
                             Matrix4* projection, Matrix4* viewport, Matrix4* projectionViewport);
