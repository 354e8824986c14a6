// The demo track's path for computer riders ("AITK") and the collision shapes
// of its trackside objects ("COLL"), laid along the valley loop.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/AiTrackWriter.h"
#include "tools/CollisionWriter.h"

namespace tools {

inline constexpr int32_t kDemoPathSequences = 85;
inline constexpr int32_t kDemoAreaMapSize = 256;

AiTrackDesc DemoTrackPath();
std::vector<CollisionMeshDesc> DemoCollisionMeshes();

}  // namespace tools
