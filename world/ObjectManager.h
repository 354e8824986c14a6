#pragma once
// The object manager: a fixed pool of scene objects, the live list (newest
// first) and a grid of sectors over the world box. Every 10 ms step runs the
// behaviours and then the object-object contacts; every frame brings the
// scene nodes up to date and then runs the draw callbacks.

#include <cstdint>

#include "base/Maths.h"

class SceneNode;
struct RenderContext;
struct SceneObject;

constexpr uint32_t MAXOBJECTS = 200;
constexpr uint32_t OBJECT_NAME_SIZE = 32; // at most 31 characters and a zero

constexpr uint32_t BIKE_OBJECT_TYPE = 0xBABE0000u;
constexpr uint32_t CRASH_OBJECT_TYPE = 0x13456780u;

// The sphere is not a target: other objects never touch it and it does not
// count for the bounding radius; it still finds contacts for its own object.
constexpr uint32_t SPHERE_NOT_TARGET = 0x100u;

// Contact events handed to contact callbacks.
constexpr int32_t CONTACT_EVENT_SURFACE = 2;  // collision-mesh spheres and capsules, fences
constexpr int32_t CONTACT_EVENT_TRIANGLE = 3; // world-object triangles, collision-mesh boxes
constexpr int32_t CONTACT_EVENT_OBJECT = 4;   // another scene object

struct CollisionSphere {
    Vec3 previousCentre; // kept by the owner for its contact handling
    Vec3 centre;         // relative to the object's position
    float radius;
    uint32_t flags;
};

struct ContactSurface {      // event 2
    Vec3 point;              // world
    Vec3 normal;             // unit, away from the surface towards the own sphere
    float planeValue;        // fences only
    float strength;          // set to 0 to make a breakable surface give way
    int32_t hitSound1;       // event-sound index, -1 none
    int32_t hitSound2;
};

struct ContactTriangle {     // event 3
    Vec3 point;
    Vec3 normal;
    int32_t hitSound1;
    int32_t hitSound2;
};

struct ContactObject {       // event 4
    Vec3 contactOffset;      // normal x own sphere's radius
    Vec3 normal;             // unit, own centre towards the other centre
    SceneObject* other;
    CollisionSphere* otherSphere;
    uint32_t otherSphereIndex;
};

// Built on the stack by whoever found the contact; valid during the callback.
struct ContactInfo {
    uint32_t ownSphereIndex;
    CollisionSphere* ownSphere;
    union {
        ContactSurface surface;
        ContactTriangle triangle;
        ContactObject object;
    };
};

using SceneObjectBehaviour = int32_t (*)(SceneObject* object, uint32_t stepMs, void* data);
using SceneObjectDraw = int32_t (*)(SceneObject* object, RenderContext* context);
using ContactCallback = int32_t (*)(int32_t event, ContactInfo* info, void* user);

// What the world collision works on; the crashed rider hands its own.
struct CollisionBody {
    Vec3 previousPosition;
    Vec3 position;
    CollisionSphere* spheres;
    uint32_t sphereCount;       // 0: takes part in no collision
    ContactCallback contact;    // null: contacts are searched but reported to nobody
    void* contactUser;
    float boundingRadius;
};

struct SceneObject {
    SceneObject* sectorPrev;
    SceneObject* sectorNext;
    SceneObject* livePrev;
    SceneObject* liveNext;      // while free: the next free record
    SceneNode* node;
    char name[OBJECT_NAME_SIZE];
    uint32_t type;
    SceneObjectBehaviour behaviour;
    SceneObjectDraw draw;
    uint32_t cell[3];
    Vec3 cellOffset;            // position inside the sector, each in [0, cell size]
    void* behaviourData;
    CollisionBody body;
    uint32_t collisionStamp;
    uint32_t inUse;             // 1 while live: guards against double deletion
};

struct SceneObjectDesc {
    char name[OBJECT_NAME_SIZE];
    uint32_t type;
    float x, y, z;
};

struct ObjectManagerState {
    uint32_t capacity;
    uint32_t count;
    SceneObject* pool;
    SceneObject* freeHead;
    SceneObject* liveHead;
    uint32_t nx, ny, nz;
    Vec3 cellSize;
    Vec3 boxMin;
    Vec3 boxMax;
    Vec3 extent;
    SceneObject** sectors;      // nx x ny x nz list heads, (iz ny + iy) nx + ix
    uint32_t collisionPass;
};

extern ObjectManagerState ObjectManager;

// All return 0 on success; failures return 1 unless said.
int32_t InitObjectManager(uint32_t reserved, uint32_t nx, uint32_t ny, uint32_t nz,
                          float minX, float minY, float minZ,
                          float maxX, float maxY, float maxZ);
int32_t ShutdownObjectManager();
int32_t CreateSceneObject(SceneObject** out, const SceneObjectDesc* desc);
// 1 for a record that is not live (already deleted, or not from the pool).
int32_t DeleteSceneObject(SceneObject* object);
// 1 for an empty name or one longer than 32 characters, 2 when none matches.
int32_t FindSceneObject(const char* name, SceneObject** out);
int32_t SetSceneObjectBehaviour(SceneObject* object, SceneObjectBehaviour behaviour);
int32_t SetSceneObjectMatrix(SceneObject* object, const float* matrix);
int32_t GetSceneObjectMatrix(SceneObject* object, float* matrix);
int32_t SetSceneObjectPosition(SceneObject* object, float x, float y, float z);
int32_t GetSceneObjectPosition(SceneObject* object, Vec3* out);
int32_t ClampSceneObjectCell(SceneObject* object, uint32_t ix, uint32_t iy, uint32_t iz);
int32_t UpdateSceneObjects(uint32_t stepMs, uint32_t unused = 0);
int32_t CollideSceneObject(SceneObject* object);
int32_t DrawSceneObjects(RenderContext* context);

// Whether the pointer is a live record of the pool.
bool IsLiveSceneObject(const SceneObject* object);
