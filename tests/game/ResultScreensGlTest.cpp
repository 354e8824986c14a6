// The result and pause screens on the GL device from the demo menu art and
// texts after fixture results: screens 16 and 20 and the pause menu, written
// as result-screen.png, final-screen.png and pause-screen.png for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "game/Profile.h"
#include "game/ResultScreens.h"
#include "os/PathsTempFolder.h"
#include "platform/LanguageText.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/PngFile.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "world/WorldList.h"

namespace {

using testsupport::WritePng;

// Draws the current screen once, reads the picture back and writes it to a file. ASSERT needs a
// void function, and a failure in here ends only this shot, not the calling test.
void Shot(RenderDeviceAdapter& a, const char* file) {
    RenderContext context = {};
    context.adapter = &a;
    ASSERT_EQ(0, BeginRender());
    SetRenderStateCached(RS_CULLMODE, CULL_NONE);
    gRenderState.device->Clear(os::Rect{0, 0, 640, 480}, os::kClearTarget, 0xFF203040u, 1.0f);
    if (CurrentBackground) a.BlitSurfaceImageScaled(CurrentBackground, nullptr, nullptr);
    // With depth writing and testing off, drawing order alone decides what covers what:
    // background, then items, then the screen's own drawing.
    a.SetRenderState(RS_ZWRITEENABLE, 0);
    a.SetRenderState(RS_ZENABLE, 0);
    a.SetRenderState(RENDERSTATE_UNSORTEDALPHA, 1);
    a.SetRenderState(RS_ALPHABLENDENABLE, 1);
    a.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    a.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // The item array has no count; it ends at the MENU_ITEM_END entry. A null list draws nothing.
    for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m)
        if (!(m->flags & ITEM_HIDDEN)) DrawMenuItem(&context, m);
    if (CurrentScreen && CurrentScreen->draw) CurrentScreen->draw(&context);
    // Queued alpha triangles must reach the device before the scene ends, or they would be missing
    // from the pixels read below.
    a.FlushAlphaTriangles();
    EndRender();
    std::vector<uint32_t> pixels(640 * 480);
    ASSERT_EQ(0, gRenderState.device->ReadColour(os::Rect{0, 0, 640, 480}, pixels.data()));
    WritePng(file, pixels, 640, 480);
    // A blank picture has a single colour, so more than twenty distinct ones show that something
    // was drawn without comparing against a stored image. The file is written first and so exists
    // even when this check fails.
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    EXPECT_GT(colours.size(), 20u) << file;
}

TEST(ResultScreensGl, RaceResultsFinalTableAndPauseMenu) {
    testsupport::GlDisplay display;
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    InitQuadBatch(&gRenderDeviceAdapter, 256);
    SetQuadBatchScreenSize(640, 480);
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddLanguageTexts(data);
    tools::AddDemoMenuArt(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
    LoadLanguageText(0);
    LoadMenuResources(&gRenderDeviceAdapter, nullptr);
    ResetMenuFramework();
    InstallResultScreens();

    ProfileRecord profile{};
    InitProfile(profile);
    std::strcpy(profile.name, "Rookie");
    // CurrentProfile and CurrentEvent point at locals of this test, so both are cleared again
    // before it returns.
    CurrentProfile = &profile;
    WorldListEntry event;
    event.name = "MxValley";
    CurrentEvent = &event;
    // Rider 0 is the player and gets no name here; the table is expected to show the profile's
    // "Rookie" for him.
    const char* names[8] = {nullptr, "DUSTY", "RAZOR", "MONGO", "TWIST", "BLAZE", "SKIDS", "GRIT"};
    RiderCount = 8;
    for (int i = 0; i < 8; ++i) {
        RaceResults[i] = ResultEntry{};
        SetResultName(RaceResults[i], names[i]);
        SetResultName(ChampionshipBonus[i], names[i]);
        // Gives every rider a different place from 1 to 8: rider 0 is third, rider 5 eighth and
        // rider 6 first.
        RaceResults[i].place = (i + 2) % 8 + 1;
        RaceResults[i].bestLap = 61000 + 997 * i;
        // Scatters the totals without repeats: 0, 140, 50, 190, 100, 10, 150, 60.
        ChampionshipTotals[i].points = 10 * (i * 37 % 23);
        ChampionshipBonus[i].points = i < 5 ? 50 * (5 - i) : 0;
    }
    // Turns rider-to-place into place-to-rider, giving 6, 7, 0, 1, 2, 3, 4, 5. It fills every
    // entry only because no place occurs twice.
    for (int i = 0; i < 8; ++i) ResultOrder[(RaceResults[i].place - 1)] = i;
    RaceResults[ResultOrder[0]].points = 100;
    RaceResults[ResultOrder[1]].points = 60;
    RaceResults[ResultOrder[2]].points = 30;
    GotoScreen(16);
    EXPECT_NE(std::string(ResultText.table).find("Rookie"), std::string::npos);
    Shot(gRenderDeviceAdapter, "result-screen.png");
    GotoScreen(20);
    Shot(gRenderDeviceAdapter, "final-screen.png");
    // Set before the pause menu is entered, because its third button shows in single play only in
    // a championship.
    GameType = GAME_TYPE_CHAMPIONSHIP;
    GotoScreen(PAUSE_SCREEN);
    PauseScreenUpdate(10);
    Shot(gRenderDeviceAdapter, "pause-screen.png");
    GameType = 0;

    // The screen is left while its profile, event and menu resources still exist; they are
    // released afterwards.
    LeaveScreen();
    CurrentProfile = nullptr;
    CurrentEvent = nullptr;
    FreeMenuResources(&gRenderDeviceAdapter);
    FreeLanguageText();
    FreeLoadCache();
    FreeQuadBatch();
}

}  // namespace
