#include "tools/gendemo/DemoTrack.h"
#include "tools/gendemo/DemoSky.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "tools/PhysWriter.h"
#include "tools/SkyWriter.h"
#include "tools/TerrainWriter.h"
#include "tools/WorldWriter.h"
#include "tools/SoundEmitterWriter.h"
#include "tools/TextureChunk.h"
#include "tools/gendemo/DemoArenas.h"
#include "tools/gendemo/DemoMenuWorld.h"
#include "tools/gendemo/DemoObjects.h"
#include "tools/gendemo/DemoRaceTracks.h"
#include "tools/gendemo/DemoTrackMap.h"
#include "tools/gendemo/DemoTrackPath.h"
#include "tools/gendemo/DemoWorldContent.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfWidth = 28.0f;     // of the riding line
constexpr float kShoulder = 45.0f;      // blend back to the natural ground
constexpr int kCentreSamples = 720;

float Smooth(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Rolling ground with a ring of high ground at the edges of the world.
float Natural(float x, float y) {
    const float hills = 22.0f * std::sin(x * 0.0021f + 1.0f) * std::cos(y * 0.0017f) +
                        9.0f * std::sin(x * 0.0053f + y * 0.0041f) + 4.0f * std::cos(x * 0.011f - y * 0.007f);
    const float edge = std::max(std::fabs(x - 100.0f), std::fabs(y - 100.0f));
    return hills + 260.0f * Smooth(1500.0f, 2100.0f, edge);
}

// Jumps along the loop: four table-tops and a double, by position s.
float JumpProfile(float s) {
    struct Jump {
        float at, height, up, top, down;
    };
    static const Jump jumps[] = {
        {0.06f, 14.0f, 0.012f, 0.010f, 0.010f}, {0.27f, 18.0f, 0.014f, 0.012f, 0.012f},
        {0.46f, 12.0f, 0.010f, 0.016f, 0.010f}, {0.71f, 20.0f, 0.015f, 0.008f, 0.014f},
        {0.86f, 10.0f, 0.008f, 0.000f, 0.008f}, {0.885f, 10.0f, 0.008f, 0.000f, 0.008f},
    };
    float h = 0.0f;
    for (const Jump& j : jumps) {
        float d = s - j.at;
        if (d > 0.5f) d -= 1.0f;
        if (d < -0.5f) d += 1.0f;
        float v = 0.0f;
        if (d >= -j.up && d < 0.0f) {
            v = Smooth(-j.up, 0.0f, d);
        } else if (d >= 0.0f && d <= j.top) {
            v = 1.0f;
        } else if (d > j.top && d <= j.top + j.down) {
            v = 1.0f - Smooth(j.top, j.top + j.down, d);
        }
        h = std::max(h, v * j.height);
    }
    return h;
}

struct Nearest {
    float distance;
    float s;
};

Nearest NearestCentre(float x, float y) {
    static float cx[kCentreSamples], cy[kCentreSamples];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < kCentreSamples; ++i) DemoTrackCentre(static_cast<float>(i) / kCentreSamples, &cx[i], &cy[i]);
        built = true;
    }
    // Coarse pass over every tenth sample, then the samples around the best.
    auto squared = [&](int i) {
        const float dx = x - cx[i], dy = y - cy[i];
        return dx * dx + dy * dy;
    };
    int coarse = 0;
    float coarseDistance = INFINITY;
    for (int i = 0; i < kCentreSamples; i += 10) {
        const float d = squared(i);
        if (d < coarseDistance) coarseDistance = d, coarse = i;
    }
    Nearest best{INFINITY, 0.0f};
    for (int k = -15; k <= 15; ++k) {
        const int i = (coarse + k + kCentreSamples) % kCentreSamples;
        const float d = squared(i);
        if (d < best.distance) best = {d, static_cast<float>(i) / kCentreSamples};
    }
    best.distance = std::sqrt(best.distance);
    return best;
}

// Riding surface height at s: the natural ground at the centre line,
// smoothed, plus the jumps.
float TrackBase(float s) {
    float sum = 0.0f;
    for (int k = -4; k <= 4; ++k) {
        float x, y;
        DemoTrackCentre(s + static_cast<float>(k) * 0.01f, &x, &y);
        sum += Natural(x, y);
    }
    return sum / 9.0f - 1.5f;
}

// Periodic value noise over a 256-pixel tile, so tiles repeat seamlessly.
float TileNoise(int x, int y, int cell, uint32_t seed) {
    auto hash = [seed](int i, int j) {
        uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const int n = 256 / cell;
    const int i0 = x / cell, j0 = y / cell;
    const float fx = static_cast<float>(x % cell) / cell, fy = static_cast<float>(y % cell) / cell;
    const float a = hash(i0 % n, j0 % n), b = hash((i0 + 1) % n, j0 % n);
    const float c = hash(i0 % n, (j0 + 1) % n), d = hash((i0 + 1) % n, (j0 + 1) % n);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

BmpPicture Tile(int kind) {
    std::vector<uint8_t> rgb(256 * 256 * 3);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const float n = 0.5f * TileNoise(x, y, 32, kind + 1) + 0.3f * TileNoise(x, y, 8, kind + 7) +
                            0.2f * TileNoise(x, y, 2, kind + 13);
            float r, g, b;
            if (kind == 0) {  // grass
                r = 60 + 40 * n, g = 105 + 60 * n, b = 35 + 20 * n;
            } else if (kind == 1) {  // dirt with ruts along y
                const float rut = 0.5f + 0.5f * std::cos(static_cast<float>(x) * 2.0f * kPi * 6.0f / 256.0f);
                r = 120 + 50 * n - 20 * rut, g = 85 + 35 * n - 15 * rut, b = 55 + 20 * n - 10 * rut;
            } else {  // rock
                r = 105 + 60 * n, g = 100 + 58 * n, b = 95 + 55 * n;
            }
            uint8_t* p = &rgb[(static_cast<size_t>(y) * 256 + x) * 3];
            p[0] = static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
            p[1] = static_cast<uint8_t>(std::clamp(g, 0.0f, 255.0f));
            p[2] = static_cast<uint8_t>(std::clamp(b, 0.0f, 255.0f));
        }
    }
    return BmpFromRgb24(256, 256, rgb);
}

// Sun from the south-west, low: the valley's south-west rim and the trees
// cast long shadows.
constexpr float kSun[3] = {0.7313f, 0.5378f, -0.4194f};
constexpr float kShadowLevel = 150.0f;

// Heights of the terrain grid, for the light maps and the preview.
const TerrainDesc* sGrid = nullptr;

float GridSample(int i, int j) {
    const TerrainDesc& g = *sGrid;
    i = std::clamp(i, 0, static_cast<int>(g.width) - 1);
    j = std::clamp(j, 0, static_cast<int>(g.height) - 1);
    return g.heights[static_cast<size_t>(j) * g.width + static_cast<size_t>(i)];
}

// Bilinear between the grid samples.
float GridHeight(float x, float y) {
    const TerrainDesc& g = *sGrid;
    const float fx = (x - kDemoTrackMin) / g.cellSizeX, fy = (y - kDemoTrackMin) / g.cellSizeY;
    const float ix = std::floor(fx), iy = std::floor(fy);
    const float tx = fx - ix, ty = fy - iy;
    const int i = static_cast<int>(ix), j = static_cast<int>(iy);
    const float a = GridSample(i, j) + (GridSample(i + 1, j) - GridSample(i, j)) * tx;
    const float b = GridSample(i, j + 1) + (GridSample(i + 1, j + 1) - GridSample(i, j + 1)) * tx;
    return a + (b - a) * ty;
}

// A tree's crown, placed on the ground.
struct Crown {
    float x, y, z, radius;
};

// True when the ray from the ground point toward the sun passes through a crown.
bool UnderCrown(const std::vector<Crown>& crowns, float x, float y, float ground) {
    const float sunX = -kSun[0], sunY = -kSun[1], sunZ = -kSun[2];
    for (const Crown& c : crowns) {
        const float cx = c.x - x, cy = c.y - y, cz = c.z - ground;
        // Shadows fall at most this far from the foot of the tree.
        if (std::fabs(cx) > 120.0f || std::fabs(cy) > 120.0f) continue;
        const float along = cx * sunX + cy * sunY + cz * sunZ;
        if (along <= 0.0f) continue;
        const float ox = cx - along * sunX, oy = cy - along * sunY, oz = cz - along * sunZ;
        if (ox * ox + oy * oy + oz * oz < c.radius * c.radius) return true;
    }
    return false;
}

// Slope lighting: flat ground full, slopes turned from the sun darker.
float SlopeLight(float x, float y) {
    const float e = 12.5f;
    const float dx = (GridHeight(x + e, y) - GridHeight(x - e, y)) / (2 * e);
    const float dy = (GridHeight(x, y + e) - GridHeight(x, y - e)) / (2 * e);
    const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
    const float lit = (dx * kSun[0] + dy * kSun[1] - kSun[2]) / len;
    return std::clamp(0.55f + 0.45f * lit / -kSun[2], 0.35f, 1.0f);
}

uint8_t Brightness(float x, float y) { return static_cast<uint8_t>(255.0f * SlopeLight(x, y)); }

// Both maps cover the world box; pixel centres are sampled. The terrain's
// shadows come from a sweep down-sun over the fine map: each pixel carries
// the height of the shadow line above it, taken from the pixel one step
// toward the sun (one row back, a fraction of columns back) lowered by the
// sun's slope over that step. Ground below the line is in shade.
std::vector<uint8_t> BakedLightMapBody() {
    constexpr int n = 512;
    const float span = kDemoTrackMax - kDemoTrackMin, pixel = span / n;
    const float flat = std::sqrt(kSun[0] * kSun[0] + kSun[1] * kSun[1]);
    const float hx = kSun[0] / flat, hy = kSun[1] / flat;   // down-sun, both positive
    const float back = hx / hy;                              // columns per row, toward the sun
    const float drop = pixel / hy * (-kSun[2] / flat);       // shadow line fall per row
    std::vector<Crown> crowns;
    for (const DemoTrackTree& t : DemoTrackTrees()) crowns.push_back({t.x, t.y, GridHeight(t.x, t.y) + t.height, t.radius});

    LightMapDesc d;
    d.firstWidth = d.firstHeight = 256;
    d.first.resize(256 * 256);
    d.hasSecond = true;
    d.secondWidth = d.secondHeight = n;
    d.second.resize(n * n);
    std::vector<float> line(static_cast<size_t>(n) * n);
    std::vector<uint8_t> shade(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float x = kDemoTrackMin + (i + 0.5f) * pixel, y = kDemoTrackMin + (j + 0.5f) * pixel;
            const float h = GridHeight(x, y);
            float from = -INFINITY;
            const float fi = static_cast<float>(i) - back;
            if (j > 0 && fi >= 0.0f) {
                const int i0 = static_cast<int>(fi);
                const float f = fi - static_cast<float>(i0);
                const float* row = &line[static_cast<size_t>(j - 1) * n];
                from = row[i0] + (row[std::min(i0 + 1, n - 1)] - row[i0]) * f - drop;
            }
            line[static_cast<size_t>(j) * n + i] = std::max(h, from);
            const bool dark = from > h + 1.0f || UnderCrown(crowns, x, y, h + 0.5f);
            shade[static_cast<size_t>(j) * n + i] = dark ? 1 : 0;
            const float light = SlopeLight(x, y) * (dark ? kShadowLevel / 255.0f : 1.0f);
            d.second[static_cast<size_t>(j) * n + i] = static_cast<uint8_t>(std::clamp(255.0f * light, 0.0f, 255.0f));
        }
    }
    for (int j = 0; j < 256; ++j) {
        for (int i = 0; i < 256; ++i) {
            // In shade when most of the four fine pixels are.
            const int dark = shade[(2 * j) * n + 2 * i] + shade[(2 * j) * n + 2 * i + 1] +
                             shade[(2 * j + 1) * n + 2 * i] + shade[(2 * j + 1) * n + 2 * i + 1];
            d.first[static_cast<size_t>(j) * 256 + i] = dark >= 2 ? static_cast<uint8_t>(kShadowLevel) : 255;
        }
    }
    return LightMapBody(d);
}

// Where along the loop the special surfaces lie (by centre-line position s).
bool InRange(float s, float from, float to) { return s >= from && s < to; }

// Ground surfaces: the riding line, grass and rock beside it, two soft
// braking zones before the big table-tops, a slick straight, a shallow ford
// across the line and a deep pond beside it.
std::vector<uint8_t> PhysMapBody() {
    constexpr uint32_t size = 256;
    const float step = (kDemoTrackMax - kDemoTrackMin) / size;
    PhysDesc phys;
    phys.wrap = 0;
    phys.surfaceWidth = phys.surfaceHeight = size;
    phys.surface.assign(size * size, 1);
    phys.hasColour = true;
    phys.colourWidth = phys.colourHeight = size;
    phys.colourBits = 24;
    phys.colour.assign(size * size, 0);
    for (uint32_t j = 0; j < size; ++j) {
        for (uint32_t i = 0; i < size; ++i) {
            const float x = kDemoTrackMin + (i + 0.5f) * step, y = kDemoTrackMin + (j + 0.5f) * step;
            const Nearest n = NearestCentre(x, y);
            uint8_t id = Natural(x, y) > 140.0f ? 2 : 1;
            uint32_t colour = id == 2 ? 0x8C8882u : 0x4E8A2Eu;
            if (n.distance < kHalfWidth) {
                id = 0;
                if (InRange(n.s, 0.245f, 0.262f)) id = 17;
                if (InRange(n.s, 0.680f, 0.693f)) id = 65;
                if (InRange(n.s, 0.370f, 0.400f)) id = 49;
                if (InRange(n.s, 0.560f, 0.563f)) id = 160;
                colour = id == 160 ? 0x506478u : 0xC8A47Eu;  // the dust the dirt throws up
            } else if (InRange(n.s, 0.550f, 0.575f) && n.distance > kHalfWidth + 20.0f &&
                       n.distance < kHalfWidth + 70.0f) {
                id = 200;
                colour = 0x30485Au;
            }
            phys.surface[j * size + i] = id;
            phys.colour[j * size + i] = colour;
        }
    }
    return PhysBody(phys);
}

// Deep water of the ground map (the band beside the pond) or the pond's
// water at (x, y).
bool DeepWaterAt(float x, float y) {
    const Nearest n = NearestCentre(x, y);
    const bool band = n.distance >= kHalfWidth && InRange(n.s, 0.550f, 0.575f) && n.distance > kHalfWidth + 20.0f &&
                      n.distance < kHalfWidth + 70.0f;
    return band || DemoPondBasin(x, y) > 0.4f;
}

// The track area keeps clear of deep water: a rider who crashes in a race
// to course points is put back at his last place inside that area, and one
// put back in deep water falls off again at once, for ever. A cell goes
// when deep water lies in it or a wheel's reach beside it.
void KeepTrackAreaOutOfDeepWater(AiTrackDesc* path) {
    const float cell = (kDemoTrackMax - kDemoTrackMin) / static_cast<float>(path->areaWidth);
    const size_t rowBytes = (static_cast<size_t>(path->areaWidth) + 7) / 8;
    for (int32_t r = 0; r < path->areaHeight; ++r) {
        for (int32_t c = 0; c < path->areaWidth; ++c) {
            const size_t at = static_cast<size_t>(r) * rowBytes + static_cast<size_t>(c) / 8;
            if (!((path->areaMap[at] >> (c % 8)) & 1)) continue;
            const float x0 = kDemoTrackMin + static_cast<float>(c) * cell, y0 = kDemoTrackMin + static_cast<float>(r) * cell;
            // The band and the pond lie by this stretch of the loop alone.
            if (!InRange(NearestCentre(x0 + 0.5f * cell, y0 + 0.5f * cell).s, 0.53f, 0.595f)) continue;
            bool deep = false;
            for (float y = y0 - 10.0f; y <= y0 + cell + 10.0f && !deep; y += 4.0f)
                for (float x = x0 - 10.0f; x <= x0 + cell + 10.0f && !deep; x += 4.0f) deep = DeepWaterAt(x, y);
            if (deep) SetAreaCell(path->areaMap, path->areaWidth, c, r, false);
        }
    }
}

BmpPicture Preview() {
    constexpr uint32_t w = 128, h = 96;
    std::vector<uint8_t> rgb(w * h * 3);
    for (uint32_t j = 0; j < h; ++j) {
        for (uint32_t i = 0; i < w; ++i) {
            const float x = kDemoTrackMin + (i + 0.5f) * (4000.0f / w);
            const float y = 2000.0f - (j + 0.5f) * (4000.0f / h) * 0.75f - 500.0f;
            const bool onTrack = NearestCentre(x, y).distance < kHalfWidth * 1.5f;
            const float b = Brightness(x, y) / 255.0f;
            uint8_t* p = &rgb[(j * w + i) * 3];
            p[0] = static_cast<uint8_t>((onTrack ? 150 : 70) * b);
            p[1] = static_cast<uint8_t>((onTrack ? 105 : 130) * b);
            p[2] = static_cast<uint8_t>((onTrack ? 65 : 45) * b);
        }
    }
    return BmpFromRgb24(w, h, rgb);
}

}  // namespace

const std::vector<DemoTrackTree>& DemoTrackTrees() {
    static const std::vector<DemoTrackTree> trees = [] {
        std::vector<DemoTrackTree> list;
        // Pairs beside the loop, alternately outside and inside it.
        for (int k = 0; k < 24; ++k) {
            const float s = (static_cast<float>(k) + 0.3f) / 24.0f;
            float x, y, ax, ay;
            DemoTrackCentre(s, &x, &y);
            DemoTrackCentre(s + 0.002f, &ax, &ay);
            const float tx = ax - x, ty = ay - y, len = std::sqrt(tx * tx + ty * ty);
            const float side = (k % 2 == 0 ? 1.0f : -1.0f) * (kHalfWidth + kShoulder + 15.0f + 10.0f * (k % 3));
            list.push_back({x + ty / len * side, y - tx / len * side, 14.0f + 2.0f * (k % 4), 7.0f});
        }
        return list;
    }();
    return trees;
}

void DemoTrackCentre(float s, float* x, float* y) {
    const float a = 2.0f * kPi * s;
    *x = 1150.0f * std::cos(a) + 220.0f * std::cos(3.0f * a) + 100.0f;
    *y = 820.0f * std::sin(a) + 160.0f * std::sin(2.0f * a) + 100.0f;
}

float DemoTrackHeight(float x, float y) {
    const float ground = Natural(x, y) - DemoPondBasin(x, y);
    const Nearest n = NearestCentre(x, y);
    if (n.distance >= kHalfWidth + kShoulder) return ground;
    const float track = TrackBase(n.s) + JumpProfile(n.s);
    const float w = 1.0f - Smooth(kHalfWidth, kHalfWidth + kShoulder, n.distance);
    return ground + (track - ground) * w;
}

// The crowd stands at the start gate, where the racers are placed.
std::vector<uint8_t> DemoSoundEmittersBody() {
    const AiTrackDesc path = DemoTrackPath();
    const AiNodeDesc& start = path.nodes[static_cast<size_t>(path.startNode)];
    const float x = (start.gateA[0] + start.gateB[0]) * 0.5f, y = (start.gateA[1] + start.gateB[1]) * 0.5f;
    return SoundEmittersBody(DemoTrackSoundEmitters(x, y, DemoTrackHeight(x, y)));
}

std::vector<uint8_t> BuildDemoTrackWorld() {
    const WorldBox box = {kDemoTrackMin, kDemoTrackMin, -100.0f, kDemoTrackMax, kDemoTrackMax, 600.0f};
    TerrainDesc terrain = MakeTerrainDesc(box, kDemoTrackPatches, kDemoTrackPatches, kDemoTrackCells,
                                          kDemoTrackCells, DemoTrackHeight);
    terrain.textures = {{"mx_grass", Tile(0)}, {"mx_dirt", Tile(1)}, {"mx_rock", Tile(2)}};
    // Tiles by what a patch holds: dirt under the loop, rock on the high
    // ground, grass elsewhere.
    const float pw = (kDemoTrackMax - kDemoTrackMin) / kDemoTrackPatches;
    for (uint32_t py = 0; py < kDemoTrackPatches; ++py) {
        for (uint32_t px = 0; px < kDemoTrackPatches; ++px) {
            uint16_t tile = 1;
            float high = 0.0f;
            for (int j = 0; j <= 4; ++j) {
                for (int i = 0; i <= 4; ++i) {
                    const float x = kDemoTrackMin + (px + i / 4.0f) * pw, y = kDemoTrackMin + (py + j / 4.0f) * pw;
                    if (NearestCentre(x, y).distance < kHalfWidth + 10.0f) tile = 2;
                    high = std::max(high, Natural(x, y));
                }
            }
            if (tile == 1 && high > 140.0f) tile = 3;
            terrain.tiles[py * kDemoTrackPatches + px] = tile;
        }
    }

    sGrid = &terrain;
    TrackInfoDesc info;
    info.trackId = kDemoTrackId;
    info.category = 0;
    info.name = "Cinder Valley@Valle Ceniza@Vall\xE9" "e des Cendres@Aschental";
    info.description = "A dusty loop in a quiet valley:\r\nfour table-tops and a double.";
    info.sun[0] = 255, info.sun[1] = 240, info.sun[2] = 220;
    info.sunIntensity = 1.0f;
    info.ambient[0] = 110, info.ambient[1] = 112, info.ambient[2] = 125;
    info.ambientIntensity = 0.6f;
    // The flare reads this as a world point: over the loop's middle, about
    // 18-33 degrees up from the loop and within 1,500 units of it.
    info.sunDirection[0] = 100.0f, info.sunDirection[1] = 100.0f, info.sunDirection[2] = 470.0f;
    const BmpPicture preview = Preview();
    info.preview = &preview;
    AiTrackDesc path = DemoTrackPath();
    KeepTrackAreaOutOfDeepWater(&path);
    const BmpPicture map = DemoPathMap(path, {kDemoTrackMin, kDemoTrackMin, kDemoTrackMax, kDemoTrackMax},
                                       {45, 80, 35}, {230, 190, 130});
    info.textureChunks = {WriteTextureChunk("map", map)};

    std::vector<uint8_t> world = WriteWorldFile({
        {"XZED", WorldBoundsBody(box)},
        {"TINF", TrackInfoBody(info)},
        {"FOG ", FogBody(true, 196, 204, 214, 700, 2000)},
        {"SLND", TerrainBody(terrain)},
        {"SKY.", DemoSkyBody()},
        {"LMAP", BakedLightMapBody()},
        {"FLAT", DemoFlatBody()},
        {"PHYS", PhysMapBody()},
        {"OBJT", WorldObjectsBody(DemoWorldObjectsWithMovers())},
        {"COLL", CollisionBody(DemoCollisionMeshesWithMovers())},
        {"FENC", DemoFenceBody()},
        {"DYNO", DemoDynamicBody()},
        {"WATR", DemoWaterBody()},
        {"AITK", AiTrackBody(path)},
        {"CAMR", CameraZonesBody({2, DemoCameraZones()})},
        {"SNDM", DemoSoundEmittersBody()},
    });
    sGrid = nullptr;
    return world;
}

bool WriteDemoTracks(const std::string& programFolder, DemoDataFile& data) {
    const std::vector<uint8_t> world = BuildDemoTrackWorld();
    const std::string loose = programFolder + "/Tracks/" + kDemoTrackFileName;
    if (!WriteFileBytes(loose, world)) {
        std::fprintf(stderr, "trelk_gendemo: cannot write %s\n", loose.c_str());
        return false;
    }
    data.Add(std::string("TRACKS\\") + kDemoTrackFileName, world, true);
    // The archive holds the other tracks (the loose file lists the valley)
    // and the menu world; the arena is stored raw, the others compressed.
    const std::string archivePath = programFolder + "/" + kDemoTrackArchiveName;
    std::vector<PackMember> archive = {{kArenaFileName, BuildArenaWorld(), false},
                                       {kQuarryFileName, BuildQuarryWorld(), true}};
    for (PackMember& m : DemoRaceTrackMembers()) archive.push_back(std::move(m));
    archive.push_back({kMenuWorldFileName, BuildMenuWorld(), true});
    if (!WriteFileBytes(archivePath, WritePackArchive(archive))) {
        std::fprintf(stderr, "trelk_gendemo: cannot write %s\n", archivePath.c_str());
        return false;
    }
    return true;
}

}  // namespace tools
