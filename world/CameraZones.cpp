/*
 * Decodes a chunk of fixed-size records into the CameraZones table and finds the rectangle that
 * holds a point. Both loaders empty the table first, so a failure leaves no zones behind. The
 * count and the vector change together, which lets lookups check an index against the count alone.
 * Pointers from GetCameraZone last only until the next load or free.
 */
#include "world/CameraZones.h"

#include <cstdio>

#include "base/ByteOrder.h"
#include "world/ChunkBody.h"

CameraZonesState CameraZones;

namespace {

CameraZone DecodeZone(const uint8_t* p) {
    CameraZone z;
    z.cameraX = ReadF32LE(p + 0);
    z.cameraY = ReadF32LE(p + 4);
    z.baseHeight = ReadF32LE(p + 8);
    z.heightOffset = ReadF32LE(p + 12);
    z.minX = ReadF32LE(p + 16);
    z.minY = ReadF32LE(p + 20);
    z.maxX = ReadF32LE(p + 24);
    z.maxY = ReadF32LE(p + 28);
    z.lookIn = ReadF32LE(p + 32);
    z.fixedDistance = ReadF32LE(p + 36);
    z.fixedDistanceFlag = ReadI32LE(p + 40);
    z.minDistance = ReadF32LE(p + 44);
    z.minDistanceFlag = ReadI32LE(p + 48);
    z.maxDistance = ReadF32LE(p + 52);
    z.maxDistanceFlag = ReadI32LE(p + 56);
    z.unused = ReadU32LE(p + 60);
    z.fov = ReadF32LE(p + 64);
    // The test is negated so that NaN, which fails both comparisons, also takes the default.
    if (!(z.fov >= CAMERA_ZONE_MIN_FOV && z.fov <= CAMERA_ZONE_MAX_FOV)) z.fov = CAMERA_ZONE_DEFAULT_FOV;
    return z;
}

// All four comparisons are strict, so a point on the edge shared by two adjoining zones is in
// neither.
bool Holds(const CameraZone& z, const Vec3* p) {
    return z.minX < p->x && p->x < z.maxX && z.minY < p->y && p->y < z.maxY;
}

void Report(const CameraZone& z, Vec3* out) {
    if (out) *out = {z.cameraX, z.cameraY, z.baseHeight + z.heightOffset};
}

}  // namespace

int32_t LoadCameraZonesFromBytes(const uint8_t* body, uint32_t bodySize) {
    FreeCameraZones();
    if (!body || bodySize < 4) {
        std::printf("Camera zones: the chunk is too short for its version\n");
        return CAMERA_ZONE_E_DAMAGED;
    }
    if (ReadU32LE(body) != CAMERA_ZONE_VERSION) return 0;  // no zones in other versions
    if (bodySize < CAMERA_ZONE_HEAD_SIZE) {
        std::printf("Camera zones: the chunk is too short for its count\n");
        return CAMERA_ZONE_E_DAMAGED;
    }
    const uint32_t count = ReadU32LE(body + 4);
    // The product needs 64 bits: 63161284 records of 68 bytes would wrap to 16 in 32 bits and seem
    // to fit. The subtraction below cannot wrap, as the head size was checked above.
    const uint64_t need = static_cast<uint64_t>(count) * CAMERA_ZONE_RECORD_SIZE;
    if (count > static_cast<uint32_t>(INT32_MAX) || need > bodySize - CAMERA_ZONE_HEAD_SIZE) {
        std::printf("Camera zones: %u zones do not fit the chunk\n", count);
        return CAMERA_ZONE_E_DAMAGED;
    }
    std::vector<CameraZone> zones;
    zones.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        zones.push_back(DecodeZone(body + CAMERA_ZONE_HEAD_SIZE + static_cast<size_t>(i) * CAMERA_ZONE_RECORD_SIZE));
    CameraZones.zones = std::move(zones);
    CameraZones.count = static_cast<int32_t>(count);
    return 0;
}

int32_t LoadCameraZones(DataStream* stream, uint32_t bodySize) {
    FreeCameraZones();
    std::vector<uint8_t> body;
    if (!stream || !ReadChunkBody(stream, bodySize, &body)) {
        std::printf("Camera zones: the chunk body cannot be read\n");
        return CAMERA_ZONE_E_DAMAGED;
    }
    // A bodySize of 0 reads successfully and is then rejected here as too short.
    return LoadCameraZonesFromBytes(body.data(), bodySize);
}

void FreeCameraZones() {
    CameraZones.zones.clear();
    // Clearing alone keeps the capacity; this asks for the memory back.
    CameraZones.zones.shrink_to_fit();
    CameraZones.count = 0;
}

int32_t FindCameraZone(const Vec3* point, int32_t lastIndex, Vec3* out) {
    if (!point) return -1;
    const int32_t n = CameraZones.count;
    // The director's index may come from a world with more zones.
    if (lastIndex >= 0 && lastIndex < n && Holds(CameraZones.zones[lastIndex], point)) {
        // Trying the last zone first keeps the camera steady where zones overlap: for a point in
        // both 0 and 1, lastIndex 1 gives 1, while -1 gives 0.
        Report(CameraZones.zones[lastIndex], out);
        return lastIndex;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (Holds(CameraZones.zones[i], point)) {
            Report(CameraZones.zones[i], out);
            return i;
        }
    }
    return -1;
}

const CameraZone* GetCameraZone(int32_t index) {
    if (index < 0 || index >= CameraZones.count) return nullptr;
    return &CameraZones.zones[index];
}
