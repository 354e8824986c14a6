/*
 * Draws the installed scene as fast as it can for a set time, adds up the triangles and turns the
 * total and the video memory into detail settings. The run first saves the settings it changes,
 * creates the scene, loops over window events and frames, then destroys the scene and either
 * applies the result or puts the saved values back. Counts go into PerformanceStats, which each
 * run resets. The thresholds are absolute, so a shorter test length gives a lower scene detail on
 * the same machine.
 */
#include "game/PerformanceTest.h"

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "frame/FrameLoop.h"
#include "os/Clock.h"
#include "os/Log.h"
#include "os/Services.h"
#include "os/Window.h"
#include "render/DisplayLists.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"

#include <algorithm>

PerformanceScene PerformanceTestScene;
PerformanceTestStats PerformanceStats;
uint32_t PerformanceTestLengthMs = PERFORMANCE_TEST_MS;

namespace {

constexpr uint64_t MiB = 1ull << 20;
constexpr int32_t PRIVATE_STATE_TEXT = 666;

// Gives 0 when no device is selected, which ApplyPerformanceResult handles as a case of its own.
// Otherwise the larger of the two reported figures counts.
uint64_t SelectedVideoMemory() {
    DisplayDriverRecord* driver = nullptr;
    if (GetSelectedDisplayDevice(&driver, nullptr) != 0 || !driver) return 0;
    return std::max(driver->hardwareCaps.totalVideoMemory, driver->hardwareCaps.freeVideoMemory);
}

// The text is alpha blended with depth testing off, so its quads mix with the background. The
// states are then set back to opaque with depth testing on, because the rider is drawn next.
void DrawTextLayer(RenderContext* context) {
    RenderDeviceAdapter& a = gRenderDeviceAdapter;
    a.SetRenderState(PRIVATE_STATE_TEXT, 1);
    a.SetRenderState(os::RS_SRCBLEND, os::BLEND_SRCALPHA);
    a.SetRenderState(os::RS_DESTBLEND, os::BLEND_INVSRCALPHA);
    a.SetRenderState(os::RS_ZENABLE, 0);
    a.SetRenderState(os::RS_ZWRITEENABLE, 1);
    if (PerformanceTestScene.drawText) PerformanceTestScene.drawText(context);
    a.SetRenderState(PRIVATE_STATE_TEXT, 0);
    a.SetRenderState(os::RS_SRCBLEND, os::BLEND_ONE);
    a.SetRenderState(os::RS_DESTBLEND, os::BLEND_ZERO);
    a.SetRenderState(os::RS_ZENABLE, 1);
}

}  // namespace

int32_t PerformanceSceneDetail(uint64_t triangles) {
    // The count becomes a double before the subtraction, so fewer than 150000 triangles give a
    // negative number instead of wrapping. 150000 gives 10, 500000 gives 350000 * 0.00014 + 10 =
    // 59; the clamp takes over below about 78600 (0) and above about 792900 (100).
    const double raw = (static_cast<double>(triangles) - 150000.0) * 0.000002 * 70.0 + 10.0;
    return static_cast<int32_t>(FloatToInt(static_cast<float>(std::clamp(raw, 0.0, 100.0))));
}

void ApplyPerformanceResult(ConfigRecord& config, uint64_t triangles, uint64_t videoMemory) {
    config.sceneDetail = PerformanceSceneDetail(triangles);
    // Integer division makes three steps: 0-39 gives 0, 40-79 gives 1 and 80-100 gives 2.
    config.particleDetail = config.sceneDetail / 40;
    // Must be tested first, or an unknown amount would fall into the branch for less than 8 MiB
    // and get terrain detail 0.
    if (videoMemory == 0) {
        config.textureDetail = 0;
        config.trilinearFiltering = 0;
        config.terrainDetail = 1;
    } else if (videoMemory < 8 * MiB) {
        config.textureDetail = 0;
        config.terrainDetail = 0;
        config.trilinearFiltering = 0;
    } else if (videoMemory < 16 * MiB) {
        config.textureDetail = 1;
        config.terrainDetail = 1;
        config.trilinearFiltering = 0;
    } else {
        config.textureDetail = 1;
        config.terrainDetail = 2;
        config.trilinearFiltering = 1;
    }
}

void RunPerformanceAutoDetect() {
    PerformanceStats = PerformanceTestStats{};
    // Both values are kept because the run overwrites them at once, and the two exits that measure
    // nothing must put them back.
    const int32_t requested = Config.runPerformanceTest, textureDetail = Config.textureDetail;
    Config.runPerformanceTest = 0;
    Config.textureDetail = 0;
    PerformanceScene& scene = PerformanceTestScene;
    if (scene.create) scene.create();
    if (scene.measurable && !scene.measurable()) {
        // The create hook may have made part of the scene, so it is destroyed on this exit too.
        if (scene.destroy) scene.destroy();
        Config.runPerformanceTest = requested;
        Config.textureDetail = textureDetail;
        os::Log(os::LogLevel::Warning, "game", "the performance test has nothing to measure; the detail settings stay");
        return;
    }

    RenderContext context{};
    context.adapter = &gRenderDeviceAdapter;
    SetRenderCamera(&context);
    // Waiting for the display's refresh would count refreshes, not the card's speed.
    const int32_t vsync = Config.waitForVsync;
    Config.waitForVsync = 0;
    os::Clock* clock = os::GetServices().clock;
    const uint32_t start = clock ? clock->NowMs() : 0;
    uint64_t triangles = 0;
    // Without a clock the loop never runs, no frame is drawn and the exit below restores the
    // settings.
    while (clock && os::ElapsedMs(start, clock->NowMs()) < PerformanceTestLengthMs) {
        // Ten seconds without looking at the window would leave it hung and lose a close.
        if (PumpWindowEvents()) {
            PerformanceStats.closed = true;
            if (AppState.window) AppState.window->PostQuit();
            break;
        }
        if (BeginRender() == 0) {
            if (scene.drawBackground) scene.drawBackground(&context);
            DrawTextLayer(&context);
            if (scene.advanceRider) scene.advanceRider(&context);
            // Read before EndRender, while the frame's count is complete. A negative count adds 0
            // rather than a huge unsigned number.
            triangles += static_cast<uint64_t>(std::max(gRenderState.trianglesThisFrame, 0));
            EndRender();
            ++PerformanceStats.framesDrawn;
        }
        // Passes where BeginRender failed count here but not in framesDrawn.
        ++PerformanceStats.frames;
    }
    Config.waitForVsync = vsync;
    if (scene.destroy) scene.destroy();

    PerformanceStats.triangles = triangles;
    PerformanceStats.videoMemory = SelectedVideoMemory();
    // Nothing drawn (the display lost or minimised all along, or no time to
    // draw in) measured nothing: every detail would drop to its lowest for
    // good. The settings stay and the test is asked for again.
    if (PerformanceStats.framesDrawn == 0) {
        Config.runPerformanceTest = requested;
        Config.textureDetail = textureDetail;
        os::Log(os::LogLevel::Warning, "game", "the performance test drew no frame; the detail settings stay");
        return;
    }
    PerformanceStats.measured = true;
    ApplyPerformanceResult(Config, triangles, PerformanceStats.videoMemory);
}
