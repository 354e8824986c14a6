// Draws the current menu screen twice (the second frame shows what the first
// update settled) the way the front end's frame does, and reads the picture
// back: the GL tests of the menu screens look at it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "game/Menu.h"
#include "os/RenderDevice.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

namespace testsupport {

struct MenuDrawOptions {
    bool menuInput = false;   // read the menu keys before each update
    bool update = true;       // run the screen's update before drawing
};

inline std::vector<uint32_t> DrawMenuScreen(RenderDeviceAdapter& a, MenuDrawOptions options = {}) {
    for (int pass = 0; pass < 2; ++pass) {
        if (options.menuInput) MenuInput(10);
        if (options.update && CurrentScreen && CurrentScreen->update) CurrentScreen->update(10);
        RenderContext context = {};
        context.adapter = &a;
        EXPECT_EQ(0, BeginRender());
        SetRenderStateCached(RS_CULLMODE, CULL_NONE);
        if (CurrentBackground) a.BlitSurfaceImageScaled(CurrentBackground, nullptr, nullptr);
        a.SetRenderState(RS_ZWRITEENABLE, 0);
        a.SetRenderState(RS_ZENABLE, 0);
        a.SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
        a.SetRenderState(RS_ALPHABLENDENABLE, 1);
        a.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        a.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) DrawMenuItem(&context, m);
        a.FlushAlphaTriangles();
        if (CurrentScreen && CurrentScreen->draw) CurrentScreen->draw(&context);
        EndRender();
    }
    std::vector<uint32_t> pixels(640 * 480);
    EXPECT_EQ(0, gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data()));
    return pixels;
}

inline size_t CountColours(const std::vector<uint32_t>& p) { return std::set<uint32_t>(p.begin(), p.end()).size(); }

}  // namespace testsupport
