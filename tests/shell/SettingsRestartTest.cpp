// The settings screens' changes stored through the set-up's store and shown
// again after a restart over the same store (the language back to English).
#include <gtest/gtest.h>

#include "base/ConfigRecord.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/OptionsScreens.h"
#include "game/SettingsCalls.h"
#include "shell/Config.h"
#include "shell/Setup.h"
#include "tests/shell/SetupTestSupport.h"

namespace {

const char* kKey = "Software\\Morvex\\Trelk2000";

// The screens, the set-up and the registry share the global Config and SettingsCalls. The member
// initialisers copy both before SetUp overwrites them, and TearDown puts the copies back.
struct SettingsRestart : ::testing::Test {
    MemoryRegistry registry;
    SetupEnvironment env;
    std::vector<SetupDisplayEntry> displays = {Display("Primary / HAL", 0, 4)};
    SettingsCallTable savedCalls = SettingsCalls;
    ConfigRecord savedConfig = Config;

    void SetUp() override {
        Config = DefaultConfigRecord();
        env.registry = &registry;
        env.caption = "Caption";
        env.enumerateDisplays = [](void* self) { return static_cast<SettingsRestart*>(self)->displays; };
        env.enumerateContext = this;
        env.sounds = {Sound("Default", 0)};
        SettingsCalls = SettingsCallTable{};
        // The table is otherwise empty, so this entry is what carries a screen's save to
        // SaveConfig and on into the registry that Start opened.
        SettingsCalls.saveConfig = [] { SaveConfig(); };
        ResetMenuFramework();
        InstallRaceMenuScreens();
        RaceRunning = 0;
    }
    void TearDown() override {
        // A screen's leave handler can store settings, so it has to run while the store is open
        // and the call table still leads to SaveConfig. Restoring the globals first would break
        // that.
        LeaveScreen();
        SaveConfigAndClose();
        SettingsCalls = savedCalls;
        Config = savedConfig;
    }
    // Show is 0, so the set-up loads the record and picks devices without a dialog. Success is 1.
    int32_t Start() {
        bool noDisplay = false;
        return RunSetupIn(env, "Title", nullptr, nullptr, nullptr, 0, kKey, &noDisplay);
    }
    static MenuItem& It(int32_t s, int32_t i) { return Screens[s].items[i]; }
    // Runs one update, then clears the activation flags so that a press lasts for a single update.
    // The item list is read after the update, which may have changed the screen.
    static void Step() {
        if (CurrentScreen && CurrentScreen->update) CurrentScreen->update(10);
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) m->state &= ~ITEM_ACTIVATED;
    }
    static void Press(int32_t s, int32_t i) {
        It(s, i).state |= ITEM_ACTIVATED;
        Step();
    }
};

TEST_F(SettingsRestart, WhatTheScreensStoredIsShownAfterARestart) {
    ASSERT_EQ(Start(), 1);
    Config.language = 2;
    GotoScreen(OPTIONS_SCREEN);
    Press(1, 3);
    ASSERT_EQ(CurrentScreen, &Screens[VIDEO_SCREEN]);
    // Nothing reads this value until the update inside the next Press, which must come before the
    // accept.
    It(2, 6).value = 33.0f;
    Press(2, 17);
    Press(2, 12);
    Press(2, 2);  // accept: the leave handler stores
    ASSERT_EQ(CurrentScreen, &Screens[OPTIONS_SCREEN]);
    Press(1, 4);
    It(3, 3).value = 20.0f;
    It(3, 4).value = 45.0f;
    Step();
    Press(3, 9);
    Press(3, 6);
    Press(3, 2);
    Press(1, 5);  // the options menu stores the sound settings on its way out
    ASSERT_EQ(CurrentScreen, &Screens[0]);
    // The presses step some settings on from their defaults, so those are compared with this copy
    // and not with fixed numbers.
    const ConfigRecord before = Config;
    LeaveScreen();
    SaveConfigAndClose();

    // A restart over the same store.
    Config = DefaultConfigRecord();
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(Config.language, 0);
    EXPECT_EQ(Config.sceneDetail, 33);
    EXPECT_EQ(Config.terrainDetail, before.terrainDetail);
    EXPECT_EQ(Config.mipMapping, before.mipMapping);
    EXPECT_EQ(Config.effectsVolume, 20);
    EXPECT_EQ(Config.musicVolume, 45);
    EXPECT_EQ(Config.reverseStereo, 1);
    EXPECT_EQ(Config.sound3D, before.sound3D);
    GotoScreen(VIDEO_SCREEN);
    Step();
    EXPECT_EQ(It(2, 6).value, 33.0f);
    // The label is a base text id plus the setting: a terrain detail of 2 would show text 157.
    EXPECT_EQ(It(2, 7).labelTextId, 155 + before.terrainDetail);
    EXPECT_EQ(It(2, 9).labelTextId, 174 + before.mipMapping);
    GotoScreen(SOUND_SCREEN);
    Step();
    EXPECT_EQ(It(3, 3).value, 20.0f);
    EXPECT_EQ(It(3, 4).value, 45.0f);
    EXPECT_EQ(It(3, 8).labelTextId, 120);
}

}  // namespace
