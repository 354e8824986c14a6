/*
 * Drives the set-up dialog's model without a window: commands go in as control ids with a value,
 * and the tests read back the record, the selections and the notices. The model works directly on
 * the fixture's record and device tables, so a choice shows in the record at once and a changed
 * table affects the next model. Open must come before checks on modes, capabilities or options,
 * because it matches the stored mode and drops the options the display can't do.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "os/UrlOpener.h"
#include "tests/shell/SetupTestSupport.h"

namespace {

// The model holds pointers to the members declared above it. Being declared last, it is destroyed
// first, so those pointers stay valid for its whole life.
class SetupDialogModelTest : public ::testing::Test {
protected:
    void SetUp() override { record = DefaultConfigRecord(); }
    // Builds a new model and destroys the previous one, so a reference from an earlier call is
    // dead afterwards. The model is not opened here, which lets a test change the record or the
    // tables first.
    SetupDialogModel& Make(int32_t display = 0, int32_t sound = 0) {
        model = std::make_unique<SetupDialogModel>(&record, &displays, display, &sounds, sound, "Title", "Caption",
                                                   DefaultSetupLinks(), &urls);
        return *model;
    }
    std::vector<std::string> NoticeTexts() {
        std::vector<std::string> out;
        for (const os::SetupNotice& n : model->TakeNotices()) out.push_back(n.text);
        return out;
    }

    ConfigRecord record;
    std::vector<SetupDisplayEntry> displays{Display("A / HAL", 0, 1), Display("B / HAL", 2, 3)};
    std::vector<SetupSoundEntry> sounds{Sound("Default", 0), Sound("Card", 5, false, true)};
    os::RecordingUrlOpener urls;
    std::unique_ptr<SetupDialogModel> model;
};

// The display offers three modes, and 800 x 600 is the second, so position 1 is selected. A stored
// mode that is found raises no notice.
TEST_F(SetupDialogModelTest, OpeningSelectsTheStoredMode) {
    record.screenWidth = 800;
    record.screenHeight = 600;
    SetupDialogModel& m = Make();
    m.Open();
    EXPECT_EQ(m.ModeSelection(), 1);
    EXPECT_EQ(m.ModeItems().size(), 3u);
    EXPECT_TRUE(NoticeTexts().empty());
    const os::SetupDialogContents c = m.Contents();
    EXPECT_EQ(c.title, "Title");
    EXPECT_EQ(c.displayDevices.items, (std::vector<std::string>{"A / HAL", "B / HAL"}));
    EXPECT_TRUE(c.soundDevices.enabled);
    EXPECT_EQ(c.okButton.label, "Let's Rock !");
    ASSERT_EQ(c.links.size(), 3u);
}

// The fallback is written into the record itself, not just shown in the list, and the user is told
// about it.
TEST_F(SetupDialogModelTest, UnofferedModeFallsBackTo640x480x16) {
    record.screenWidth = 1600;
    record.screenHeight = 1200;
    SetupDialogModel& m = Make();
    m.Open();
    EXPECT_EQ(record.screenWidth, 640);
    EXPECT_EQ(record.colourDepth, 16);
    EXPECT_EQ(m.ModeSelection(), 0);
    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{
                                 "There's no default resolution selected !\nUsing 640 x 480 x 16 as default."}));
    // Without 640 x 480 x 16 among the modes the list has no selection.
    displays[0].modes = {Mode(800, 600, 32)};
    // The width no longer matches, and the one mode left is 800 x 600 x 32, so neither the stored
    // mode nor the fallback can be found.
    record.screenWidth = 1600;
    Make().Open();
    // Read through the member, since m refers to the model that the second Make replaced.
    EXPECT_EQ(model->ModeSelection(), -1);
}

TEST_F(SetupDialogModelTest, ModeSelectionByPosition) {
    SetupDialogModel& m = Make();
    m.Open();
    m.OnCommand(IDC_DISPLAY_MODE, 2);
    EXPECT_EQ(record.screenWidth, 1024);
    EXPECT_EQ(record.colourDepth, 32);
    EXPECT_EQ(m.ModeSelection(), 2);
    // Three modes are listed, so position 9 matches none and the record gets 640 x 480 x 16
    // instead of keeping the earlier choice.
    m.OnCommand(IDC_DISPLAY_MODE, 9);  // past the end
    EXPECT_EQ(record.screenWidth, 640);
    EXPECT_EQ(record.screenHeight, 480);
    EXPECT_EQ(record.colourDepth, 16);
}

// The second display carries guid bytes 2 and 3, and both go into the record together. A position
// outside the table leaves the choice as it was, unlike the mode list, which falls back.
TEST_F(SetupDialogModelTest, DisplaySelectionTakesItsGuids) {
    SetupDialogModel& m = Make();
    m.Open();
    m.OnCommand(IDC_DISPLAY_DEVICE, 1);
    EXPECT_EQ(m.ChosenDisplay(), 1);
    EXPECT_EQ(record.displayDriverGuid[0], 2);
    EXPECT_EQ(record.displayDeviceGuid[0], 3);
    m.OnCommand(IDC_DISPLAY_DEVICE, 5);  // no such entry
    EXPECT_EQ(m.ChosenDisplay(), 1);
}

// Which capability boxes light up and which options stay available.
TEST_F(SetupDialogModelTest, CapabilityAndOptionRules) {
    // One capability change and the options expected to survive it. The same four flags are
    // checked against the record and against the enabled state, because an option that can't be
    // used must be both off and greyed.
    struct Case {
        const char* what;
        void (*change)(SetupDeviceCaps&);
        bool bilinear, trilinear, perspective, mip;  // options left on and enabled
    };
    // Trilinear has the most conditions: it goes when mip filtering, linear filtering or a second
    // simultaneous texture is missing. With one texture at a time, for example, the other three
    // options stay on. Without linear filtering bilinear goes too, but mip mapping stays because
    // the nearest mip filters are still there.
    const Case cases[] = {
        {"everything", [](SetupDeviceCaps&) {}, true, true, true, true},
        {"no mip filtering", [](SetupDeviceCaps& c) { c.filterMipNearest = c.filterLinearMipNearest = false; }, true,
         false, true, false},
        {"no linear filtering", [](SetupDeviceCaps& c) { c.filterLinear = c.filterMipLinear = false; }, false, false,
         true, true},
        {"one texture at a time", [](SetupDeviceCaps& c) { c.simultaneousTextures = 1; }, true, false, true, true},
        {"no perspective", [](SetupDeviceCaps& c) { c.perspective = false; }, true, true, false, true},
        {"nothing reported", [](SetupDeviceCaps& c) { c = SetupDeviceCaps{}; }, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Open clears options in the record, so without a new record the losses of one case would
        // carry over into the next.
        record = DefaultConfigRecord();
        c.change(displays[0].caps);
        SetupDialogModel& m = Make();
        m.Open();
        EXPECT_EQ(record.bilinearFiltering != 0, c.bilinear) << c.what;
        EXPECT_EQ(record.trilinearFiltering != 0, c.trilinear) << c.what;
        EXPECT_EQ(record.perspectiveCorrection != 0, c.perspective) << c.what;
        EXPECT_EQ(record.mipMapping != 0, c.mip) << c.what;
        EXPECT_EQ(m.OptionEnabled(IDC_OPT_BILINEAR), c.bilinear) << c.what;
        EXPECT_EQ(m.OptionEnabled(IDC_OPT_TRILINEAR), c.trilinear) << c.what;
        EXPECT_EQ(m.OptionEnabled(IDC_OPT_PERSPECTIVE), c.perspective) << c.what;
        EXPECT_EQ(m.OptionEnabled(IDC_OPT_MIPMAP), c.mip) << c.what;
        EXPECT_EQ(m.CapShown(IDC_CAP_MIPMAP), c.mip) << c.what;
        // The next case changes this same entry and expects to start from full capabilities.
        displays[0].caps = FullCaps();
    }
}

// An option command flips the current setting, and its value argument is 0 both times here.
// Trilinear depends on bilinear: switching bilinear off clears it, while switching bilinear on
// again just makes it available.
TEST_F(SetupDialogModelTest, SwitchingBilinearOffDisablesAndClearsTrilinear) {
    SetupDialogModel& m = Make();
    m.Open();
    ASSERT_TRUE(m.OptionEnabled(IDC_OPT_TRILINEAR));
    m.OnCommand(IDC_OPT_BILINEAR, 0);
    EXPECT_EQ(record.bilinearFiltering, 0);
    EXPECT_EQ(record.trilinearFiltering, 0);
    EXPECT_FALSE(m.OptionEnabled(IDC_OPT_TRILINEAR));
    m.OnCommand(IDC_OPT_BILINEAR, 0);
    EXPECT_EQ(record.bilinearFiltering, 1);
    EXPECT_TRUE(m.OptionEnabled(IDC_OPT_TRILINEAR));
    EXPECT_EQ(record.trilinearFiltering, 0);  // stays off until clicked
    m.OnCommand(IDC_OPT_TRILINEAR, 0);
    EXPECT_EQ(record.trilinearFiltering, 1);
    const os::SetupDialogContents c = m.Contents();
    ASSERT_EQ(c.videoOptions.size(), 4u);
    EXPECT_EQ(c.videoOptions[0].label, "Perspective");
    EXPECT_TRUE(c.videoOptions[3].checked);
}

TEST_F(SetupDialogModelTest, MissingZBufferAndAlphaAreReported) {
    // A depth of 0 counts as having no Z buffer. The two notices are expected in this order, Z
    // buffer before alpha.
    displays[0].caps.zBufferDepth = 0;
    displays[0].caps.alpha = false;
    SetupDialogModel& m = Make();
    m.Open();
    EXPECT_EQ(NoticeTexts(), (std::vector<std::string>{
                                 "There's no Z buffer available on this video card.\n\nThe game may not run correctly !",
                                 "There's no Alpha blending available on this video card.\n\nThe game may not run "
                                 "correctly !"}));
    EXPECT_FALSE(m.CapShown(IDC_CAP_ZBUFFER));
    EXPECT_TRUE(m.CapShown(IDC_CAP_GOURAUD));
}

// Choosing another sound device resets the sound options; choosing the stored
// one again does not.
TEST_F(SetupDialogModelTest, SoundDeviceResetRule) {
    // All four values differ from what a reset gives (0, 0, 60 and 100), so a reset can't pass
    // unnoticed.
    record.sound3D = 1;
    record.reverseStereo = 1;
    record.musicVolume = 10;
    record.effectsVolume = 20;
    std::memset(record.soundDeviceGuid, 0, sizeof(record.soundDeviceGuid));  // the set-up stored device 0
    SetupDialogModel& m = Make(0, 0);
    m.Open();
    // The choice is compared with the guid in the record. Entry 0 has the all-zero guid stored
    // above, so the options stay.
    m.OnCommand(IDC_SOUND_DEVICE, 0);  // the stored device again
    EXPECT_EQ(record.sound3D, 1);
    EXPECT_EQ(record.musicVolume, 10);
    m.OnCommand(IDC_SOUND_DEVICE, 1);
    EXPECT_EQ(record.sound3D, 0);
    EXPECT_EQ(record.reverseStereo, 0);
    EXPECT_EQ(record.musicVolume, 60);
    EXPECT_EQ(record.effectsVolume, 100);
    EXPECT_EQ(record.soundDeviceGuid[0], 5);
    EXPECT_TRUE(m.SoundCapShown(IDC_CAP_HW_3D));
    EXPECT_FALSE(m.SoundCapShown(IDC_CAP_HW_MIXING));
    // The previous command stored entry 1's guid, so choosing it again is no change and this
    // setting must survive.
    record.sound3D = 1;
    m.OnCommand(IDC_SOUND_DEVICE, 1);  // now the stored one
    EXPECT_EQ(record.sound3D, 1);
}

// An empty table gives a disabled list with selection -1, and a late selection command must not
// index into it.
TEST_F(SetupDialogModelTest, NoSoundDevicesDisablesTheList) {
    sounds.clear();
    SetupDialogModel& m = Make();
    m.Open();
    const os::SetupDialogContents c = m.Contents();
    EXPECT_FALSE(c.soundDevices.enabled);
    EXPECT_EQ(c.soundDevices.selected, -1);
    m.OnCommand(IDC_SOUND_DEVICE, 0);  // ignored
}

// Four commands open an address, although the dialog's contents list three links. The model
// needn't be opened for them.
TEST_F(SetupDialogModelTest, LinksOpenTheirAddresses) {
    SetupDialogModel& m = Make();
    for (int id : {IDC_LINK_HOME, IDC_LINK_NEWS, IDC_LINK_EDITOR, IDC_LINK_PUBLISHER}) m.OnCommand(id, 0);
    const SetupLinks d = DefaultSetupLinks();
    EXPECT_EQ(urls.opened, (std::vector<std::string>{d.home, d.news, d.editor, d.publisher}));
}

TEST_F(SetupDialogModelTest, LanguageCommandsSetTheField) {
    SetupDialogModel& m = Make();
    m.OnCommand(IDC_LANGUAGE_GERMAN, 0);
    EXPECT_EQ(record.language, 3);
    m.OnCommand(IDC_LANGUAGE_ENGLISH, 0);
    EXPECT_EQ(record.language, 0);
}

// Looks for the stored password in the device and mode lists and in the title. A new text shown by
// the dialog would need its own check here.
TEST_F(SetupDialogModelTest, PasswordIsNeverShown) {
    std::strcpy(record.sessionPassword, "hunter2");
    SetupDialogModel& m = Make();
    m.Open();
    const os::SetupDialogContents c = m.Contents();
    auto contains = [](const std::string& s) { return s.find("hunter2") != std::string::npos; };
    for (const auto& list : {c.displayDevices, c.displayModes, c.soundDevices})
        for (const std::string& item : list.items) EXPECT_FALSE(contains(item));
    EXPECT_FALSE(contains(c.title));
}

}  // namespace
