// The settings screens played through the whole front end by a scripted
// player: a new profile typed and saved, a key bound on the controls screen,
// a video and a sound setting changed, back out with Esc and quit; then the
// stored profile and settings read back. Twice, to the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/GameMain.h"
#include "game/Menu.h"
#include "game/Profile.h"
#include "game/SettingsCalls.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/PathsTempFolder.h"
#include "os/Rand.h"
#include "os/RecordingRenderDevice.h"
#include "os/Services.h"
#include "platform/Input.h"
#include "render/QuadBatcher.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/game/MenuDriver.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/ModuleScope.h"
#include "world/WorldList.h"

namespace {

// One run sets up a display, a clock, an input source and a folder of its own, queues a script of
// menu steps, and lets GameMain play it. The poll hook moves the clock and the save hook captures
// the settings, while the menu driver notes the screens it passes. RunResult carries what is left
// afterwards out of the run, since the temporary folder goes with it. The test checks the first
// result in detail and then compares the stored bytes of a second run with it.
struct RunResult {
    std::string profileBytes;
    std::vector<uint8_t> config;
    bool done = false;
    std::vector<int32_t> screens;
};

struct SettingsFlowRun : ::testing::Test {
    // Both hook tables are copied before a run changes them. RunOnce restores Frame itself, while
    // SettingsCalls waits for TearDown.
    FrameCalls savedFrame = Frame;
    SettingsCallTable savedCalls = SettingsCalls;

    void TearDown() override {
        Frame = savedFrame;
        SettingsCalls = savedCalls;
    }

    RunResult RunOnce() {
        RunResult result;
        os::ManualClock clock{1000};
        os::ScriptedInputSource input;
        os::RecordingRenderDevice device;
        // Locals are destroyed in reverse order, so the clock, the input source and the device
        // declared above outlive the display that uses the device.
        testsupport::DisplayScope display{&device};
        os::ScriptedWindow& window = display.window;
        os::TempFolder folder;
        EXPECT_TRUE(display.HeapCreated());
        BuildMathTables();
        os::GetServices().clock = &clock;
        os::GetServices().window = &window;
        os::GetServices().input = &input;
        EXPECT_TRUE(window.Create({}));
        window.focused = true;
        AppState = AppStateRecord{};
        AppState.window = &window;
        EXPECT_EQ(display.Start(), 0);
        EXPECT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        // Held in an optional so that the scope can be ended by hand below, while the display is
        // still up.
        std::optional<testsupport::ObjectManagerScope> objects;
        objects.emplace();
        InitInput(nullptr, &window);
        SetInputActive(1);
        Config = DefaultConfigRecord();
        Config.lastProfile[0] = 0;
        // Known starting values, which the test later expects to have gone down: detail below 50
        // and effects below 100.
        Config.sceneDetail = 50;
        Config.effectsVolume = 100;
        EXPECT_TRUE(folder.MakeFolder("Tracks"));
        std::snprintf(TracksFolder, sizeof TracksFolder, "%sTracks/", folder.Path().c_str());
        // The temporary folder stands in for the program's own, so the profile is later found in
        // Profiles/ beneath it.
        std::snprintf(ProgramPath, sizeof ProgramPath, "%s", folder.Path().c_str());
        TrackArchivePath[0] = 0;
        ResetMenuFramework();
        // A fixed seed gives both runs the same random numbers, which the comparison of their
        // bytes relies on.
        os::SeedRand(77);
        // Each save replaces the whole record, so the result ends up with the last one.
        SettingsCalls.saveConfig = [&result] {
            result.config.assign(CONFIG_RECORD_SIZE, 0);
            EncodeConfigRecord(Config, result.config.data());
        };
        SettingsCalls.setMixerVolume = [](int32_t, float) {};

        // Time moves by 10 for each poll and not with the real clock, so a slow machine plays the
        // same run.
        Frame.pollInput = [&] {
            clock.Advance(10);
            PollInput();
        };
        // The driver calls only queue steps; nothing is played until GameMain runs. Then wraps a
        // change that has to wait for its turn, such as holding the name field once screen 6 is
        // up.
        menutest::MenuDriver driver;
        // Options through the profile list (the first destination asks for a profile).
        driver.Click(0, 8);
        driver.WaitScreen(5);
        driver.Click(5, 2);
        driver.WaitScreen(6);
        driver.Then([] { Screens[6].items[9].state |= ITEM_HELD; });
        driver.Idle(2);
        driver.Type("Ace\r");
        driver.Idle(2);
        driver.Click(6, 1);
        driver.WaitScreen(5);
        driver.Key(MENU_KEY_RETURN);
        driver.WaitScreen(1);
        // Controls: the throttle (row 0, primary) gets A.
        driver.Click(1, 2);
        driver.WaitScreen(4);
        driver.Key(MENU_KEY_RETURN);
        driver.Idle(2);
        // The key goes through the scripted source and not a menu flag, because the controls
        // screen has to see a real scan code. It stays down over the idle steps so that a poll can
        // catch it.
        driver.Then([&input] { input.PressKey(30); });
        driver.Idle(2);
        driver.Then([&input] { input.ReleaseKey(30); });
        driver.Idle(2);
        driver.Key(MENU_KEY_ESC);
        driver.WaitScreen(1);
        // Video: scene detail down, accepted.
        driver.Click(1, 3);
        driver.WaitScreen(2);
        driver.Drag(2, 6, -40);
        driver.Idle(2);
        driver.Click(2, 2);
        driver.WaitScreen(1);
        // Sound: effects down, back with Esc.
        driver.Click(1, 4);
        driver.WaitScreen(3);
        driver.Drag(3, 3, -60);
        driver.Idle(2);
        driver.Key(MENU_KEY_ESC);
        driver.WaitScreen(1);
        driver.Key(MENU_KEY_ESC);
        driver.WaitScreen(0);
        driver.Click(0, 9);
        // A bound on the script, so that a screen that never comes ends the run with Done false
        // instead of hanging it.
        driver.limit = 20000;
        driver.Install();
        GameMain(nullptr);
        driver.Uninstall();
        result.done = driver.Done();
        result.screens = driver.screensSeen;
        // Read while the temporary folder still exists. A missing file leaves the string empty,
        // and the decode in the test then fails.
        std::ifstream in(folder.Path() + "Profiles/Ace.prf", std::ios::binary);
        result.profileBytes.assign(std::istreambuf_iterator<char>(in), {});
        // The poll hook refers to this function's clock, so it must be gone before the function
        // returns.
        Frame = savedFrame;
        ReleaseInput();
        FreeQuadBatch();
        objects.reset();
        AppState = AppStateRecord{};
        // These globals point into the temporary folder, which is removed on return.
        TracksFolder[0] = ProgramPath[0] = 0;
        FreeWorldList();
        std::snprintf(ProfileFolderPath, sizeof ProfileFolderPath, ".\\PROFILES");
        return result;
    }
};

TEST_F(SettingsFlowRun, ProfileKeysVideoAndSoundThroughTheMenusAreStored) {
    const RunResult first = RunOnce();
    ASSERT_TRUE(first.done) << "the script stopped early";
    // Screen 1 comes back after each of 4, 2 and 3, so the list also shows that every settings
    // screen returned to the options menu.
    EXPECT_EQ(first.screens, (std::vector<int32_t>{0, 5, 6, 5, 1, 4, 1, 2, 1, 3, 1, 0}));
    ProfileRecord stored{};
    ASSERT_TRUE(DecodeProfileFile(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(first.profileBytes.data()), first.profileBytes.size()),
        stored));
    EXPECT_STREQ(stored.name, "Ace");
    // Control 0 is the throttle's primary key, and 30 is the scan code pressed in the script.
    EXPECT_EQ(GetProfileControl(stored, 0), 30u);
    ConfigRecord config{};
    ASSERT_TRUE(DecodeConfigRecord(first.config.data(), first.config.size(), &config));
    EXPECT_STREQ(config.lastProfile, "Ace");
    EXPECT_LT(config.sceneDetail, 50);
    EXPECT_LT(config.effectsVolume, 100);

    // The second run starts in the same process, so a difference would point to state left by the
    // first or to something that depends on time.
    const RunResult second = RunOnce();
    ASSERT_TRUE(second.done);
    EXPECT_EQ(second.profileBytes, first.profileBytes);
    EXPECT_EQ(second.config, first.config);
}

}  // namespace
