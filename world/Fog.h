// The world's fog: the "FOG " chunk record, its colour adjusted to the
// picture settings on load, and the fog states set before the terrain draws.
#pragma once

#include <cstdint>

class RenderDeviceAdapter;

constexpr uint32_t FOG_RECORD_SIZE = 20;

struct FogSettingsRecord {
    uint32_t unused;
    uint32_t enabled;   // non-zero: this world has fog
    uint32_t colour;    // as stored: bytes b0 b1 b2 b3; after load 0x00RRGGBB
    uint32_t start;     // distance
    uint32_t end;       // distance
};
extern FogSettingsRecord FogSettings;

// Render-state numbers of the fog.
constexpr int32_t RS_FOGCOLOR = 34;
constexpr int32_t RS_FOGTABLEMODE = 35;
constexpr int32_t RS_FOGTABLESTART = 36;
constexpr int32_t RS_FOGTABLEEND = 37;
constexpr int32_t FOG_MODE_NONE = 0;
constexpr int32_t FOG_MODE_LINEAR = 3;

// Overwrites the record's first min(size, 20) bytes from a chunk body
// (little-endian words) and adjusts the colour when the word was read.
void ReadFogSettings(const uint8_t* body, uint32_t size);
// The stored colour bytes turned into 0x00RRGGBB with the picture settings
// (brightness and contrast, default 50 each).
uint32_t AdjustFogColour(uint32_t stored, int32_t brightness, int32_t contrast);
// The two table distances 2000 / start and 2000 / end; a start of 0 or an
// end at or below the start is lifted so neither divides by zero.
void FogTableDistances(const FogSettingsRecord& fog, float* tableStart, float* tableEnd);
// Sets the fog states for the frame when the world has fog.
void ApplyWorldFog(RenderDeviceAdapter* adapter);
