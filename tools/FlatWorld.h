// A flat test world: one ground height, surface bands across the riding
// direction (+y), an optional kicker ramp, written as a world file with a
// terrain and a "PHYS" chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/WorldWriter.h"

namespace tools {

struct SurfaceBand {
    float minY, maxY;
    uint8_t id;
};

struct FlatWorldDesc {
    WorldBox box = {-2000.0f, -2000.0f, -100.0f, 2000.0f, 2000.0f, 500.0f};
    float height = 0.0f;
    uint8_t surface = 0;               // everywhere outside the bands
    std::vector<SurfaceBand> bands;
    bool kicker = false;
    float kickerY = 400.0f;            // foot of the ramp
    float kickerLength = 60.0f;        // along +y
    float kickerHeight = 12.0f;        // lip above the ground, then a drop
    uint32_t mapSize = 256;
};

// Ground height of the world described (what the terrain is sampled from).
float FlatWorldHeight(const FlatWorldDesc& desc, float x, float y);
std::vector<uint8_t> BuildFlatWorld(const FlatWorldDesc& desc);

}  // namespace tools
