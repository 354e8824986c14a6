/*
 * Reads water outlines from a chunk, cuts them into triangle lists, and then draws, animates and
 * searches them. LoadWater checks and stores the polygons before BuildArea derives one area from
 * each, so an area and its polygon share the same index, which GetWaterHeight relies on.
 * RenderWater and AnimateWater work on the areas alone, with texture positions counted from 1.
 * Everything lives in the global Water, and FreeWater puts it back to empty.
 */
#include "world/Water.h"

#include <cstdio>

#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "world/ChunkReader.h"
#include "world/World.h"

WaterState Water;

namespace {

// Twice the signed area of the triangle on the ground plane, positive when a, b, c run
// counter-clockwise. For (0,0), (4,0), (0,3) it gives 4 * 3 - 0 = 12.
float Cross2(const Vec3& a, const Vec3& b, const Vec3& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The test is negated so that a straight corner, whose normal has no z, still passes and can be
// clipped away; a NaN passes too.
bool LeftTurn(const Vec3& a, const Vec3& b, const Vec3& c) {
    const Vec3 p[3] = {a, b, c};
    Vec3 n;
    ComputeTriangleNormal(p, &n);
    return !(n.z < 0.0f);
}

// Inside or on the triangle a, b, c (counter-clockwise).
bool InTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    return Cross2(a, b, p) >= 0.0f && Cross2(b, c, p) >= 0.0f && Cross2(c, a, p) >= 0.0f;
}

bool SamePlace(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y; }

// i is the place of the first corner, so the tip that would be cut off is the next one, b. The ear
// is good when the closing side a-c crosses no other side and no other vertex lies in the
// triangle.
bool IsEar(const Vec3* pts, const std::vector<uint16_t>& list, size_t i) {
    const size_t n = list.size();
    const uint16_t a = list[i], b = list[(i + 1) % n], c = list[(i + 2) % n];
    if (!LeftTurn(pts[a], pts[b], pts[c])) return false;
    for (size_t j = 0; j < n; ++j) {
        const uint16_t s = list[j], e = list[(j + 1) % n];
        // Sides that end in a or c touch the closing side by nature and would count as crossings.
        // This also leaves out both sides at b.
        if (s == a || s == c || e == a || e == c) continue;
        if (IntersectSegments2D(pts[a].x, pts[a].y, pts[c].x, pts[c].y, pts[s].x, pts[s].y, pts[e].x, pts[e].y) == 1)
            return false;
    }
    // A vertex inside the triangle joined to a or c crosses no side the
    // test above looks at, yet the ear would cover it.
    for (size_t j = 0; j < n; ++j) {
        const uint16_t v = list[j];
        if (v == a || v == b || v == c) continue;
        // An outline may visit one place twice under two indices. Such a twin lies on the
        // triangle's corner and would otherwise block the ear.
        if (SamePlace(pts[v], pts[a]) || SamePlace(pts[v], pts[b]) || SamePlace(pts[v], pts[c])) continue;
        if (InTriangle(pts[v], pts[a], pts[b], pts[c])) return false;
    }
    return true;
}

void ReleaseTextures(RenderDeviceAdapter* adapter) {
    if (!adapter) return;
    for (int32_t number : Water.textures)
        if (number > 0) adapter->ReleaseTableTexture(&WaterTextures, number);
}

// Needs at least one vertex, which LoadWater ensures by refusing fewer than three.
void BuildArea(const WaterPolygon& p, WaterArea* area) {
    const size_t n = p.vertices.size();
    area->minX = area->maxX = p.vertices[0].x;
    area->minY = area->maxY = p.vertices[0].y;
    for (const Vec3& v : p.vertices) {
        if (v.x < area->minX) area->minX = v.x;
        if (v.x > area->maxX) area->maxX = v.x;
        if (v.y < area->minY) area->minY = v.y;
        if (v.y > area->maxY) area->maxY = v.y;
    }
    area->vertices.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const Vec3& v = p.vertices[k];
        // Texture coordinates start at the box corner: with minX 100 and scaleU 0.1, a vertex at x
        // = 150 gets u = 5.
        area->vertices[k] = {v.x, v.y, v.z, 0.0f, 0.0f, 1.0f, (v.x - area->minX) * p.scaleU, (v.y - area->minY) * p.scaleV};
    }
    area->transformed.resize(n);
    SubdivideWaterPolygon(p.vertices.data(), static_cast<int32_t>(n), &area->triangles);
    area->texture = p.firstTexture;
    area->clock = 0;
}

// Frees what was loaded so far, so a damaged chunk leaves no half-filled state behind, and returns
// the code for the caller to pass on.
int32_t Reject(RenderDeviceAdapter* adapter, const char* what) {
    std::printf("Water: %s; the chunk is left out\n", what);
    FreeWater(adapter);
    return WATER_E_DAMAGED;
}

}  // namespace

void SubdivideWaterPolygon(const Vec3* pts, int32_t count, std::vector<uint16_t>* out) {
    out->clear();
    // Indices are 16 bits wide, which limits the count. The output is already empty when the
    // outline is refused.
    if (!pts || count < 3 || count > 65535) return;
    // The sum of cross products is twice the signed area and is negative for a clockwise outline.
    // Doubles keep the large products of far-off coordinates from swamping a small area.
    double area = 0.0;
    for (int32_t k = 0; k < count; ++k) {
        const Vec3& a = pts[k];
        const Vec3& b = pts[(k + 1) % count];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    std::vector<uint16_t> list(static_cast<size_t>(count));
    // A clockwise outline of four is listed as 3, 2, 1, 0, so the ear tests see it
    // counter-clockwise.
    for (int32_t k = 0; k < count; ++k)
        list[static_cast<size_t>(k)] = static_cast<uint16_t>(area < 0.0 ? count - 1 - k : k);
    out->reserve(static_cast<size_t>(count - 2) * 3);
    while (list.size() > 3) {
        const size_t n = list.size();
        // When no ear is found, as can happen with an outline that crosses itself, the last
        // position is cut anyway. The list therefore shrinks on each pass and the loop ends.
        size_t ear = n - 1;
        for (size_t i = 0; i < n; ++i) {
            if (IsEar(pts, list, i)) {
                ear = i;
                break;
            }
        }
        const uint16_t a = list[ear], b = list[(ear + 1) % n], c = list[(ear + 2) % n];
        // A counter-clockwise square 0, 1, 2, 3 gives 0, 2, 1 here; vertex 1 then leaves the list
        // and the remaining three give 0, 3, 2.
        out->insert(out->end(), {a, c, b});
        list.erase(list.begin() + static_cast<std::ptrdiff_t>((ear + 1) % n));
    }
    out->insert(out->end(), {list[0], list[2], list[1]});
}

int32_t PointInPolygon(const Vec3* pts, int32_t count, float x, float y) {
    if (!pts || count < 1) return 0;
    int32_t winding = 0;
    for (int32_t k = 0; k < count; ++k) {
        const Vec3& s = pts[k == 0 ? count - 1 : k - 1];
        const Vec3& e = pts[k];
        // Counting y itself as above makes the sides half-open, so a ray through a shared vertex
        // is not counted twice, and level sides drop out.
        const bool startAbove = s.y >= y, endAbove = e.y >= y;
        if (startAbove == endAbove) continue;
        bool counts = false;
        if (s.x >= x && e.x >= x) {
            counts = true;
        } else if ((s.x >= x) != (e.x >= x)) {
            // The ends lie on different sides of y, so the divisor is not zero. From (0,0) to
            // (10,10) at y = 4 the crossing is 10 - 6 = 4.
            const float crossing = e.x - (s.x - e.x) * (e.y - y) / (s.y - e.y);
            counts = crossing >= x;
        }
        // Sides going up add one and sides going down take one away; whatever is left over means
        // the point is enclosed.
        if (counts) winding += startAbove ? -1 : 1;
    }
    return winding != 0 ? 1 : 0;
}

int32_t LoadWater(DataStream* stream, uint32_t bodySize, RenderDeviceAdapter* adapter) {
    FreeWater(adapter);
    if (!stream) return WATER_E_DAMAGED;
    ChunkReader r(stream, bodySize);
    const int32_t status = ReadChunkTextures(r, adapter, &WaterTextures, 0, WATER_MAX_TEXTURES, &Water.textures);
    if (status == CHUNK_E_DAMAGED) return Reject(adapter, "the texture block does not fit");
    if (status != 0) {
        std::printf("Water: a texture failed (0x%08X)\n", static_cast<unsigned>(status));
        FreeWater(adapter);
        return status;
    }
    for (int32_t number : Water.textures) adapter->SetTableTexture(&WaterTextures, number);
    const int32_t textureCount = static_cast<int32_t>(Water.textures.size());
    uint32_t polygons = 0;
    if (!r.U32(&polygons)) return Reject(adapter, "no polygon count");
    // The smallest polygon is a header and three vertices of 12 bytes, 64 bytes in all. With 640
    // bytes left, more than 10 polygons are refused before memory is taken for them.
    if (polygons > r.Left() / (WATER_POLYGON_HEADER_SIZE + 36)) return Reject(adapter, "more polygons than the chunk holds");
    Water.polygons.resize(polygons);
    for (WaterPolygon& p : Water.polygons) {
        uint8_t h[WATER_POLYGON_HEADER_SIZE];
        if (!r.Bytes(h, sizeof h)) return Reject(adapter, "a polygon runs past the chunk");
        // A count above the signed range turns negative here and fails the lower limit below.
        const int32_t n = static_cast<int32_t>(ReadU32LE(h + 4));
        p.scaleU = ReadF32LE(h + 12);
        p.scaleV = ReadF32LE(h + 16);
        p.firstTexture = static_cast<int32_t>(ReadU32LE(h + 20));
        if (n < 3 || n > WATER_MAX_VERTICES) return Reject(adapter, "a polygon has a vertex count it cannot have");
        if (uint64_t{12} * static_cast<uint64_t>(n) > r.Left()) return Reject(adapter, "a polygon runs past the chunk");
        if (p.firstTexture < 1 || p.firstTexture > textureCount) return Reject(adapter, "a polygon names a texture the chunk lacks");
        p.vertices.resize(static_cast<size_t>(n));
        for (Vec3& v : p.vertices) {
            if (!r.F32(&v.x) || !r.F32(&v.y) || !r.F32(&v.z)) return Reject(adapter, "a polygon runs past the chunk");
        }
    }
    Water.areas.resize(Water.polygons.size());
    for (size_t i = 0; i < Water.polygons.size(); ++i) BuildArea(Water.polygons[i], &Water.areas[i]);
    return 0;
}

void FreeWater(RenderDeviceAdapter* adapter) {
    // Must come before the reset, which drops the texture numbers.
    ReleaseTextures(adapter);
    Water = WaterState{};
}

void RenderWater(RenderContext* context, RenderDeviceAdapter* adapter) {
    if (!context || !adapter) return;
    for (WaterArea& a : Water.areas) {
        // Areas whose box misses the ground rectangle in view are skipped; boxes that just touch
        // it are drawn.
        if (!(context->groundMinX <= a.maxX && context->groundMinY <= a.maxY && context->groundMaxX >= a.minX &&
              context->groundMaxY >= a.minY))
            continue;
        const int32_t n = static_cast<int32_t>(a.vertices.size());
        adapter->TransformVertices(nullptr, a.transformed.data(), n, a.vertices.data(), 0);
        if (a.texture >= 1 && a.texture <= static_cast<int32_t>(Water.textures.size()))
            adapter->SetTableTexture(&WaterTextures, Water.textures[static_cast<size_t>(a.texture - 1)]);
        adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, n, a.transformed.data(),
                                      static_cast<int32_t>(a.triangles.size()), a.triangles.data(), 0);
    }
}

void AnimateWater(int32_t ms) {
    const int32_t textures = static_cast<int32_t>(Water.textures.size());
    if (ms <= 0 || textures == 0) return;
    for (WaterArea& a : Water.areas) {
        // With clock 150 and ms 500, t is 650: the clock becomes 50 and the texture advances by 3.
        // From texture 3 of 4 that leads to (2 + 3) % 4 + 1 = 2. The 64-bit sum cannot overflow.
        const int64_t t = int64_t{a.clock} + ms;
        a.clock = static_cast<int32_t>(t % WATER_FRAME_MS);
        const int64_t advance = t / WATER_FRAME_MS;
        a.texture = static_cast<int32_t>((int64_t{a.texture} - 1 + advance) % textures) + 1;
    }
}

int32_t GetWaterHeight(float x, float y, float* height) {
    int32_t found = 0;
    for (size_t i = 0; i < Water.areas.size(); ++i) {
        const WaterArea& a = Water.areas[i];
        // The cheap box test spares most points the walk around the outline.
        if (!(x >= a.minX && x <= a.maxX && y >= a.minY && y <= a.maxY)) continue;
        const WaterPolygon& p = Water.polygons[i];
        if (!PointInPolygon(p.vertices.data(), static_cast<int32_t>(p.vertices.size()), x, y)) continue;
        // The first vertex speaks for the whole surface. The search goes on, so a later polygon
        // can replace this height.
        if (height) *height = p.vertices[0].z;
        found = 1;
    }
    return found;
}
