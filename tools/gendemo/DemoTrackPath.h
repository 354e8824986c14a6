// The demo track's path for computer riders ("AITK") and the collision shapes
// of its trackside objects ("COLL"), laid along the valley loop, and its
// fixed cameras ("CAMR").
#pragma once

#include <cstdint>
#include <vector>

#include "tools/AiTrackWriter.h"
#include "tools/CameraZoneWriter.h"
#include "tools/CollisionWriter.h"

namespace tools {

inline constexpr int32_t kDemoPathSequences = 85;
inline constexpr int32_t kDemoAreaMapSize = 256;

AiTrackDesc DemoTrackPath();
std::vector<CollisionMeshDesc> DemoCollisionMeshes();
// Six fixed camera zones: the start straight, the double, two table-tops,
// the tightest turn and one looking in on the rider.
std::vector<CameraZoneDesc> DemoCameraZones();

}  // namespace tools
