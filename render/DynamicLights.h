// The light pool: the few lights of the scene (a race's ambient light and
// sun) and the per-vertex colours they give meshes on the processor. Each
// light is also a named scene object, so it can move with its node; the
// object manager's layer supplies those objects through SetLightObjectCalls
// (without them a light stays where it was added).
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "os/RenderDevice.h"

struct SceneObject;

constexpr int32_t LIGHT_AMBIENT = 1;
constexpr int32_t LIGHT_POINT = 2;
constexpr int32_t LIGHT_POOL_VERTICES = 4096;
constexpr int32_t LIGHT_POOL_LIGHTS = 16;
constexpr uint32_t LIGHT_NAME_CHARS = 31;
constexpr int32_t LIGHT_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);

using LightBehaviour = int32_t (*)(SceneObject* object, uint32_t stepMs, void* data);

struct LightDesc {
    float x, y, z;
    float dx, dy, dz;
    float red, green, blue;      // 0 .. 255
    float intensity;
    int32_t kind;                // LIGHT_AMBIENT or LIGHT_POINT
    float innerRange;
    float outerRange;
    const char* name;
    LightBehaviour behaviour;
};

struct DynamicLight {
    SceneObject* object;
    float red, green, blue;
    float intensity;
    float litRed, litGreen, litBlue;  // colour x intensity
    int32_t kind;                     // 0: a free slot
    float innerRange, outerRange;
    float innerSquared, outerSquared;
    float falloff;                    // 1 / (outer^2 - inner^2); infinite for equal ranges
    Vec3 position;                    // where it was added (used without scene objects)
    Matrix4 orientation;              // right, forward (the direction), up rows
};

struct LightPoolState {
    std::vector<float> work;          // r, g, b per vertex
    int32_t vertexCapacity = 0;
    std::vector<DynamicLight> slots;
    std::vector<DynamicLight*> active;  // in the order added
    int32_t capacity = 0;
    int32_t count = 0;
};
extern LightPoolState LightPool;

// The scene-object side of a light, from the layer that owns scene objects.
struct LightObjectCalls {
    // Creates the named object at the point, user data the slot; 0 or a status.
    int32_t (*create)(SceneObject** out, const char* name, float x, float y, float z, DynamicLight* light,
                      LightBehaviour behaviour);
    void (*destroy)(SceneObject* object);
    void (*setOrientation)(SceneObject* object, const Matrix4* matrix);
    // The node's world position; false when the object is gone.
    bool (*position)(SceneObject* object, Vec3* out);
};
// Null: lights have no scene objects. Returns the previous calls.
const LightObjectCalls* SetLightObjectCalls(const LightObjectCalls* calls);

int32_t CreateLightPool(int32_t vertexCapacity, int32_t lightCapacity);
void FreeLightPool();
int32_t AddLight(const LightDesc* desc, DynamicLight** out);
// Not in the pool: nothing happens. 0.
int32_t RemoveLight(DynamicLight* light);
void SetLightIntensity(DynamicLight* light, float intensity);
int32_t GetLightCount();
// Writes the diffuse colour of every transformed vertex from the model
// vertices (MeshVertex layout: position, normal, uv), in runs of the work
// array's size.
void LightVertices(const Matrix4* objectMatrix, float objectRadius, const void* modelVertices, os::TLVertex* out,
                   int32_t count, int32_t alpha);
// The scene node orientation of a light direction: rows right, forward, up,
// orthonormal for every direction (zero: straight up).
void LightOrientation(float dx, float dy, float dz, Matrix4* out);
