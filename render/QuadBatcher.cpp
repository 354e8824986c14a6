// The screen quad batcher.

#include "render/QuadBatcher.h"

#include <new>

#include "render/RenderDeviceAdapter.h"

// The 640 x 480 size holds until SetQuadBatchScreenSize; neither set-up nor freeing changes it.
QuadBatchState QuadBatch = {nullptr, nullptr, nullptr, 0, 640, 480};

namespace {

// This gives 16384 quads, whose last vertex number is 65535.
constexpr int32_t MAX_QUADS = 65536 / 4; // vertex numbers must fit 16 bits
constexpr float FULL_TEXTURE[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Writes only position, texture coordinates and colour; rhw and specular keep what InitQuadBatch
// stored. Corners run clockwise from the top left, the order the index list relies on.
void FillQuad(const ScreenQuad& q, os::TLVertex* v) {
    const float w = static_cast<float>(QuadBatch.screenWidth);
    const float h = static_cast<float>(QuadBatch.screenHeight);
    const float* t = q.texRect ? q.texRect : FULL_TEXTURE;
    const float left = w * q.x0, right = w * q.x1, top = h * q.y0, bottom = h * q.y1;
    v[0].x = left;  v[0].y = top;    v[0].u = t[0]; v[0].v = t[1];
    v[1].x = right; v[1].y = top;    v[1].u = t[2]; v[1].v = t[1];
    v[2].x = right; v[2].y = bottom; v[2].u = t[2]; v[2].v = t[3];
    v[3].x = left;  v[3].y = bottom; v[3].u = t[0]; v[3].v = t[3];
    for (int i = 0; i < 4; ++i) {
        v[i].z = q.z;
        v[i].diffuse = q.colour;
    }
}

// Uses the adapter unchecked, so callers test it first.
int32_t Draw(int32_t count) {
    return QuadBatch.adapter->DrawIndexedTriangles(static_cast<int32_t>(os::PT_TRIANGLELIST), 4 * count,
                                                   QuadBatch.vertices, 6 * count, QuadBatch.indices, 0);
}

} // namespace

// Earlier storage is freed before the capacity is checked, so a failed call leaves no batch at
// all.
int32_t InitQuadBatch(RenderDeviceAdapter* adapter, int32_t capacity) {
    FreeQuadBatch();
    if (capacity <= 0 || capacity > MAX_QUADS) return 1;
    os::TLVertex* vertices = new (std::nothrow) os::TLVertex[static_cast<size_t>(capacity) * 4];
    uint16_t* indices = new (std::nothrow) uint16_t[static_cast<size_t>(capacity) * 6];
    // Deleting null does nothing, so this releases whichever of the two arrays was allocated.
    if (!vertices || !indices) {
        delete[] vertices;
        delete[] indices;
        return 1;
    }
    for (int32_t i = 0; i < capacity * 4; ++i) {
        vertices[i] = {};
        vertices[i].rhw = 1.0f;
        vertices[i].diffuse = 0xFFFFFFFFu;
        vertices[i].specular = 0xFF000000u;
    }
    // Each quad becomes two triangles sharing the top left to bottom right diagonal: quad 1 gets
    // 4, 5, 6 and 4, 6, 7.
    for (int32_t q = 0; q < capacity; ++q) {
        const uint16_t b = static_cast<uint16_t>(4 * q);
        uint16_t* ix = &indices[6 * q];
        ix[0] = b; ix[1] = static_cast<uint16_t>(b + 1); ix[2] = static_cast<uint16_t>(b + 2);
        ix[3] = b; ix[4] = static_cast<uint16_t>(b + 2); ix[5] = static_cast<uint16_t>(b + 3);
    }
    QuadBatch.adapter = adapter;
    QuadBatch.vertices = vertices;
    QuadBatch.indices = indices;
    QuadBatch.capacity = capacity;
    return 0;
}

// Can be called with nothing allocated, as InitQuadBatch does the first time.
int32_t FreeQuadBatch() {
    delete[] QuadBatch.vertices;
    delete[] QuadBatch.indices;
    QuadBatch.vertices = nullptr;
    QuadBatch.indices = nullptr;
    QuadBatch.capacity = 0;
    QuadBatch.adapter = nullptr;
    return 0;
}

int32_t SetQuadBatchScreenSize(int32_t width, int32_t height) {
    QuadBatch.screenWidth = width;
    QuadBatch.screenHeight = height;
    return 0;
}

// Returns 0 once the quad is handed over, whatever the adapter reports.
int32_t DrawQuad(const ScreenQuad* quad) {
    // Before set-up (or after a failed one) there is nothing to draw with.
    if (!quad || !QuadBatch.adapter || QuadBatch.capacity < 1) return 1;
    FillQuad(*quad, QuadBatch.vertices);
    Draw(1);
    return 0;
}

// Takes the whole array or nothing: with a capacity of 100, 101 quads are refused, so callers
// split longer arrays. Each call overwrites the shared vertices from the start.
int32_t DrawQuads(const ScreenQuad* quads, int32_t count) {
    if (!quads || count <= 0 || count > QuadBatch.capacity || !QuadBatch.adapter) return 1;
    for (int32_t i = 0; i < count; ++i) FillQuad(quads[i], &QuadBatch.vertices[4 * i]);
    Draw(count);
    return 0;
}
