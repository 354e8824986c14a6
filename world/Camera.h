#pragma once
// Cameras: named scene objects whose world matrix is the viewpoint. One
// camera is active and supplies the projection; once per frame the active
// camera fills the frame's RenderContext.

#include <cstdint>

#include "base/Maths.h"
#include "render/Projection.h"
#include "world/ObjectManager.h"

struct RenderContext;
struct RiderEntity;

constexpr int32_t CAMERA_NO_ACTIVE = static_cast<int32_t>(0x8123F700u);
constexpr int32_t CAMERA_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t CAMERA_INVALID_ARGUMENT = static_cast<int32_t>(0x80070057u);

constexpr float CAMERA_RADIANS_PER_DEGREE = 0.017453292f;

struct CameraObject {
    SceneObject* object;     // its node carries position and orientation
    float fov;               // horizontal, radians
    float nearDistance;
    float farDistance;
    int32_t active;
    RiderEntity* target;     // followed by the race camera director
    CollisionSphere sphere;  // radius 1 around the camera
    int32_t contactFlag;     // set on a contact, cleared by the owner
};

struct CameraState {
    CameraObject* active;
    CameraObject* lastCreated;
    int32_t viewportWidth;
    int32_t viewportHeight;
    Matrix4 projection;
    Matrix4 viewport;
    Matrix4 projectionViewport;
    // Per frame, pointed to by the RenderContext.
    Matrix4 camera;
    Matrix4 view;
    Matrix4 viewProjection;
    Matrix4 screen;
};

extern CameraState Cameras;

// name: up to 31 characters (longer names are cut); behaviour may be null.
int32_t CreateCamera(CameraObject** out, const char* name, SceneObjectBehaviour behaviour);
int32_t DestroyCamera(CameraObject* camera);
// Returns the previously active camera; null leaves no camera active.
CameraObject* SetActiveCamera(CameraObject* camera);
int32_t SetCameraFov(CameraObject* camera, float degrees);
// Places the camera at position looking at target with world z up: rows
// right, forward, up as the view expects.
void PointCameraAt(CameraObject* camera, const Vec3& position, const Vec3& target);
int32_t SetViewportSize(int32_t width, int32_t height);
void UpdateProjection();
int32_t UpdateViewMatrix(RenderContext* context);
// The four near-rectangle corners (top left, top right, bottom left,
// bottom right) transformed by m.
int32_t ComputeNearPlaneCorners(const Matrix4* m, Vec3* corners);
int32_t OnCameraContact(int32_t event, ContactInfo* info, void* camera);
// Every camera that follows entity follows nothing afterwards (the entity is
// going away).
void ClearCameraTargets(const RiderEntity* entity);
