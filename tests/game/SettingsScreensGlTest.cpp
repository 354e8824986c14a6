// The settings screens on the GL device with the demo menu art and texts:
// the options menu, video, sound, controls (a row waiting for a key), the
// profile list (names, statistics) and the edit screen while a name is
// typed, each written as settings-<screen>.png for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "game/ControlsScreen.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/KeyNames.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuResources.h"
#include "game/MenuScreenCommon.h"
#include "game/ProfileScreens.h"
#include "game/Profile.h"
#include "frame/FrameLoop.h"
#include "game/SettingsCalls.h"
#include "os/PathsTempFolder.h"
#include "platform/LanguageText.h"
#include "platform/LoadCache.h"
#include "render/QuadBatcher.h"
#include "render/RenderBackend.h"
#include "render/RenderContext.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/MenuScreenDraw.h"
#include "tests/support/PngFile.h"
#include "tools/ProfileWriter.h"
#include "tools/gendemo/DemoDataFile.h"
#include "tools/gendemo/DemoMenuArt.h"

namespace {

using testsupport::WritePng;

// The test builds a data file with texts and menu art, opens it as the load cache, and loads the
// menu resources from it. It then goes through screens 1 to 6, puts the controls and edit screens
// into a busy state by key flags and typed characters, and draws each one. The checks on colours,
// list entries and typed text are coarse; the pictures are for the eye. Resources are loaded in
// order of need and released the other way round.
std::vector<uint32_t> Draw(RenderDeviceAdapter& a, bool update = true) {
    return testsupport::DrawMenuScreen(a, {false, update});
}
using testsupport::CountColours;

// Values 15 to 17 get the same three numbers as 0 to 2. For Ace, 12 races give 12, 6 and 45.5 in
// both groups.
void WriteProfile(const std::string& dir, const char* file, const char* name, float races, float points) {
    tools::ProfileFields f = tools::DefaultProfileFields(name, 1, 2);
    f.values[0] = races;
    f.values[1] = races / 2;
    f.values[2] = points;
    f.values[15] = races;
    f.values[16] = races / 2;
    f.values[17] = points;
    const std::vector<uint8_t> bytes = tools::WriteProfileBytes(f);
    std::ofstream(dir + file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(SettingsScreensGl, OptionsVideoSoundControlsAndProfiles) {
    testsupport::GlDisplay display;
    // A machine without a GL display skips the test instead of failing it.
    if (!display.Started()) GTEST_SKIP() << "no GL display";
    InitQuadBatch(&gRenderDeviceAdapter, 256);
    SetQuadBatchScreenSize(640, 480);
    os::TempFolder tmp;
    tools::DemoDataFile data;
    tools::AddLanguageTexts(data);
    tools::AddDemoMenuArt(data);
    ASSERT_TRUE(tools::WriteDemoDataFile(tmp.Path(), data));
    // The language texts and menu resources below are read from this cache, so it has to be open
    // first.
    ASSERT_EQ(1, MakeLoadCache((tmp.Path() + tools::kDemoDataFileName).c_str()));
    LoadLanguageText(0);
    ResetKeyNames();
    LoadMenuResources(&gRenderDeviceAdapter, nullptr);
    const ConfigRecord savedConfig = Config;
    const SettingsCallTable savedCalls = SettingsCalls;
    // An empty table drops hooks set elsewhere, so going through the screens cannot reach them.
    SettingsCalls = SettingsCallTable{};
    Config = DefaultConfigRecord();
    ASSERT_EQ(InitProfileFolder(tmp.Path().c_str()), 0);
    // Read after InitProfileFolder, which sets the path. File names are appended to it directly.
    const std::string dir = ProfileFolderPath;
    WriteProfile(dir, "Ace.prf", "Ace", 12, 45.5f);
    WriteProfile(dir, "Bo.prf", "Bo", 3, 7.0f);
    WriteProfile(dir, "Cyd.prf", "Cyd", 0, 0.0f);
    ProfileRecord profile;
    InitProfile(profile);
    std::snprintf(profile.name, sizeof profile.name, "Ace");
    // The screens show this local record, so the pointer is cleared before the test ends. Its name
    // is also what the edit screen starts from.
    CurrentProfile = &profile;
    FrontEnd.adapter = &gRenderDeviceAdapter;
    ResetMenuFramework();
    InstallRaceMenuScreens();
    ScreenAfterProfile = 1;

    for (int32_t screen : {1, 2, 3, 4, 5, 6}) {
        GotoScreen(screen);
        if (screen == 4) {
            // Row 2's secondary field waits for a key.
            Screens[4].items[2].value = 2.0f;
            // One key for each update: right moves from the primary field to the secondary one,
            // then return starts the wait.
            MenuKeyFlags[MENU_KEY_RIGHT] = 1;
            CurrentScreen->update(10);
            MenuKeyFlags[MENU_KEY_RETURN] = 1;
            CurrentScreen->update(10);
            ASSERT_EQ(ControlsScreen.waiting, 1);
            // While the row waits, dashes stand in its text in place of a key name.
            EXPECT_NE(std::string(ControlsScreen.list[2]).find("------"), std::string::npos);
        }
        if (screen == 6) {
            MenuItem& field = Screens[6].items[9];
            // Holding the field and updating once opens it for typing.
            field.state |= ITEM_HELD;
            CurrentScreen->update(10);
            for (char c : std::string("Dex")) {
                // LastTypedChar has room for one character, so the menu input has to run after
                // each letter.
                LastTypedChar = static_cast<uint8_t>(c);
                MenuInput(10);
            }
        }
        // The controls screen is drawn without another update, so the picture shows the waiting
        // row just as it was checked.
        const std::vector<uint32_t> pixels = Draw(gRenderDeviceAdapter, screen != 4);
        WritePng("settings-" + std::to_string(screen) + ".png", pixels, 640, 480);
        // A blank or single-coloured picture would not reach this count.
        EXPECT_GT(CountColours(pixels), 30u) << screen;
        if (screen == 5) {
            ASSERT_EQ(ProfileList.entries.size(), 3u);
            EXPECT_EQ(ProfileList.selected, 0);
        }
        if (screen == 6) {
            // The entry begins with the current name, so the typed letters are added to Ace, and
            // the underscore is the cursor.
            EXPECT_STREQ(TextEntry.buffer, "AceDex_");
        }
    }

    // The screen is left before the profile, the adapter and the resources it draws with are taken
    // away.
    LeaveScreen();
    MenuInputMode = 1;
    FrontEnd.adapter = nullptr;
    CurrentProfile = nullptr;
    Config = savedConfig;
    SettingsCalls = savedCalls;
    std::snprintf(ProfileFolderPath, sizeof ProfileFolderPath, ".\\PROFILES");
    ResetKeyNames();
    FreeMenuResources(&gRenderDeviceAdapter);
    FreeLanguageText();
    FreeLoadCache();
    FreeQuadBatch();
}

}  // namespace
