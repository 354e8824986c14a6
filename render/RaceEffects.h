// The race overlay's effects with the render states they are drawn under:
// the particles (alpha blended, colour keying off), then the lens flare over
// everything. Called from the post-render hook after the 3D scene.
#pragma once

class RenderDeviceAdapter;
struct RenderContext;

void DrawRaceEffects(RenderContext* context, RenderDeviceAdapter* adapter);
