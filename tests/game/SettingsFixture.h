// What the settings screens' tests share: a profile in a temporary profiles
// folder, the scripted input source behind the input layer, a recorder of
// every stored settings record, and steps of the current screen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "game/GameFlow.h"
#include "game/KeyNames.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "game/SettingsCalls.h"
#include "net/NetSession.h"
#include "os/InputScripted.h"
#include "os/PathsTempFolder.h"
#include "os/Services.h"
#include "platform/Input.h"
#include "sim/PlayerInput.h"

namespace settingstest {

using StoredConfig = std::array<uint8_t, CONFIG_RECORD_SIZE>;

// SetUp swaps the game's globals for test ones and TearDown puts them back, so one test's settings
// do not reach the next. PressCode takes the long way, from the scripted source through PollInput
// to the current screen's update, while Press and Flag skip the input layer and set an item's
// state or a menu key flag directly. All three end in Step, which runs one update of whichever
// screen is current. Saves made through the SettingsCalls hook arrive encoded in the stored list,
// and ReadBack and Decoded turn stored bytes into records again.
struct SettingsFixture : ::testing::Test {
    os::ScriptedInputSource input;
    os::TempFolder folder;
    ProfileRecord profile{};
    // The three saved copies are taken while the fixture is constructed, which is before SetUp
    // overwrites the globals.
    ConfigRecord savedConfig = Config;
    SettingsCallTable savedCalls = SettingsCalls;
    os::Services savedServices = os::GetServices();
    std::vector<StoredConfig> stored;  // each settings save, in order

    void SetUp() override {
        ResetMenuFramework();
        InstallRaceMenuScreens();
        Config = DefaultConfigRecord();
        os::GetServices().input = &input;
        input.present[2] = true;
        InitInput(nullptr, nullptr);
        SetInputActive(1);
        ASSERT_EQ(InitProfileFolder(folder.Path().c_str()), 0);
        ProfileFolderFailed = 0;
        InitProfile(profile);
        std::snprintf(profile.name, sizeof profile.name, "Tester");
        CurrentProfile = &profile;
        // Encoding at the moment of the save keeps each entry as it was then, whatever happens to
        // Config later.
        SettingsCalls.saveConfig = [this] {
            StoredConfig b{};
            EncodeConfigRecord(Config, b.data());
            stored.push_back(b);
        };
        RaceRunning = 0;
        SetNetSessionStateForTest(0);
        ResetKeyNames();
    }
    void TearDown() override {
        // The screen is left first, while the profile, the input source and the save hook are
        // still in place.
        LeaveScreen();
        ReleaseControllerDevice();
        ReleaseInput();
        CurrentProfile = nullptr;
        Config = savedConfig;
        SettingsCalls = savedCalls;
        os::GetServices() = savedServices;
        RaceRunning = 0;
        SetNetSessionStateForTest(0);
        ProfileFolderFailed = 0;
        std::snprintf(ProfileFolderPath, sizeof ProfileFolderPath, ".\\PROFILES");
        ResetKeyNames();
    }

    static MenuItem& It(int32_t screen, int32_t item) { return Screens[screen].items[item]; }
    static int32_t Current() {
        for (int32_t s = 0; s < SCREEN_COUNT; ++s)
            if (CurrentScreen == &Screens[s]) return s;
        return -1;
    }
    static void Step() {
        if (CurrentScreen && CurrentScreen->update) CurrentScreen->update(10);
        // CurrentItems is read after the update, so the list that is current by then is the one
        // cleared. An activation lasts one step.
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) m->state &= ~ITEM_ACTIVATED;
    }
    static void Press(int32_t screen, int32_t item) {
        // A failed assertion leaves only Press, not the calling test.
        ASSERT_EQ(Current(), screen);
        It(screen, item).state |= ITEM_ACTIVATED;
        Step();
    }
    static void Flag(int32_t key) {
        MenuKeyFlags[key] = 1;
        Step();
        MenuKeyFlags[key] = 0;
    }
    // A key (scan code) goes down for one poll and one step, then up again.
    void PressCode(int32_t code) {
        // Joystick codes lie above mouse codes, so the highest range is tested first; in the other
        // order a joystick button would pass for a mouse button.
        if (code >= INPUT_JOYSTICK_BUTTON_FIRST)
            input.SetJoystickButton(code - INPUT_JOYSTICK_BUTTON_FIRST, true);
        else if (code >= INPUT_MOUSE_BUTTON_FIRST)
            input.SetMouseButton(code - INPUT_MOUSE_BUTTON_FIRST, true);
        else
            input.PressKey(code);
        PollInput();
        Step();
        if (code >= INPUT_JOYSTICK_BUTTON_FIRST)
            input.SetJoystickButton(code - INPUT_JOYSTICK_BUTTON_FIRST, false);
        else if (code >= INPUT_MOUSE_BUTTON_FIRST)
            input.SetMouseButton(code - INPUT_MOUSE_BUTTON_FIRST, false);
        else
            input.ReleaseKey(code);
        // The second poll shows the release to the input layer, so that the next press counts as a
        // new one. No step follows it.
        PollInput();
    }
    static ProfileRecord ReadBack(const char* name) {
        ProfileRecord r{};
        EXPECT_EQ(LoadProfile(r, name), 0) << name;
        return r;
    }
    static ConfigRecord Decoded(const StoredConfig& b) {
        ConfigRecord r = DefaultConfigRecord();
        EXPECT_TRUE(DecodeConfigRecord(b.data(), b.size(), &r));
        return r;
    }
};

}  // namespace settingstest
