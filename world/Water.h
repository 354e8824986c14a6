// Water areas: flat polygons of water with animated textures from the "WATR"
// chunk, triangulated once, drawn where the view reaches, their textures
// flipped every 200 ms, and asked whether a ground point lies in water.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "render/MeshModel.h"

class DataStream;
class RenderDeviceAdapter;
struct RenderContext;

constexpr uint32_t WATER_POLYGON_HEADER_SIZE = 28;
constexpr uint32_t WATER_MAX_TEXTURES = 127;
// Ear clipping is cubic in the outline: longer outlines are refused.
constexpr int32_t WATER_MAX_VERTICES = 256;
constexpr int32_t WATER_FRAME_MS = 200;
constexpr int32_t WATER_E_DAMAGED = static_cast<int32_t>(0x8123F6FDu);

struct WaterPolygon {
    std::vector<Vec3> vertices;
    float scaleU = 0.0f, scaleV = 0.0f;   // texture units per world unit
    int32_t firstTexture = 1;             // 1 .. T
};

struct WaterArea {
    std::vector<MeshVertex> vertices;     // normal up, u and v from the smallest x and y
    std::vector<TLVertex> transformed;
    std::vector<uint16_t> triangles;      // three per triangle
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    int32_t texture = 1;
    int32_t clock = 0;                    // ms into the current texture
};

struct WaterState {
    std::vector<int32_t> textures;        // numbers in WaterTextures
    std::vector<WaterPolygon> polygons;
    std::vector<WaterArea> areas;
};
extern WaterState Water;

// Reads a "WATR" body with WaterTextures current; a chunk read before is
// freed first. 0, the status of a texture that failed, or WATER_E_DAMAGED for
// a body that does not hold what its counts say (nothing is kept then).
int32_t LoadWater(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter);
void FreeWater(RenderDeviceAdapter* adapter);
void RenderWater(RenderContext* context, RenderDeviceAdapter* adapter);
void AnimateWater(int32_t ms);
// 1 with the surface height when (x, y) lies in a water polygon (the last in
// chunk order wins), else 0 with height untouched.
int32_t GetWaterHeight(float x, float y, float* height);
// Non-zero winding of (x, y) against the outline's x and y.
int32_t PointInPolygon(const Vec3* points, int32_t count, float x, float y);

// Ear clipping of an outline in x and y: (count - 2) triangles of indices,
// each stored as (a, c, b). Clockwise outlines are cut as their reverse.
void SubdivideWaterPolygon(const Vec3* points, int32_t count, std::vector<uint16_t>* triangles);
