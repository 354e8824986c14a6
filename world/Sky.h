// The sky: a background picture scrolled sideways by the heading and slowly
// by itself, its rows chosen by the view's elevation, and an alpha-blended
// horizon band standing on the horizon line; both drawn in screen space
// behind the world from the "SKY." chunk.
#pragma once

#include <cstdint>

#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "world/World.h"

class DataStream;
class RenderDeviceAdapter;
struct RenderContext;

constexpr uint32_t SKY_VERSION = 100;
constexpr float SKY_BACKGROUND_Z = 0.9999f;
constexpr float SKY_BAND_Z = 0.99989f;
constexpr float SKY_V_BOTTOM = 0.998046875f;
// Rows: the first, b = -1..4, one grown row, and the fill strip.
constexpr int32_t SKY_MAX_BACKGROUND_ROWS = 10;
constexpr int32_t SKY_MAX_BACKGROUND_VERTICES = SKY_MAX_BACKGROUND_ROWS * 2 + 2;
constexpr int32_t SKY_MAX_BACKGROUND_INDICES = SKY_MAX_BACKGROUND_ROWS * 6 + 6;
constexpr int32_t SKY_MAX_BAND_PAGES = 32;

struct SkySettingsRecord {
    int32_t bandTexture = -1;         // 0: index of the horizon-band texture
    int32_t backgroundTexture = -1;   // 1
    int32_t unused2 = -1;             // 2
    float bandRepeats = 4.0f;         // 3: per full turn of heading
    float backgroundRepeats = 4.0f;   // 4
    float bandWidth = 640.0f;         // 5: panorama units across the screen
    float unused6 = 64.0f;            // 6
    float backgroundWidth = 640.0f;   // 7: 1/512 texture units across the screen; scroll divisor
    float horizonOffset = 100.0f;     // 8: pixels added to the horizon line
    float scrollSpeed = 100.0f;       // 9
};
extern SkySettingsRecord SkySettings;

struct SkyState {
    int32_t textureCount = 0;
    int32_t numbers[SKY_TEXTURE_SLOTS] = {};
    float phase = 0.0f;               // 1/512 texture units, within [-512, 512]
    TextureTable* table = nullptr;    // the numbers refer to it (SkyTextures in a world)
};
extern SkyState Sky;

struct SkyBackgroundMesh {
    TLVertex vertices[SKY_MAX_BACKGROUND_VERTICES];
    uint16_t indices[SKY_MAX_BACKGROUND_INDICES];
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
};
struct SkyBandMesh {
    TLVertex vertices[SKY_MAX_BAND_PAGES * 4];
    uint16_t indices[SKY_MAX_BAND_PAGES * 6];
    float pagePosition[SKY_MAX_BAND_PAGES];   // panorama position of each page's left edge
    int32_t pageCount = 0;
};

// The textures are made in `table` (none: the adapter's own).
int32_t LoadSky(DataStream* stream, uint32_t size, RenderDeviceAdapter* adapter, TextureTable* table,
                const WorldBoundsRecord* bounds);
int32_t LoadSkyOldFormat(DataStream* stream, uint32_t size, RenderDeviceAdapter* adapter, TextureTable* table,
                         const WorldBoundsRecord* bounds, uint32_t firstWord);
void FreeSky(RenderDeviceAdapter* adapter);
void AnimateSky(int32_t ms);
void RenderSky(const RenderContext* context, RenderDeviceAdapter* adapter);

// Elevation band -1..5 of an angle, with its coordinate t.
int32_t GetSkyBand(float angle, float* t);
float GetSkyHorizonY(const RenderContext* context);
// Heading of the view in [0, 2 pi), from +y toward +x.
float GetSkyHeading(const RenderContext* context);
// The background rows for the texture u range x0 / 512 .. x1 / 512.
void BuildSkyBackground(const RenderContext* context, int32_t x0, int32_t x1, SkyBackgroundMesh* mesh);
// Band pages for panorama positions p0 .. p1 standing on the line hy.
void BuildHorizonBandPositions(const RenderContext* context, float p0, float p1, float hy, SkyBandMesh* mesh);
void BuildHorizonBandTexCoords(float p0, SkyBandMesh* mesh);
