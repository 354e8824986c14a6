// Dynamic objects: world objects brought to life by the "DYNO" chunk. Each
// record takes over a world-object instance by its id and becomes a scene
// object that follows a path, lifts the instance up and down, plays weighted
// random animations, repeats a sound while it travels, or waits as a pickup
// that pays the player points or unlocks a track or a bike.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "world/AnimTrack.h"
#include "world/ObjectManager.h"
#include "world/WorldObjects.h"

class DataStream;
class SoundObject;
struct RenderContext;

constexpr uint32_t DYNAMIC_RECORD_SIZE = 316;
constexpr uint32_t DYNAMIC_RECORD_V1_SIZE = 292;
constexpr uint32_t DYNAMIC_RECORD_V2_SIZE = 312;
constexpr int32_t DYNAMIC_ANIMATION_STATES = 16;
// Pool records left for the racers, their crashed riders and the cameras.
constexpr uint32_t DYNAMIC_POOL_RESERVE = 40;
constexpr uint32_t DYNAMIC_MAX_RECORDS = MAXOBJECTS - DYNAMIC_POOL_RESERVE;
constexpr int32_t DYNAMIC_MAX_WEIGHT = 1 << 20;
constexpr int32_t DYNAMIC_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);
constexpr int32_t PICKUP_MESSAGE_MS = 10000;
constexpr float PICKUP_BIKE_POINTS_CAP = 350.0f;

enum DynamicKind : int32_t {
    DYNAMIC_PATH_FOLLOWER = 0,
    DYNAMIC_LIFT = 1,
    DYNAMIC_SCENERY = 2,
    DYNAMIC_SOUNDING_FOLLOWER = 3,
    DYNAMIC_PICKUP = 4,
};

enum PickupKind : int32_t {
    PICKUP_EXTRA_POINTS = 1,
    PICKUP_TRACK_1 = 2,
    PICKUP_TRACK_2 = 3,
    PICKUP_TRACK_4 = 4,
    PICKUP_SPECIAL_BIKE = 5,
    PICKUP_BIKE_POINTS = 6,
};

// One record as stored (offsets 4 .. 32 by kind: see the accessors below).
struct DynamicObject {
    uint32_t id = 0;
    float params[8] = {};          // offsets 4 .. 32
    float animationRate = 0.0f;    // frames per second, 0: 7
    int32_t word44 = 0;            // lift direction, pickup kind
    int32_t amount = 0;            // pickup amount
    int32_t firstFrame[DYNAMIC_ANIMATION_STATES] = {};
    int32_t lastFrame[DYNAMIC_ANIMATION_STATES] = {};
    int32_t weight[DYNAMIC_ANIMATION_STATES] = {};
    int32_t kind = 0;
    int32_t hasPath = 0;
    int32_t followGround = 0;
    AnimTrack* path = nullptr;
    int32_t level = 0;
    int32_t hasSound = 0;
    float soundMin = 0.0f, soundMax = 0.0f, soundVolume = 0.0f;
    std::vector<float> bank;       // radians, one per path point (at least)
};

// Where the moving kinds keep their speed, randomisation, parameter and rate.
struct PathFields {
    int speed, randomise, parameter, rate;
};
PathFields DynamicPathFields(int32_t kind);

struct DynamicObjectState {
    DynamicObject* record = nullptr;
    WorldObjectRecord instance{};
    float radius = 0.0f;
    int32_t animated = 0;
    float frame = 0.0f;
    int32_t state = -1;
    int32_t weightSum = 0;
    std::vector<CollisionSphere> base;     // scaled collision vertices, relative to the object
    std::vector<CollisionSphere> spheres;  // the object's spheres
    SoundObject* sound = nullptr;          // a duplicate of the mesh's sound, owned
    AnimTrack* path = nullptr;             // the object's own copy
    SceneObject* object = nullptr;
    int32_t liftIndex = -1;                // the lift's world object, found after spawning
};

struct DynamicObjectsModule {
    std::vector<DynamicObject> records;
    std::vector<DynamicObjectState*> states;
};
extern DynamicObjectsModule DynamicObjects;

// What the pickups ask of the racers, which live above the world: whether a
// racer's object is the local player's, and how it shows a message.
struct PickupRacerHooks {
    int32_t (*isPlayer)(SceneObject* racer) = nullptr;
    void (*showMessage)(SceneObject* racer, const char* text, int32_t ms) = nullptr;
};
extern PickupRacerHooks PickupRacers;

// Reads a "DYNO" body; a chunk read before is freed first. A body that does
// not hold what its counts say leaves no records and returns DYNAMIC_E_DAMAGED.
int32_t LoadDynamicObjects(DataStream* stream, uint32_t bodySize);
void SpawnDynamicObjects();
void FreeDynamicObjects();

int32_t UpdatePathFollower(SceneObject* object, uint32_t stepMs, void* data);
int32_t UpdatePingPongMover(SceneObject* object, uint32_t stepMs, void* data);
int32_t UpdateRandomAnimator(SceneObject* object, uint32_t stepMs, void* data);
int32_t UpdatePathFollowerVariant(SceneObject* object, uint32_t stepMs, void* data);
int32_t UpdatePickupMover(SceneObject* object, uint32_t stepMs, void* data);
int32_t DrawDynamicObject(SceneObject* object, RenderContext* context);
int32_t OnPickupContact(int32_t event, ContactInfo* info, void* user);
int32_t IgnoreDynamicObjectContact(int32_t event, ContactInfo* info, void* user);

// Gives the object its own duplicate of the mesh's sound at the record's
// volume and distances, looping unless it repeats on its own (kind 3).
void StartDynamicObjectSound(DynamicObjectState* state, SoundObject* shared);
void SetupDynamicObjectCollision(DynamicObjectState* state, SceneObject* object, ContactCallback contact,
                                 uint32_t sphereFlags);
void TransformObjectSpheres(DynamicObjectState* state, SceneObject* object, const Vec3& position, const Matrix4& matrix);
void StepRandomStateAnimator(DynamicObjectState* state, uint32_t stepMs);
// False, with out untouched, when to - from has no length or runs along up.
bool BuildLookMatrix(const Vec3& from, const Vec3& to, const Vec3& up, Matrix4* out);
void BuildDirectionFrame(const Vec3& direction, Matrix4* out);
// Whether the pickup may pay now: not in replays, not in network games, not
// for an unlock already owned.
bool PickupEnabled(const DynamicObjectState* state);
