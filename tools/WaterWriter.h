// Writes the water chunk ("WATR" body): the texture block, then the polygons.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tools {

struct WaterPolygonDesc {
    std::vector<float> points;     // x, y, z per vertex; the surface is at vertex 0's z
    float scaleU = 0.05f, scaleV = 0.05f;
    int32_t firstTexture = 1;
    std::optional<int32_t> countOverride;   // written in place of the vertex count
};

struct WaterChunkDesc {
    std::vector<std::vector<uint8_t>> textureChunks;
    std::vector<WaterPolygonDesc> polygons;
};

std::vector<uint8_t> WaterBody(const WaterChunkDesc& desc);

}  // namespace tools
