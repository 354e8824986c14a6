// Light maps: two 8-bit brightness maps laid over the world in x/y from the
// "LMAP" chunk. The first shades the racers riding through shadow, the
// second lights the terrain samples.
#pragma once

#include <cstdint>

#include "world/GroundMaps.h"
#include "world/World.h"

class DataStream;

constexpr uint32_t LIGHT_MAP_VERSION = 1000;

struct LightMap {
    GroundMap bitmap;        // header and palette as stored, pixels one byte each by width
    float xScale = 0.0f;     // pixels per world unit; 0 while unscaled
    float yScale = 0.0f;
    bool Present() const { return bitmap.Present(); }
};

struct LightMapsState {
    uint32_t version = 0;    // first word of the last chunk read; survives freeing
    LightMap first;          // racers
    LightMap second;         // terrain
    float originX = 0.0f;
    float originY = 0.0f;
};
extern LightMapsState LightMaps;

// One 8-bit light-map bitmap of at most *remaining bytes; lowers *remaining
// by what it read. 0, or 1 with the map emptied.
int32_t ReadLightMapBitmap(DataStream* stream, uint32_t* remaining, LightMap* map);
// The chunk body of `size` bytes. 0, or -1 with every map freed when a map
// cannot be read.
int32_t LoadLightMaps(DataStream* stream, uint32_t size, const WorldBoundsRecord* bounds);
void ScaleLightMapsToWorld(const WorldBoundsRecord* bounds);
void FreeLightMaps();
// Brightness 0-255 at a world point (nearest edge pixel outside); 255
// without the map or while it is unscaled.
int32_t SampleLightMap(float x, float y);
int32_t SampleTerrainLightMap(float x, float y);
// SampleTerrainLightMap at every (xs[i], ys[j]); out holds ny rows of nx.
void SampleTerrainLightMapGrid(const float* xs, int32_t nx, const float* ys, int32_t ny, uint8_t* out);
uint32_t GetLightMapVersion();
