/*
 * Draws one frame of ground as textured triangles whose density follows distance and relief.
 * RenderTerrain first gives every patch in the view range a level and visibility bits, then builds
 * the corners and edges that neighbours share, then fills and draws the visible patches. The order
 * matters: edge density comes from the levels on both sides, and a patch is closed with edges
 * owned by the patches above and to its right. The stages pass their results through the patch
 * records, valid for the frame whose stamp they carry, and through one vertex buffer.
 */
#include <cmath>
#include <cstring>

#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "base/ConfigRecord.h"
#include "world/Terrain.h"

TerrainFrameStats TerrainStats;

namespace {

// Number of the current frame. A patch record with a different frameStamp still holds an earlier
// frame's results, so raising this number retires them all without a clearing pass.
uint32_t sFrameStamp = 0;

float PlaneValue(const FrustumPlane& plane, float x, float y, float z) {
    return plane.normal.x * x + plane.normal.y * y + plane.normal.z * z + plane.d;
}

int64_t PositiveMod(int64_t a, int64_t n) {
    int64_t m = a % n;
    return m < 0 ? m + n : m;
}

TerrainPatch* PatchAt(int64_t px, int64_t py) {
    const TerrainHeaderRecord& h = Terrain.header;
    return &Terrain.patches[static_cast<size_t>(PositiveMod(py, h.patchesY)) * h.patchesX +
                            static_cast<size_t>(PositiveMod(px, h.patchesX))];
}

// Visible means that for each frustum plane at least one tested corner was on the inner side, and
// that the mask belongs to this frame.
bool Visible(const TerrainPatch* p) { return p->frameStamp == sFrameStamp && p->outsideMask == 0; }

uint32_t LevelOf(const TerrainPatch* p) { return p->frameStamp == sFrameStamp ? p->level : 0; }

struct FrameRange {
    int64_t x0, x1, y0, y1;
};

// The patches the view rectangle covers. In a world that does not wrap the
// range stays on the grid; in one that wraps it may run past it, and the
// patches repeat, but never more than once over in one frame (a patch
// record holds one position per frame).
bool ViewRange(const RenderContext* c, FrameRange* r) {
    const TerrainHeaderRecord& h = Terrain.header;
    const WorldBoundsRecord& b = Terrain.bounds;
    const float pw = Terrain.patchWidth, ph = Terrain.patchHeight;
    const float q[4] = {(c->groundMinX - b.minX) / pw, (c->groundMaxX - b.minX) / pw, (c->groundMinY - b.minY) / ph,
                        (c->groundMaxY - b.minY) / ph};
    for (float v : q) {
        if (!std::isfinite(v) || std::fabs(v) > 1.0e6f) return false;
    }
    r->x0 = FloatToInt(q[0]);
    // One extra column past the far side (and likewise one row), because the last ones in the
    // range lend their edges and are not drawn themselves.
    r->x1 = FloatToInt(q[1]) + 1;
    r->y0 = FloatToInt(q[2]);
    r->y1 = FloatToInt(q[3]) + 1;
    const int64_t px = h.patchesX, py = h.patchesY;
    if (!Terrain.wraps) {
        auto clamp = [](int64_t v, int64_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
        r->x0 = clamp(r->x0, px - 1);
        r->x1 = clamp(r->x1, px - 1);
        r->y0 = clamp(r->y0, py - 1);
        r->y1 = clamp(r->y1, py - 1);
        return true;
    }
    // Cuts an axis to n patches around the camera, or around the middle of the range when the
    // camera position is unusable. With n = 8 and the camera in patch 20 the range becomes 17..24.
    auto limit = [](int64_t& lo, int64_t& hi, int64_t n, float camera) {
        if (hi - lo + 1 <= n) return;
        const int64_t centre =
            std::isfinite(camera) && std::fabs(camera) < 1.0e6f ? static_cast<int64_t>(std::floor(camera)) : (lo + hi) / 2;
        lo = centre - (n - 1) / 2;
        hi = lo + n - 1;
    };
    limit(r->x0, r->x1, px, (c->position.x - b.minX) / pw);
    limit(r->y0, r->y1, py, (c->position.y - b.minY) / ph);
    return true;
}

// Places the patch from the walk coordinates, not from its grid slot, so a repeated patch lands
// where this frame needs it. Level and corner are set before the early returns because neighbours
// read them even when this patch is out of view or has no tile.
void ClassifyPatch(TerrainPatch* p, int64_t px, int64_t py, const RenderContext* c, float lodFactor) {
    const WorldBoundsRecord& b = Terrain.bounds;
    const float xa = b.minX + static_cast<float>(px) * Terrain.patchWidth;
    const float xb = xa + Terrain.patchWidth;
    const float ya = b.minY + static_cast<float>(py) * Terrain.patchHeight;
    const float yb = ya + Terrain.patchHeight;
    const float za = p->box[2], zb = p->box[5];
    p->frameStamp = sFrameStamp;
    // Every plane starts as failed, and a corner on the inner side clears that plane's bit.
    // Returning early therefore leaves the patch not visible.
    p->outsideMask = (1u << FRUSTUM_PLANE_COUNT) - 1;
    p->clipMask = 0;
    p->leftCount = p->bottomCount = 0;
    // The corner's position places the edge and interior generators.
    p->cornerWorld.x = xa;
    p->cornerWorld.y = ya;
    p->cornerWorld.z = p->samples[Terrain.samplesX + 1];

    const float cx = 0.5f * (xa + xb), cy = 0.5f * (ya + yb), cz = 0.5f * (za + zb);
    const float dx = cx - c->position.x, dy = cy - c->position.y, dz = cz - c->position.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float range = std::fabs(zb - za);
    const float f = range <= TerrainRoughnessScale ? range / TerrainRoughnessScale : 1.0f;
    const float value = d > 0.0f ? lodFactor / d * f : INFINITY;
    p->level = TerrainLevelForValue(value);

    if (p->tileId == 0) return;
    for (int32_t i = 0; i < FRUSTUM_PLANE_COUNT; ++i) {
        if (PlaneValue(c->planes[i], cx, cy, cz) <= -p->radius) return;
    }
    const float xs[2] = {xa, xb}, ys[2] = {ya, yb};
    for (float x : xs) {
        for (float y : ys) {
            const Vec3 corner = {x, y, za};
            UpdateTerrainPatchVisibility(p, c, &corner);
        }
    }
    if (zb - za >= 1.0f) {
        for (float x : xs) {
            for (float y : ys) {
                const Vec3 corner = {x, y, zb};
                UpdateTerrainPatchVisibility(p, c, &corner);
            }
        }
    }
}

void Transform(RenderDeviceAdapter* a, TLVertex* v, int32_t count) {
    if (count > 0) a->TransformVertices(nullptr, v, count, v, TRANSFORM_KEEP_DIFFUSE);
}

// Corner and shared edges of one patch, the edges appended to the frame
// buffer at `cursor`. False, with nothing built, when the buffer has no room
// for the patch's two edges.
bool BuildSharedEdges(TerrainPatch* p, RenderDeviceAdapter* a, int32_t* cursor, int32_t limit) {
    TerrainPatch* left = p->left;
    TerrainPatch* down = p->down;
    TerrainPatch* downLeft = down->left;
    const uint32_t lp = LevelOf(p), ll = LevelOf(left), ld = LevelOf(down);
    // A shared edge takes the finer level of its two sides, so both patches use the very same
    // vertices and no gap opens: levels 4 and 8 give 8 vertices on the edge.
    const int32_t leftLevel = static_cast<int32_t>(lp > ll ? lp : ll);
    const int32_t bottomLevel = static_cast<int32_t>(lp > ld ? lp : ld);
    if (*cursor + leftLevel + bottomLevel > limit) return false;
    if (Visible(p) || Visible(left) || Visible(down) || Visible(downLeft)) {
        p->cornerWorld.diffuse = GreyRamp[p->light[Terrain.samplesX + 1]];
        p->cornerWorld.specular = 0xFF000000u;
        p->cornerWorld.rhw = 1.0f;
        p->cornerWorld.u = p->cornerWorld.v = Terrain.texelHalf;
        // Transformed as a copy, because the edge and grid builders still read x and y from
        // cornerWorld.
        p->cornerScreen = p->cornerWorld;
        Transform(a, &p->cornerScreen, 1);
    }
    if (Visible(p) || Visible(left)) {
        TLVertex* v = TerrainFrameVertices + *cursor;
        p->leftCount = BuildTerrainColumnVertices(p, leftLevel, v);
        p->leftWorld = p->leftScreen = v;
        Transform(a, v, p->leftCount);
        *cursor += p->leftCount;
    }
    if (Visible(p) || Visible(down)) {
        TLVertex* v = TerrainFrameVertices + *cursor;
        p->bottomCount = BuildTerrainRowVertices(p, bottomLevel, v);
        p->bottomWorld = p->bottomScreen = v;
        Transform(a, v, p->bottomCount);
        *cursor += p->bottomCount;
    }
    return true;
}

TLVertex WithUv(const TLVertex& v, float u, float tv) {
    TLVertex r = v;
    r.u = u;
    r.v = tv;
    return r;
}

// Interior, ring and indices of one visible patch, drawn at once. False
// when the buffers have no room for it.
bool DrawPatch(TerrainPatch* p, RenderDeviceAdapter* a, int32_t base) {
    const int32_t level = static_cast<int32_t>(p->level);
    const TerrainPatch* up = p->up;
    const TerrainPatch* right = p->right;
    const TerrainPatch* upRight = up->right;
    const int32_t eL = p->leftCount, eT = up->bottomCount, eR = right->leftCount, eB = p->bottomCount;
    const int32_t ringCount = 4 + eL + eT + eR + eB;
    const int32_t inner = level * level;
    const int32_t vertexCount = inner + ringCount;
    // With level 2 and two vertices on each edge there are 4 inside and 12 in the ring, and 2 + 4
    // + 12 = 18 triangles, the same as a plain grid of 3 by 3 cells.
    const int32_t triangles =
        level == 0 ? ringCount - 2 : 2 * (level - 1) * (level - 1) + 4 * (level - 1) + ringCount;
    if (base + vertexCount > TERRAIN_FRAME_VERTICES || triangles * 3 > TERRAIN_FRAME_INDICES) return false;

    TLVertex* v = TerrainFrameVertices + base;
    BuildTerrainGridVertices(p, level, v);
    Transform(a, v, inner);
    const float u0 = Terrain.texelHalf, u1 = Terrain.texelHalf + Terrain.texelSpan;
    TLVertex* ring = v + inner;
    int32_t n = 0;
    // The ring runs from the lower left corner up, right, down and back, so the right and bottom
    // edges are read backwards. Borrowed vertices carry their owner's texture coordinates: the
    // upper neighbour's bottom edge has v at u1 and needs u0 here.
    ring[n++] = WithUv(p->cornerScreen, u0, u1);
    for (int32_t k = 0; k < eL; ++k) ring[n++] = WithUv(p->leftScreen[k], u0, p->leftScreen[k].v);
    ring[n++] = WithUv(up->cornerScreen, u0, u0);
    for (int32_t k = 0; k < eT; ++k) ring[n++] = WithUv(up->bottomScreen[k], up->bottomScreen[k].u, u0);
    ring[n++] = WithUv(upRight->cornerScreen, u1, u0);
    for (int32_t k = eR - 1; k >= 0; --k) ring[n++] = WithUv(right->leftScreen[k], u1, right->leftScreen[k].v);
    ring[n++] = WithUv(right->cornerScreen, u1, u1);
    for (int32_t k = eB - 1; k >= 0; --k) ring[n++] = WithUv(p->bottomScreen[k], p->bottomScreen[k].u, u1);

    uint16_t* idx = TerrainFrameIndices;
    int32_t m = 0;
    auto tri = [&](int32_t i0, int32_t i1, int32_t i2) {
        idx[m++] = static_cast<uint16_t>(i0);
        idx[m++] = static_cast<uint16_t>(i1);
        idx[m++] = static_cast<uint16_t>(i2);
    };
    if (level == 0) {
        // A fan from both ends of the ring toward its middle.
        int32_t lo = 0, hi = ringCount - 1;
        // The two ends move inward in turn. A ring of four gives (0, 1, 3) and (3, 1, 2).
        for (;;) {
            tri(lo, lo + 1, hi);
            ++lo;
            if (lo + 1 == hi) break;
            tri(hi, lo, hi - 1);
            --hi;
            if (lo == hi - 1) break;
        }
    } else {
        const PatchIndexGrid& grid = PatchIndexGrids[level];
        std::memcpy(idx, grid.indices, static_cast<size_t>(grid.count) * sizeof(uint16_t));
        m = grid.count;
        // Stitch the interior's outer rows to the ring, side by side.
        const int32_t edges[4] = {eL, eT, eR, eB};
        const int32_t deltas[4] = {level, 1, -level, -1};
        int32_t i = 0, r = inner;
        for (int32_t side = 0; side < 4; ++side) {
            const int64_t e = edges[side];
            // Inner steps per ring segment, with 24 fraction bits. The +1 makes up for the
            // truncated division: level 4 with 4 edge vertices needs 3 inner steps over 5
            // segments, giving 10066330. Without it five steps would sum to 50331645, just under 3
            // << 24, and the last inner step would be missed.
            const int64_t step = (static_cast<int64_t>(level - 1) << 24) / (e + 1) + 1;
            int64_t acc = step;
            for (int64_t s = 0; s < e + 1; ++s) {
                // A whole part means the inner row is due to advance: one triangle with its base
                // on the inside moves i on before the ring segment is closed.
                while (acc & 0x7F000000) {
                    tri(i, r, i + deltas[side]);
                    i += deltas[side];
                    acc -= int64_t{1} << 24;
                }
                tri(i, r, r + 1);
                ++r;
                acc += step;
            }
        }
        // The last triangle's far corner is the ring's first vertex.
        idx[m - 1] = static_cast<uint16_t>(inner);
    }
    const uint32_t tile = p->tileId;
    if (tile >= 1 && tile <= Terrain.textureCount) a->SetTableTexture(Terrain.textureTable, Terrain.textures[tile - 1].number);
    // A clipMask of zero means no tested corner was behind a plane, so the draw call can do
    // without clipping.
    a->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, vertexCount, v, m, idx, p->clipMask == 0 ? DRAW_NO_CLIP : 0);
    TerrainStats.trianglesDrawn += m / 3;
    if (base + vertexCount > TerrainStats.verticesUsed) TerrainStats.verticesUsed = base + vertexCount;
    if (m > TerrainStats.indicesUsed) TerrainStats.indicesUsed = m;
    return true;
}

// Room kept for one patch's interior and ring while the edges are built.
constexpr int32_t kPatchReserve = TERRAIN_MAX_LEVEL_GRID * TERRAIN_MAX_LEVEL_GRID + 4 + 4 * TERRAIN_MAX_LEVEL_GRID;

}  // namespace

// Levels rise in bands: 5 gives 4, 20 gives 16, and from 32 up the value is rounded up to a
// multiple of 16, so 40 gives 48. The result stays within TERRAIN_MAX_LEVEL_GRID, which sizes the
// index grids and the space reserved per patch.
uint32_t TerrainLevelForValue(float value) {
    if (!(value <= static_cast<float>(TerrainLevelCap))) {
        // Above the cap, and also not a number.
        const uint32_t cap = TerrainLevelCap;
        return cap > TERRAIN_MAX_LEVEL_GRID ? TERRAIN_MAX_LEVEL_GRID : cap;
    }
    const int64_t n = FloatToInt(value);
    uint32_t level;
    if (n <= 1) level = 0;
    else if (n <= 3) level = 2;
    else if (n <= 7) level = 4;
    else if (n <= 15) level = 8;
    else if (n <= 31) level = 16;
    else level = static_cast<uint32_t>((n + 15) & ~int64_t{15});
    return level > TERRAIN_MAX_LEVEL_GRID ? TERRAIN_MAX_LEVEL_GRID : level;
}

// Called once per box corner, with results that add up: clipMask gathers the planes some corner is
// behind, outsideMask keeps those that all corners so far are behind. A point on a plane counts as
// inside.
void UpdateTerrainPatchVisibility(TerrainPatch* patch, const RenderContext* context, const Vec3* point) {
    for (int32_t i = 0; i < FRUSTUM_PLANE_COUNT; ++i) {
        if (PlaneValue(context->planes[i], point->x, point->y, point->z) < 0.0f) {
            patch->clipMask |= 1u << i;
        } else {
            patch->outsideMask &= ~(1u << i);
        }
    }
}

int32_t RenderTerrain(RenderContext* context) {
    TerrainStats = TerrainFrameStats{};
    if (!TerrainLoaded() || !context || !TerrainFrameVertices) return 0;
    RenderDeviceAdapter* a = context->adapter;
    if (!a) return 0;
    FrameRange r;
    if (!ViewRange(context, &r)) return 0;
    ++sFrameStamp;

    const float lodFactor = ((static_cast<float>(Config.sceneDetail) * 0.8f + 50.0f) * Terrain.patchWidth * 6.4f) /
                            TerrainDistanceScale;
    // All levels must be known before any edge is built: when a wrapped range covers the whole
    // width, the left neighbour of the first column is the last column, which the walk reaches
    // later.
    for (int64_t py = r.y0; py <= r.y1; ++py) {
        TerrainPatch* p = PatchAt(r.x0, py);
        for (int64_t px = r.x0; px <= r.x1; ++px, p = p->right) ClassifyPatch(p, px, py, context, lodFactor);
    }
    // Edges are built in walk order until the buffer is full; a patch is
    // drawn only when its own, its upper, right and upper-right neighbours'
    // edges were all built, so a full buffer stops adding patches.
    int32_t cursor = 0;
    const int32_t edgeLimit = TERRAIN_FRAME_VERTICES - kPatchReserve;
    const int64_t columns = r.x1 - r.x0 + 1;
    int64_t built = 0;
    bool room = true;
    for (int64_t py = r.y0; py <= r.y1 && room; ++py) {
        TerrainPatch* p = PatchAt(r.x0, py);
        for (int64_t px = r.x0; px <= r.x1; ++px, p = p->right) {
            if (!BuildSharedEdges(p, a, &cursor, edgeLimit)) {
                room = false;
                break;
            }
            ++built;
        }
    }
    for (int64_t py = r.y0; py < r.y1; ++py) {
        TerrainPatch* p = PatchAt(r.x0, py);
        for (int64_t px = r.x0; px < r.x1; ++px, p = p->right) {
            if (!Visible(p)) continue;
            // Walk position of the upper right neighbour, the last built of the four patches
            // needed. With 5 columns, the second patch of the first row needs entry 1 * 5 + 2 = 7,
            // so at least 8 patches must be built.
            const int64_t upRightOrder = (py + 1 - r.y0) * columns + (px + 1 - r.x0);
            // The cursor does not move on: each patch's vertices overwrite those of the patch
            // before, whose draw call has already been made.
            if (upRightOrder >= built || !DrawPatch(p, a, cursor)) {
                ++TerrainStats.patchesSkipped;
                continue;
            }
            ++TerrainStats.patchesDrawn;
        }
    }
    if (cursor > TerrainStats.verticesUsed) TerrainStats.verticesUsed = cursor;
    return 0;
}
