// The race HUD on the GL device from the demo overlay sheets: the racing
// panel, a trick with its stunt panel and gyro, and WRONG WAY. The frame is
// written as hud-screen.png beside the tests for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "base/ConfigRecord.h"
#include "frame/FrameLoop.h"
#include "game/RaceHud.h"
#include "game/RaceSession.h"
#include "os/PathsTempFolder.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderEntity.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/PngFile.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoOverlays.h"
#include "world/Camera.h"
#include "world/WorldList.h"

namespace {

using testsupport::WritePng;

// Gives one rider, his bike and the race globals values that call for several panels at once,
// draws the HUD for 45 frames, and checks the flags in HudFrame and the pixels read back. The load
// cache has to be made from the demo data before InitRaceOverlays asks for its textures and mesh.
// DrawRaceHud is passed only the racers and the context, so RaceSession, Config, RacePhase and
// FrameRate are filled before the first frame and reset at the end.
TEST(RaceHudGl, PanelsTrickGyroAndWrongWayFromTheDemoSheets) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    InitQuadBatch(&gRenderDeviceAdapter, 256);
    SetQuadBatchScreenSize(640, 480);
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddDemoOverlays(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
    EXPECT_EQ(InitRaceOverlays(&gRenderDeviceAdapter), 0);
    EXPECT_NE(RaceOverlays.textTexture, 0);
    EXPECT_NE(RaceOverlays.idTexture, 0);
    EXPECT_NE(RaceOverlays.gyroTexture, 0);
    EXPECT_NE(RaceOverlays.arrowMesh, nullptr);

    auto body = std::make_unique<BikeBody>();
    auto rider = std::make_unique<RiderEntity>();
    *body = BikeBody{};
    *rider = RiderEntity{};
    rider->body = body.get();
    rider->place = 3;
    rider->speed = 87.0f;
    // Index 1 is the second lap, so lapTimes[0] is a finished lap and matches bestLap, while
    // lapTimes[1] belongs to the current one.
    rider->lapIndex = 1;
    rider->lapTimes[0] = 61234;
    rider->lapTimes[1] = 15010;
    rider->bestLap = 61234;
    rider->stuntDisplayTime = 1000;
    rider->stuntPoints = 420;
    rider->stuntMultiplier = 2.5f;
    // Agrees with the two values above: 420 points times 2.5 is 1050.
    rider->stuntTotal = 1050;
    std::strcpy(rider->messageText, "LAP 2");
    rider->messageTime = 1500;
    body->riding = 1;
    body->kind = BODY_PLAYER;
    body->insideTrackArea = 1;
    body->trick = 3;
    body->wobbleActive = 1;
    body->wobble.offset.x = 0.3f;
    body->contactBits = 1;
    // The bike faces along negative x while its target point lies at x = 100, so it is heading
    // away from the target, as WRONG WAY needs.
    body->forward = {-1, 0, 0};
    body->targetPoint = {100, 0, 5};
    RiderEntity* racers[RACE_SLOTS] = {rider.get()};
    WorldListEntry event;
    CameraObject camera{};
    camera.target = rider.get();
    RaceSession = RaceSessionRecord{};
    RaceSession.event = &event;
    RaceSession.camera = &camera;
    RaceSession.adapter = &gRenderDeviceAdapter;
    const ConfigRecord saved = Config;
    Config = DefaultConfigRecord();
    Config.laps = 3;
    Config.eventMode = 1;
    RacePhase = RACE_PHASE_RACING;
    // At this rate the 45 frames below stand for 4.5 seconds.
    FrameRate.framesPerSecond = 10.0f;

    RenderDeviceAdapter& a = gRenderDeviceAdapter;
    RenderContext context = {};
    context.adapter = &a;
    for (int f = 0; f < 45; ++f) {
        ASSERT_EQ(0, BeginRender());
        SetRenderStateCached(RS_CULLMODE, CULL_NONE);
        // With depth writes and tests off, the panels cover one another in drawing order.
        a.SetRenderState(RS_ZWRITEENABLE, 0);
        a.SetRenderState(RS_ZENABLE, 0);
        a.SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
        a.SetRenderState(RS_ALPHABLENDENABLE, 1);
        a.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        a.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        DrawRaceHud(racers, 1, 0, &context);
        // Triangles held back for blending must go out before EndRender to be part of this frame.
        a.FlushAlphaTriangles();
        EndRender();
    }
    // The flags are read after the loop, so they tell what the last frame showed.
    EXPECT_EQ(HudFrame.wrongWay, 1);
    EXPECT_EQ(HudFrame.gyro, 1);
    EXPECT_EQ(HudFrame.trickName, 1);
    EXPECT_EQ(HudFrame.stuntPanel, 1);
    EXPECT_EQ(HudFrame.lapList, 1);
    std::vector<uint32_t> pixels(640 * 480);
    ASSERT_EQ(0, gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data()));
    WritePng("hud-screen.png", pixels, 640, 480);
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    // A frame that stayed blank would hold a single colour.
    EXPECT_GT(colours.size(), 5u);
    // The current lap row is drawn in the highlight colour.
    bool highlight = false;
    // Looks through rows 80 to 95 and columns 56 to 175, starting at index 80 * 640 + 56 = 51256.
    // One matching pixel is enough, and the mask leaves the top byte out of the comparison.
    for (int y = 80; y < 96; ++y)
        for (int x = 56; x < 176; ++x)
            if ((pixels[y * 640 + x] & 0xFFFFFF) == (HUD_CURRENT_ROW_COLOUR & 0xFFFFFF)) highlight = true;
    EXPECT_TRUE(highlight);

    FreeRaceOverlays();
    // The session points at the local event and camera, so it is cleared before they go out of
    // scope.
    RaceSession = RaceSessionRecord{};
    RacePhase = 0;
    Config = saved;
    FrameRate = FrameStats{};
    FreeLoadCache();
    FreeQuadBatch();
}

}  // namespace
