// Writes the camera-zone chunk ("CAMR" body): the version, the zone count
// and one 68-byte record per zone.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

struct CameraZoneDesc {
    float cameraX = 0, cameraY = 0, baseHeight = 0, heightOffset = 20;
    float minX = 0, minY = 0, maxX = 10, maxY = 10;
    float lookIn = 0;
    float fixedDistance = 0;
    int32_t fixedDistanceFlag = 0;
    float minDistance = 0;
    int32_t minDistanceFlag = 0;
    float maxDistance = 0;
    int32_t maxDistanceFlag = 0;
    float fov = 60;
};

struct CameraZonesDesc {
    uint32_t version = 2;
    std::vector<CameraZoneDesc> zones;
    int64_t countOverride = -1;   // >= 0: this count is written instead of the real one
};

std::vector<uint8_t> CameraZonesBody(const CameraZonesDesc& desc);

}  // namespace tools
