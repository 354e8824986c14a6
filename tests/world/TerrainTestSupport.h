// Shared pieces of the world and terrain tests: worlds built in memory, a
// hand-made camera view, and an adapter that records the terrain's draws in
// world coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/render/RenderBackendFixture.h"
#include "tools/TerrainWriter.h"
#include "tools/WorldWriter.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace world_test {

inline std::vector<uint8_t> WorldWith(const std::vector<tools::WorldChunk>& chunks) {
    return tools::WriteWorldFile(chunks);
}

// The stream lives only as long as this call, so whatever the loader needs later must have been
// copied out of it by then.
inline int32_t LoadBytes(const std::vector<uint8_t>& bytes, RenderDeviceAdapter* adapter,
                         WorldProgressCallback progress = nullptr) {
    MemoryStream stream(bytes);
    return LoadWorldFromStream(&stream, adapter, progress);
}

// A view from a camera at `pos` turned by yaw about z (0 = looking along +y)
// and pitch (positive = up), horizontal field of view `fov`, 4:3.
inline void MakeView(RenderContext* c, Vec3 pos, float yaw, float pitch, float farDistance = 2000.0f,
                     float fov = 1.5707964f) {
    *c = RenderContext{};
    // Yaw 0 and pitch 0 give (0, 1, 0), and a quarter turn of yaw gives (-1, 0, 0), so positive
    // yaw turns left. The right vector has no z part at any pitch, so the view never rolls.
    const Vec3 forward = {-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch), std::sin(pitch)};
    const Vec3 right = {std::cos(yaw), std::sin(yaw), 0.0f};
    Vec3 up;
    CrossVec3(&right, &forward, &up);
    // The vertical angle follows from the tangent and not from the angle itself: 90 degrees across
    // gives 2 * atan(0.75), about 73.7 degrees.
    const float fv = 2.0f * std::atan(std::tan(fov * 0.5f) * 0.75f);
    const float nearDistance = 1.0f;
    // Turns a vector given as (right, forward, up) into world axes.
    auto world = [&](Vec3 n) {
        return Vec3{n.x * right.x + n.y * forward.x + n.z * up.x, n.x * right.y + n.y * forward.y + n.z * up.y,
                    n.x * right.z + n.y * forward.z + n.z * up.z};
    };
    // In order: left, right, top, bottom, near and far, each pointing into the view.
    const Vec3 normals[6] = {{std::cos(fov / 2), std::sin(fov / 2), 0}, {-std::cos(fov / 2), std::sin(fov / 2), 0},
                             {0, std::sin(fv / 2), -std::cos(fv / 2)},  {0, std::sin(fv / 2), std::cos(fv / 2)},
                             {0, 1, 0},                                 {0, -1, 0}};
    for (int i = 0; i < 6; ++i) {
        const Vec3 n = world(normals[i]);
        // The four side planes meet at the camera. Only near and far pass through points further
        // along the view.
        Vec3 through = pos;
        if (i == 4) through = {pos.x + forward.x * nearDistance, pos.y + forward.y * nearDistance,
                               pos.z + forward.z * nearDistance};
        if (i == 5) through = {pos.x + forward.x * farDistance, pos.y + forward.y * farDistance,
                               pos.z + forward.z * farDistance};
        c->planes[i].normal = n;
        // Makes normal * point + d zero on the plane and positive inside. With the camera at y =
        // 10 looking along +y, near passes y = 11, so d is -11 and a point at y = 20 gives 9.
        c->planes[i].d = -(n.x * through.x + n.y * through.y + n.z * through.z);
    }
    const Vec3 centre = {pos.x + forward.x * farDistance, pos.y + forward.y * farDistance,
                         pos.z + forward.z * farDistance};
    const float rx = farDistance * std::tan(fov / 2), uz = farDistance * std::tan(fv / 2);
    // The ground rectangle surrounds the camera and the four far corners, seen from above. At 90
    // degrees and 2000 units the corners lie 2000 to the side and 1500 up or down.
    float minX = pos.x, maxX = pos.x, minY = pos.y, maxY = pos.y;
    for (float sr : {-1.0f, 1.0f}) {
        for (float su : {-1.0f, 1.0f}) {
            const float x = centre.x + sr * right.x * rx + su * up.x * uz;
            const float y = centre.y + sr * right.y * rx + su * up.y * uz;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // Keeps the rectangle finite for long views: an edge at 20000 becomes 15000.
    auto clamp = [](float v) { return std::fmin(std::fmax(v, -10000.0f), 15000.0f); };
    c->groundMinX = clamp(minX);
    c->groundMaxX = clamp(maxX);
    c->groundMinY = clamp(minY);
    c->groundMaxY = clamp(maxY);
    c->position = pos;
    c->viewDirection = {forward.x, forward.y, forward.z, 0.0f};
    c->nearDistance = nearDistance;
    c->farDistance = farDistance;
    c->viewportWidth = 640;
    c->viewportHeight = 480;
}

// Keeps the vertices in world coordinates and records every draw.
class RecordingTerrainAdapter : public RenderDeviceAdapter {
public:
    struct Draw {
        std::vector<TLVertex> vertices;
        std::vector<uint16_t> indices;
        uint32_t flags;
        int32_t texture;
    };
    std::vector<Draw> draws;
    int32_t texture = 0;

    int32_t TransformVertices(const Matrix4*, TLVertex* out, int32_t count, const void* in, uint32_t) override {
        // Copies the vertices and ignores the matrix. The skip matters when a caller transforms in
        // place, as memcpy must not be given overlapping ranges.
        if (out != in) std::memcpy(static_cast<void*>(out), in, static_cast<size_t>(count) * sizeof(TLVertex));
        return 0;
    }
    // Both ways of setting a texture write the same field, so a draw records whichever came last.
    int32_t SetTexture(int32_t number) override {
        texture = number;
        return 0;
    }
    int32_t SetTableTexture(TextureTable*, int32_t number) override {
        texture = number;
        return 0;
    }
    int32_t DrawIndexedTriangles(int32_t, int32_t vertexCount, const TLVertex* vertices, int32_t indexCount,
                                 const uint16_t* indices, uint32_t flags) override {
        // Takes copies, so a recorded draw stays valid if the caller fills the same buffers again
        // for the next one.
        draws.push_back({std::vector<TLVertex>(vertices, vertices + vertexCount),
                         std::vector<uint16_t>(indices, indices + indexCount), flags, texture});
        return 0;
    }
    int32_t SetRenderState(int32_t, int32_t) override { return 0; }
};

}  // namespace world_test
