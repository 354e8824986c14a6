// Writes the terrain chunk ("SLND" body): header of either version, height
// grid, tile grid and tile textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/BmpWriter.h"
#include "tools/WorldWriter.h"

namespace tools {

struct TerrainTile {
    std::string name;
    BmpPicture picture;
};

struct TerrainDesc {
    uint16_t version = 1;        // 0: 52-byte header, bounds from the world box; else 76 bytes with bounds
    uint32_t width = 0;          // samples along x
    uint32_t height = 0;         // samples along y
    uint32_t cellsX = 1, cellsY = 1;
    float cellSizeX = 1.0f, cellSizeY = 1.0f;
    uint32_t patchesX = 0, patchesY = 0;
    WorldBox bounds;             // written with version != 0
    std::vector<float> heights;  // width x height, rows along y
    std::vector<uint16_t> tiles; // patchesX x patchesY
    std::vector<TerrainTile> textures;
};

std::vector<uint8_t> TerrainBody(const TerrainDesc& desc);

// A terrain whose patches and grid match the box: W = PX x CX, H = PY x CY,
// cell sizes from the box, heights from the function, every tile 1, one
// grey tile texture of the given size.
TerrainDesc MakeTerrainDesc(const WorldBox& box, uint32_t patchesX, uint32_t patchesY, uint32_t cellsX,
                            uint32_t cellsY, float (*height)(float x, float y), uint32_t tileSize = 8);

}  // namespace tools
