// The test scene's two render hooks.
#include "game/DemoScene.h"
#include "game/DemoSceneGeometry.h"

#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "frame/FrameLoop.h"

#include <algorithm>
#include <cmath>

namespace {

// Sits just inside the far end of the 0 to 1 depth range, so the backdrop lies behind nearly
// everything the scene draws after it.
constexpr float BACKDROP_DEPTH = 0.99999f;
constexpr float HORIZON_DISTANCE = 1900.0f;  // inside the far plane

// Falls back to the global adapter when the context is null or carries none, which is what lets
// the overlay hook run with a null context.
RenderDeviceAdapter* AdapterOf(RenderContext* context) {
    return context && context->adapter ? context->adapter : &gRenderDeviceAdapter;
}

// Builds a vertex that is already in screen pixels: rhw is 1, and it goes straight to the draw
// call without passing through TransformVertices.
TLVertex ScreenVertex(float x, float y, uint32_t colour) {
    return TLVertex{x, y, BACKDROP_DEPTH, 1.0f, colour, 0xFF000000u, 0.0f, 0.0f};
}

// The screen row of the horizon straight ahead, within the screen.
float HorizonRow(RenderDeviceAdapter* adapter, const RenderContext* context, float height) {
    const float fx = context->viewDirection.x, fy = context->viewDirection.y;
    const float length = std::sqrt(fx * fx + fy * fy);
    // Looking straight up or down leaves no heading to normalise. Row 0 fills the screen with the
    // horizon colour when looking down; the full height fills it with sky when looking up.
    if (length < 1e-4f) return context->viewDirection.z < 0.0f ? 0.0f : height;
    // The probe point is at the camera's own height, so its projected row is where level ground
    // would vanish, whatever the camera's pitch.
    TLVertex in{context->position.x + fx / length * HORIZON_DISTANCE,
                context->position.y + fy / length * HORIZON_DISTANCE,
                context->position.z, 1.0f, 0, 0, 0, 0};
    TLVertex out{};
    adapter->TransformVertices(nullptr, &out, 1, &in, TRANSFORM_KEEP_DIFFUSE);
    // Written as a negated test so that a NaN rhw is rejected along with zero and negative ones,
    // which have no usable projection. The full height then means sky everywhere.
    if (!(out.rhw > 0.0f) || !std::isfinite(out.y)) return height;
    return std::clamp(out.y, 0.0f, height);
}

// Sky from its top colour down to the fog colour at the horizon, fog colour below.
void DrawBackdrop(RenderDeviceAdapter* adapter, const RenderContext* context, uint32_t horizonColour) {
    const auto w = static_cast<float>(context->viewportWidth);
    const auto h = static_cast<float>(context->viewportHeight);
    const float horizon = HorizonRow(adapter, context, h);
    // Two quads stacked at the horizon row, the upper one blending between two colours and the
    // lower one flat. With the row clamped to the screen, a horizon of 0 or h just collapses one
    // of them to zero height.
    const TLVertex v[8] = {
        ScreenVertex(0, 0, DEMO_SKY_TOP_COLOUR),     ScreenVertex(w, 0, DEMO_SKY_TOP_COLOUR),
        ScreenVertex(w, horizon, horizonColour),     ScreenVertex(0, horizon, horizonColour),
        ScreenVertex(0, horizon, horizonColour),     ScreenVertex(w, horizon, horizonColour),
        ScreenVertex(w, h, horizonColour),           ScreenVertex(0, h, horizonColour),
    };
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    adapter->SetTexture(0);
    // The backdrop must leave no depth behind it; writing is switched back on at once because the
    // ground and post that follow need it.
    adapter->SetRenderState(RS_ZWRITEENABLE, 0);
    adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 8, v, 12, indices, 0);
    adapter->SetRenderState(RS_ZWRITEENABLE, 1);
}

// Retransforms the untouched world vertices into the screen array each frame, so no error builds
// up. The screen array must be as long as the world array, which the geometry builders ensure by
// copying one to the other. A freed mesh is empty and draws nothing.
void DrawMesh(RenderDeviceAdapter* adapter, DemoMesh& mesh, int32_t texture) {
    if (mesh.world.empty()) return;
    const auto count = static_cast<int32_t>(mesh.world.size());
    adapter->SetTexture(texture);
    adapter->TransformVertices(nullptr, mesh.screen.data(), count, mesh.world.data(), TRANSFORM_KEEP_DIFFUSE);
    adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, count, mesh.screen.data(),
                                  static_cast<int32_t>(mesh.indices.size()), mesh.indices.data(), 0);
}

// The panels are given in view space; they go through the same world
// transform as everything else.
void SubmitPanels(RenderDeviceAdapter* adapter, const RenderContext* context) {
    if (!context->cameraMatrix) return;
    const float* m = context->cameraMatrix->m;
    // The camera matrix holds its axes in rows: right, forward and up in elements 0, 4 and 8
    // onwards, and the eye position from element 12. A panel corner is the eye plus x, y and z
    // steps along those axes.
    const Vec3 right{m[0], m[1], m[2]}, forward{m[4], m[5], m[6]}, up{m[8], m[9], m[10]};
    const Vec3 eye{m[12], m[13], m[14]};
    auto toWorld = [&](float x, float y, float z, uint32_t colour) {
        return TLVertex{eye.x + right.x * x + forward.x * y + up.x * z,
                        eye.y + right.y * x + forward.y * y + up.y * z,
                        eye.z + right.z * x + forward.z * y + up.z * z,
                        1.0f, colour, 0xFF000000u, 0.0f, 0.0f};
    };
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    adapter->SetTexture(0);
    adapter->SetRenderState(RS_ALPHABLENDENABLE, 1);
    // Divided by depth, the near panel covers x from -0.094 to 0.3125 and the far one from -0.375
    // to 0.031, and their heights overlap too. They therefore share a patch of the screen where a
    // wrong sort order would show.
    for (const DemoPanel& p : DEMO_PANELS) {
        const TLVertex in[4] = {toWorld(p.left, p.depth, p.top, p.colour), toWorld(p.right, p.depth, p.top, p.colour),
                                toWorld(p.right, p.depth, p.bottom, p.colour),
                                toWorld(p.left, p.depth, p.bottom, p.colour)};
        // Starts as a copy of the input because the transform keeps the diffuse already in the
        // output; without it the panels would lose their colours.
        TLVertex out[4] = {in[0], in[1], in[2], in[3]};
        adapter->TransformVertices(nullptr, out, 4, in, TRANSFORM_KEEP_DIFFUSE);
        adapter->DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 4, out, 6, indices, 0);
    }
    adapter->SetRenderState(RS_ALPHABLENDENABLE, 0);
}

}  // namespace

// Draws from back to front in trust: the backdrop goes first, before fog is switched on, so its
// gradient keeps its own colours. Ground and post follow with fog, whose colour matches the
// backdrop below the horizon. Straight ahead of the orbiting camera the ground ends about 160 +
// 600 = 760 units away, past the fog end of 450, so its edge melts into the backdrop.
void DrawDemoSceneWorld(RenderContext* context) {
    if (!context) return;
    RenderDeviceAdapter* adapter = AdapterOf(context);
    adapter->SetRenderState(RS_CULLMODE, CULL_NONE);
    DrawBackdrop(adapter, context, DEMO_FOG_COLOUR);

    adapter->SetRenderState(RS_FOGENABLE, 1);
    adapter->SetRenderState(static_cast<int32_t>(os::RS_FOGCOLOR), static_cast<int32_t>(DEMO_FOG_COLOUR));
    adapter->SetFogRange(DEMO_FOG_START, DEMO_FOG_END);
    adapter->EnableFog(1);
    DrawMesh(adapter, DemoSceneGeometry.ground, DemoScene.groundTexture);
    DrawMesh(adapter, DemoSceneGeometry.post, 0);

    // The panels float close to the camera: no fog on them.
    adapter->EnableFog(0);
    SubmitPanels(adapter, context);
}

void DrawDemoSceneOverlay(RenderContext* context) {
    RenderDeviceAdapter* adapter = AdapterOf(context);
    // Has to come before the state changes below, or the waiting panels would be drawn with the
    // overlay's depth test and blending.
    adapter->FlushAlphaTriangles();

    adapter->SetRenderState(RS_ZFUNC, CMP_ALWAYS);
    adapter->SetRenderState(RS_ZWRITEENABLE, 0);
    adapter->SetRenderState(RS_FOGENABLE, 0);
    adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
    adapter->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    adapter->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);

    if (DemoScene.badgeTexture) {
        adapter->SetTexture(DemoScene.badgeTexture);
        const ScreenQuad badge{DEMO_BADGE_RECT[0], DEMO_BADGE_RECT[1], DEMO_BADGE_RECT[2], DEMO_BADGE_RECT[3],
                               0.0f, 0xFFFFFFFFu, nullptr};
        DrawQuad(&badge);
    }
    adapter->SetTexture(0);
    // The bar is full at 120 frames a second. At 60 the fraction is 0.5, so its right edge lies at
    // 0.02 + 0.25 = 0.27 of the screen width.
    const float fps = std::clamp(FrameRate.framesPerSecond / 120.0f, 0.0f, 1.0f);
    const ScreenQuad quads[2] = {
        {0.0f, DEMO_STRIP_TOP, 1.0f, 1.0f, 0.0f, DEMO_STRIP_COLOUR, nullptr},
        {0.02f, DEMO_STRIP_TOP + 0.025f, 0.02f + 0.5f * fps, 0.975f, 0.0f, 0xC040E040u, nullptr},
    };
    // The strip comes first so that the bar lands on top of it; at a rate of zero the count of 1
    // leaves the bar out.
    DrawQuads(quads, fps > 0.0f ? 2 : 1);
    // Put back so that the panels of the next frame are sorted again.
    adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
}
