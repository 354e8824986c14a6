// One racer: its scene object with nine collision spheres, its bike body,
// rider model, network payload, lap block and the values the display reads.
// The kind, fixed at creation, picks the controller and the body kind.
#pragma once

#include <cstdint>

#include "base/Maths.h"
#include "world/ObjectManager.h"

struct BikeBody;
struct RiderModelInstance;
struct PlayerInputRecord;

constexpr int32_t RIDER_KIND_PLAYER = 1;
constexpr int32_t RIDER_KIND_AI = 2;
constexpr int32_t RIDER_KIND_NONE = 3;
constexpr int32_t RIDER_KIND_REMOTE = 4;
constexpr int32_t RIDER_KIND_SHOWCASE = 5;
constexpr int32_t RIDER_KIND_REPLAY = 6;

constexpr int32_t MAX_LAPS = 9;
constexpr int32_t RIDER_SPHERES = 9;
constexpr int32_t RIDER_NAME_SIZE = 64;        // 63 characters and a NUL
constexpr int32_t RIDER_NET_STATE_SIZE = 144;
constexpr int32_t CONTROL_RECORD_SIZE = 10;
constexpr int32_t MAX_NET_SLOTS = 8;

// Entrant record handed to creation (the race set-up's entrant slot).
struct RiderEntityDesc {
    const char* name;
    int32_t kind;
    int32_t bikeSkin;
    int32_t riderSkin;
    float startX, startY;
    float startZ;            // carried by the entrant slot; nobody reads it
    Vec3 facing;
    uint32_t markerColour;
    int32_t riderId;
    int32_t netSlot;
    PlayerInputRecord* input;
    int32_t handling[12];    // the words of a HandlingSettings, unchanged
};

struct RiderEntity {
    SceneObject* object;
    CollisionSphere spheres[RIDER_SPHERES];
    BikeBody* body;
    RiderModelInstance* model;
    Matrix4 bikeFrame;
    float steeringAngle;
    float swingArmAngle;
    float frontWheelAngle, rearWheelAngle;
    float forkOffset;
    int32_t bikeSkin;
    int32_t bodyModel;
    Matrix4 riderFrame;
    int32_t riderId;
    int32_t netSlot;
    uint8_t payload[RIDER_NET_STATE_SIZE];
    float timeAccount;
    Vec3 startPosition;
    Vec3 facing;
    float mapPosition[2];
    int32_t lapIndex;
    int32_t bestLap;
    int32_t lapTimes[MAX_LAPS];
    // A remote racer's laps its lap messages have told; its lap index also
    // follows its states, which may run ahead of the message.
    int32_t reportedLaps;
    uint32_t markerColour;
    float speed;
    float trackProgress;
    int32_t progressLap;
    int32_t place;
    int32_t finishPlace;
    int32_t stuntDisplayTime;   // ms
    float stuntMultiplier;
    int32_t stuntPoints;
    int32_t stuntTotal;
    int32_t stuntScore;
    PlayerInputRecord* input;
    int32_t messageTime;
    char messageText[64];
    const char* name;
    char nameBuffer[RIDER_NAME_SIZE];
};

// Shared racer resources, loaded once by the front end.
int32_t LoadRacerResources(const char* modelsFolder);
int32_t FreeRacerResources();

// Null for a kind outside 1-6, no memory, a full object pool or no body;
// nothing is left behind then.
RiderEntity* CreateRiderEntity(const RiderEntityDesc* desc);
int32_t DestroyRiderEntity(RiderEntity* entity);

// Contact callback of every racer but the showcase; `user` is the BikeBody.
int32_t OnRiderContact(int32_t event, ContactInfo* info, void* user);

constexpr int32_t START_GRID_POSITIONS = 40;
void DropStartGridToGround(const Vec3 positions[START_GRID_POSITIONS]);

// Ground-plane test; a point on a side's line is outside.
bool PointInQuad(const Vec3* point, const Vec3* a, const Vec3* b, const Vec3* c, const Vec3* d);

// The behaviour callback that the kind picked (for tests and the replay switch).
SceneObjectBehaviour RiderBehaviourOfKind(int32_t kind);

// Where creation gets its body from (tests give one that fails).
extern BikeBody* (*RiderBodyAllocator)();
