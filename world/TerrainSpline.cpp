/*
 * Evaluates the ground as a smooth surface and turns patches into vertices. A height comes from a
 * 4 by 4 block of samples weighted by one cubic curve along x and one along y.
 * BuildSplineWeightTable must run first: it fills the weight table, grey ramp, index grids and
 * frame buffers that the table-based functions here and the terrain drawing read. Point queries
 * locate patch and cell with FindCell, while the vertex builders step through one patch in fixed
 * point; both read the global Terrain.
 */
#include <cmath>
#include <vector>

#include "base/Maths.h"
#include "world/Terrain.h"

// Rows belong to t cubed, t squared, t and 1, columns to four samples in a line. This is the
// Catmull-Rom curve: at t = 0 the weights are 0, 1, 0, 0 and at t = 1 they are 0, 0, 1, 0, so it
// runs from the second sample to the third.
const float TerrainSplineBasis[16] = {
    -0.5f, 1.5f, -1.5f, 0.5f,   //
    1.0f, -2.5f, 2.0f, -0.5f,   //
    -0.5f, 0.0f, 0.5f, 0.0f,    //
    0.0f, 1.0f, 0.0f, 0.0f,
};
const float TerrainSplineBasisTransposed[16] = {
    -0.5f, 1.0f, -0.5f, 0.0f,   //
    1.5f, -2.5f, 0.0f, 1.0f,    //
    -1.5f, 2.0f, 0.5f, 0.0f,    //
    0.5f, -0.5f, 0.0f, 0.0f,
};

float SplineWeightTable[TERRAIN_SPLINE_STEPS + 1][4];
uint32_t GreyRamp[256];
PatchIndexGrid PatchIndexGrids[TERRAIN_MAX_LEVEL_GRID + 1];
TLVertex* TerrainFrameVertices = nullptr;
uint16_t* TerrainFrameIndices = nullptr;

namespace {

bool sTablesBuilt = false;
// Owns the memory that PatchIndexGrids points into, so these vectors must not be resized once the
// tables are built.
std::vector<uint16_t> sGridStore[TERRAIN_MAX_LEVEL_GRID + 1];
std::vector<TLVertex> sVertexStore;
std::vector<uint16_t> sIndexStore;

// The patch and the cell of a ground point, with the fractions inside the
// cell; false when the point cannot be placed (no terrain, not a number, or
// more than three world shifts away).
struct CellLookup {
    const TerrainPatch* patch;
    int32_t cx, cy;
    float fx, fy;
};

bool FindCell(float x, float y, CellLookup* out) {
    if (!TerrainLoaded() || !std::isfinite(x) || !std::isfinite(y)) return false;
    const WorldBoundsRecord& b = Terrain.bounds;
    const float w = b.maxX - b.minX, h = b.maxY - b.minY;
    // One budget serves both axes and also ends the loops when the world size is zero or the point
    // is far away. A point that needs two shifts in total is placed; using up the third returns
    // false.
    int32_t budget = 3;
    while (x >= b.maxX && budget > 0) { x -= w; --budget; }
    while (y >= b.maxY && budget > 0) { y -= h; --budget; }
    while (x < b.minX && budget > 0) { x += w; --budget; }
    while (y < b.minY && budget > 0) { y += h; --budget; }
    if (budget == 0) return false;
    const TerrainHeaderRecord& hd = Terrain.header;
    const float lx0 = x - b.minX, ly0 = y - b.minY;
    int64_t px = FloatToInt(lx0 / Terrain.patchWidth), py = FloatToInt(ly0 / Terrain.patchHeight);
    // Bounds wider than the patches, or a point left outside by a spent
    // budget, stay on the outermost patch.
    if (px < 0) px = 0;
    if (py < 0) py = 0;
    if (px >= hd.patchesX) px = hd.patchesX - 1;
    if (py >= hd.patchesY) py = hd.patchesY - 1;
    const float lx = lx0 - static_cast<float>(px) * Terrain.patchWidth;
    const float ly = ly0 - static_cast<float>(py) * Terrain.patchHeight;
    int64_t cx = FloatToInt(lx / hd.cellSizeX), cy = FloatToInt(ly / hd.cellSizeY);
    // Rounding, or bounds wider than the patches, can give a cell past the end; the clamp keeps
    // the 4 by 4 block with the patch's last cell.
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;
    if (cx >= hd.cellsX) cx = hd.cellsX - 1;
    if (cy >= hd.cellsY) cy = hd.cellsY - 1;
    float fx = (lx - static_cast<float>(cx) * hd.cellSizeX) / hd.cellSizeX;
    float fy = (ly - static_cast<float>(cy) * hd.cellSizeY) / hd.cellSizeY;
    if (!(fx >= 0.0f)) fx = 0.0f;
    if (!(fy >= 0.0f)) fy = 0.0f;
    if (fx > 1.0f) fx = 1.0f;
    if (fy > 1.0f) fy = 1.0f;
    out->patch = &Terrain.patches[static_cast<size_t>(py) * hd.patchesX + static_cast<size_t>(px)];
    out->cx = static_cast<int32_t>(cx);
    out->cy = static_cast<int32_t>(cy);
    out->fx = fx;
    out->fy = fy;
    return true;
}

int32_t TableIndex(float f) {
    int64_t i = -FloatToInt(-512.0f * f);
    if (i < 0) i = 0;
    if (i > TERRAIN_SPLINE_STEPS) i = TERRAIN_SPLINE_STEPS;
    return static_cast<int32_t>(i);
}

// Rows along y, columns along x.
float Bicubic(const float* s, int32_t stride, const float* wx, const float* wy) {
    float h = 0.0f;
    for (int r = 0; r < 4; ++r) {
        const float* row = s + r * stride;
        const float v = wx[0] * row[0] + wx[1] * row[1] + wx[2] * row[2] + wx[3] * row[3];
        h += wy[r] * v;
    }
    return h;
}

void ExactWeights(float t, float* w) {
    const float x[4] = {t * t * t, t * t, t, 1.0f};
    for (int c = 0; c < 4; ++c) {
        w[c] = x[0] * TerrainSplineBasis[c] + x[1] * TerrainSplineBasis[4 + c] + x[2] * TerrainSplineBasis[8 + c] +
               x[3] * TerrainSplineBasis[12 + c];
    }
}

// f16 is a fraction of 65536: going from 100 to 200 at 32768 gives 100 + 50 = 150. The signed
// difference lets b be darker than a.
uint32_t LightBetween(uint32_t a, uint32_t b, uint32_t f16) {
    const int32_t v = static_cast<int32_t>(a) + ((static_cast<int32_t>(b) - static_cast<int32_t>(a)) *
                                                 static_cast<int32_t>(f16) >> 16);
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void SetVertex(TLVertex* v, float x, float y, float z, uint32_t diffuse, float u, float tv) {
    v->x = x;
    v->y = y;
    v->z = z;
    v->rhw = 1.0f;
    v->diffuse = diffuse;
    v->specular = 0xFF000000u;
    v->u = u;
    v->v = tv;
}

}  // namespace

void BuildSplineWeightTable() {
    if (sTablesBuilt) return;
    for (int32_t i = 0; i <= TERRAIN_SPLINE_STEPS; ++i) {
        const float t = static_cast<float>(i) / 512.0f;
        const float t2 = t * t, t3 = t2 * t;
        SplineWeightTable[i][0] = t2 - 0.5f * t3 - 0.5f * t;
        SplineWeightTable[i][1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
        SplineWeightTable[i][2] = 2.0f * t2 - 1.5f * t3 + 0.5f * t;
        SplineWeightTable[i][3] = 0.5f * t3 - 0.5f * t2;
    }
    for (uint32_t i = 0; i < 256; ++i) GreyRamp[i] = 0xFF000000u | i << 16 | i << 8 | i;
    // Starts at 2 because a single vertex spans no cell. For n = 3 the first cell gives (0, 3, 1)
    // and (1, 3, 4), and the four cells give 24 indices. Vertices are numbered row by row, the
    // order in which BuildTerrainGridVertices writes them.
    for (int32_t n = 2; n <= TERRAIN_MAX_LEVEL_GRID; ++n) {
        std::vector<uint16_t>& g = sGridStore[n];
        g.clear();
        for (int32_t row = 0; row < n - 1; ++row) {
            for (int32_t col = 0; col < n - 1; ++col) {
                const uint16_t a = static_cast<uint16_t>(row * n + col);
                const uint16_t un = static_cast<uint16_t>(n);
                g.insert(g.end(), {a, static_cast<uint16_t>(a + un), static_cast<uint16_t>(a + 1)});
                g.insert(g.end(), {static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + un),
                                   static_cast<uint16_t>(a + un + 1)});
            }
        }
        PatchIndexGrids[n] = {g.data(), static_cast<int32_t>(g.size())};
    }
    sVertexStore.assign(TERRAIN_FRAME_VERTICES, TLVertex{});
    sIndexStore.assign(TERRAIN_FRAME_INDICES, 0);
    TerrainFrameVertices = sVertexStore.data();
    TerrainFrameIndices = sIndexStore.data();
    sTablesBuilt = true;
}

float GetTerrainHeight(float x, float y) {
    CellLookup c;
    if (!FindCell(x, y, &c)) return 0.0f;
    const float* wx = SplineWeightTable[TableIndex(c.fx)];
    const float* wy = SplineWeightTable[TableIndex(c.fy)];
    return Bicubic(c.patch->samples + c.cy * Terrain.samplesX + c.cx, Terrain.samplesX, wx, wy);
}

// Same surface as GetTerrainHeight, but with the weights worked out at the exact fraction instead
// of read from a table with steps of 1/512.
float GetTerrainHeightExact(float x, float y) {
    CellLookup c;
    if (!FindCell(x, y, &c)) return 0.0f;
    float wx[4], wy[4];
    ExactWeights(c.fx, wx);
    ExactWeights(c.fy, wy);
    return Bicubic(c.patch->samples + c.cy * Terrain.samplesX + c.cx, Terrain.samplesX, wx, wy);
}

// h must be the height at (x, y) as GetTerrainHeight gives it: it is subtracted from two nearby
// heights, and any offset between them would tilt the normal.
void GetTerrainNormal(float x, float y, float h, Vec3* normal) {
    if (!normal) return;
    // Ten table steps of 1/512 cell, so the neighbouring heights come from other table entries and
    // a slope shows.
    const float d = 0.01953125f;
    const float sx = Terrain.header.cellSizeX, sy = Terrain.header.cellSizeY;
    const float h1 = GetTerrainHeight(x - d * sx, y);
    const float h2 = GetTerrainHeight(x, y + d * sy);
    const Vec3 p = {-d * sx, 0.0f, h1 - h};
    const Vec3 q = {0.0f, d * sy, h2 - h};
    Vec3 n;
    CrossVec3(&q, &p, &n);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero or non-finite length cannot be divided by, so the normal falls back to straight up.
    if (!(len > 0.0f) || !std::isfinite(len)) {
        *normal = {0.0f, 0.0f, 1.0f};
        return;
    }
    *normal = {n.x / len, n.y / len, n.z / len};
}

namespace {

// The `level` vertices inside one patch edge. A column walks the samples a
// row apart, a row walks them one apart; the rest is the same.
int32_t BuildTerrainEdgeVertices(const TerrainPatch* patch, int32_t level, TLVertex* out, bool column) {
    if (!patch || level <= 0 || !out) return 0;
    const int32_t sx = Terrain.samplesX;
    // On an edge the fraction across it is 0, where the weights are 0, 1, 0, 0, so four samples
    // along the edge give the same height as the full block. A column therefore starts at row 0,
    // column 1, and a row at row 1, column 0.
    const int32_t first = column ? 1 : sx;
    const int32_t stride = column ? sx : 1;
    const uint32_t cells = column ? Terrain.header.cellsY : Terrain.header.cellsX;
    // Cells per vertex gap with 16 fraction bits. With 4 cells and level 4 the step is 52428, so
    // the first vertex lies in cell 0 at table entry 52428 >> 7 = 409. Position level * step is
    // short of the far corner, so the cell number stays below the cell count.
    const uint32_t step = (cells << 16) / static_cast<uint32_t>(level + 1);
    const float xa = patch->cornerWorld.x, ya = patch->cornerWorld.y;
    const float u0 = Terrain.texelHalf, span = Terrain.texelSpan;
    const float parts = static_cast<float>(level + 1);
    for (int32_t k = 1; k <= level; ++k) {
        const uint32_t pos = static_cast<uint32_t>(k) * step;
        const int32_t c = static_cast<int32_t>(pos >> 16);
        const uint32_t f16 = pos & 0xFFFF;
        const float* w = SplineWeightTable[f16 >> 7];
        const float* s = patch->samples + first + c * stride;
        const float z = w[0] * s[0] + w[1] * s[stride] + w[2] * s[2 * stride] + w[3] * s[3 * stride];
        const uint32_t l =
            LightBetween(patch->light[first + (c + 1) * stride], patch->light[first + (c + 2) * stride], f16);
        const float kf = static_cast<float>(k);
        const float along = kf * span / parts;
        if (column) {
            SetVertex(&out[k - 1], xa, ya + kf * Terrain.patchHeight / parts, z, GreyRamp[l], u0, u0 + span - along);
        } else {
            SetVertex(&out[k - 1], xa + kf * Terrain.patchWidth / parts, ya, z, GreyRamp[l], u0 + along, u0 + span);
        }
    }
    return level;
}

}  // namespace

int32_t BuildTerrainColumnVertices(const TerrainPatch* patch, int32_t level, TLVertex* out) {
    return BuildTerrainEdgeVertices(patch, level, out, true);
}

int32_t BuildTerrainRowVertices(const TerrainPatch* patch, int32_t level, TLVertex* out) {
    return BuildTerrainEdgeVertices(patch, level, out, false);
}

int32_t BuildTerrainGridVertices(const TerrainPatch* patch, int32_t level, TLVertex* out) {
    if (!patch || level <= 0 || !out) return 0;
    const int32_t sx = Terrain.samplesX;
    const uint32_t stepX = (Terrain.header.cellsX << 16) / static_cast<uint32_t>(level + 1);
    const uint32_t stepY = (Terrain.header.cellsY << 16) / static_cast<uint32_t>(level + 1);
    const float xa = patch->cornerWorld.x, ya = patch->cornerWorld.y;
    const float u0 = Terrain.texelHalf, span = Terrain.texelSpan;
    const float parts = static_cast<float>(level + 1);
    TLVertex* v = out;
    // Counts from 1 to level because the patch border is left out: its corners and edges are
    // shared vertices built separately.
    for (int32_t j = 1; j <= level; ++j) {
        const uint32_t posY = static_cast<uint32_t>(j) * stepY;
        const int32_t cy = static_cast<int32_t>(posY >> 16);
        const uint32_t fy16 = posY & 0xFFFF;
        const float* wy = SplineWeightTable[fy16 >> 7];
        const float yf = ya + static_cast<float>(j) * Terrain.patchHeight / parts;
        const float tv = u0 + span - static_cast<float>(j) * span / parts;
        for (int32_t i = 1; i <= level; ++i) {
            const uint32_t posX = static_cast<uint32_t>(i) * stepX;
            const int32_t cx = static_cast<int32_t>(posX >> 16);
            const uint32_t fx16 = posX & 0xFFFF;
            const float* wx = SplineWeightTable[fx16 >> 7];
            const float z = Bicubic(patch->samples + cy * sx + cx, sx, wx, wy);
            // The light values have the same border as the samples, so the cell's corner is one
            // row and one column further in. Light is mixed linearly, first along x and then along
            // y.
            const uint8_t* l = patch->light + (cy + 1) * sx + (cx + 1);
            const uint32_t a = LightBetween(l[0], l[1], fx16);
            const uint32_t b = LightBetween(l[sx], l[sx + 1], fx16);
            const uint32_t lv = LightBetween(a, b, fy16);
            SetVertex(v++, xa + static_cast<float>(i) * Terrain.patchWidth / parts, yf, z, GreyRamp[lv],
                      u0 + static_cast<float>(i) * span / parts, tv);
        }
    }
    return level * level;
}
