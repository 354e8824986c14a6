#pragma once
// Textured, coloured rectangles drawn straight in screen space. Callers set
// the texture and render states on the adapter, then hand one quad or an
// array of them over; an array goes to the device in one call.

#include <cstdint>

#include "os/RenderDevice.h"

class RenderDeviceAdapter;

// Corners in fractions of the screen (0 = left or top edge, 1 = right or bottom).
struct ScreenQuad {
    float x0, y0;          // top left
    float x1, y1;          // bottom right
    float z;               // depth of all four vertices
    uint32_t colour;       // ARGB diffuse of all four vertices
    const float* texRect;  // tu0, tv0, tu1, tv1; null = the whole texture
};

struct QuadBatchState {
    RenderDeviceAdapter* adapter;
    os::TLVertex* vertices; // 4 per quad of the capacity
    uint16_t* indices;     // 6 per quad, built once
    int32_t capacity;      // in quads
    int32_t screenWidth;
    int32_t screenHeight;
};

extern QuadBatchState QuadBatch;

// 0, or 1 when the storage cannot be had (or the capacity does not fit
// 16-bit indices).
int32_t InitQuadBatch(RenderDeviceAdapter* adapter, int32_t capacity);
int32_t FreeQuadBatch();
int32_t SetQuadBatchScreenSize(int32_t width, int32_t height);
int32_t DrawQuad(const ScreenQuad* quad);
// 1 without drawing when count is 0 or above the capacity.
int32_t DrawQuads(const ScreenQuad* quads, int32_t count);
