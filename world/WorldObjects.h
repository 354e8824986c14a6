// World objects: the static scenery of a track (buildings, ramps, barriers,
// trees, banners) read from the "OBJT" chunk as textures, meshes and placed
// instances; built into a grid of cells after loading, drawn for the cells
// the camera sees (with the repeated copies of a wrapping world) and collided
// with the bodies near them, through the mesh's collision mesh or against
// the mesh's own triangles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Maths.h"
#include "world/World.h"

class DataStream;
class MeshModel;
class RenderDeviceAdapter;
class SoundObject;
struct CollisionBody;
struct RenderContext;

constexpr uint32_t WORLD_OBJECT_RECORD_SIZE = 56;   // the file part of an instance
constexpr uint32_t WORLD_OBJECT_MAX_TEXTURES = 255;
constexpr int32_t WORLD_OBJECT_GRID_MAX = 64;       // columns and rows
constexpr float WORLD_OBJECT_CELLS_PER_UNIT = 0.032f;
constexpr float WORLD_OBJECT_INSIDE_MARGIN = -0.3f; // of the triangle inside test
constexpr int32_t WORLD_OBJECT_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);
constexpr int32_t WORLD_OBJECT_E_NO_MEMORY = static_cast<int32_t>(0x8007000Eu);
inline constexpr const char* WORLD_OBJECT_NO_SOUND = "None";

// Instance flags.
constexpr uint32_t WORLD_OBJECT_OWN_TRIANGLES = 1;  // collides against the mesh's triangles
constexpr uint32_t WORLD_OBJECT_NOT_PRELIT = 8;     // drawn without stored colours
constexpr uint32_t WORLD_OBJECT_FACES_CAMERA = 0x20;

// The file part, as stored in the chunk (56 bytes, decoded field by field).
struct WorldObjectRecord {
    Vec3 position;
    float rotationX, rotationY, rotationZ;
    float scale;
    float heightOffset;  // added to z for the matrices
    uint32_t mesh;
    Vec3 direction;      // the object's up axis
    uint32_t flags;
    uint32_t id;
};

struct WorldObjectPlane {
    Vec3 normal;
    float constant;
    int32_t corners[3];  // into the instance's transformed vertices
};

struct WorldObjectInstance {
    WorldObjectRecord file{};
    float radius = 0.0f;
    int32_t firstColumn = 0, firstRow = 0, columns = 0, rows = 0;
    Matrix4 world{};
    Matrix4 rotation{};
    Matrix3 world3{};
    Matrix3 rotation3{};
    int32_t collisionMesh = -1;
    uint32_t drawStamp = 0;
    int32_t visible = 1;
    float wrapX = 0.0f, wrapY = 0.0f;  // of the last draw
    std::vector<Vec3> vertices;        // flag 1: relative to the translation
    std::vector<WorldObjectPlane> planes;
    std::vector<uint32_t> colours;     // prelit: the mesh's vertices, then each detail level's
};

struct WorldObjectMesh {
    std::unique_ptr<MeshModel> model;
    std::string hitSound1 = WORLD_OBJECT_NO_SOUND;
    std::string hitSound2 = WORLD_OBJECT_NO_SOUND;
    int32_t sound1 = -1;
    int32_t sound2 = -1;
};

struct WorldObjectGrid {
    float minX = 0.0f, minY = 0.0f;
    float cellWidth = 0.0f, cellHeight = 0.0f;
    int32_t columns = 0, rows = 0;   // 0: no grid
    std::vector<int32_t> heads;      // cell (x, y) at y * columns + x: its first entry
    std::vector<int32_t> entries;    // instance indices, each list ended by -1
};

struct WorldObjectState {
    std::vector<int32_t> textures;
    std::vector<WorldObjectMesh> meshes;
    std::vector<WorldObjectInstance> instances;
    WorldObjectGrid grid;
    uint32_t frameStamp = 0;         // one more per draw pass and per collision call
};
extern WorldObjectState WorldObjects;

// Reads an "OBJT" body with WorldObjectTextures current; a chunk read before
// is freed first. A body that does not hold what its counts say, or names a
// mesh it does not have, leaves no objects and returns WORLD_OBJECT_E_DAMAGED.
int32_t LoadWorldObjects(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter,
                         WorldProgressRelay progress);
void BuildWorldObjects();
void PrelightWorldObjects();
void RenderWorldObjects(RenderContext* context);
int32_t CollideWithWorldObjects(CollisionBody* body);
void FreeWorldObjects(RenderDeviceAdapter* adapter);

void RemoveWorldObject(uint32_t id, WorldObjectRecord* file, float* radius);
void SetWorldObjectVisible(uint32_t id, int32_t visible);
void GetWorldObjectRecord(uint32_t id, WorldObjectRecord* file, float* radius);
int32_t FindWorldObject(uint32_t id);
float SetWorldObjectHeight(int32_t index, float z);
MeshModel* GetWorldObjectMesh(int32_t mesh);
SoundObject* GetWorldObjectMeshSound(int32_t mesh);

// The direction frame of an instance: a mirror whose third row is the
// normalised direction (zero means up).
void WorldObjectDirectionFrame(Vec3 direction, Matrix4* out);
// Rotation and world matrix of a file part (the mirror frame included).
void WorldObjectMatrices(const WorldObjectRecord& file, Matrix4* rotation, Matrix4* world);
