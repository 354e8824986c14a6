/*
 * Draws the particles and then the lens flare, setting the states each needs and flushing the held
 * alpha triangles before each change of set-up.
 */
#include "render/RaceEffects.h"

#include "render/LensFlare.h"
#include "render/ParticleSystems.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

void DrawRaceEffects(RenderContext* context, RenderDeviceAdapter* adapter) {
    if (!context || !adapter) return;
    adapter->FlushAlphaTriangles();
    adapter->SetRenderState(RS_CULLMODE, CULL_CCW);
    adapter->SetRenderState(RS_COLORKEYENABLE, 0);
    adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
    adapter->SetRenderState(RS_ALPHABLENDENABLE, 1);
    DrawParticleSystems(context, adapter);
    adapter->SetRenderState(RS_ALPHABLENDENABLE, 0);

    // Alpha triangles still held back have to go out here, before fog and the depth test are
    // turned off for the flare.
    adapter->FlushAlphaTriangles();
    adapter->SetRenderState(RS_CULLMODE, CULL_CCW);
    adapter->SetRenderState(RS_COLORKEYENABLE, 0);
    adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
    adapter->SetRenderState(RS_FOGENABLE, 0);
    adapter->EnableFog(0);
    adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
    adapter->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    adapter->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    adapter->SetRenderState(RS_ZFUNC, CMP_ALWAYS);
    adapter->SetRenderState(RS_ZWRITEENABLE, 0);
    adapter->SetRenderState(RS_ZENABLE, 0);
    DrawLensFlare(context);
    // Puts back opaque blending, where the source replaces the target. The fog and depth settings
    // stay as the flare had them.
    adapter->SetRenderState(RENDERSTATE_UNSORTEDALPHA, 0);
    adapter->SetRenderState(RS_SRCBLEND, BLEND_ONE);
    adapter->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
}
