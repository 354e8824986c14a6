// The race menu screens on the GL device with the demo menu art: the main
// menu, the tutorial, the track selection with its picture, the event list
// and the bike setup, each written as race-menu-<screen>.png for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "game/MenuScreenCommon.h"
#include "game/EventListScreen.h"
#include "game/Profile.h"
#include "os/PathsTempFolder.h"
#include "platform/ImageBuffer.h"
#include "platform/LanguageText.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "render/SurfaceImage.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/MenuScreenDraw.h"
#include "tests/support/PngFile.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"
#include "world/WorldList.h"

namespace {

using testsupport::WritePng;

// The menu frame as the front end draws it: background, items, the screen's own drawing.
std::vector<uint32_t> Draw(RenderDeviceAdapter& a) { return testsupport::DrawMenuScreen(a); }
using testsupport::CountColours;

TEST(RaceMenuGl, TheRaceMenuScreensAndTheTrackPicture) {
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
    const ConfigRecord savedConfig = Config;
    Config = DefaultConfigRecord();
    Config.laps = 5;
    Config.computerRiders = 3;
    Config.eventMode = 1;
    ProfileRecord profile;
    InitProfile(profile);
    CurrentProfile = &profile;

    // Two tracks; the first has a 128 x 96 picture of pure orange.
    FreeWorldList();
    ResetEventList();
    ImageBuffer* picture = CreateImage(128, 96, IMAGE_RGB24, "preview");
    ASSERT_NE(picture, nullptr);
    for (uint32_t i = 0; i < 128u * 96u; ++i) {
        picture->pixels[3 * i] = 255;
        picture->pixels[3 * i + 1] = 128;
        picture->pixels[3 * i + 2] = 0;
    }
    SurfaceImage* surface = gRenderDeviceAdapter.CreateSurfaceImage(picture);
    ASSERT_NE(surface, nullptr);
    WorldListEntry valley;
    valley.trackId = 1001;
    valley.category = 0;
    valley.name = std::string("MxValley\0", 9);
    valley.description = std::string("A valley of jumps\0", 18);
    valley.previewSurface = surface;
    AddWorldListEntry(valley);
    WorldListEntry ridge = valley;
    ridge.trackId = 1002;
    ridge.name = std::string("MxRidge\0", 8);
    ridge.previewSurface = nullptr;
    AddWorldListEntry(ridge);
    FrontEnd.adapter = &gRenderDeviceAdapter;

    ResetMenuFramework();
    InstallRaceMenuScreens();
    ScreenAfterProfile = 1;
    struct Shot {
        int32_t screen, gameType;
    };
    for (const Shot s : {Shot{0, 0}, Shot{14, 0}, Shot{7, 1}, Shot{12, 4}, Shot{11, 1}}) {
        GameType = s.gameType;
        GotoScreen(s.screen);
        if (s.screen == 11) {
            SetProfileValue(profile, 32, 4.0f);
            GotoScreen(11);
        }
        if (s.screen == 12) {
            Screens[12].items[21].state |= ITEM_ACTIVATED;  // all tracks
            CurrentScreen->update(10);
        }
        const std::vector<uint32_t> pixels = Draw(gRenderDeviceAdapter);
        WritePng("race-menu-" + std::to_string(s.screen) + ".png", pixels, 640, 480);
        EXPECT_GT(CountColours(pixels), 30u) << s.screen;
        if (s.screen == 7) {
            // The picture fills its rectangle of the screen.
            for (int32_t y : {100, 160, 225})
                for (int32_t x : {100, 180, 265}) EXPECT_EQ(pixels[y * 640 + x] & 0xFFFFFF, 0xFF8000u) << x << "," << y;
            EXPECT_NE(pixels[300 * 640 + 180] & 0xFFFFFF, 0xFF8000u);
        }
    }
    // The second track has no picture: nothing is drawn over the frame there.
    GameType = 1;
    GotoScreen(7);
    MenuKeyFlags[MENU_KEY_DOWN] = 1;
    const std::vector<uint32_t> second = Draw(gRenderDeviceAdapter);
    EXPECT_NE(second[160 * 640 + 180] & 0xFFFFFF, 0xFF8000u);

    LeaveScreen();
    FrontEnd.adapter = nullptr;
    FreeWorldList();  // the entry's surface goes with it
    ResetEventList();
    CurrentProfile = nullptr;
    Config = savedConfig;
    FreeMenuResources(&gRenderDeviceAdapter);
    FreeLanguageText();
    FreeLoadCache();
    FreeQuadBatch();
}

}  // namespace
