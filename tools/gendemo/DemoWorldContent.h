// The demo track's fences, moving objects, pickups and water: tapes along
// both sides of the loop, a start tape, rails on the start straight, safety
// mesh round the tightest turn; a plane, a tractor, a lift, two flag
// marshals and star pickups; a pond in a basin beside the line and a ford
// across it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/CollisionWriter.h"
#include "tools/WorldObjectWriter.h"

namespace tools {

// How far along the loop the start tape and the first pickup stand.
inline constexpr float kDemoStartTapeDistance = 60.0f;
inline constexpr float kDemoFirstStarDistance = 150.0f;
inline constexpr float kDemoTapeOffset = 30.0f;
inline constexpr float kDemoTapeHeight = 1.2f;
inline constexpr float kDemoPondDepth = 3.0f;
// Instance ids of the moving objects.
inline constexpr uint32_t kDemoPlaneId = 5001;
inline constexpr uint32_t kDemoTractorId = 5002;
inline constexpr uint32_t kDemoLiftId = 5003;
inline constexpr uint32_t kDemoMarshalIds[2] = {5004, 5005};
inline constexpr uint32_t kDemoFirstStarId = 5010;

// The loop position of the start line (the track path's start node), and
// the position s in [0, 1) that lies `distance` along the centre line from it.
float DemoStartS();
float DemoLineAt(float distance);
// The pond's centre, its outline (12 vertices, counter-clockwise) and the
// ground it lowers: 0 outside the basin, up to the depth at its middle.
void DemoPondCentre(float* x, float* y);
float DemoPondBasin(float x, float y);
// The pond's water level.
float DemoPondLevel();

std::vector<uint8_t> DemoFenceBody();
std::vector<uint8_t> DemoDynamicBody();
std::vector<uint8_t> DemoWaterBody();
// The demo world objects with the moving objects' meshes and instances after them.
WorldObjectsDesc DemoWorldObjectsWithMovers();
std::vector<CollisionMeshDesc> DemoCollisionMeshesWithMovers();

}  // namespace tools
