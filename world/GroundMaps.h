// Ground surface maps: the surface-id map the physics reads grip from and
// the colour map that tints dust, both laid over the world box from the
// "PHYS" chunk.
#pragma once

#include <cstdint>
#include <vector>

#include "world/World.h"

class DataStream;

constexpr uint32_t GROUND_MAP_VERSION = 1000;
constexpr uint32_t GROUND_MAP_INFO_SIZE = 40;
// Bigger maps are refused rather than allocated (a 2 GB colour map is not a map).
constexpr int64_t GROUND_MAP_MAX_PIXELS = int64_t{1} << 26;

struct GroundMap {
    std::vector<uint8_t> header;   // info header and palette, as stored
    std::vector<uint8_t> pixels;   // rows packed without padding, first row at min y
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    int32_t bytesPerPixel = 0;     // in `pixels`: 1 for surfaces, 4 for colours
    float xScale = 0.0f;
    float yScale = 0.0f;
    bool Present() const { return width > 0 && !pixels.empty(); }
};

struct GroundMapsState {
    GroundMap surface;
    GroundMap colour;
    WorldBoundsRecord bounds = {};
    int32_t wrap = 0;
};
extern GroundMapsState GroundMaps;

// What a bitmap reader accepts.
enum class GroundBitmapKind {
    Surface8,     // 8-bit values
    Colour,       // 24-bit (widened to 0x00RRGGBB) or 32-bit
};

// Reads one ground-map bitmap of at most *remaining bytes into map, and
// lowers *remaining by what it read. 0, or 1 with the map emptied when the
// header is damaged, asks for more than remains, or the box has no extent.
int32_t ReadGroundBitmap(DataStream* stream, uint32_t* remaining, const WorldBoundsRecord* bounds,
                         GroundBitmapKind kind, GroundMap* map);

// The chunk body of `size` bytes. 0, or in the old form the result of
// ReadGroundMapBitmap.
int32_t LoadGroundMaps(DataStream* stream, uint32_t size, const WorldBoundsRecord* bounds);
// One bitmap as the surface map.
int32_t ReadGroundMapBitmap(DataStream* stream, uint32_t size, const WorldBoundsRecord* bounds);
void FreeGroundMaps();

// Surface id 0-255; 1 without a surface map.
int32_t GetGroundSurfaceAt(float x, float y);
// 0x00RRGGBB (32-bit maps as stored); 0 without a colour map.
uint32_t GetGroundColourAt(float x, float y);
// Pixel index of a world point in a map, by the module's wrap word.
int64_t GroundMapIndex(const GroundMap& map, float x, float y);
