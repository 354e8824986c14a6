// The ground of a track: a height field over x/y cut into square-celled
// patches, each textured with one tile and lit from the light map. Holds the
// "SLND" chunk reader, the wrap rule, the spline surface queries and the
// per-frame patch drawing.
#pragma once

#include <cstdint>

#include "render/RenderBackend.h"
#include "world/World.h"

class DataStream;
class RenderDeviceAdapter;
struct ImageBuffer;
struct RenderContext;

constexpr float TERRAIN_WRAP_EXTENT = 4500.0f;
constexpr int32_t TERRAIN_MAX_LEVEL_GRID = 47;     // index grids exist for n = 2..47
constexpr int32_t TERRAIN_FRAME_VERTICES = 16384;
constexpr int32_t TERRAIN_FRAME_INDICES = 32768;
constexpr int32_t TERRAIN_SPLINE_STEPS = 512;
constexpr uint32_t TERRAIN_HEADER_SIZE_V0 = 52;
constexpr uint32_t TERRAIN_HEADER_SIZE_V1 = 76;
constexpr uint32_t TERRAIN_TEXTURE_NAME_SIZE = 128;
// Cells per patch side the reader accepts (edge positions step in 16.16
// fixed point).
constexpr uint32_t TERRAIN_MAX_PATCH_CELLS = 256;
constexpr int32_t TERRAIN_E_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t TERRAIN_E_TEXTURE = WORLD_E_TEXTURE_TAG;

struct TerrainHeaderRecord {
    uint32_t width = 0;       // W: samples along x
    uint32_t height = 0;      // H: samples along y
    uint32_t cellsX = 0;      // CX: cells per patch along x
    uint32_t cellsY = 0;      // CY
    float cellSizeX = 0.0f;   // SX
    float cellSizeY = 0.0f;   // SY
    uint32_t patchesX = 0;    // PX
    uint32_t patchesY = 0;    // PY
};

struct TerrainTexture {
    ImageBuffer* image;       // kept by the texture record; not owned here
    int32_t number;           // in TerrainTextures, 0 when none
};

struct TerrainPatch {
    uint32_t tileId;
    // Measured from the bounds minimum: x0, y0, min height, x1, y1, max height.
    float box[6];
    float* samples;           // (CX + 3) x (CY + 3), from one before to two after
    uint8_t* light;           // same layout
    int32_t leftCount;
    TLVertex* leftWorld;      // untransformed (world) vertices
    TLVertex* leftScreen;     // transformed
    int32_t bottomCount;
    TLVertex* bottomWorld;
    TLVertex* bottomScreen;
    TLVertex cornerWorld;
    TLVertex cornerScreen;
    TerrainPatch* left;
    TerrainPatch* right;
    TerrainPatch* up;         // +y
    TerrainPatch* down;       // -y
    uint32_t outsideMask;
    uint32_t clipMask;
    uint32_t frameStamp;
    uint32_t level;
    float radius;
};

struct TerrainState {
    TerrainHeaderRecord header;
    WorldBoundsRecord bounds{};
    int32_t wraps = 0;
    RenderDeviceAdapter* adapter = nullptr;
    TextureTable* textureTable = nullptr;  // the table its texture numbers refer to
    float* heights = nullptr;        // W x H
    uint16_t* tiles = nullptr;       // PX x PY
    TerrainTexture* textures = nullptr;
    uint32_t textureCount = 0;
    TerrainPatch* patches = nullptr; // PX x PY, then the samples, then the light bytes
    uint8_t* patchBlock = nullptr;
    int32_t samplesX = 0, samplesY = 0;   // per patch: CX + 3, CY + 3
    float patchWidth = 0.0f, patchHeight = 0.0f;
    // Texture detail: shift 6..8, coordinates from u0 to u0 + span across a patch.
    int32_t textureShift = 8;
    float texelHalf = 0.5f / 256.0f;
    float texelSpan = 1.0f - 1.0f / 255.0f;
};
extern TerrainState Terrain;

// Drawing constants (the loader sets them while an event is current).
extern uint32_t TerrainLevelCap;
extern float TerrainRoughnessScale;
extern float TerrainDistanceScale;

// ---- Loading -----------------------------------------------------------------------
// The terrain's texture numbers are slots of `table` (the adapter's own when none).
int32_t LoadTerrain(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter, TextureTable* table,
                    const WorldBoundsRecord* bounds, WorldProgressRelay progress);
int32_t FreeTerrain();
bool TerrainLoaded();
void GetTerrainWrapOffset(float x, float y, float* dx, float* dy);
void ApplyTerrainLightMap();
// Light byte of every patch sample from a sampler of world positions (the
// light map's second map), with the same one-step index wrap as the heights.
using TerrainLightSampler = uint8_t (*)(float x, float y, void* user);
void LightTerrainSamples(TerrainLightSampler sampler, void* user);

// ---- Spline surface -------------------------------------------------------------------
extern const float TerrainSplineBasis[16];           // rows t^3, t^2, t, 1; columns p0..p3
extern const float TerrainSplineBasisTransposed[16];
extern float SplineWeightTable[TERRAIN_SPLINE_STEPS + 1][4];
extern uint32_t GreyRamp[256];

struct PatchIndexGrid {
    uint16_t* indices;
    int32_t count;
};
// Entry n for n = 2..47, entries 0 and 1 empty.
extern PatchIndexGrid PatchIndexGrids[TERRAIN_MAX_LEVEL_GRID + 1];

void BuildSplineWeightTable();
float GetTerrainHeight(float x, float y);
float GetTerrainHeightExact(float x, float y);
void GetTerrainNormal(float x, float y, float h, Vec3* normal);
int32_t BuildTerrainColumnVertices(const TerrainPatch* patch, int32_t level, TLVertex* out);
int32_t BuildTerrainRowVertices(const TerrainPatch* patch, int32_t level, TLVertex* out);
int32_t BuildTerrainGridVertices(const TerrainPatch* patch, int32_t level, TLVertex* out);

// ---- Drawing ------------------------------------------------------------------------
struct TerrainFrameStats {
    int32_t patchesDrawn = 0;
    int32_t patchesSkipped = 0;    // visible but left out: the frame buffers were full
    int32_t verticesUsed = 0;      // peak of the vertex buffer
    int32_t indicesUsed = 0;       // peak of the index buffer
    int32_t trianglesDrawn = 0;
};
extern TerrainFrameStats TerrainStats;
extern TLVertex* TerrainFrameVertices;   // TERRAIN_FRAME_VERTICES
extern uint16_t* TerrainFrameIndices;    // TERRAIN_FRAME_INDICES

// Level of detail for a LOD value (value = F / distance x roughness).
uint32_t TerrainLevelForValue(float value);
// Draws with the context's adapter (nothing without one).
int32_t RenderTerrain(RenderContext* context);
void UpdateTerrainPatchVisibility(TerrainPatch* patch, const RenderContext* context, const Vec3* point);
