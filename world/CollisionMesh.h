// Collision meshes: simplified shapes (spheres, flat-ended capsules and
// oriented boxes) in a world-object mesh's own space, found by the mesh's
// name, and the query of a collision body's spheres against one of them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"

class DataStream;
struct CollisionBody;
struct CollisionSphere;
struct WorldObjectInstance;

constexpr uint32_t COLLISION_MESH_NAME_SIZE = 256;
constexpr uint32_t COLLISION_CHUNK_HEAD_SIZE = 264;   // two unused fields and the mesh count
constexpr uint32_t COLLISION_MESH_HEADER_SIZE = 284;
constexpr uint32_t COLLISION_VERTEX_SIZE = 20;
constexpr uint32_t COLLISION_CAPSULE_SIZE = 32;
constexpr uint32_t COLLISION_BOX_SIZE = 40;
constexpr int32_t COLLISION_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);

// A contact of a shape whose response value is 0 only plays a sound.
constexpr float COLLISION_SOUND_ONLY = 0.0f;

struct CollisionVertex {       // a sphere
    Vec3 centre;
    float radius;
    float response;
};

struct CollisionCapsule {      // a cylinder with flat ends along a segment
    Vec3 start;
    float radius;
    float length;
    float angleX;
    float angleY;
    float response;
    Vec3 end;                  // computed when prepared
};

struct CollisionBox {          // one corner and three sides
    Vec3 corner;
    Vec3 size;
    float angleX, angleY, angleZ;
    uint32_t unused;
    Vec3 normals[6];           // faces 1..6, computed when prepared
    bool usable;               // false when a side is 0: its faces have no normal
};

struct CollisionMesh {
    char name[COLLISION_MESH_NAME_SIZE];
    uint32_t unused;
    std::vector<CollisionVertex> vertices;
    std::vector<CollisionCapsule> capsules;
    std::vector<CollisionBox> boxes;
};

struct CollisionMeshState {
    std::vector<CollisionMesh> meshes;
    int32_t hitSound1 = -1;    // of the query in progress
    int32_t hitSound2 = -1;
    const WorldObjectInstance* soundingInstance = nullptr;  // last to play a shape's sound
};
extern CollisionMeshState CollisionMeshes;

// Reads a "COLL" chunk body and prepares its meshes; a chunk read earlier is
// freed first. A body that does not hold what its counts say leaves no meshes
// and returns COLLISION_E_DAMAGED.
int32_t LoadCollisionMeshes(DataStream* stream, uint32_t bodySize);
// The same from bytes in memory.
int32_t LoadCollisionMeshesFromBytes(const uint8_t* body, uint32_t bodySize);
void FreeCollisionMeshes();
void PrepareCollisionMesh(CollisionMesh* mesh);

int32_t GetCollisionMeshCount();
// First mesh of exactly that name (case matters), or -1.
int32_t FindCollisionMesh(const char* name);
// 0 for an index that names no mesh.
uint32_t GetCollisionVertexCount(int32_t index);
// Centre and radius of each sphere into the next record; the previous centre
// and the flags stay as they were.
void CopyCollisionVertices(CollisionSphere* out, int32_t index);

// Every sphere of the body against the mesh placed by the instance's world
// matrix W, rotation matrix Rm (a mirror) and scale. Contacts reach the body's
// callback (event 2 for spheres and capsules, 3 for boxes) or, for a shape of
// response 0, play the second hit sound at the contact. Returns 0.
int32_t CollideSphereWithMesh(CollisionBody* body, int32_t index, float scale, const Matrix4* world,
                              const Matrix4* rotation, int32_t hitSound1, int32_t hitSound2,
                              const WorldObjectInstance* instance);
