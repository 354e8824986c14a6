// The per-frame fill of the RenderContext from the active camera.

#include <cmath>

#include "world/Camera.h"
#include "render/RenderContext.h"
#include "world/SceneNode.h"

namespace {

constexpr float GROUND_LIMIT_MIN = -10000.0f;
constexpr float GROUND_LIMIT_MAX = 15000.0f;

// Rows 0 to 2 of a camera matrix are its axes and row 3 its position; the fourth column is left
// out.
Vec3 Row(const Matrix4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

Vec3 AddScaled(const Vec3& a, const Vec3& dir, float s) {
    return {a.x + dir.x * s, a.y + dir.y * s, a.z + dir.z * s};
}

float Clamp(float v) {
    if (v < GROUND_LIMIT_MIN) return GROUND_LIMIT_MIN;
    if (v > GROUND_LIMIT_MAX) return GROUND_LIMIT_MAX;
    return v;
}

// Turns a normal from view space to world space and picks d so that normal . x + d is 0 at the
// given point. The normals passed in below point into the frustum, so a positive result means the
// inner side.
void SetPlane(FrustumPlane* plane, const Matrix3& rotation, Vec3 viewNormal, const Vec3& through) {
    TransformVec3(&rotation, &viewNormal, &plane->normal);
    plane->d = -DotVec3(&plane->normal, &through);
}

} // namespace

int32_t UpdateViewMatrix(RenderContext* context) {
    CameraObject* camera = Cameras.active;
    // The object manager may already have let the camera's object go.
    if (!camera || !IsLiveSceneObject(camera->object)) return CAMERA_NO_ACTIVE;

    camera->object->node->UpdateSceneNodeMatrix();
    GetSceneObjectMatrix(camera->object, Cameras.camera.m);
    const Matrix4& cam = Cameras.camera;
    const Vec3 right = Row(cam, 0), forward = Row(cam, 1), up = Row(cam, 2), p = Row(cam, 3);

    Matrix4& view = Cameras.view;
    for (int r = 0; r < 3; ++r) {
        // The transpose inverts the rotation only while the camera's axes are unit length and at
        // right angles; a scaled camera object would give a wrong view.
        for (int c = 0; c < 3; ++c) view.m[4 * r + c] = cam.m[4 * c + r];
        view.m[4 * r + 3] = 0.0f;
    }
    // The translation is the negated position measured along each axis. An unrotated camera at (0,
    // -10, 0) gets m[13] = 10, which puts the world origin 10 units ahead.
    view.m[12] = -DotVec3(&p, &right);
    view.m[13] = -DotVec3(&p, &forward);
    view.m[14] = -DotVec3(&p, &up);
    view.m[15] = 1.0f;
    // Both products reuse the matrices from the last UpdateProjection, so a lens or viewport
    // change must have gone through it before this point.
    MultiplyMatrix4(&Cameras.projection, &view, &Cameras.viewProjection);
    MultiplyMatrix4(&Cameras.projectionViewport, &view, &Cameras.screen);

    // The context gets pointers into Cameras, not copies: the next call overwrites what an earlier
    // context sees.
    context->cameraMatrix = &Cameras.camera;
    context->viewMatrix = &Cameras.view;
    context->projectionMatrix = &Cameras.projection;
    context->viewportMatrix = &Cameras.viewport;
    context->viewProjectionMatrix = &Cameras.viewProjection;
    context->screenMatrix = &Cameras.screen;
    context->position = p;
    context->viewDirection = {forward.x, forward.y, forward.z, 0.0f};
    context->viewportWidth = Cameras.viewportWidth;
    context->viewportHeight = Cameras.viewportHeight;
    const float n = camera->nearDistance, f = camera->farDistance;
    context->nearDistance = n;
    context->farDistance = f;

    const float fov = camera->fov;
    const float hc = LookupCos(fov / 2.0f), hs = LookupSin(fov / 2.0f);
    const float t = hs / hc;
    context->fovHorizontal = fov;
    context->fovHorizontalHalfCos = hc;
    context->fovHorizontalHalfSin = hs;
    context->fovHorizontalHalfTan = t;
    // The aspect ratio scales the tangent, not the angle. At 90 degrees and 640 x 480, t is 1 and
    // tv 0.75, so the vertical angle is 2 x atan(0.75), about 73.7 degrees.
    const float tv = t * static_cast<float>(Cameras.viewportHeight) / static_cast<float>(Cameras.viewportWidth);
    const float fovV = 2.0f * static_cast<float>(std::atan(static_cast<double>(tv)));
    const float vc = LookupCos(fovV / 2.0f), vs = LookupSin(fovV / 2.0f);
    context->fovVertical = fovV;
    context->fovVerticalHalfCos = vc;
    context->fovVerticalHalfSin = vs;
    context->fovVerticalHalfTan = tv;

    const Matrix3 rotation = {{right.x, right.y, right.z, forward.x, forward.y, forward.z, up.x, up.y, up.z}};
    const Vec3 nearPoint = AddScaled(p, forward, n);
    const Vec3 farPoint = AddScaled(p, forward, f);
    // The four side planes pass through the camera position. At 90 degrees the left normal is
    // about (0.707, 0.707, 0): a point straight ahead gives a positive distance, and one on the
    // left edge, (-1, 1, 0), gives 0.
    SetPlane(&context->planes[FRUSTUM_LEFT], rotation, {hc, hs, 0.0f}, p);
    SetPlane(&context->planes[FRUSTUM_RIGHT], rotation, {-hc, hs, 0.0f}, p);
    SetPlane(&context->planes[FRUSTUM_TOP], rotation, {0.0f, vs, -vc}, p);
    SetPlane(&context->planes[FRUSTUM_BOTTOM], rotation, {0.0f, vs, vc}, p);
    SetPlane(&context->planes[FRUSTUM_NEAR], rotation, {0.0f, 1.0f, 0.0f}, nearPoint);
    SetPlane(&context->planes[FRUSTUM_FAR], rotation, {0.0f, -1.0f, 0.0f}, farPoint);

    // Ground rectangle: the camera's x/y grown to hold the far corners.
    const Vec3 r = {right.x * (f * t), right.y * (f * t), right.z * (f * t)};
    const Vec3 u = {up.x * (f * tv), up.y * (f * tv), up.z * (f * tv)};
    const Vec3 corners[4] = {
        {farPoint.x - r.x + u.x, farPoint.y - r.y + u.y, 0.0f},
        {farPoint.x - r.x - u.x, farPoint.y - r.y - u.y, 0.0f},
        {farPoint.x + r.x + u.x, farPoint.y + r.y + u.y, 0.0f},
        {farPoint.x + r.x - u.x, farPoint.y + r.y - u.y, 0.0f},
    };
    // Starting from the camera's own position matters: the frustum lies within the hull of that
    // point and the four far corners, so their bounds cover all of it.
    float minX = p.x, maxX = p.x, minY = p.y, maxY = p.y;
    for (const Vec3& c : corners) {
        if (c.x < minX) minX = c.x;
        if (c.x > maxX) maxX = c.x;
        if (c.y < minY) minY = c.y;
        if (c.y > maxY) maxY = c.y;
    }
    // Each side is clamped alone, so a rectangle wholly outside the limits collapses to zero
    // width: 15500 to 16000 becomes 15000 to 15000.
    context->groundMinX = Clamp(minX);
    context->groundMaxX = Clamp(maxX);
    context->groundMinY = Clamp(minY);
    context->groundMaxY = Clamp(maxY);
    return 0;
}
