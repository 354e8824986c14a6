#include "tools/gendemo/DemoSky.h"

#include <algorithm>
#include <cmath>

#include "tools/BmpWriter.h"
#include "tools/SkyWriter.h"
#include "tools/TextureChunk.h"

namespace tools {

namespace {

constexpr float kPi = 3.14159265f;

// Value noise repeating every `period` cells in both directions.
float Noise(float x, float y, int period, uint32_t seed) {
    auto hash = [seed, period](int i, int j) {
        i = ((i % period) + period) % period, j = ((j % period) + period) % period;
        uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const float fx = std::floor(x), fy = std::floor(y);
    const int i = static_cast<int>(fx), j = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx), ty = ty * ty * (3 - 2 * ty);
    const float a = hash(i, j), b = hash(i + 1, j), c = hash(i, j + 1), d = hash(i + 1, j + 1);
    return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// The rows are laid out by elevation: v = 1 on the horizon, 0.5 at 45
// degrees, 0 overhead. A haze of the fog colour on the horizon (where the
// fogged ground meets it) clears to blue by v = 0.5 and deep blue above;
// clouds that tile in u drift between.
BmpPicture Background() {
    std::vector<uint8_t> rgb(256 * 256 * 3);
    const float deep[3] = {30.0f, 66.0f, 160.0f};
    const float blue[3] = {92.0f, 140.0f, 210.0f};
    for (int y = 0; y < 256; ++y) {
        const float v = static_cast<float>(y) / 255.0f;
        for (int x = 0; x < 256; ++x) {
            float c[3];
            for (int k = 0; k < 3; ++k) {
                if (v < 0.5f) {
                    c[k] = deep[k] + (blue[k] - deep[k]) * (v / 0.5f);
                } else {
                    const float t = std::clamp((v - 0.55f) / 0.4f, 0.0f, 1.0f);
                    c[k] = blue[k] + (kDemoHaze[k] - blue[k]) * t * t * (3.0f - 2.0f * t);
                }
            }
            if (v > 0.3f && v < 0.9f) {
                const float fx = static_cast<float>(x) / 256.0f;
                const float n = 0.6f * Noise(fx * 8.0f, v * 16.0f, 8, 3) + 0.4f * Noise(fx * 32.0f, v * 48.0f, 32, 5);
                const float fade = std::sin((v - 0.3f) / 0.6f * kPi);
                const float cloud = std::clamp((n - 0.5f) * 4.0f, 0.0f, 1.0f) * fade;
                for (int k = 0; k < 3; ++k) c[k] += (245.0f - c[k]) * cloud;
            }
            uint8_t* p = &rgb[(static_cast<size_t>(y) * 256 + x) * 3];
            p[0] = Byte(c[0]), p[1] = Byte(c[1]), p[2] = Byte(c[2]);
        }
    }
    return BmpFromRgb24(256, 256, rgb);
}

// The height of a page's skyline (rows up from its foot), page 0 the hills,
// page 1 the ridge; both meet the same line at the page edges.
float Skyline(int page, int x) {
    const float a = 2.0f * kPi * static_cast<float>(x) / 256.0f;
    const float common = 34.0f + 6.0f * std::sin(a) + 3.0f * std::cos(3.0f * a);
    const float w = std::sin(a / 2.0f) * std::sin(a / 2.0f);
    if (page == 0) return common + w * (26.0f * std::sin(2.0f * a + 0.5f) * 0.5f + 22.0f + 8.0f * std::sin(5.0f * a));
    return common + w * (40.0f - 10.0f * std::cos(2.0f * a));
}

bool Barn(int x, int up, float ridge, float* shade) {
    // Three barns on the ridge page: a wall and a pitched roof each.
    static const int centres[3] = {70, 128, 176};
    for (int c : centres) {
        const int dx = std::abs(x - c);
        const float foot = ridge - 3.0f;
        if (dx <= 9 && up >= foot && up < foot + 10) {
            *shade = 0.0f;
            return true;
        }
        if (dx <= 10 && up >= foot + 10 && static_cast<float>(up) < foot + 10.0f + 7.0f - 0.7f * dx) {
            *shade = 1.0f;
            return true;
        }
    }
    return false;
}

void Band(BmpPicture* colour, BmpPicture* alpha) {
    std::vector<uint8_t> rgb(256 * 256 * 3), levels(256 * 256, 0);
    for (int y = 0; y < 256; ++y) {
        const int page = y / 128;
        const int up = 127 - (y % 128);   // rows above the page's foot
        for (int x = 0; x < 256; ++x) {
            const float line = Skyline(page, x);
            float shade = 0.0f;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * 256 + x) * 3];
            uint8_t a = 0;
            if (page == 1 && Barn(x, up, line, &shade)) {
                p[0] = Byte(shade > 0.5f ? 90 : 150), p[1] = Byte(shade > 0.5f ? 60 : 48), p[2] = Byte(40);
                a = 255;
            } else if (static_cast<float>(up) < line) {
                const float depth = static_cast<float>(up) / std::max(line, 1.0f);
                // The pages meet side by side on the screen: noise and haze
                // are the same at their edges, so no seam shows between them.
                const float n = Noise(x / 8.0f, static_cast<float>(y % 128) / 8.0f, 32, 11);
                const float edge = std::sin(kPi * static_cast<float>(x) / 256.0f);
                const float haze = page == 0 ? 0.25f + 0.3f * edge * edge : 0.25f;
                const float g[3] = {62.0f + 30 * n, 96.0f + 30 * n, 60.0f + 18 * n};
                for (int k = 0; k < 3; ++k) {
                    const float mixed = g[k] + (kDemoHaze[k] - g[k]) * (haze + 0.2f * depth);
                    p[k] = Byte(mixed);
                }
                a = 255;
            } else {
                p[0] = kDemoHaze[0], p[1] = kDemoHaze[1], p[2] = kDemoHaze[2];
            }
            levels[static_cast<size_t>(y) * 256 + x] = a;
        }
    }
    *colour = BmpFromRgb24(256, 256, rgb);
    *alpha = GreyAlphaPicture(256, 256, levels);
}

BmpPicture FlatPicture(int kind) {
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool check = ((x / 8) + (y / 8)) % 2 == 0;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * 64 + x) * 3];
            p[0] = static_cast<uint8_t>(kind == 0 ? (check ? 200 : 120) : 90);
            p[1] = static_cast<uint8_t>(kind == 0 ? 110 : (check ? 160 : 100));
            p[2] = static_cast<uint8_t>(kind == 0 ? 60 : 180);
        }
    }
    return BmpFromRgb24(64, 64, rgb);
}

}  // namespace

std::vector<uint8_t> DemoSkyBody() {
    SkyDesc d;
    d.settings012[0] = 1;   // the band
    d.settings012[1] = 0;   // the background
    d.settings012[2] = -1;
    // Settings 3 to 9.
    const float settings[7] = {2.0f, 4.0f, 640.0f, 64.0f, 640.0f, kDemoSkyHorizonOffset, 60.0f};
    std::copy(settings, settings + 7, d.settings);
    BmpPicture band, bandAlpha;
    Band(&band, &bandAlpha);
    d.textureChunks = {WriteTextureChunk("mx_sky", Background()), WriteTextureChunk("mx_horizon", band, &bandAlpha)};
    return SkyBody(d);
}

std::vector<uint8_t> DemoFlatBody() {
    FlatDesc d;
    d.textureChunks = {WriteTextureChunk("mx_flat_a", FlatPicture(0)), WriteTextureChunk("mx_flat_b", FlatPicture(1))};
    const int32_t keys[6] = {30, 10, 20, -5, 0, 10};
    for (int i = 0; i < 6; ++i) {
        FlatRecordDesc r;
        for (int b = 0; b < 28; ++b) r.bytes[b] = static_cast<uint8_t>(i * 28 + b);
        r.key = keys[i];
        d.records.push_back(r);
    }
    return FlatBody(d);
}

}  // namespace tools
