// The options menu, the video screen (working copy, live picture values,
// display modes that fail, the performance test, the race's hidden items)
// and the sound screen (both mixer lines, 3D sound without a sound system).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/OptionsScreens.h"
#include "os/AudioFake.h"
#include "os/MusicDiscFake.h"
#include "os/RecordingRenderDevice.h"
#include "platform/Music.h"
#include "os/ServicesScope.h"
#include "render/DisplayLists.h"
#include "tests/game/SettingsFixture.h"

namespace {

using settingstest::SettingsFixture;

// Test fixture that replaces the settings hooks with lambdas writing into the vectors and counters
// below. A test sets Config, opens a screen by number with GotoScreen, changes item values or
// presses items, lets Step process them, then compares Config, VideoWorkingConfig and the logs.
// The lambdas capture this, so they are usable only while the fixture lives.
struct OptionsScreens : SettingsFixture {
    os::RecordingRenderDevice device;
    std::vector<std::vector<int32_t>> modeCalls, resizeCalls;
    std::vector<std::pair<int32_t, float>> mixer;
    int32_t invalidated = 0, rebuilt = 0;
    // refuse fails just the first mode call since modeCalls was last cleared, so a request fails
    // while the switch back succeeds. refuseAll fails each call until it is reset.
    bool refuse = false, refuseAll = false;

    // The base SetUp runs first, because the hooks and Config values set here go on top of what it
    // prepares. The device is in the services before the display devices are enumerated.
    void SetUp() override {
        SettingsFixture::SetUp();
        os::GetServices().render = &device;
        ASSERT_EQ(EnumerateDisplayDevices(nullptr), 0);
        SettingsCalls.setDisplayMode = [this](int32_t w, int32_t h, int32_t b) {
            modeCalls.push_back({w, h, b});
            // The call is already logged at this point, so a size of 1 means the first one.
            if (refuseAll || (refuse && modeCalls.size() == 1)) return -1;
            return 0;
        };
        SettingsCalls.resizeDisplay = [this](int32_t w, int32_t h) {
            resizeCalls.push_back({w, h});
            return 0;
        };
        SettingsCalls.invalidateTextures = [this] { ++invalidated; };
        SettingsCalls.setMixerVolume = [this](int32_t line, float f) { mixer.emplace_back(line, f); };
        SettingsCalls.recreatePrimaryBuffer = [this](int32_t) {
            ++rebuilt;
            return true;
        };
        // The live mode the tests start from. DisplayModes looks up the same three numbers in the
        // enumerated list, so they must match a mode found there.
        Config.screenWidth = 640;
        Config.screenHeight = 480;
        Config.colourDepth = 16;
    }
    // NoModesLeavesTheSliderFixedAndTheModeKept has freed the lists already, so in that test this
    // call meets empty lists.
    void TearDown() override {
        FreeDisplayDeviceLists();
        SettingsFixture::TearDown();
    }
    // Flattens the selected device's linked mode list, so that a position in the vector equals the
    // value of the mode slider. The pointers refer to the list's own records and die with
    // FreeDisplayDeviceLists. Without a selected device the result is empty.
    static std::vector<const DisplayModeRecord*> Modes() {
        std::vector<const DisplayModeRecord*> out;
        DisplayDeviceRecord* d = nullptr;
        if (GetSelectedDisplayDevice(nullptr, &d) == 0 && d)
            for (const DisplayModeRecord* m = d->modes; m; m = m->next) out.push_back(m);
        return out;
    }
    int32_t IndexOf(uint32_t w, uint32_t h, uint32_t bits) {
        const auto modes = Modes();
        for (size_t i = 0; i < modes.size(); ++i)
            if (modes[i]->desc.width == w && modes[i]->desc.height == h && modes[i]->desc.bitsPerPixel == bits)
                return static_cast<int32_t>(i);
        return -1;
    }
};

TEST_F(OptionsScreens, TheMenuRoutesAndSavesOnTheWayBack) {
    // Each pair is an item of screen 1 and the screen it must open.
    const std::pair<int32_t, int32_t> routes[] = {{1, 5}, {2, 4}, {3, 2}, {4, 3}};
    for (auto [item, screen] : routes) {
        GotoScreen(1);
        Press(1, item);
        EXPECT_EQ(Current(), screen) << item;
    }
    // 0 is no key: it selects the press on item 5, while the other two raise a key flag. All three
    // must land on screen 0 and save exactly once.
    for (int32_t way : {0, MENU_KEY_ESC, MENU_KEY_RETURN}) {
        GotoScreen(1);
        const size_t before = stored.size();
        if (way == 0)
            Press(1, 5);
        else
            Flag(way);
        EXPECT_EQ(Current(), 0);
        EXPECT_EQ(stored.size(), before + 1);
        // The key flag must be used up, or the screen that follows could read the same press
        // again.
        EXPECT_EQ(MenuKeyFlags[MENU_KEY_ESC] + MenuKeyFlags[MENU_KEY_RETURN], 0);
    }
}

TEST_F(OptionsScreens, PictureSlidersActAtOnceAndCancelRestoresTheEntryValues) {
    Config.brightness = 40;
    Config.contrast = 60;
    GotoScreen(2);
    // Opening the screen and stepping without a change must not count as a slider move.
    Step();
    EXPECT_EQ(invalidated, 0);
    It(2, 4).value = 75.4f;
    // The fraction is dropped: 100.9 has to give 100, not 101.
    It(2, 5).value = 100.9f;
    Step();
    EXPECT_EQ(Config.brightness, 75);
    EXPECT_EQ(Config.contrast, 100);
    EXPECT_EQ(invalidated, 1) << "both sliders: one rebuild in the step";
    EXPECT_STREQ(static_cast<const char*>(It(2, 4).text), " 75 %");
    Step();
    EXPECT_EQ(invalidated, 1) << "no change: no rebuild";
    // The performance test rewrites the live record; cancel keeps all of it
    // but the picture, which goes back to what the screen found.
    SettingsCalls.runPerformanceTest = [] {
        // Stands in for the real test and writes straight to Config. The brightness of 5 is there
        // to tell the cases apart: after cancel it must be 40, not 5 and not the slider's 75.
        Config.sceneDetail = 77;
        Config.brightness = 5;
        Config.terrainDetail = 0;
    };
    Press(2, 25);
    EXPECT_EQ(It(2, 6).value, 77.0f);
    EXPECT_EQ(VideoWorkingConfig.sceneDetail, 77);
    const size_t saves = stored.size();
    Flag(MENU_KEY_ESC);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Config.brightness, 40);
    EXPECT_EQ(Config.contrast, 60);
    EXPECT_EQ(Config.sceneDetail, 77);
    EXPECT_EQ(Config.terrainDetail, 0);
    // Putting the picture back needs one more rebuild, which takes the count from 1 to 2.
    EXPECT_EQ(invalidated, 2);
    EXPECT_EQ(stored.size(), saves + 1) << "every way out saves";
}

TEST_F(OptionsScreens, EditsTouchTheWorkingCopyUntilAccepted) {
    Config.particleDetail = 0;
    Config.terrainDetail = 2;
    Config.textureDetail = 0;
    Config.mipMapping = 0;
    Config.bilinearFiltering = 1;
    Config.waitForVsync = 0;
    GotoScreen(2);
    Step();
    Press(2, 10);  // detail level wraps below 0
    EXPECT_EQ(VideoWorkingConfig.particleDetail, 2);
    EXPECT_EQ(It(2, 8).labelTextId, 39);
    Press(2, 11);  // and above 2
    EXPECT_EQ(VideoWorkingConfig.particleDetail, 0);
    Press(2, 18);  // terrain stops at 2
    EXPECT_EQ(VideoWorkingConfig.terrainDetail, 2);
    // Three presses from 2 go to 1, then 0, then stay at 0, so the last one proves the lower stop.
    // Text 155 belongs to value 0.
    Press(2, 17);
    Press(2, 17);
    Press(2, 17);
    EXPECT_EQ(VideoWorkingConfig.terrainDetail, 0);
    EXPECT_EQ(It(2, 7).labelTextId, 155);
    Press(2, 20);  // texture stops at 0
    EXPECT_EQ(VideoWorkingConfig.textureDetail, 0);
    // Texture detail has just two levels: the first press gives 1 and the second must leave it
    // there.
    Press(2, 21);
    Press(2, 21);
    EXPECT_EQ(VideoWorkingConfig.textureDetail, 1);
    EXPECT_EQ(It(2, 19).labelTextId, 159);
    // Items 12, 16 and 23 are switches. Each starts from the value set above and flips once: mip
    // mapping to 1, bilinear filtering to 0, vsync to 1.
    Press(2, 12);
    EXPECT_EQ(It(2, 9).labelTextId, 175);
    Press(2, 16);
    EXPECT_EQ(It(2, 14).labelTextId, 150);
    Press(2, 23);
    EXPECT_EQ(It(2, 22).labelTextId, 193);
    It(2, 6).value = 33.0f;
    Step();
    // Nothing live yet.
    EXPECT_EQ(Config.terrainDetail, 2);
    EXPECT_EQ(Config.mipMapping, 0);
    // Item 2 accepts, and the working copy reaches Config in one go. The chosen mode is still the
    // live one, so the display hook must not be called.
    Press(2, 2);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Config.terrainDetail, 0);
    EXPECT_EQ(Config.textureDetail, 1);
    EXPECT_EQ(Config.mipMapping, 1);
    EXPECT_EQ(Config.bilinearFiltering, 0);
    EXPECT_EQ(Config.waitForVsync, 1);
    EXPECT_EQ(Config.sceneDetail, 33);
    EXPECT_TRUE(modeCalls.empty()) << "the mode did not change";
}

TEST_F(OptionsScreens, DisplayModes) {
    const auto modes = Modes();
    ASSERT_GE(modes.size(), 2u);
    const int32_t at = IndexOf(640, 480, 16);
    ASSERT_GE(at, 0);
    GotoScreen(2);
    EXPECT_EQ(It(2, 3).value, static_cast<float>(at));
    // The range ends just under the count, so the slider's top still cuts to a valid index: with 5
    // modes, 4.9 gives 4.
    EXPECT_FLOAT_EQ(It(2, 3).range, static_cast<float>(modes.size()) - 0.1f);
    // Any index but the live one will do, which is why at least two modes are required above.
    const int32_t other = at == 0 ? 1 : 0;
    const os::DisplayModeDesc want = modes[static_cast<size_t>(other)]->desc;
    It(2, 3).value = static_cast<float>(other);
    Step();
    EXPECT_STREQ(static_cast<const char*>(It(2, 3).text), modes[static_cast<size_t>(other)]->text);

    // A display refusing the mode: back to the live one, the screen stays.
    refuse = true;
    // The first call asks for the new mode and gets -1. The second asks for 640x480x16 again and
    // succeeds, since the log then holds two entries. No resize may follow.
    Press(2, 2);
    EXPECT_EQ(Current(), 2);
    ASSERT_EQ(modeCalls.size(), 2u);
    EXPECT_EQ(modeCalls[1], (std::vector<int32_t>{640, 480, 16}));
    EXPECT_EQ(Config.screenWidth, 640);
    EXPECT_TRUE(resizeCalls.empty());
    // Accepted: switched and resized.
    refuse = false;
    // Emptying the log restarts the count. The screen stayed open, so the slider still holds the
    // refused mode and a second press asks for it again.
    modeCalls.clear();
    Press(2, 2);
    EXPECT_EQ(Current(), 1);
    ASSERT_EQ(modeCalls.size(), 1u);
    EXPECT_EQ(Config.screenWidth, static_cast<int32_t>(want.width));
    EXPECT_EQ(Config.colourDepth, static_cast<int32_t>(want.bitsPerPixel));
    ASSERT_EQ(resizeCalls.size(), 1u);

    // Neither mode works: the one every display has.
    GotoScreen(2);
    // The live mode is now the other one and the slider asks for 640x480x16. With every call
    // refused, only the last call is checked: it must be 640x480x16, and Config must hold that
    // mode despite the refusal.
    It(2, 3).value = static_cast<float>(at);
    Step();
    refuseAll = true;
    modeCalls.clear();
    Press(2, 2);
    EXPECT_EQ(modeCalls.back(), (std::vector<int32_t>{640, 480, 16}));
    EXPECT_EQ(Config.screenWidth, 640);
    EXPECT_EQ(Config.screenHeight, 480);
    EXPECT_EQ(Config.colourDepth, 16);
    refuseAll = false;

    // A mode index past the list (the list changed) takes the first.
    GotoScreen(2);
    It(2, 3).value = 500.0f;
    Step();
    EXPECT_EQ(It(2, 3).value, 0.0f);
    EXPECT_EQ(VideoWorkingConfig.screenWidth, static_cast<int32_t>(modes[0]->desc.width));
}

TEST_F(OptionsScreens, NoModesLeavesTheSliderFixedAndTheModeKept) {
    FreeDisplayDeviceLists();
    // A size other than the fixture's 640x480, so that a wrong fall back to that mode would show
    // in Config.
    Config.screenWidth = 800;
    Config.screenHeight = 600;
    GotoScreen(2);
    EXPECT_NE(It(2, 3).flags & ITEM_VALUE_FIXED, 0);
    EXPECT_FALSE(It(2, 3).range > 0.0f);
    Step();
    Press(2, 2);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(Config.screenWidth, 800);
    EXPECT_TRUE(modeCalls.empty());
}

TEST_F(OptionsScreens, DuringARaceTheModeAndDetailControlsHideAndBackIsThePauseScreen) {
    RaceRunning = 1;
    GotoScreen(2);
    // These items include the mode slider and the terrain, texture and mip mapping controls. The
    // second list, with the picture sliders, scene detail, particle detail and the performance
    // test, stays usable in a race.
    for (int32_t i : {3, 7, 9, 12, 13, 17, 18, 19, 20, 21}) EXPECT_NE(It(2, i).flags & ITEM_HIDDEN, 0) << i;
    for (int32_t i : {4, 5, 6, 8, 10, 11, 25}) EXPECT_EQ(It(2, i).flags & ITEM_HIDDEN, 0) << i;
    Flag(MENU_KEY_ESC);
    EXPECT_EQ(Current(), 8);
    GotoScreen(3);
    Press(3, 2);
    EXPECT_EQ(Current(), 8);
    RaceRunning = 0;
    // The hidden flags sit in the items and outlast a visit, so opening the screen after the race
    // has to clear them.
    GotoScreen(2);
    for (int32_t i : {3, 7, 9}) EXPECT_EQ(It(2, i).flags & ITEM_HIDDEN, 0) << i;
}

TEST_F(OptionsScreens, SoundSetsBothMixerLinesAndTogglesWithoutASoundSystem) {
    Config.effectsVolume = 100;
    Config.musicVolume = 60;
    Config.sound3D = 0;
    Config.reverseStereo = 0;
    GotoScreen(3);
    Step();
    EXPECT_TRUE(mixer.empty());
    It(3, 3).value = 25.0f;
    Step();
    ASSERT_EQ(mixer.size(), 2u);
    // Moving one slider sends both lines, music on 0 before effects on 1: 60 / 100 gives 0.6 and
    // 25 / 100 gives 0.25. The pairs compare floats exactly.
    EXPECT_EQ(mixer[0], std::make_pair(0, 0.6f));
    EXPECT_EQ(mixer[1], std::make_pair(1, 0.25f));
    EXPECT_EQ(Config.effectsVolume, 25);
    It(3, 4).value = 10.0f;
    Step();
    ASSERT_EQ(mixer.size(), 4u);
    EXPECT_EQ(mixer[2], std::make_pair(0, 0.1f));
    EXPECT_EQ(mixer[3], std::make_pair(1, 0.25f));
    EXPECT_STREQ(static_cast<const char*>(It(3, 4).text), " 10 %");
    Press(3, 6);
    EXPECT_EQ(Config.sound3D, 1);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(It(3, 5).labelTextId, 118);
    Press(3, 10);
    EXPECT_EQ(Config.reverseStereo, 1);
    EXPECT_EQ(It(3, 8).labelTextId, 120);
    // The real rebuild with no sound system: the switch still turns.
    SettingsCalls.recreatePrimaryBuffer = DefaultSettingsCalls().recreatePrimaryBuffer;
    AppState.sound = nullptr;
    Press(3, 7);
    EXPECT_EQ(Config.sound3D, 0);
    Flag(MENU_KEY_RETURN);
    EXPECT_EQ(Current(), 1);
}

TEST_F(OptionsScreens, BothGainsReachTheAudioFakes) {
    os::RecordingAudioDevice audio;
    os::RecordingMusicDisc disc;
    os::GetServices().audio = &audio;
    os::GetServices().music = &disc;
    // The mixer is reset and its volumes saved while the fakes are in the services, before the
    // default hook takes the recorder's place. From then on slider moves reach the devices.
    ResetMixer();
    SaveMixerVolumes();
    SettingsCalls.setMixerVolume = DefaultSettingsCalls().setMixerVolume;
    Config.effectsVolume = 100;
    Config.musicVolume = 60;
    GotoScreen(3);
    It(3, 3).value = 30.0f;
    Step();
    EXPECT_NEAR(audio.masterGain, 0.3f, 1e-3f);
    EXPECT_NEAR(disc.Gain(), 0.6f, 1e-3f);
    It(3, 4).value = 80.0f;
    Step();
    // Moving the music slider must leave the effects gain at 0.3.
    EXPECT_NEAR(audio.masterGain, 0.3f, 1e-3f);
    EXPECT_NEAR(disc.Gain(), 0.8f, 1e-3f);
    LeaveScreen();
    ResetMixer();
    // Both fakes are locals of this test, so the services must drop their pointers before it
    // returns. The screen is left and the mixer reset first, while the fakes still exist.
    os::GetServices().audio = nullptr;
    os::GetServices().music = nullptr;
}

// Values that pick texts come from a stored record the loader clamps.
TEST_F(OptionsScreens, StoredValuesOutOfRangeShowTextsInRange) {
    ConfigRecord wild = DefaultConfigRecord();
    wild.terrainDetail = 9;
    wild.textureDetail = -4;
    wild.particleDetail = 77;
    wild.mipMapping = 5;
    wild.sceneDetail = 1000;
    wild.effectsVolume = -20;
    uint8_t bytes[CONFIG_RECORD_SIZE];
    // The wild values go through encoding and decoding because the limits are applied on that
    // path. Writing them straight into Config would bypass it.
    EncodeConfigRecord(wild, bytes);
    ASSERT_TRUE(DecodeConfigRecord(bytes, sizeof bytes, &Config));
    GotoScreen(2);
    Step();
    // The checks accept any text of the setting's own group, three for terrain (155 to 157) and
    // two for texture (158 and 159), without fixing which one a bad value gets.
    EXPECT_GE(It(2, 7).labelTextId, 155);
    EXPECT_LE(It(2, 7).labelTextId, 157);
    EXPECT_GE(It(2, 19).labelTextId, 158);
    EXPECT_LE(It(2, 19).labelTextId, 159);
    EXPECT_GE(It(2, 8).labelTextId, 37);
    EXPECT_LE(It(2, 8).labelTextId, 39);
    EXPECT_GE(It(2, 9).labelTextId, 174);
    EXPECT_LE(It(2, 9).labelTextId, 175);
    EXPECT_LE(VideoWorkingConfig.sceneDetail, 100);
    GotoScreen(3);
    Step();
    EXPECT_GE(Config.effectsVolume, 0);
}

}  // namespace
