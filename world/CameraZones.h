// Camera zones: rectangles of the ground plane, each with a fixed camera
// position and the settings the race camera director uses while the racer
// it follows is inside. From the "CAMR" chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"

class DataStream;

constexpr uint32_t CAMERA_ZONE_VERSION = 2;
constexpr uint32_t CAMERA_ZONE_RECORD_SIZE = 68;
constexpr uint32_t CAMERA_ZONE_HEAD_SIZE = 8;       // version and count
constexpr int32_t CAMERA_ZONE_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);
// A field of view outside this range (or NaN) would put infinities into the
// projection; such a zone gets the default.
constexpr float CAMERA_ZONE_MIN_FOV = 10.0f;
constexpr float CAMERA_ZONE_MAX_FOV = 170.0f;
constexpr float CAMERA_ZONE_DEFAULT_FOV = 90.0f;

// 17 little-endian words in the file. The distances are floats and the
// flags integers (non-zero: the distance applies).
struct CameraZone {
    float cameraX;
    float cameraY;
    float baseHeight;
    float heightOffset;     // the camera stands at baseHeight + heightOffset
    float minX, minY, maxX, maxY;
    float lookIn;           // the director uses at most 0.9
    float fixedDistance;
    int32_t fixedDistanceFlag;
    float minDistance;
    int32_t minDistanceFlag;
    float maxDistance;
    int32_t maxDistanceFlag;
    uint32_t unused;
    float fov;              // degrees
};

struct CameraZonesState {
    int32_t count = 0;
    std::vector<CameraZone> zones;
};
extern CameraZonesState CameraZones;

// The chunk body of bodySize bytes. Another version leaves no zones and is
// not an error; a count the body cannot hold, or a short read, leaves no
// zones and gives CAMERA_ZONE_E_DAMAGED.
int32_t LoadCameraZones(DataStream* stream, uint32_t bodySize);
int32_t LoadCameraZonesFromBytes(const uint8_t* body, uint32_t bodySize);
void FreeCameraZones();

// The zone whose rectangle strictly holds point's x and y: lastIndex first
// (an index this world does not have counts as -1), then from 0 in order.
// On a hit out gets the camera position; -1 leaves out alone.
int32_t FindCameraZone(const Vec3* point, int32_t lastIndex, Vec3* out);
// Null for an index out of range.
const CameraZone* GetCameraZone(int32_t index);
