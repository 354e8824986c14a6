// The test scene's life: its camera, its pictures and its geometry.
#include "game/DemoScene.h"

#include "game/DemoSceneGeometry.h"
#include "game/DemoSceneMeshes.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "world/Camera.h"
#include "render/RenderDeviceAdapter.h"
#include "world/ObjectManager.h"

#include <cmath>

DemoSceneState DemoScene;

namespace {

constexpr float FULL_TURN = 6.2831855f;

// Returns 0 when there is no picture; the unload code skips texture number 0.
int32_t LoadPicture(RenderDeviceAdapter* adapter, const char* name) {
    ImageBuffer* image = LoadCachedBitmap(name);
    if (!image) return 0;
    int32_t number = 0;
    // The texture takes the picture; a failure leaves number 0 (drawn untextured).
    adapter->LoadTexture(name, image, &number, 0);
    return number;
}

}  // namespace

void PlaceOrbitCamera(CameraObject* camera, float angle) {
    if (!camera || !camera->object) return;
    const Vec3 position{DEMO_ORBIT_RADIUS * std::cos(angle), DEMO_ORBIT_RADIUS * std::sin(angle), DEMO_ORBIT_HEIGHT};
    PointCameraAt(camera, position, {0.0f, 0.0f, DEMO_ORBIT_TARGET_HEIGHT});
}

int32_t UpdateOrbitCamera(SceneObject*, uint32_t stepMs, void* data) {
    DemoScene.orbitAngle += static_cast<float>(stepMs) * DEMO_ORBIT_RADIANS_PER_MS;
    // Keeps the angle within one turn, so the float does not grow and lose precision. One
    // subtraction is enough while a step covers less than a full turn.
    if (DemoScene.orbitAngle >= FULL_TURN) DemoScene.orbitAngle -= FULL_TURN;
    PlaceOrbitCamera(static_cast<CameraObject*>(data), DemoScene.orbitAngle);
    return 0;
}

int32_t LoadDemoScene(RenderDeviceAdapter* adapter) {
    // Forgets the old texture numbers and camera, so a loaded scene must go through
    // UnloadDemoScene before it is loaded again.
    DemoScene = DemoSceneState{};
    BuildDemoSceneGeometry();
    // Without an adapter the geometry is still built, but the textures stay 0.
    if (adapter) {
        DemoScene.groundTexture = LoadPicture(adapter, DEMO_GROUND_PICTURE);
        DemoScene.badgeTexture = LoadPicture(adapter, DEMO_BADGE_PICTURE);
    }
    DemoScene.loaded = 1;
    // The row of meshes stands by the post, the scene's start line.
    LoadDemoMeshes(adapter);
    PlaceDemoMeshRow(DEMO_MESH_ROW_START, DEMO_MESH_ROW_HEADING);

    CameraObject* camera = nullptr;
    const int32_t status = CreateCamera(&camera, "Main Camera", UpdateOrbitCamera);
    // The scene already counts as loaded here, with a null camera, so UnloadDemoScene can still
    // free the rest.
    if (status != 0) return status;  // the scene then draws from the default view
    DemoScene.camera = camera;
    DemoScene.previousCamera = SetActiveCamera(camera);
    // If the new camera was already the active one, remembering it would make the unload activate
    // a camera it has just destroyed.
    if (DemoScene.previousCamera == camera) DemoScene.previousCamera = nullptr;
    PlaceOrbitCamera(camera, DemoScene.orbitAngle);
    return 0;
}

void UnloadDemoScene(RenderDeviceAdapter* adapter) {
    if (DemoScene.camera) DestroyCamera(DemoScene.camera);
    if (DemoScene.previousCamera) SetActiveCamera(DemoScene.previousCamera);
    if (adapter) {
        if (DemoScene.badgeTexture) adapter->ReleaseTexture(DemoScene.badgeTexture);
        if (DemoScene.groundTexture) adapter->ReleaseTexture(DemoScene.groundTexture);
    }
    FreeDemoMeshes(adapter);
    FreeDemoSceneGeometry();
    // Clears the numbers and pointers just released, so nothing uses them again.
    DemoScene = DemoSceneState{};
}
