/*
 * Paints the race effect sprites in memory and adds each picture as two packed bitmaps, one of
 * colour and one of alpha. For the particle sheets, GrowingPuffs starts from a black, fully
 * transparent Sheet and has Puff paint one cell a frame, then AddSheet turns the result into
 * bitmaps. AddLensFlare works alone, painting four shapes into one picture. The grain comes from
 * Hash and fixed seeds, not from a random generator, so it repeats from run to run.
 */
#include "tools/gendemo/DemoEffectArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/BmpWriter.h"
#include "tools/TextureChunk.h"

namespace tools {

namespace {

constexpr uint32_t kSheet = 256;
// 32 pixels: eight cells a side, so a sheet holds 64 frames at most.
constexpr uint32_t kCell = kSheet / 8;

struct Sheet {
    std::vector<uint8_t> rgb = std::vector<uint8_t>(kSheet * kSheet * 3, 0);
    std::vector<uint8_t> alpha = std::vector<uint8_t>(kSheet * kSheet, 0);
};

// The products wrap modulo 2^32, which is well defined for unsigned values, so equal inputs give
// equal noise.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// A soft, lumpy puff in cell `frame`: radius and opacity as fractions of the cell.
void Puff(Sheet& s, int frame, float radius, float opacity, const uint8_t colour[3], uint32_t seed) {
    // Frame 22 lands in column 6, row 2, so its corner is (192, 64).
    const uint32_t cx0 = static_cast<uint32_t>(frame % 8) * kCell, cy0 = static_cast<uint32_t>(frame / 8) * kCell;
    const float c = kCell * 0.5f, r = std::max(radius * kCell * 0.5f, 1.0f);
    for (uint32_t y = 0; y < kCell; ++y) {
        for (uint32_t x = 0; x < kCell; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - c) / r, dy = (static_cast<float>(y) + 0.5f - c) / r;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Dividing by 3 gives one grain value, from 0.75 to 1.0, to each 3 x 3 block; adding
            // the frame to the seed changes the lumps from frame to frame.
            const float grain = 0.75f + 0.25f * static_cast<float>(Hash(x / 3, y / 3, seed + frame) & 255) / 255.0f;
            // Before opacity and grain, the value is a flat 1 out to d = 0.375, then falls to 0 at
            // the puff's radius.
            const float a = std::clamp((1.0f - d) * 1.6f, 0.0f, 1.0f) * opacity * grain;
            const size_t i = static_cast<size_t>(cy0 + y) * kSheet + cx0 + x;
            // Colour fills the whole cell, even where alpha is 0, so the puff's edge fades by
            // alpha alone and not towards black.
            for (int k = 0; k < 3; ++k)
                s.rgb[i * 3 + k] = static_cast<uint8_t>(std::clamp(colour[k] * (0.85f + 0.15f * grain), 0.0f, 255.0f));
            s.alpha[i] = static_cast<uint8_t>(a * 255.0f);
        }
    }
}

void AddSheet(DemoDataFile& data, const char* name, const Sheet& s) {
    const std::string base = std::string("Textures\\Particles\\") + name;
    data.Add(base + ".bmp", WriteBmp(BmpFromRgb24(kSheet, kSheet, s.rgb)), true);
    data.Add(base + "-a.bmp", WriteBmp(GreyAlphaPicture(kSheet, kSheet, s.alpha)), true);
}

// Frames that grow from a small dense puff to a wide faint one.
Sheet GrowingPuffs(int frames, const uint8_t colour[3], float fromRadius, float toRadius, float fromOpacity,
                   uint32_t seed) {
    Sheet s;
    for (int f = 0; f < frames; ++f) {
        const float t = frames > 1 ? static_cast<float>(f) / static_cast<float>(frames - 1) : 0.0f;
        // The last frame keeps a tenth of the opacity: dust goes from 0.9 to 0.09 while its radius
        // grows from 5.6 to 16 pixels.
        Puff(s, f, fromRadius + (toRadius - fromRadius) * t, fromOpacity * (1.0f - t * 0.9f), colour, seed);
    }
    return s;
}

// The flare: a bright star (cell 1), a small ring (cell 2), a large soft halo
// (cell 3) and a hexagonal ghost (cell 4), in the rectangles the game reads.
void AddLensFlare(DemoDataFile& data) {
    constexpr uint32_t n = 256;
    std::vector<uint8_t> rgb(n * n * 3, 0), alpha(n * n, 0);
    // Paints one shape into a rectangle given in fractions of the picture. The shape sees u and v
    // run from -1 to 1 across it, sampled at pixel centres, and returns an opacity that is clamped
    // here.
    auto paint = [&](float l, float t, float r, float b, auto shape) {
        const uint32_t x0 = static_cast<uint32_t>(l * n), y0 = static_cast<uint32_t>(t * n);
        const uint32_t x1 = std::min<uint32_t>(static_cast<uint32_t>(r * n), n), y1 = std::min<uint32_t>(static_cast<uint32_t>(b * n), n);
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) {
                const float u = (static_cast<float>(x - x0) + 0.5f) / static_cast<float>(x1 - x0) * 2.0f - 1.0f;
                const float v = (static_cast<float>(y - y0) + 0.5f) / static_cast<float>(y1 - y0) * 2.0f - 1.0f;
                const float a = std::clamp(shape(u, v), 0.0f, 1.0f);
                const size_t i = static_cast<size_t>(y) * n + x;
                rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = 255;
                // Keeps the larger alpha because the star and the halo share pixels 122 to 133 on
                // both axes; plain assignment would let the halo overwrite the star there.
                alpha[i] = std::max(alpha[i], static_cast<uint8_t>(a * 255.0f));
            }
        }
    };
    paint(0.4765625f, 0.4765625f, 1.0f, 1.0f, [](float u, float v) {
        const float d = std::sqrt(u * u + v * v);
        const float rays = std::max(0.0f, 1.0f - std::fabs(u) * 12.0f) + std::max(0.0f, 1.0f - std::fabs(v) * 12.0f);
        return (1.0f - d) * (1.0f - d) * 1.5f + rays * (1.0f - d);
    });
    paint(0.12109375f, 0.7109375f, 0.23828125f, 0.828125f, [](float u, float v) {
        const float d = std::sqrt(u * u + v * v);
        return 1.0f - std::fabs(d - 0.75f) * 6.0f;
    });
    paint(0.0f, 0.0f, 0.5234375f, 0.5234375f, [](float u, float v) {
        const float d = std::sqrt(u * u + v * v);
        return (1.0f - d) * 0.45f;
    });
    // Steps of 1.0471976 radians, or 60 degrees, give the three directions; alpha reaches 0 where
    // m is 0.9.
    paint(0.65625f, 0.078125f, 0.90625f, 0.328125f, [](float u, float v) {
        float m = 0.0f;  // the hexagon's distance: the largest of three projections
        for (int k = 0; k < 3; ++k) {
            const float a = static_cast<float>(k) * 1.0471976f;
            m = std::max(m, std::fabs(u * std::cos(a) + v * std::sin(a)));
        }
        return (0.9f - m) * 3.0f * 0.5f;
    });
    data.Add("TEXTURES\\LENZ.BMP", WriteBmp(BmpFromRgb24(n, n, rgb)), true);
    data.Add("TEXTURES\\LENZ-A.BMP", WriteBmp(GreyAlphaPicture(n, n, alpha)), true);
}

}  // namespace

void AddDemoEffectArt(DemoDataFile& data) {
    // Dust is near white: a particle takes its colour from the ground under it.
    static const uint8_t kDust[3] = {245, 240, 232}, kExhaust[3] = {150, 150, 155}, kGrass[3] = {90, 140, 60},
                         kMud[3] = {95, 70, 45}, kSnow[3] = {245, 248, 255}, kWater[3] = {170, 200, 230},
                         kSand[3] = {225, 200, 150};
    AddSheet(data, "dust", GrowingPuffs(23, kDust, 0.35f, 1.0f, 0.9f, 1));
    AddSheet(data, "exhaust", GrowingPuffs(20, kExhaust, 0.3f, 0.95f, 0.7f, 2));
    AddSheet(data, "grass", GrowingPuffs(23, kGrass, 0.35f, 1.0f, 0.9f, 3));
    AddSheet(data, "mud", GrowingPuffs(23, kMud, 0.35f, 1.0f, 0.9f, 4));
    AddSheet(data, "snow", GrowingPuffs(23, kSnow, 0.35f, 1.0f, 0.9f, 5));
    AddSheet(data, "water", GrowingPuffs(23, kWater, 0.35f, 1.0f, 0.8f, 6));
    AddSheet(data, "sand", GrowingPuffs(23, kSand, 0.35f, 1.0f, 0.9f, 7));
    AddLensFlare(data);
}

}  // namespace tools
