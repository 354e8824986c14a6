/*
 * Builds two track worlds from formulas and returns each as the bytes of a world file. A
 * centre-line function maps s in [0, 1) to a point; Loop samples it once, and the height
 * functions, preview, tiles and surface map then ask it how far a point lies from the line. Both
 * public builders fill a TrackLayout with a box, height function, loop and colours, and BuildWorld
 * turns that into chunks. The heights depend on position alone, so terrain, preview and riders'
 * path work from the same ground.
 */
#include "tools/gendemo/DemoArenas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tools/BmpWriter.h"
#include "tools/PhysWriter.h"
#include "tools/TerrainWriter.h"
#include "tools/TextureChunk.h"
#include "tools/WorldWriter.h"
#include "tools/gendemo/DemoRaceTracks.h"
#include "tools/gendemo/DemoTrackMap.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;

// Eases from 0 at a to 1 at b with zero slope at both ends, so blended shapes meet without a
// crease. Outside the range it holds 0 or 1; a and b must differ. Smooth(560, 680, 620) gives 0.5.
float Smooth(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A closed centre line sampled once, with the nearest point to any (x, y).
struct Loop {
    std::vector<float> x, y;
    // s stops at 599/600 by default and never reaches 1, so the closing point isn't stored twice.
    // samples must be above 0, as Nearest divides by the number of points.
    explicit Loop(const std::function<void(float, float*, float*)>& at, int samples = 600) {
        for (int i = 0; i < samples; ++i) {
            float px, py;
            at(static_cast<float>(i) / static_cast<float>(samples), &px, &py);
            x.push_back(px);
            y.push_back(py);
        }
    }
    // Distance and position s in [0, 1).
    void Nearest(float px, float py, float* distance, float* s) const {
        // Compares squared distances and takes one root at the end; on a tie the earlier sample
        // wins. The result is a sample, not a point between two, so s moves in steps of 1/600,
        // about 4.7 units on the arena's lap of 2,845.
        float best = INFINITY;
        size_t at = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            const float dx = px - x[i], dy = py - y[i], d = dx * dx + dy * dy;
            if (d < best) best = d, at = i;
        }
        *distance = std::sqrt(best);
        *s = static_cast<float>(at) / static_cast<float>(x.size());
    }
};

// ---- Arena ------------------------------------------------------------------------------
constexpr float kArenaMin = -700.0f, kArenaMax = 700.0f;
constexpr float kArenaHalfWidth = 22.0f;

// A stadium loop: two straights joined by half circles.
void ArenaCentre(float s, float* x, float* y) {
    // Runs counterclockwise from (-350, -230), with s proportional to the distance travelled. d is
    // what remains after the finished sections: s = 0.25 gives 711, which less the first
    // straight's 700 is 11 units into the right bend.
    const float straight = 700.0f, radius = 230.0f, bend = kPi * radius;
    const float total = 2.0f * straight + 2.0f * bend;
    float d = s * total;
    if (d < straight) {
        *x = -straight / 2 + d, *y = -radius;
        return;
    }
    d -= straight;
    if (d < bend) {
        const float a = -kPi / 2 + d / radius;
        *x = straight / 2 + radius * std::cos(a), *y = radius * std::sin(a);
        return;
    }
    d -= bend;
    if (d < straight) {
        *x = straight / 2 - d, *y = radius;
        return;
    }
    d -= straight;
    const float a = kPi / 2 + d / radius;
    *x = -straight / 2 + radius * std::cos(a), *y = radius * std::sin(a);
}

const Loop& ArenaLoop() {
    // Built on the first call and kept until the program ends, so the pointer in TrackLayout stays
    // valid and the samples aren't computed again for each height.
    static const Loop loop(ArenaCentre);
    return loop;
}

// Along the loop: whoops on the first straight, a triple on the second, the
// bends banked into berms on their outer side.
float ArenaHeight(float x, float y) {
    const float stands = 90.0f * Smooth(560.0f, 680.0f, std::max(std::fabs(x), std::fabs(y) * 1.6f));
    float d, s;
    ArenaLoop().Nearest(x, y, &d, &s);
    if (d > kArenaHalfWidth + 30.0f) return stands;
    float h = 0.0f;
    // Shares of the lap, about 0.246 for a straight and 0.254 for a bend. They repeat the 700 and
    // 230 of ArenaCentre, as the berms do with 350 and 230, and must change with them.
    const float straight = 700.0f / (2.0f * 700.0f + 2.0f * kPi * 230.0f);
    const float bendLength = (1.0f - 2.0f * straight) / 2.0f;
    if (s > 0.1f * straight && s < 0.9f * straight) {
        const float t = (s - 0.1f * straight) / (0.8f * straight);
        h = 3.5f * (0.5f - 0.5f * std::cos(t * 2.0f * kPi * 14.0f));  // whoops
    } else if (s > straight + bendLength + 0.1f * straight && s < 2.0f * straight + bendLength - 0.1f * straight) {
        const float t = (s - straight - bendLength - 0.1f * straight) / (0.8f * straight);
        const float hump = std::fmod(t * 3.0f, 1.0f);  // three jumps: face up, landing down
        // The jumps share 560 units, about 187 apiece: 112 up to a height of 16 and 75 down again.
        // Both halves meet at 16, and a jump ends at 0 where the next begins.
        h = 16.0f * (hump < 0.6f ? Smooth(0.0f, 0.6f, hump) : 1.0f - Smooth(0.6f, 1.0f, hump));
    } else {
        // Berms: the outside of a bend rises with the distance from the centre line.
        const float r = std::sqrt((std::fabs(x) - 350.0f) * (std::fabs(x) - 350.0f) + y * y);
        // The test on x leaves the ends of the straights flat. r is measured from the bend's own
        // centre: 22 units outside the line the berm is 22 * 0.35 = 7.7 high, before the fade by
        // w.
        if (std::fabs(x) > 350.0f) h = std::clamp((r - 230.0f) * 0.35f, 0.0f, 10.0f);
    }
    const float w = 1.0f - Smooth(kArenaHalfWidth, kArenaHalfWidth + 30.0f, d);
    return stands + h * w;
}

// ---- Quarry -----------------------------------------------------------------------------
constexpr float kQuarryMin = -900.0f, kQuarryMax = 900.0f;

void QuarryCentre(float s, float* x, float* y) {
    const float a = 2.0f * kPi * s;
    *x = 420.0f * std::cos(a);
    *y = 340.0f * std::sin(a);
}

const Loop& QuarryLoop() {
    static const Loop loop(QuarryCentre);
    return loop;
}

// A bowl cut into rock, with kicker ramps and their landings around the ring.
float QuarryHeight(float x, float y) {
    const float r = std::sqrt(x * x + y * y);
    const float bowl = 0.00035f * r * r + 180.0f * Smooth(650.0f, 800.0f, r);
    float d, s;
    QuarryLoop().Nearest(x, y, &d, &s);
    if (d > 60.0f) return bowl;
    float ramp = 0.0f;
    for (int k = 0; k < 4; ++k) {
        // The ramps start at s = 0.05, 0.30, 0.55 and 0.80 and take 0.07 of the lap; the last ends
        // at 0.87, so none has to wrap past 1.
        const float at = static_cast<float>(k) * 0.25f + 0.05f;
        const float t = (s - at) / 0.07f;  // the kicker rises over t 0..0.4, a gap, the landing falls over 0.6..1
        if (t >= 0.0f && t < 0.4f) ramp = std::max(ramp, 22.0f * Smooth(0.0f, 0.4f, t));
        if (t >= 0.6f && t < 1.0f) ramp = std::max(ramp, 26.0f * (1.0f - Smooth(0.6f, 1.0f, t)));
    }
    // Full height within 30 units of the line, then down to 0 at 60, so the early return above
    // leaves no step in the ground.
    return bowl + ramp * (1.0f - Smooth(30.0f, 60.0f, d));
}

// ---- Shared pieces ---------------------------------------------------------------------
BmpPicture Noise(uint32_t size, int r, int g, int b, int spread, uint32_t seed) {
    std::vector<uint8_t> rgb(size * size * 3);
    for (uint32_t j = 0; j < size; ++j) {
        for (uint32_t i = 0; i < size; ++i) {
            // Pixels in the same 4 x 4 block share one hash, which gives a coarse grain. The
            // unsigned products may wrap, and the same seed repeats the same picture.
            uint32_t h = (i / 4) * 374761393u + (j / 4) * 668265263u + seed * 2246822519u;
            h = (h ^ (h >> 13)) * 1274126177u;
            const int n = static_cast<int>((h >> 16) & 0xFF) * spread / 255 - spread / 2;
            uint8_t* p = &rgb[(j * size + i) * 3];
            p[0] = static_cast<uint8_t>(std::clamp(r + n, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + n, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + n, 0, 255));
        }
    }
    return BmpFromRgb24(size, size, rgb);
}

// A top view of the ground over the box: w x h, brighter on the loop.
BmpPicture TopView(uint32_t w, uint32_t h, float min, float max, const Loop& loop, float halfWidth,
                   float (*height)(float, float), const int track[3], const int off[3]) {
    std::vector<uint8_t> rgb(w * h * 3);
    for (uint32_t j = 0; j < h; ++j) {
        for (uint32_t i = 0; i < w; ++i) {
            const float x = min + (static_cast<float>(i) + 0.5f) * (max - min) / static_cast<float>(w);
            // y falls as j grows, so the first row shows the far side of the box; SurfaceMap
            // counts its rows the other way, from min upward.
            const float y = max - (static_cast<float>(j) + 0.5f) * (max - min) / static_cast<float>(h);
            float d, s;
            loop.Nearest(x, y, &d, &s);
            const bool on = d < halfWidth;
            const float shade = std::clamp(0.75f + height(x, y) / 400.0f, 0.5f, 1.0f);
            uint8_t* p = &rgb[(j * w + i) * 3];
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(std::clamp((on ? track[k] : off[k]) * shade, 0.0f, 255.0f));
        }
    }
    return BmpFromRgb24(w, h, rgb);
}

std::vector<uint8_t> SurfaceMap(float min, float max, const Loop& loop, float halfWidth, uint8_t trackId,
                                uint8_t offId, uint32_t trackColour, uint32_t offColour) {
    constexpr uint32_t size = 128;
    PhysDesc phys;
    phys.surfaceWidth = phys.surfaceHeight = size;
    phys.surface.assign(size * size, offId);
    phys.hasColour = true;
    phys.colourWidth = phys.colourHeight = size;
    phys.colour.assign(size * size, offColour);
    const float step = (max - min) / static_cast<float>(size);
    for (uint32_t j = 0; j < size; ++j) {
        for (uint32_t i = 0; i < size; ++i) {
            float d, s;
            loop.Nearest(min + (static_cast<float>(i) + 0.5f) * step, min + (static_cast<float>(j) + 0.5f) * step, &d, &s);
            // Reaches 8 units past the half width: with the arena's 22, cells whose middle is less
            // than 30 from the line count as track. The preview stops at 22.
            if (d < halfWidth + 8.0f) {
                phys.surface[j * size + i] = trackId;
                phys.colour[j * size + i] = trackColour;
            }
        }
    }
    return PhysBody(phys);
}

// Filled by position in the builders, so the order of the fields matters. height, loop and centre
// must describe the same course. trackId and offId are surface ids for the PHYS chunk, unlike
// info.trackId, which identifies the world.
struct TrackLayout {
    float min, max;
    uint32_t patches;
    float (*height)(float, float);
    const Loop* loop;
    float halfWidth;
    TrackInfoDesc info;
    int trackRgb[3], offRgb[3];
    uint8_t trackId, offId;
    uint8_t fog[3];
    uint32_t fogStart, fogEnd;
    void (*centre)(float s, float* x, float* y) = nullptr;  // of the loop, for the riders' path
};

std::vector<uint8_t> BuildWorld(TrackLayout& a) {
    const WorldBox box = {a.min, a.min, -100.0f, a.max, a.max, 600.0f};
    TerrainDesc terrain = MakeTerrainDesc(box, a.patches, a.patches, 16, 16, a.height);
    terrain.textures = {{"arena_dirt", Noise(64, a.trackRgb[0], a.trackRgb[1], a.trackRgb[2], 40, 11)},
                        {"arena_ground", Noise(64, a.offRgb[0], a.offRgb[1], a.offRgb[2], 50, 12)}};
    const float pw = (a.max - a.min) / static_cast<float>(a.patches);
    for (uint32_t py = 0; py < a.patches; ++py) {
        for (uint32_t px = 0; px < a.patches; ++px) {
            float d, s;
            a.loop->Nearest(a.min + (static_cast<float>(px) + 0.5f) * pw, a.min + (static_cast<float>(py) + 0.5f) * pw,
                            &d, &s);
            // A patch crossed by the centre line has its middle within half a diagonal of it, 0.71
            // of pw, so the limit of pw catches such patches. In the arena pw is 1400 / 9, about
            // 156.
            terrain.tiles[py * a.patches + px] = d < pw ? 1 : 2;
        }
    }
    const BmpPicture preview = TopView(128, 96, a.min, a.max, *a.loop, a.halfWidth, a.height, a.trackRgb, a.offRgb);
    // The computer riders' path, and the mini map drawn from it.
    const AiTrackDesc path = DemoLoopPath(a.centre, a.height, a.halfWidth, a.min, a.max);
    auto dark = [](const int rgb[3]) {
        return DemoRgb{static_cast<uint8_t>(rgb[0] * 7 / 10), static_cast<uint8_t>(rgb[1] * 7 / 10),
                       static_cast<uint8_t>(rgb[2] * 7 / 10)};
    };
    const BmpPicture map = DemoPathMap(path, {a.min, a.min, a.max, a.max}, dark(a.offRgb), {255, 240, 200});
    a.info.textureChunks = {WriteTextureChunk("map", map)};
    // Points to a local picture, so it holds only until this function returns; TrackInfoBody has
    // to read it before that.
    a.info.preview = &preview;
    // The colour maps hold the colour of the dust each ground throws up: lighter than the ground.
    auto dust = [](const int rgb[3]) {
        uint32_t c = 0;
        // Packs the first channel highest: 150, 110, 75 become 210, 156, 110, which is 0xD29C6E.
        // The min keeps a bright channel from spilling into its neighbour.
        for (int k = 0; k < 3; ++k) c = c << 8 | static_cast<uint32_t>(std::min(255, rgb[k] * 4 / 3 + 10));
        return c;
    };
    const uint32_t trackColour = dust(a.trackRgb), offColour = dust(a.offRgb);
    return WriteWorldFile({
        {"XZED", WorldBoundsBody(box)},
        {"TINF", TrackInfoBody(a.info)},
        {"FOG ", FogBody(true, a.fog[0], a.fog[1], a.fog[2], a.fogStart, a.fogEnd)},
        {"SLND", TerrainBody(terrain)},
        {"PHYS", SurfaceMap(a.min, a.max, *a.loop, a.halfWidth, a.trackId, a.offId, trackColour, offColour)},
        {"AITK", AiTrackBody(path)},
    });
}

// A sun point in the sky beyond the loop's middle: `elevation` degrees up
// from a loop point `reach` units away horizontally.
void SkyPoint(float cx, float cy, float ground, float reach, float elevationDegrees, float* out) {
    // Although the builders store it in sunDirection, this is a position. In the arena 900 *
    // tan(22 degrees) puts it 364 above the ground.
    out[0] = cx;
    out[1] = cy;
    out[2] = ground + reach * std::tan(elevationDegrees * kPi / 180.0f);
}

}  // namespace

std::vector<uint8_t> BuildArenaWorld() {
    TrackLayout a{kArenaMin, kArenaMax, 9, ArenaHeight, &ArenaLoop(), kArenaHalfWidth, {}, {150, 110, 75},
                {70, 70, 80}, 16, 1, {40, 40, 55}, 600, 1800};
    // Must be set before BuildWorld, which hands it to DemoLoopPath; the default is null.
    a.centre = ArenaCentre;
    a.info.trackId = kArenaTrackId;
    a.info.category = 1;
    // Four names parted by @, with accents as one-byte Latin-1 codes. A hex escape takes in the
    // hex digits that follow it, so a letter a to f right behind one would need a split literal.
    a.info.name = "Arena@Estadio@Ar\xE8ne@Stadionh\xF6lle";
    a.info.description = "Under the lights: berms, whoops\r\nand a triple on the back straight.";
    a.info.sun[0] = 255, a.info.sun[1] = 235, a.info.sun[2] = 200;
    a.info.sunIntensity = 0.9f;
    a.info.ambient[0] = 120, a.info.ambient[1] = 120, a.info.ambient[2] = 140;
    a.info.ambientIntensity = 0.55f;
    // Above the far bend: 15-30 degrees up from most of the loop, within 1,600 units.
    SkyPoint(0.0f, 900.0f, 0.0f, 900.0f, 22.0f, a.info.sunDirection);
    return BuildWorld(a);
}

std::vector<uint8_t> BuildQuarryWorld() {
    TrackLayout a{kQuarryMin, kQuarryMax, 12, QuarryHeight, &QuarryLoop(), 30.0f, {}, {175, 160, 135},
                {120, 112, 100}, 33, 2, {200, 190, 170}, 700, 1900};
    a.centre = QuarryCentre;
    a.info.trackId = kQuarryTrackId;
    a.info.category = 2;
    a.info.name = "Quarry@Cantera@Carri\xE8re@Steinbruch";
    a.info.description = "A sandstone bowl with four kickers:\r\nland them all before the time runs out.";
    a.info.sun[0] = 255, a.info.sun[1] = 225, a.info.sun[2] = 170;
    a.info.sunIntensity = 1.0f;
    a.info.ambient[0] = 125, a.info.ambient[1] = 118, a.info.ambient[2] = 110;
    a.info.ambientIntensity = 0.6f;
    // Over the bowl's middle, about 22 degrees up from the whole ring.
    SkyPoint(0.0f, 0.0f, QuarryHeight(0.0f, -340.0f), 380.0f, 22.0f, a.info.sunDirection);
    return BuildWorld(a);
}

}  // namespace tools
