// Camera objects, the active camera and the projection matrices.

#include "world/Camera.h"

#include <cmath>
#include <cstring>
#include <new>

#include "render/RenderDeviceAdapter.h"

// The viewport starts non-zero because the aspect ratio divides by its width. The matrices stay
// zero until a camera becomes active and UpdateProjection runs.
CameraState Cameras = {nullptr, nullptr, 640, 480, {}, {}, {}, {}, {}, {}, {}};

int32_t OnCameraContact(int32_t /*event*/, ContactInfo* /*info*/, void* camera) {
    if (camera) static_cast<CameraObject*>(camera)->contactFlag = 1;
    return 1;
}

// Walks the live objects, since cameras have no list of their own. The contact callback set by
// CreateCamera marks an object as a camera's, and that alone makes the cast of contactUser valid:
// another object type using OnCameraContact would break it.
void ClearCameraTargets(const RiderEntity* entity) {
    if (!entity || !ObjectManager.pool) return;
    for (SceneObject* o = ObjectManager.liveHead; o; o = o->liveNext) {
        if (o->body.contact != &OnCameraContact || !o->body.contactUser) continue;
        auto* camera = static_cast<CameraObject*>(o->body.contactUser);
        if (camera->target == entity) camera->target = nullptr;
    }
}

int32_t CreateCamera(CameraObject** out, const char* name, SceneObjectBehaviour behaviour) {
    if (out) *out = nullptr;
    // The display tells the cameras its size from the first camera on.
    static bool listening = false;
    if (!listening) {
        listening = true;
        SetViewSizeListener(SetViewportSize);
    }
    CameraObject* camera = new (std::nothrow) CameraObject{};
    if (!camera) return CAMERA_OUT_OF_MEMORY;

    SceneObjectDesc desc{};
    if (name) {
        // The descriptor is zeroed, so copying at most OBJECT_NAME_SIZE - 1 characters keeps a
        // terminator after a cut name.
        const size_t len = strnlen(name, OBJECT_NAME_SIZE - 1);
        std::memcpy(desc.name, name, len);
    }
    const int32_t status = CreateSceneObject(&camera->object, &desc);
    if (status != 0) {
        delete camera;
        return status;
    }
    camera->fov = CAMERA_DEFAULT_FOV;
    camera->nearDistance = CAMERA_DEFAULT_NEAR;
    camera->farDistance = CAMERA_DEFAULT_FAR;
    camera->sphere = {{0, 0, 0}, {0, 0, 0}, 1.0f, 0};

    SceneObject* object = camera->object;
    SetSceneObjectBehaviour(object, behaviour);
    object->behaviourData = camera;
    // The body points into the camera itself, for the sphere and for the contact user, so the
    // camera must keep its address and outlive its object.
    object->body.spheres = &camera->sphere;
    object->body.sphereCount = 1;
    object->body.contact = &OnCameraContact;
    object->body.contactUser = camera;

    // With no camera active the new one takes over at once. The lens values must be set by now,
    // because activation builds the projection from them.
    if (!Cameras.active) SetActiveCamera(camera);
    Cameras.lastCreated = camera;
    if (out) *out = camera;
    return 0;
}

int32_t DestroyCamera(CameraObject* camera) {
    if (!camera) return 0;
    // The object goes first, while the sphere and contact user its body points to still exist.
    DeleteSceneObject(camera->object);
    if (Cameras.active == camera) {
        camera->active = 0;
        // No other camera takes over here. Until one is activated, UpdateViewMatrix returns
        // CAMERA_NO_ACTIVE and the last projection stays in place.
        Cameras.active = nullptr;
    }
    if (Cameras.lastCreated == camera) Cameras.lastCreated = nullptr;
    delete camera;
    return 0;
}

CameraObject* SetActiveCamera(CameraObject* camera) {
    CameraObject* previous = Cameras.active;
    if (previous) previous->active = 0;
    Cameras.active = camera;
    if (camera) {
        SetCameraViewSource(UpdateViewMatrix);
        camera->active = 1;
        // Reads Cameras.active, so it must follow the assignment above.
        UpdateProjection();
    }
    return previous;
}

void PointCameraAt(CameraObject* camera, const Vec3& position, const Vec3& target) {
    if (!camera || !camera->object) return;
    Vec3 forward{target.x - position.x, target.y - position.y, target.z - position.z};
    NormalizeVec3(&forward);
    const Vec3 worldUp{0.0f, 0.0f, 1.0f};
    Vec3 right;
    // Forward (0, 1, 0) with world up (0, 0, 1) gives right (1, 0, 0), and right with forward then
    // gives up (0, 0, 1). Right is normalised because its length shrinks as the view tilts away
    // from the horizon.
    CrossVec3(&forward, &worldUp, &right);
    NormalizeVec3(&right);
    Vec3 up;
    CrossVec3(&right, &forward, &up);
    const float m[16] = {right.x, right.y, right.z, 0.0f, forward.x, forward.y, forward.z, 0.0f,
                         up.x,    up.y,    up.z,    0.0f, 0.0f,      0.0f,      0.0f,      1.0f};
    SetSceneObjectMatrix(camera->object, m);
    // The matrix has a zero translation row, so the position is set after it.
    SetSceneObjectPosition(camera->object, position.x, position.y, position.z);
}

int32_t SetCameraFov(CameraObject* camera, float degrees) {
    if (!camera) return CAMERA_INVALID_ARGUMENT;
    const float fov = degrees * CAMERA_RADIANS_PER_DEGREE;
    if (fov == camera->fov) return 0;
    camera->fov = fov;
    // An inactive camera only stores the angle; SetActiveCamera builds its projection later.
    if (camera == Cameras.active) UpdateProjection();
    return 0;
}

int32_t SetViewportSize(int32_t width, int32_t height) {
    // A zero size would put infinities into the projection.
    if (width <= 0 || height <= 0) return CAMERA_INVALID_ARGUMENT;
    // Kept even with no active camera, when UpdateProjection does nothing, so the next activation
    // uses this size.
    Cameras.viewportWidth = width;
    Cameras.viewportHeight = height;
    UpdateProjection();
    return 0;
}

void UpdateProjection() {
    const CameraObject* camera = Cameras.active;
    if (!camera) return;
    BuildProjectionMatrices(camera->fov, camera->nearDistance, camera->farDistance, Cameras.viewportWidth,
                            Cameras.viewportHeight, &Cameras.projection, &Cameras.viewport,
                            &Cameras.projectionViewport);
}

int32_t ComputeNearPlaneCorners(const Matrix4* m, Vec3* corners) {
    const CameraObject* camera = Cameras.active;
    if (!camera) return CAMERA_NO_ACTIVE;
    const float n = camera->nearDistance;
    // Half the width of the near rectangle, with b half its height. At 90 degrees, near distance 1
    // and 640 x 480, a is 1 and b is 0.75. The points are in camera space: x right, y forward, z
    // up.
    const float a = static_cast<float>(std::tan(static_cast<double>(camera->fov / 2.0f))) * n;
    const float b = a * static_cast<float>(Cameras.viewportHeight) / static_cast<float>(Cameras.viewportWidth);
    const Vec4 points[4] = {{-a, n, b, 1.0f}, {a, n, b, 1.0f}, {-a, n, -b, 1.0f}, {a, n, -b, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        Vec4 out;
        TransformVec4(m, &points[i], &out);
        // w is dropped without a division, so m has to be affine, such as a camera's world matrix.
        corners[i] = {out.x, out.y, out.z};
    }
    return 0;
}
