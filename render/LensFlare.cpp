/*
 * Draws sprites along the line from the sun's pixel through the centre of the view, and hides them
 * when something stands before the sun. LoadLensFlare and SetLensFlareSun fill the shared
 * LensFlare record, which the drawing then reads. DrawLensFlare projects the sun, compares its
 * depth with the depth buffer, builds the quads and hands them to DrawQuads. The scene's depth
 * must therefore already be in the buffer when it is called.
 */
#include "render/LensFlare.h"

#include <algorithm>
#include <cmath>

#include "os/RenderDevice.h"
#include "platform/ImageBuffer.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

LensFlareState LensFlare;

namespace {

constexpr float CELLS[4][4] = {
    {0.4765625f, 0.4765625f, 1.0f, 1.0f},
    {0.12109375f, 0.7109375f, 0.23828125f, 0.828125f},
    {0.0f, 0.0f, 0.5234375f, 0.5234375f},
    {0.65625f, 0.078125f, 0.90625f, 0.328125f},
};

// Below this many pixels a quarter of the view is empty and no fade exists.
constexpr int32_t MIN_VIEW = 4;

}  // namespace

void SetLensFlareSun(const Vec3& point, uint32_t colour) {
    LensFlare.sunPoint = point;
    LensFlare.sunColour = colour;
}

// The old texture is released before the adapter is replaced, because its number belongs to the
// old adapter. A missing picture is no error: the result is still 0 and the texture stays 0.
int32_t LoadLensFlare(RenderDeviceAdapter* adapter) {
    ReleaseLensFlare();
    LensFlare.adapter = adapter;
    if (!adapter) return 0;
    ImageBuffer* image = LoadCachedBitmap(LENS_FLARE_PICTURE);
    if (!image) return 0;
    int32_t number = 0;
    adapter->LoadTexture(LENS_FLARE_TEXTURE, image, &number, 0);
    if (number != 0) {
        if (ImageBuffer* alpha = LoadCachedBitmap(LENS_FLARE_ALPHA)) adapter->SetTextureAlpha(number, alpha, 0);
    }
    LensFlare.texture = number;
    return 0;
}

// Clearing the number makes a second call do nothing.
int32_t ReleaseLensFlare() {
    if (LensFlare.texture != 0 && LensFlare.adapter) LensFlare.adapter->ReleaseTexture(LensFlare.texture);
    LensFlare.texture = 0;
    return 0;
}

int32_t ProjectSunPosition(const RenderContext* context, int32_t* x, int32_t* y, float* depth) {
    *x = *y = 0;
    if (!context || !context->screenMatrix) return 0;
    const float* m = context->screenMatrix->m;
    const Vec3& s = LensFlare.sunPoint;
    // The point is multiplied as a row vector. After the division by w, c0 is the pixel across, c2
    // the pixel down and c1 the depth.
    float c0 = s.x * m[0] + s.y * m[4] + s.z * m[8] + m[12];
    float c1 = s.x * m[1] + s.y * m[5] + s.z * m[9] + m[13];
    float c2 = s.x * m[2] + s.y * m[6] + s.z * m[10] + m[14];
    const float w = s.x * m[3] + s.y * m[7] + s.z * m[11] + m[15];
    if (w != 0.0f) c0 /= w, c1 /= w, c2 /= w;
    const auto width = static_cast<float>(context->viewportWidth), height = static_cast<float>(context->viewportHeight);
    // Written as a negated test so that NaN coordinates count as off screen. The borders are
    // included, so x can equal the width; depth is written only on success.
    if (!(c1 >= 0.0f && c1 <= 1.0f && c0 >= 0.0f && c0 <= width && c2 >= 0.0f && c2 <= height)) return 0;
    *x = static_cast<int32_t>(FloatToInt(c0));
    *y = static_cast<int32_t>(FloatToInt(c2));
    *depth = c1;
    return 1;
}

int32_t TestSunVisibility(int32_t x, int32_t y) {
    os::RenderDevice* device = RenderDeviceInUse();
    if (!device) return -1;
    float z = 0.0f;
    if (device->ReadDepth(os::Rect{x, y, x + 1, y + 1}, &z) != 0 || !std::isfinite(z)) return -1;
    // Rounds to the nearest step: a depth of 0.5 gives 32768.
    return static_cast<int32_t>(std::clamp(z, 0.0f, 1.0f) * 65535.0f + 0.5f);
}

int32_t BuildLensFlareQuads(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t sunColour,
                            ScreenQuad* out) {
    // From 4 pixels on, both quarters below are at least 1 and can be divided by.
    if (width < MIN_VIEW || height < MIN_VIEW) return 0;
    const int32_t qw = width / 4, qh = height / 4;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);
    float a = 1.0f;
    // Within the middle half of the view the strength is 1; in the outer quarters it falls
    // linearly to 0 at the border. In a 640 x 480 view a sun at (80, 240) has a quarter of 160, so
    // the strength is 80 / 160 = 0.5.
    if (!(qw < x && x < width - qw && qh < y && y < height - qh)) {
        float ax = 1.0f, ay = 1.0f;
        if (x < qw) ax = fx / static_cast<float>(qw);
        else if (x > width - qw) ax = (fw - fx) / static_cast<float>(qw);
        if (y < qh) ay = fy / static_cast<float>(qh);
        else if (y > height - qh) ay = (fh - fy) / static_cast<float>(qh);
        a = std::clamp(std::min(ax, ay), 0.0f, 1.0f);
    }
    const float cx = fw * 0.5f, cy = fh * 0.5f;
    // A t of 1 is the sun, 0 the centre, and a negative t lies beyond the centre. With the centre
    // at 320, a sun at 480 and full strength, t = -0.5 gives 240. The strength also draws the
    // sprites towards the centre as they fade.
    auto along = [&](float t, float* px, float* py) {
        *px = cx + (fx - cx) * a * t;
        *py = cy + (fy - cy) * a * t;
    };
    struct Sprite {
        float px, py, size;
        uint32_t colour;
        int32_t cell;
    };
    Sprite s[LENS_FLARE_QUADS] = {
        {fx, fy, 40.0f, 0xFFFFFFFFu, 0}, {0, 0, 20.0f, sunColour, 1}, {0, 0, 60.0f, sunColour, 2},
        {0, 0, 40.0f, sunColour, 3},     {cx, cy, 70.0f, sunColour, 2},
    };
    along(0.66f, &s[1].px, &s[1].py);
    along(0.33f, &s[2].px, &s[2].py);
    along(-0.5f, &s[3].px, &s[3].py);
    for (int32_t i = 0; i < LENS_FLARE_QUADS; ++i) {
        const float u = s[i].px / fw, v = s[i].py / fh;
        // These are half sizes as fractions of a 640 x 480 view, so the flare covers the same
        // share of the view at any resolution. Size 40 reaches 0.0625 of the width to each side.
        const float hx = a * s[i].size / 640.0f, hy = a * s[i].size / 480.0f;
        out[i] = ScreenQuad{u - hx, v - hy, u + hx, v + hy, 0.01f, s[i].colour, CELLS[s[i].cell]};
    }
    return LENS_FLARE_QUADS;
}

int32_t DrawLensFlare(RenderContext* context) {
    int32_t x = 0, y = 0;
    float depth = 0.0f;
    if (!ProjectSunPosition(context, &x, &y, &depth)) return 0;
    const int32_t width = context->viewportWidth, height = context->viewportHeight;
    if (width < MIN_VIEW || height < MIN_VIEW) return 0;
    // A sun on the right or bottom border lies on the last pixel, not past it.
    const int32_t z = TestSunVisibility(std::min(x, width - 1), std::min(y, height - 1));
    if (z == -1) return 0;
    LensFlare.lastDepth = z;
    // A smaller value in the buffer is nearer than the sun. A sun at depth 0.5 gives 32768, so a
    // buffer depth of 0.25, read as 16384, hides it.
    if (z < FloatToInt(depth * 65536.0f)) return 0;
    ScreenQuad quads[LENS_FLARE_QUADS];
    const int32_t n = BuildLensFlareQuads(x, y, width, height, LensFlare.sunColour, quads);
    if (n == 0) return 0;
    RenderDeviceAdapter* adapter = context->adapter ? context->adapter : LensFlare.adapter;
    if (adapter) adapter->SetTexture(LensFlare.texture);
    DrawQuads(quads, n);
    return 0;
}
