/*
 * Builds complete race track worlds from formulas, without source art or height data. A Layout row
 * gives a closed centre line, the natural ground and the bumps along the line; Samples finds how
 * far any point is from that line, and Height blends the two into one surface. The terrain, the
 * riders' path, the surface map and the pictures are worked out from the same row, so they agree
 * with each other. Height is a plain callback that reads its track from two file-level pointers,
 * so they must be set before a terrain or path is built and cleared afterwards.
 */
#include "tools/gendemo/DemoRaceTracks.h"

#include <algorithm>
#include <cmath>

#include "tools/PhysWriter.h"
#include "tools/TerrainWriter.h"
#include "tools/TextureChunk.h"
#include "tools/WorldWriter.h"
#include "tools/gendemo/DemoCanvas.h"
#include "tools/gendemo/DemoTrackMap.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;
// A multiple of 8, so the coarse search in Nearest steps evenly round the loop, 90 samples in all.
constexpr int kSamples = 720;
constexpr int kSequences = 64;
constexpr int kAreaSize = 128;
constexpr float kShoulder = 30.0f;  // the line blends back into the ground over this

// Eases from 0 at a to 1 at b with no slope at either end, so joined ground shows no crease. b
// must be above a. Smooth(1000, 1250, 1125) has t = 0.5 and gives 0.5.
float Smooth(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A bump of the given height centred on `at` along the loop, `half` wide.
float Bump(float s, float at, float half, float height) {
    float d = std::fabs(s - at);
    // The loop closes at s = 1, so the shorter way round counts: s = 0.99 and at = 0.01 are 0.02
    // apart, not 0.98.
    d = std::min(d, 1.0f - d);
    // A raised cosine reaching `half` to either side of the centre: full height at d = 0, half the
    // height at d = half / 2, and level with the ground at d = half.
    return d < half ? height * (0.5f + 0.5f * std::cos(d / half * kPi)) : 0.0f;
}

// One track as data. `centre` must be periodic in s, since callers step slightly below 0, and it
// must keep moving, since directions are taken from differences. `profile` is added to `ground`
// along the line only.
struct Layout {
    float min, max;
    uint32_t patches;
    float halfWidth;
    void (*centre)(float s, float* x, float* y);  // s = 0 lies on a straight: the start
    float (*ground)(float x, float y);
    float (*profile)(float s);
    const char* names;  // four languages, '@' between them
    const char* description;
    DemoRgb trackRgb, offRgb;
    uint8_t trackSurface, offSurface;
    uint8_t fog[3];
    uint32_t fogStart, fogEnd;
};

// ---- MxRidge: a long loop over a ridge, three jumps ---------------------------------------
void RidgeCentre(float s, float* x, float* y) {
    const float a = 2.0f * kPi * s;
    *x = 780.0f * std::sin(a) + 120.0f * std::sin(2.0f * a);
    *y = -520.0f * std::cos(a) + 90.0f * std::sin(3.0f * a);
}
// The ridge runs along y = 0, where the loop crosses it on its way up and back. The last term
// raises a square rim from 1000 to 1250 out; the line stays within about 900, so the rim never
// lifts it.
float RidgeGround(float x, float y) {
    return 45.0f * std::exp(-(y * y) / (2.0f * 260.0f * 260.0f)) + 8.0f * std::sin(x * 0.006f) +
           120.0f * Smooth(1000.0f, 1250.0f, std::max(std::fabs(x), std::fabs(y)));
}
float RidgeProfile(float s) { return Bump(s, 0.18f, 0.012f, 9.0f) + Bump(s, 0.45f, 0.015f, 12.0f) + Bump(s, 0.74f, 0.012f, 9.0f); }

// ---- Stadium: a floodlit oval with a chicane and whoops ------------------------------------
void StadiumCentre(float s, float* x, float* y) {
    // The chicane term is multiplied by sin(a), so it and its slope vanish at s = 0 and the start
    // heads straight along +x.
    const float a = 2.0f * kPi * s;
    *x = 380.0f * std::sin(a);
    *y = -220.0f * std::cos(a) + 45.0f * std::sin(4.0f * a) * std::sin(a);
}
// Scaling y by 1.5 fits the bank to the oval: it starts 500 out along x but about 333 out along y.
float StadiumGround(float x, float y) { return 70.0f * Smooth(500.0f, 580.0f, std::max(std::fabs(x), std::fabs(y) * 1.5f)); }
float StadiumProfile(float s) {
    float h = 0.0f;
    // Six whoops 0.012 apart, each reaching 0.006 either way, so they touch without overlapping
    // and the line drops back to the ground between them. They run from s = 0.554 to 0.626.
    for (int k = 0; k < 6; ++k) h += Bump(s, 0.56f + 0.012f * static_cast<float>(k), 0.006f, 2.5f);
    return h + Bump(s, 0.25f, 0.02f, 10.0f);
}

// ---- Highlands: high moors, a wide loop with two crests -------------------------------------
void HighlandsCentre(float s, float* x, float* y) {
    const float a = 2.0f * kPi * s;
    *x = 950.0f * std::sin(a);
    *y = -650.0f * std::cos(a) + 180.0f * std::sin(2.0f * a);
}
float HighlandsGround(float x, float y) {
    return 80.0f + 30.0f * std::sin(x * 0.003f + 0.5f) * std::cos(y * 0.004f) +
           160.0f * Smooth(1150.0f, 1400.0f, std::max(std::fabs(x), std::fabs(y)));
}
float HighlandsProfile(float s) { return Bump(s, 0.3f, 0.02f, 14.0f) + Bump(s, 0.62f, 0.02f, 16.0f); }

// ---- The Wall: a tight oval with one tall step-up ---------------------------------------------
void WallCentre(float s, float* x, float* y) {
    const float a = 2.0f * kPi * s;
    *x = 360.0f * std::sin(a);
    *y = -200.0f * std::cos(a);
}
float WallGround(float x, float y) { return 90.0f * Smooth(480.0f, 560.0f, std::max(std::fabs(x), std::fabs(y) * 1.6f)); }
// The tall step-up is half a lap from the start; the two small jumps lie evenly before and after
// the start line and leave the line itself flat.
float WallProfile(float s) { return Bump(s, 0.5f, 0.03f, 22.0f) + Bump(s, 0.12f, 0.01f, 5.0f) + Bump(s, 0.88f, 0.01f, 5.0f); }

// ---- Babel Tower: a ring of kickers around a tall mound ----------------------------------------
void BabelCentre(float s, float* x, float* y) {
    const float a = 2.0f * kPi * s;
    *x = 430.0f * std::sin(a);
    *y = -430.0f * std::cos(a);
}
float BabelGround(float x, float y) {
    const float r = std::sqrt(x * x + y * y);
    // The mound has died away by r = 260 and the outer bank begins at 680, so the ring at r = 430
    // lies on ground of height 0 and only the kickers lift it.
    return 140.0f * (1.0f - Smooth(0.0f, 260.0f, r)) + 150.0f * Smooth(680.0f, 820.0f, r);
}
float BabelProfile(float s) {
    float h = 0.0f;
    // Centres at 0.1, 0.3, 0.5, 0.7 and 0.9 keep the start at s = 0 clear of a kicker.
    for (int k = 0; k < 5; ++k) h += Bump(s, 0.1f + 0.2f * static_cast<float>(k), 0.018f, 16.0f);
    return h;
}

// Rows are matched by index with kDemoRaceTracks, so both tables must keep the same order. The
// patch counts divide the boxes into patches 155 to 200 units wide; MxRidge has 2600 / 13 = 200.
const Layout kLayouts[kDemoRaceTrackCount] = {
    {-1300.0f, 1300.0f, 13, 26.0f, RidgeCentre, RidgeGround, RidgeProfile,
     "MxRidge@Cresta MX@Cr\xEAte MX@MX-Grat", "Up and over the ridge twice a lap:\r\nthree jumps and a fast downhill.",
     {150, 105, 65}, {70, 125, 45}, 0, 1, {190, 200, 210}, 700, 2000},
    {-640.0f, 640.0f, 8, 22.0f, StadiumCentre, StadiumGround, StadiumProfile,
     "Stadium@Estadio@Stade@Stadion", "A floodlit oval with a chicane,\r\nwhoops and a table-top.",
     {150, 110, 75}, {60, 60, 75}, 16, 1, {30, 30, 45}, 600, 1700},
    {-1500.0f, 1500.0f, 15, 28.0f, HighlandsCentre, HighlandsGround, HighlandsProfile,
     "Highlands@Tierras Altas@Hautes Terres@Hochland", "High moors and a wide loop:\r\ntwo crests to fly over.",
     {135, 100, 70}, {95, 120, 70}, 0, 1, {200, 205, 215}, 800, 2200},
    {-620.0f, 620.0f, 8, 22.0f, WallCentre, WallGround, WallProfile,
     "The Wall@El Muro@Le Mur@Die Mauer", "A tight oval and one tall step-up:\r\nthe wall.",
     {140, 100, 70}, {50, 50, 60}, 16, 1, {25, 25, 40}, 600, 1600},
    {-900.0f, 900.0f, 10, 30.0f, BabelCentre, BabelGround, BabelProfile,
     "Babel Tower@Torre de Babel@Tour de Babel@Turm zu Babel",
     "A ring of five kickers round the tower:\r\nland them all before the time runs out.",
     {185, 165, 130}, {130, 115, 95}, 33, 2, {210, 195, 170}, 700, 1900},
};

// The loop sampled once, with the nearest sample to any point.
struct Samples {
    float x[kSamples], y[kSamples];
    explicit Samples(const Layout& l) {
        for (int i = 0; i < kSamples; ++i) l.centre(static_cast<float>(i) / kSamples, &x[i], &y[i]);
    }
    // Distance to the line and the position s of the nearest sample: a coarse
    // pass over every eighth sample, then the samples around the best.
    void Nearest(float px, float py, float* distance, float* s) const {
        // Squared distances are enough for comparing; the one square root is taken at the end.
        auto squared = [&](int i) { return (px - x[i]) * (px - x[i]) + (py - y[i]) * (py - y[i]); };
        int coarse = 0;
        float best = INFINITY;
        for (int i = 0; i < kSamples; i += 8)
            if (const float d = squared(i); d < best) best = d, coarse = i;
        // `best` carries over from the coarse pass and the test is strict, so `at` has to start at
        // the coarse sample in case no neighbour beats it.
        int at = coarse;
        for (int k = -8; k <= 8; ++k) {
            // Wraps across the start line: coarse 0 with k = -8 gives 712, and coarse 712 with k =
            // 8 gives 0. Adding kSamples first keeps the left side of % from going negative.
            const int i = (coarse + k + kSamples) % kSamples;
            if (const float d = squared(i); d < best) best = d, at = i;
        }
        *distance = std::sqrt(best);
        *s = static_cast<float>(at) / kSamples;
    }
};

// The track being written, for the terrain's height callback.
const Layout* sLayout = nullptr;
// These point at the caller's local objects, so they hold one track at a time and must be cleared
// before those objects go out of scope.
const Samples* sSamples = nullptr;

// Takes the ground under the centre line rather than under the asked point, which makes the track
// level from side to side even on a slope.
float LineHeight(const Layout& l, float s) {
    float x, y;
    l.centre(s, &x, &y);
    return l.ground(x, y) + l.profile(s);
}

float Height(float x, float y) {
    const Layout& l = *sLayout;
    float d, s;
    sSamples->Nearest(x, y, &d, &s);
    const float natural = l.ground(x, y);
    // From here outwards the blend weight would be 0 anyway, so returning early leaves no step in
    // the ground.
    if (d >= l.halfWidth + kShoulder) return natural;
    const float w = 1.0f - Smooth(l.halfWidth, l.halfWidth + kShoulder, d);
    return natural + (LineHeight(l, s) - natural) * w;
}

// Calls Height, so sLayout and sSamples must already be set to this same track.
AiTrackDesc PathOf(const Layout& l) { return DemoLoopPath(l.centre, Height, l.halfWidth, l.min, l.max); }

DemoRgb Scale(DemoRgb c, float f) {
    // Clamped before the cast, because a float beyond the byte's range can't be converted: 200 at
    // 1.33 is 266 and becomes 255.
    auto v = [f](uint8_t x) { return static_cast<uint8_t>(std::clamp(static_cast<float>(x) * f, 0.0f, 255.0f)); };
    return {v(c.r), v(c.g), v(c.b)};
}

// The track selection's picture: the box from above, the line brighter,
// the ground shaded by height.
BmpPicture Preview(const Layout& l, const Samples& samples) {
    constexpr uint32_t w = 128, h = 96;
    DemoCanvas c(w, h);
    for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
            const float x = l.min + (static_cast<float>(i) + 0.5f) * (l.max - l.min) / w;
            // Picture rows run downwards, so row 0 is the top of the box (largest y). The square
            // box is squeezed into 96 rows against 128 columns.
            const float y = l.max - (static_cast<float>(j) + 0.5f) * (l.max - l.min) / h;
            float d, s;
            samples.Nearest(x, y, &d, &s);
            const float shade = std::clamp(0.7f + l.ground(x, y) / 400.0f, 0.5f, 1.1f);
            // The line is drawn at one and a half times its width to stay visible: on MxRidge a
            // pixel covers about 20 units, and 78 units make nearly four pixels.
            c.Put(static_cast<int>(i), static_cast<int>(j), Scale(d < l.halfWidth * 1.5f ? l.trackRgb : l.offRgb, shade));
        }
    return c.Picture();
}

// Red ends in the highest of the three bytes: (255, 240, 200) packs to 0xFFF0C8.
uint32_t Packed(DemoRgb c) { return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b; }

std::vector<uint8_t> SurfaceMap(const Layout& l, const Samples& samples) {
    constexpr uint32_t size = 128;
    PhysDesc phys;
    phys.surfaceWidth = phys.surfaceHeight = size;
    phys.surface.assign(size * size, l.offSurface);
    phys.hasColour = true;
    phys.colourWidth = phys.colourHeight = size;
    // The dust each ground throws up: lighter than the ground.
    phys.colour.assign(size * size, Packed(Scale(l.offRgb, 1.33f)));
    const float step = (l.max - l.min) / static_cast<float>(size);
    for (uint32_t j = 0; j < size; ++j)
        for (uint32_t i = 0; i < size; ++i) {
            float d, s;
            // Cells are judged by their centres, and row 0 is the smallest y here, the opposite of
            // the preview.
            samples.Nearest(l.min + (static_cast<float>(i) + 0.5f) * step, l.min + (static_cast<float>(j) + 0.5f) * step, &d, &s);
            // The track's surface reaches 8 units past the dirt; the surface and its dust colour
            // change together so they can't disagree.
            if (d < l.halfWidth + 8.0f) {
                phys.surface[j * size + i] = l.trackSurface;
                phys.colour[j * size + i] = Packed(Scale(l.trackRgb, 1.33f));
            }
        }
    return PhysBody(phys);
}

BmpPicture Tile(DemoRgb base, uint32_t seed) {
    DemoCanvas c(64, 64);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            // Dividing by 4 gives each 4 x 4 block of pixels one hash, so the tile is speckled in
            // blocks. Unsigned overflow wraps, so the same seed gives the same picture on every
            // run.
            uint32_t hash = static_cast<uint32_t>(i / 4) * 374761393u + static_cast<uint32_t>(j / 4) * 668265263u + seed * 2246822519u;
            hash = (hash ^ (hash >> 13)) * 1274126177u;
            // The hash byte spreads the brightness from 0.8 to about 1.2 of the base colour.
            c.Put(i, j, Scale(base, 0.8f + static_cast<float>((hash >> 16) & 0xFF) / 640.0f));
        }
    return c.Picture();
}

}  // namespace

// Places nodes at even steps of s, each with a gate across the track, and then marks the cells
// near the line. `height` is called for the centre and both gate ends, so whatever it reads must
// be ready. The box is taken as square, from min to max on both axes.
AiTrackDesc DemoLoopPath(void (*centre)(float s, float* x, float* y), float (*height)(float x, float y), float halfWidth,
                         float min, float max) {
    AiTrackDesc desc;
    for (int k = 0; k < kSequences; ++k) {
        const float s = static_cast<float>(k) / kSequences;
        float cx, cy, ax, ay, bx, by;
        centre(s, &cx, &cy);
        // The direction comes from two points just either side of s; for the first node one of
        // them lies at s = -0.002, which a periodic centre handles.
        centre(s - 0.002f, &ax, &ay);
        centre(s + 0.002f, &bx, &by);
        const float len = std::hypot(bx - ax, by - ay);
        // Turning the direction a quarter left gives the gate's axis. At The Wall's start, heading
        // +x from (0, -200), gate A is at (0, -178) and gate B at (0, -222).
        const float lx = -(by - ay) / len, ly = (bx - ax) / len;  // left of the way round
        AiNodeDesc n;
        n.target[0] = cx, n.target[1] = cy, n.target[2] = height(cx, cy);
        n.gateA[0] = cx + lx * halfWidth, n.gateA[1] = cy + ly * halfWidth;
        n.gateB[0] = cx - lx * halfWidth, n.gateB[1] = cy - ly * halfWidth;
        n.gateA[2] = height(n.gateA[0], n.gateA[1]);
        n.gateB[2] = height(n.gateB[0], n.gateB[1]);
        n.radius = halfWidth + 4.0f;
        n.sequence = static_cast<uint8_t>(k);
        // The last node, 63, links back to 0 and closes the loop.
        n.links = {(k + 1) % kSequences};
        desc.nodes.push_back(n);
    }
    desc.startNode = 0;
    // The track area: the line and a run-off either side.
    float xs[kSamples], ys[kSamples];
    for (int i = 0; i < kSamples; ++i) centre(static_cast<float>(i) / kSamples, &xs[i], &ys[i]);
    const float cell = (max - min) / kAreaSize;
    const float reach = halfWidth + 20.0f;
    desc.hasArea = true;
    desc.areaWidth = desc.areaHeight = kAreaSize;
    // One bit for each cell, so a row takes 16 bytes and the whole map 2048, all starting as off
    // the track.
    desc.areaMap.assign(static_cast<size_t>(kAreaSize / 8) * kAreaSize, 0);
    for (int i = 0; i < kSamples; ++i) {
        const int c0 = static_cast<int>((xs[i] - min) / cell), r0 = static_cast<int>((ys[i] - min) / cell);
        // Rounded up by one cell so the square covers the whole reach. For The Wall, 42 / 9.69 is
        // 4.3, which gives a span of 5.
        const int span = static_cast<int>(reach / cell) + 1;
        // The limits keep the square inside the map where the line runs near the box's edge.
        for (int r = std::max(0, r0 - span); r <= std::min(kAreaSize - 1, r0 + span); ++r)
            for (int c = std::max(0, c0 - span); c <= std::min(kAreaSize - 1, c0 + span); ++c) {
                const float x = min + (static_cast<float>(c) + 0.5f) * cell, y = min + (static_cast<float>(r) + 0.5f) * cell;
                // Cuts the square down to a disc. Overlapping discs along the samples make up the
                // band, and setting a cell again changes nothing.
                if (std::hypot(x - xs[i], y - ys[i]) < reach) SetAreaCell(desc.areaMap, kAreaSize, c, r, true);
            }
    }
    return desc;
}

// Gives the same path that BuildDemoRaceTrack writes into the world, without building the terrain.
// k must be below kDemoRaceTrackCount.
AiTrackDesc DemoRaceTrackPath(uint32_t k) {
    const Layout& l = kLayouts[k];
    const Samples samples(l);
    sLayout = &l, sSamples = &samples;
    AiTrackDesc path = PathOf(l);
    sLayout = nullptr, sSamples = nullptr;
    return path;
}

std::vector<uint8_t> BuildDemoRaceTrack(uint32_t k) {
    const Layout& l = kLayouts[k];
    const DemoRaceTrack& t = kDemoRaceTracks[k];
    const Samples samples(l);
    sLayout = &l, sSamples = &samples;

    const WorldBox box = {l.min, l.min, -100.0f, l.max, l.max, 600.0f};
    TerrainDesc terrain = MakeTerrainDesc(box, l.patches, l.patches, 16, 16, Height);
    // The seeds differ for each track and texture: 1 and 2 for the first track, 9 and 10 for the
    // fifth.
    terrain.textures = {{"track_dirt", Tile(l.trackRgb, k * 2 + 1)}, {"track_ground", Tile(l.offRgb, k * 2 + 2)}};
    const float pw = (l.max - l.min) / static_cast<float>(l.patches);
    for (uint32_t py = 0; py < l.patches; ++py)
        for (uint32_t px = 0; px < l.patches; ++px) {
            float d, s;
            samples.Nearest(l.min + (static_cast<float>(px) + 0.5f) * pw, l.min + (static_cast<float>(py) + 0.5f) * pw, &d, &s);
            // Chosen by the patch's middle: within one patch width of the line it gets tile 1,
            // otherwise tile 2. On MxRidge that is 200 units, far wider than the dirt itself.
            terrain.tiles[py * l.patches + px] = d < pw ? 1 : 2;
        }

    // Built once for both the map picture and the path chunk, so the map shows the route that is
    // stored.
    const AiTrackDesc path = PathOf(l);
    const BmpPicture preview = Preview(l, samples);
    const BmpPicture map = DemoPathMap(path, {l.min, l.min, l.max, l.max}, Scale(l.offRgb, 0.7f), {255, 240, 200});
    TrackInfoDesc info;
    info.trackId = t.id;
    info.category = t.category;
    info.name = l.names;
    info.description = l.description;
    info.sun[0] = 255, info.sun[1] = 238, info.sun[2] = 210;
    info.ambient[0] = 115, info.ambient[1] = 115, info.ambient[2] = 130;
    info.ambientIntensity = 0.6f;
    // The flare's world point: high over the loop's middle.
    info.sunDirection[0] = 0.0f, info.sunDirection[1] = l.max * 0.6f, info.sunDirection[2] = 500.0f;
    info.textureChunks = {WriteTextureChunk("map", map)};
    // Only the address is kept, so `preview` must live until TrackInfoBody has run below.
    info.preview = &preview;

    std::vector<uint8_t> world = WriteWorldFile({
        {"XZED", WorldBoundsBody(box)},
        {"TINF", TrackInfoBody(info)},
        {"FOG ", FogBody(true, l.fog[0], l.fog[1], l.fog[2], l.fogStart, l.fogEnd)},
        {"SLND", TerrainBody(terrain)},
        {"PHYS", SurfaceMap(l, samples)},
        {"AITK", AiTrackBody(path)},
    });
    // Cleared only now, since the terrain and path above needed them; `samples` is gone once this
    // returns.
    sLayout = nullptr, sSamples = nullptr;
    return world;
}

std::vector<PackMember> DemoRaceTrackMembers() {
    std::vector<PackMember> members;
    // Each track is finished, and its pointers cleared, before the next one starts; members come
    // out in the order of kDemoRaceTracks.
    for (uint32_t k = 0; k < kDemoRaceTrackCount; ++k) members.push_back({kDemoRaceTracks[k].file, BuildDemoRaceTrack(k), true});
    return members;
}

}  // namespace tools
