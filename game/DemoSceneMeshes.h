// The stand-in row of demo meshes by the start line: until world objects
// place meshes from a world file, the stand-in flow shows one of each as
// scene objects that draw themselves with the mesh model, the banner waving.
#pragma once

#include <cstdint>

#include "base/Maths.h"

class MeshModel;
class RenderDeviceAdapter;
struct RenderContext;
struct SceneObject;

enum DemoMeshIndex : int32_t {
    DEMO_MESH_HAY_BALE = 0,
    DEMO_MESH_TYRE_STACK = 1,
    DEMO_MESH_BANNER = 2,
    DEMO_MESH_TREE = 3,
    DEMO_MESH_COUNT = 4,
};

inline constexpr const char* DEMO_MESH_FILES[DEMO_MESH_COUNT] = {
    "OBJECTS\\HayBale.JM5", "OBJECTS\\TyreStack.JM5", "OBJECTS\\Banner.JM5", "OBJECTS\\Tree.JM5"};
inline constexpr const char* DEMO_MESH_PICTURES[DEMO_MESH_COUNT] = {
    "OBJECTS\\HayBale.bmp", "OBJECTS\\TyreStack.bmp", "OBJECTS\\Banner.bmp", "OBJECTS\\Tree.bmp"};
// Along the row, from its start (world units), and the banner's pace.
inline constexpr float DEMO_MESH_ROW_OFFSETS[DEMO_MESH_COUNT] = {0.0f, 6.0f, 15.0f, 27.0f};
inline constexpr float DEMO_BANNER_FRAMES_PER_MS = 16.0f / 2000.0f;  // one wave in two seconds

struct DemoMeshRowState {
    MeshModel* meshes[DEMO_MESH_COUNT] = {};
    int32_t textures[DEMO_MESH_COUNT] = {};
    SceneObject* objects[DEMO_MESH_COUNT] = {};
    float bannerFrame = 0.0f;
};
extern DemoMeshRowState DemoMeshRow;

// Loads the meshes (with detail levels) and their pictures from the data
// file; the number loaded. Missing ones are left out of the row.
int32_t LoadDemoMeshes(RenderDeviceAdapter* adapter);
void FreeDemoMeshes(RenderDeviceAdapter* adapter);
// The row as scene objects: from a point along a heading (radians about z).
int32_t PlaceDemoMeshRow(Vec3 start, float heading);
void RemoveDemoMeshRow();
// Moves the banner's wave on.
void AdvanceDemoBanner(uint32_t stepMs);
// One mesh at a place, outside the row.
void DrawDemoMesh(int32_t which, RenderContext* context, const Matrix4* objectMatrix);
