// The test scene's life: its camera, its pictures and its geometry.
#include "game/DemoScene.h"

#include "game/DemoSceneGeometry.h"
#include "game/DemoSceneMeshes.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "world/Camera.h"
#include "render/RenderDeviceAdapter.h"
#include "world/ObjectManager.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/RaceLights.h"
#include "base/ConfigRecord.h"
#include "render/LensFlare.h"
#include "render/ParticleSystems.h"
#include "world/WorldObjects.h"

#include <algorithm>
#include <cmath>

DemoSceneState DemoScene;

namespace {

constexpr float FULL_TURN = 6.2831855f;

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

void PlaceFlyoverCamera(CameraObject* camera, float angle) {
    if (!camera || !camera->object) return;
    const float cx = (WorldBounds.minX + WorldBounds.maxX) * 0.5f;
    const float cy = (WorldBounds.minY + WorldBounds.maxY) * 0.5f;
    const float extent = std::min(WorldBounds.maxX - WorldBounds.minX, WorldBounds.maxY - WorldBounds.minY);
    const float radius = extent * DEMO_FLYOVER_INSET;
    const float x = cx + radius * std::cos(angle), y = cy + radius * std::sin(angle);
    // Ahead along the circle and towards the middle, so the camera sweeps over the ground.
    const float ahead = angle + 0.6f;
    const float tx = cx + radius * 0.35f * std::cos(ahead), ty = cy + radius * 0.35f * std::sin(ahead);
    const float ground = TerrainLoaded() ? GetTerrainHeight(x, y) : 0.0f;
    const float targetGround = TerrainLoaded() ? GetTerrainHeight(tx, ty) : 0.0f;
    PointCameraAt(camera, {x, y, ground + DEMO_FLYOVER_CLEARANCE}, {tx, ty, targetGround});
}

int32_t UpdateOrbitCamera(SceneObject*, uint32_t stepMs, void* data) {
    const float rate = DemoScene.worldLoaded ? DEMO_FLYOVER_RADIANS_PER_MS : DEMO_ORBIT_RADIANS_PER_MS;
    DemoScene.orbitAngle += static_cast<float>(stepMs) * rate;
    if (DemoScene.orbitAngle >= FULL_TURN) DemoScene.orbitAngle -= FULL_TURN;
    CameraObject* camera = static_cast<CameraObject*>(data);
    if (DemoScene.worldLoaded)
        PlaceFlyoverCamera(camera, DemoScene.orbitAngle);
    else
        PlaceOrbitCamera(camera, DemoScene.orbitAngle);
    return 0;
}

int32_t LoadDemoScene(RenderDeviceAdapter* adapter) {
    DemoScene = DemoSceneState{};
    BuildDemoSceneGeometry();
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
    if (status != 0) return status;  // the scene then draws from the default view
    DemoScene.camera = camera;
    DemoScene.previousCamera = SetActiveCamera(camera);
    if (DemoScene.previousCamera == camera) DemoScene.previousCamera = nullptr;
    PlaceOrbitCamera(camera, DemoScene.orbitAngle);
    return 0;
}

int32_t LoadDemoSceneWorld(const char* path, RenderDeviceAdapter* adapter) {
    if (!path || !adapter) return WORLD_E_NOT_LISTED;
    const int32_t status = LoadWorld(path, adapter, nullptr);
    if (status != 0) {
        UnloadWorld();
        return status;
    }
    DemoScene.worldLoaded = 1;
    // No race load yet to light them: the race's two lights and the prelighting are here.
    AddRaceLights(&DemoScene.ambientLight, &DemoScene.sunLight);
    PrelightWorldObjects();
    // As a race has them: the flare and the particle pool of the detail setting.
    LoadLensFlare(adapter);
    if (const int32_t n = ParticlePoolSizeForDetail(Config.particleDetail); n > 0) LoadParticleSystems(adapter, n);
    if (WorldObjects.instances.empty()) {
        // A world without objects of its own gets the row in its middle.
        const float cx = (WorldBounds.minX + WorldBounds.maxX) * 0.5f, cy = (WorldBounds.minY + WorldBounds.maxY) * 0.5f;
        PlaceDemoMeshRow({cx, cy, TerrainLoaded() ? GetTerrainHeight(cx, cy) : 0.0f}, 0.0f);
    } else {
        RemoveDemoMeshRow();
    }
    PlaceFlyoverCamera(DemoScene.camera, DemoScene.orbitAngle);
    return 0;
}

void AdvanceDemoSceneParticles(int32_t stepMs) {
    DemoScene.particleClock += stepMs;
    if (DemoScene.particleClock > 40) {
        UpdateParticleSystems(40);
        DemoScene.particleClock -= 40;
    }
}

void UnloadDemoScene(RenderDeviceAdapter* adapter) {
    ReleaseLensFlare();
    FreeParticleSystems();
    RemoveRaceLights(&DemoScene.ambientLight, &DemoScene.sunLight);
    if (DemoScene.worldLoaded) UnloadWorld();
    if (DemoScene.camera) DestroyCamera(DemoScene.camera);
    if (DemoScene.previousCamera) SetActiveCamera(DemoScene.previousCamera);
    if (adapter) {
        if (DemoScene.badgeTexture) adapter->ReleaseTexture(DemoScene.badgeTexture);
        if (DemoScene.groundTexture) adapter->ReleaseTexture(DemoScene.groundTexture);
    }
    FreeDemoMeshes(adapter);
    FreeDemoSceneGeometry();
    DemoScene = DemoSceneState{};
}
