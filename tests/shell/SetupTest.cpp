/*
 * Runs the whole set-up against an in-memory registry and a scripted dialog. A run loads the
 * stored record or the defaults, writes it back, matches the stored guids to the devices found,
 * shows the dialog if asked and possible, and then saves the record and fills the caller's guids.
 * A cancelled dialog stops before that last step. The counts of registry writes and dialog runs
 * tell how far a run got. The store stays open after a run for later saves, so it has to be closed
 * at the end.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "os/MessageBox.h"
#include "os/SetupDialogView.h"
#include "os/UrlOpener.h"
#include "shell/Setup.h"
#include "tests/shell/SetupTestSupport.h"

namespace {

const char* kKey = "Software\\Morvex\\Trelk2000";

// The set-up gets pointers to the registry, message boxes, view and link opener below, so a test
// can script them before a run and inspect them after it.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config = DefaultConfigRecord();
        displays = {Display("Primary / HAL", 0, 4), Display("Second / HAL", 7, 4)};
        sounds = {Sound("Default", 0), Sound("Card B", 9, true, true)};
        env.registry = &registry;
        env.messages = &messages;
        env.view = &view;
        env.urls = &urls;
        env.caption = "Caption";
        // The displays are read from the fixture at each enumeration, so a test can change them
        // until it calls Run. The sounds are copied into the environment below, so a test has to
        // change env.sounds instead.
        env.enumerateDisplays = [](void* self) { return static_cast<SetupTest*>(self)->displays; };
        env.enumerateContext = this;
        env.sounds = sounds;
    }
    // The set-up would otherwise keep using this test's registry after the fixture is gone.
    void TearDown() override { SaveConfigAndClose(); }

    // Puts the bytes straight into the map, so it does not add to the write count that the tests
    // check.
    void Store(const std::vector<uint8_t>& bytes) {
        registry.keys[kKey]["Config"] = os::RegistryValue::Binary(bytes.data(), bytes.size());
    }
    std::vector<uint8_t> Stored() { return registry.keys[kKey]["Config"].data; }
    // By default the dialog is asked for and the caller takes no guids back; null is accepted for
    // each of the three.
    int32_t Run(int32_t show = 1, uint8_t* driver = nullptr, uint8_t* device = nullptr, uint8_t* sound = nullptr) {
        return RunSetupIn(env, "Title", driver, device, sound, show, kKey, &noDisplay);
    }

    MemoryRegistry registry;
    os::RecordingMessageBoxes messages;
    os::ScriptedSetupDialogView view;
    os::RecordingUrlOpener urls;
    SetupEnvironment env;
    std::vector<SetupDisplayEntry> displays;
    std::vector<SetupSoundEntry> sounds;
    bool noDisplay = false;
};

// A stored value of the wrong size or version gives way to the defaults, which
// are written back before the dialog opens.
TEST_F(SetupTest, BadStoredValuesAreReplacedByDefaults) {
    ConfigRecord custom = DefaultConfigRecord();
    custom.laps = 6;
    // The encoded record is 368 bytes and starts with version 18. The bad copies have 367 bytes,
    // 369 bytes and version 17, so a single byte too few or too many is enough to be refused.
    std::vector<uint8_t> good = Encoded(custom);
    std::vector<uint8_t> v17 = good;
    v17[0] = 17;
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    for (const auto& bad : {shorter, longer, v17}) {
        Config = DefaultConfigRecord();
        Store(bad);
        ASSERT_TRUE(LoadConfigFromStore(&registry, kKey));
        EXPECT_EQ(Config.laps, 4);
        EXPECT_EQ(Stored().size(), 368u);
        EXPECT_EQ(Stored()[0], 18);
    }
    // The unspoiled bytes load with their 6 laps, which shows that the bad copies failed for their
    // size or version alone.
    Store(good);
    ASSERT_TRUE(LoadConfigFromStore(&registry, kKey));
    EXPECT_EQ(Config.laps, 6);
}

TEST_F(SetupTest, StoreIsWrittenBeforeTheDialogOpens) {
    // Stays -1 if the dialog never runs. The view notes the write count at the moment it is shown:
    // 1 for the write-back at load, then 2 once OK has saved.
    int writesWhenShown = -1;
    struct PeekView final : os::SetupDialogView {
        MemoryRegistry* registry;
        int* writes;
        bool Available() override { return true; }
        int Run(os::SetupDialogController&) override {
            *writes = registry->writes;
            return os::SETUP_COMMAND_OK;
        }
    } peek;
    peek.registry = &registry;
    peek.writes = &writesWhenShown;
    env.view = &peek;
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(writesWhenShown, 1);
    EXPECT_EQ(registry.writes, 2);
}

// The stored 2 is valid, yet the start puts the language back to 0.
TEST_F(SetupTest, LanguageIsZeroAfterEveryStart) {
    ConfigRecord stored = DefaultConfigRecord();
    stored.language = 2;
    Store(Encoded(stored));
    EXPECT_EQ(Run(0), 1);
    EXPECT_EQ(Config.language, 0);
}

// Without the key there is nowhere to load from or save to, so the run ends before the dialog.
TEST_F(SetupTest, KeyUnavailableReturnsZero) {
    registry.failOpen = true;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(view.runs, 0);
}

TEST_F(SetupTest, WithoutDialogDevicesAreStillChosenAndSaved) {
    // The guids stored are those of the second display and the second sound device, so the results
    // show a match by guid and not just the first entry.
    ConfigRecord stored = DefaultConfigRecord();
    stored.displayDriverGuid[0] = 7;
    stored.displayDeviceGuid[0] = 4;
    stored.soundDeviceGuid[0] = 9;
    stored.sound3D = 1;
    Store(Encoded(stored));
    uint8_t driver[16] = {}, device[16] = {}, sound[16] = {};
    EXPECT_EQ(Run(0, driver, device, sound), 1);
    EXPECT_EQ(view.runs, 0);
    EXPECT_EQ(driver[0], 7);
    EXPECT_EQ(device[0], 4);
    EXPECT_EQ(sound[0], 9);
    EXPECT_EQ(Config.sound3D, 1);  // same device: options kept
    EXPECT_EQ(registry.writes, 2);
}

// The dialog is asked for, but the view can't be shown. The run goes on with the stored choices
// and still succeeds.
TEST_F(SetupTest, NoDisplayToShowOnSkipsTheDialog) {
    view.available = false;
    EXPECT_EQ(Run(1), 1);
    EXPECT_EQ(view.runs, 0);
}

TEST_F(SetupTest, StoredDevicesGoneFallBackToFirstAndResetSound) {
    ConfigRecord stored = DefaultConfigRecord();
    // No display has 0x55 and no sound device has 0x66, so both fall back to entry 0. The sound
    // options belonged to the lost device and go back to their defaults.
    stored.displayDriverGuid[0] = 0x55;
    stored.soundDeviceGuid[0] = 0x66;
    stored.sound3D = 1;
    stored.reverseStereo = 1;
    stored.effectsVolume = 10;
    stored.musicVolume = 20;
    Store(Encoded(stored));
    // Starts from 1 so that the 0 expected below must have been written by the run.
    uint8_t driver[16] = {1}, sound[16] = {1};
    EXPECT_EQ(Run(0, driver, nullptr, sound), 1);
    EXPECT_EQ(driver[0], 0);
    EXPECT_EQ(sound[0], 0);
    EXPECT_EQ(Config.sound3D, 0);
    EXPECT_EQ(Config.reverseStereo, 0);
    EXPECT_EQ(Config.effectsVolume, 100);
    EXPECT_EQ(Config.musicVolume, 60);
    EXPECT_EQ(Config.displayDriverGuid[0], 0);
    ConfigRecord saved{};
    const std::vector<uint8_t> bytes = Stored();
    ASSERT_TRUE(DecodeConfigRecord(bytes.data(), bytes.size(), &saved));
    EXPECT_EQ(saved.musicVolume, 60);
}

TEST_F(SetupTest, NoDisplayDeviceEndsWithMessage) {
    displays.clear();
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(noDisplay);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Caption");
    EXPECT_EQ(messages.shown[0].text, "There's no available video card for the game.");
}

TEST_F(SetupTest, NoSoundDeviceWarnsAndZeroesTheGuid) {
    // The game can run without sound, so this is a warning and the result is still 1. The record's
    // guid is cleared, but the caller's buffer keeps its value.
    env.sounds.clear();
    uint8_t sound[16] = {0x42};
    EXPECT_EQ(Run(0, nullptr, nullptr, sound), 1);
    EXPECT_EQ(sound[0], 0x42);  // left alone
    for (uint8_t b : Config.soundDeviceGuid) EXPECT_EQ(b, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Can't find any audio device.\nThe game won't play any sound.");
}

TEST_F(SetupTest, CancelReturnsZeroWithoutSavingOrFilling) {
    // A choice is made before the cancel, to show that it reaches neither the store nor the
    // caller.
    view.steps = {{IDC_DISPLAY_DEVICE, 1}, {os::SETUP_COMMAND_CANCEL, 0}};
    uint8_t driver[16] = {0x33};
    EXPECT_EQ(Run(1, driver), 0);
    EXPECT_EQ(driver[0], 0x33);
    EXPECT_EQ(registry.writes, 1);  // only the write-back at load
}

// Follows the choices to both places they must reach: the caller's buffers and the record decoded
// from the store.
TEST_F(SetupTest, DialogChoicesAreSavedAndReturned) {
    view.steps = {{IDC_DISPLAY_DEVICE, 1}, {IDC_DISPLAY_MODE, 2}, {IDC_SOUND_DEVICE, 1}, {os::SETUP_COMMAND_OK, 0}};
    uint8_t driver[16] = {}, sound[16] = {};
    EXPECT_EQ(Run(1, driver, nullptr, sound), 1);
    EXPECT_EQ(driver[0], 7);
    EXPECT_EQ(sound[0], 9);
    ConfigRecord saved{};
    const std::vector<uint8_t> bytes = Stored();
    ASSERT_TRUE(DecodeConfigRecord(bytes.data(), bytes.size(), &saved));
    EXPECT_EQ(saved.screenWidth, 1024);
    EXPECT_EQ(saved.colourDepth, 32);
    EXPECT_EQ(saved.displayDriverGuid[0], 7);
    EXPECT_EQ(saved.soundDeviceGuid[0], 9);
}

// Saving after the run works because the set-up keeps the registry and key it was given.
TEST_F(SetupTest, SaveConfigWritesTheRecord) {
    EXPECT_EQ(Run(0), 1);
    Config.laps = 3;
    EXPECT_EQ(SaveConfig(), 0);
    ConfigRecord saved{};
    const std::vector<uint8_t> bytes = Stored();
    ASSERT_TRUE(DecodeConfigRecord(bytes.data(), bytes.size(), &saved));
    EXPECT_EQ(saved.laps, 3);
}

TEST_F(SetupTest, LinkAddressesAreSettings) {
    registry.keys[kKey]["NewsPage"] = os::RegistryValue::String("https://news.example/today");
    // Not a web address, so the default home page is used in its place.
    registry.keys[kKey]["HomePage"] = os::RegistryValue::String("file:///etc/passwd");
    const SetupLinks links = LoadSetupLinks(&registry, kKey);
    EXPECT_EQ(links.news, "https://news.example/today");
    EXPECT_EQ(links.home, DefaultSetupLinks().home);
    // The script has no OK step; when it runs out the dialog counts as accepted, so the run
    // returns 1.
    view.steps = {{IDC_LINK_NEWS, 0}, {IDC_LINK_HOME, 0}};
    EXPECT_EQ(Run(1), 1);
    EXPECT_EQ(urls.opened, (std::vector<std::string>{"https://news.example/today", DefaultSetupLinks().home}));
}

TEST(SetupTable, NamesAndFilters) {
    EXPECT_EQ(MakeSetupDeviceName("Driver", "Device"), "Driver / Device");
    // The joined name would be 100 + 3 + 100 = 203 characters and is cut to 127.
    EXPECT_EQ(MakeSetupDeviceName(std::string(100, 'a'), std::string(100, 'b')).size(), 127u);
}

}  // namespace
