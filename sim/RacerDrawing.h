// The racers' shared set: the bike and rider models, the course marker of
// event mode 2, the direction arrow and the ground shadow; and the two draw
// callbacks of a racer's scene objects (on its bike, and crashed).
#pragma once

#include <cstdint>

#include "render/RenderBackend.h"

class MeshModel;
class RenderDeviceAdapter;
struct RenderContext;
struct RiderEntity;
struct RiderEntityDesc;
struct SceneObject;

constexpr int32_t SHADOW_GRID_VERTICES = 25;
constexpr int32_t SHADOW_GRID_INDICES = 96;
constexpr uint32_t SHADOWLESS_WORLD_ID = 4001;
constexpr int32_t RACER_ASSETS_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);

struct SharedRacerAssetsState {
    RenderDeviceAdapter* adapter = nullptr;
    MeshModel* marker = nullptr;
    int32_t markerTexture = 0;
    MeshModel* arrow = nullptr;
    int32_t arrowTexture = 0;
    int32_t shadowTexture = 0;
    TLVertex shadowIn[SHADOW_GRID_VERTICES] = {};
    TLVertex shadowOut[SHADOW_GRID_VERTICES] = {};
    uint16_t shadowIndices[SHADOW_GRID_INDICES] = {};
};
extern SharedRacerAssetsState SharedRacerAssets;

int32_t LoadSharedRacerAssets(RenderDeviceAdapter* adapter);
int32_t FreeSharedRacerAssets();
int32_t AttachRiderModel(const RiderEntityDesc* desc, RiderEntity* entity);
int32_t DetachRiderModel(RiderEntity* entity);
int32_t DrawRiderEntity(SceneObject* object, RenderContext* context);
int32_t DrawRagdollEntity(SceneObject* object, RenderContext* context);

// The shadow's alpha: dark in the middle, fading out to the edges.
struct ImageBuffer;
ImageBuffer* CreateShadowAlphaImage();
// The grid's texture coordinates and indices.
void FillShadowGrid(SharedRacerAssetsState& state);
