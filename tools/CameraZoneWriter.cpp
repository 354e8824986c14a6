/*
 * Serialises a set of camera zones in one pass, where the order of the writes is the record
 * layout.
 */
#include "tools/CameraZoneWriter.h"

#include "tools/ByteWriter.h"

namespace tools {

std::vector<uint8_t> CameraZonesBody(const CameraZonesDesc& desc) {
    ByteWriter w;
    w.U32(desc.version);
    // An override changes only this number: with 2 zones and an override of 5 the body claims 5
    // records but holds 136 bytes of them.
    w.U32(desc.countOverride >= 0 ? static_cast<uint32_t>(desc.countOverride)
                                  : static_cast<uint32_t>(desc.zones.size()));
    for (const CameraZoneDesc& z : desc.zones) {
        w.F32(z.cameraX);
        w.F32(z.cameraY);
        w.F32(z.baseHeight);
        w.F32(z.heightOffset);
        w.F32(z.minX);
        w.F32(z.minY);
        w.F32(z.maxX);
        w.F32(z.maxY);
        w.F32(z.lookIn);
        w.F32(z.fixedDistance);
        w.I32(z.fixedDistanceFlag);
        w.F32(z.minDistance);
        w.I32(z.minDistanceFlag);
        w.F32(z.maxDistance);
        w.I32(z.maxDistanceFlag);
        w.U32(0);
        w.F32(z.fov);
    }
    return w.Data();
}

}  // namespace tools
