#include "world/Fog.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "render/RenderBackend.h"
#include "render/RenderDeviceAdapter.h"
#include "base/ConfigRecord.h"

FogSettingsRecord FogSettings = {};

uint32_t AdjustFogColour(uint32_t stored, int32_t brightness, int32_t contrast) {
    const int32_t gain = (brightness + 50) * 256 / 100;
    const int32_t offset = contrast - 49;
    auto f = [&](uint32_t b) -> uint32_t {
        int32_t v = ((static_cast<int32_t>(b) * gain) >> 8) + offset;
        if (v < 0) v = 0;
        if (v > 255) v = 255;
        return static_cast<uint32_t>(v);
    };
    // The file's first byte becomes red.
    return f(stored & 0xFF) << 16 | f((stored >> 8) & 0xFF) << 8 | f((stored >> 16) & 0xFF);
}

void ReadFogSettings(const uint8_t* body, uint32_t size) {
    uint32_t* words[5] = {&FogSettings.unused, &FogSettings.enabled, &FogSettings.colour, &FogSettings.start,
                          &FogSettings.end};
    const uint32_t n = size < FOG_RECORD_SIZE ? size : FOG_RECORD_SIZE;
    for (uint32_t i = 0; i < n / 4; ++i) *words[i] = ReadU32LE(body + i * 4);
    // A partial last word overwrites only its first bytes.
    if (n % 4 != 0 && n / 4 < 5) {
        uint8_t w[4];
        const uint32_t v = *words[n / 4];
        for (int k = 0; k < 4; ++k) w[k] = static_cast<uint8_t>(v >> (8 * k));
        std::memcpy(w, body + (n / 4) * 4, n % 4);
        *words[n / 4] = ReadU32LE(w);
    }
    if (n >= 12) FogSettings.colour = AdjustFogColour(FogSettings.colour, Config.brightness, Config.contrast);
}

void FogTableDistances(const FogSettingsRecord& fog, float* tableStart, float* tableEnd) {
    // Distances of 0 would divide by zero; an end at or below the start
    // would turn the fog inside out.
    float start = static_cast<float>(fog.start);
    float end = static_cast<float>(fog.end);
    if (start < 1.0f) start = 1.0f;
    if (!(end > start)) end = start + 1.0f;
    *tableStart = 2000.0f / start;
    *tableEnd = 2000.0f / end;
}

static int32_t FloatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

void ApplyWorldFog(RenderDeviceAdapter* adapter) {
    if (!adapter) return;
    if (FogSettings.enabled == 0) {
        // The adapter keeps its vertex fog between frames: a world without
        // fog must not inherit the last one's.
        adapter->EnableFog(0);
        return;
    }
    float tableStart, tableEnd;
    FogTableDistances(FogSettings, &tableStart, &tableEnd);
    adapter->SetRenderState(RS_FOGCOLOR, static_cast<int32_t>(FogSettings.colour));
    adapter->SetRenderState(RS_FOGTABLESTART, FloatBits(tableStart));
    adapter->SetRenderState(RS_FOGTABLEEND, FloatBits(tableEnd));
    // With vertex fog the device fogs by the vertices' fog factors; the
    // table is used only where it has none.
    adapter->SetRenderState(RS_FOGTABLEMODE, gRenderState.vertexFogSupported ? FOG_MODE_NONE : FOG_MODE_LINEAR);
    adapter->SetRenderState(RS_FOGENABLE, 1);
    adapter->EnableFog(1);
    float start = static_cast<float>(FogSettings.start);
    float end = static_cast<float>(FogSettings.end);
    if (!(end > start)) end = start + 1.0f;
    adapter->SetFogRange(start, end);
}
