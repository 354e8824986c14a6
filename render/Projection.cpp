/*
 * Builds the projection for a view space whose depth runs along y, with z as the screen's vertical
 * axis, and combines it with the viewport.
 */
#include "render/Projection.h"

#include <cmath>
#include <cstring>

void BuildProjectionMatrices(float fov, float n, float f, int32_t width, int32_t height, Matrix4* projection,
                             Matrix4* viewport, Matrix4* projectionViewport) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float cot = 1.0f / static_cast<float>(std::tan(static_cast<double>(fov / 2.0f)));

    Matrix4& p = *projection;
    std::memset(&p, 0, sizeof p);
    p.m[0] = cot;
    // After division by w, which equals y, depth is 0 at n and 1 at f; the two must differ.
    p.m[5] = f / (f - n);
    p.m[13] = -n * f / (f - n);
    p.m[7] = 1.0f;
    p.m[10] = cot * w / h;

    Matrix4& v = *viewport;
    std::memset(&v, 0, sizeof v);
    v.m[0] = w / 2.0f;
    v.m[5] = 1.0f;
    v.m[10] = -h / 2.0f;
    v.m[12] = w / 2.0f;
    v.m[14] = h / 2.0f;
    v.m[15] = 1.0f;

    MultiplyMatrix4(&v, &p, projectionViewport);  // projection, then viewport
}
