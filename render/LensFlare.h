// The lens flare: five sprites of one texture along the line from the screen
// centre through the track's sun, drawn when the sun is on screen and nothing
// drawn in front of it (read from the depth buffer), fading out towards the
// screen edges.
#pragma once

#include <cstdint>

#include "base/Maths.h"

class RenderDeviceAdapter;
struct RenderContext;
struct ScreenQuad;

constexpr const char* LENS_FLARE_TEXTURE = "Lenz";
constexpr const char* LENS_FLARE_PICTURE = "TEXTURES\\LENZ.BMP";
constexpr const char* LENS_FLARE_ALPHA = "TEXTURES\\LENZ-A.BMP";
constexpr int32_t LENS_FLARE_QUADS = 5;

struct LensFlareState {
    int32_t texture = 0;          // adapter number, 0 = none
    RenderDeviceAdapter* adapter = nullptr;
    Vec3 sunPoint = {};           // the track's sun, a world point
    uint32_t sunColour = 0;       // 0xFFRRGGBB
    int32_t lastDepth = 0;        // the last depth read at the sun, 0 .. 65535
};
extern LensFlareState LensFlare;

// The track's sun, from its track info.
void SetLensFlareSun(const Vec3& point, uint32_t colour);
int32_t LoadLensFlare(RenderDeviceAdapter* adapter);
int32_t ReleaseLensFlare();
int32_t DrawLensFlare(RenderContext* context);
// 1 with the sun's pixel and depth when it is on screen, else 0 (x, y = 0).
int32_t ProjectSunPosition(const RenderContext* context, int32_t* x, int32_t* y, float* depth);
// The depth buffer at a pixel (rows top first) as 0 .. 65535, or -1.
int32_t TestSunVisibility(int32_t x, int32_t y);
// The five quads for a sun at pixel (x, y) of a width x height view; the
// number made (0 when the view is too small to fade).
int32_t BuildLensFlareQuads(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t sunColour,
                            ScreenQuad* out);
