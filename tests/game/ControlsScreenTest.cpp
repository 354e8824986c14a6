// The controls screen: capturing keys into the profile's slots, the list's
// lines and key names, the scheme, steering and force-feedback settings, the
// race wiring made from the profile, and leaving from a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "game/ControlsScreen.h"
#include "game/FrontEnd.h"
#include "os/HapticRecorder.h"
#include "os/JoystickSettings.h"
#include "os/WindowScripted.h"
#include "platform/ForceFeedback.h"
#include "platform/LanguageText.h"
#include "render/RenderDeviceAdapter.h"
#include "tests/game/SettingsFixture.h"

namespace {

using settingstest::SettingsFixture;

// Key names come back as font glyph codes, so expected text has to go through the same mapping
// before it is compared. The cast to uint8_t keeps bytes from 0x80 up, such as 0xDF, from turning
// negative where char is signed.
std::string Glyphs(const char* ansi) {
    std::string out;
    for (const char* c = ansi; *c; ++c) out.push_back(static_cast<char>(MapAnsiToFontGlyph(static_cast<uint8_t>(*c))));
    return out;
}

// Every test starts on the controls screen with one step already run there.
struct ControlsScreenTest : SettingsFixture {
    void SetUp() override {
        SettingsFixture::SetUp();
        GotoScreen(CONTROLS_SCREEN);
        Step();
    }
    // The list item holds its selected row as a float, and the screen takes it over during the
    // next step, so setting the value alone is not enough.
    void SelectRow(int32_t row) {
        It(4, 2).value = static_cast<float>(row);
        Step();
    }
    // A std::string must not be built from a null pointer, so an empty entry gets a visible text
    // instead.
    std::string Line(int32_t row) const { return ControlsScreen.list[row] ? ControlsScreen.list[row] : "<null>"; }
};

TEST_F(ControlsScreenTest, CaptureTable) {
    struct Case {
        const char* what;
        int32_t row, column, code;
        // A swap keeps a code from sitting in two slots: slot 0 takes 157, and slot 1, which held
        // it, takes the old 54. In the cases without a swap expectOther is simply the other slot's
        // default.
        uint32_t expectSlot, expectOther;  // the slot's code after, the old holder's (slot `other`)
        int32_t other;
    };
    // Defaults: slot 0 = 54 (right Shift), slot 1 = 157 (right Ctrl), slot 32 = 263.
    const Case cases[] = {
        {"a code bound elsewhere swaps", 0, 0, 157, 157, 54, 1},
        {"Esc cancels", 0, 0, 1, 54, 157, 1},
        {"the secondary field", 0, 1, 30, 30, 157, 1},
        {"a joystick button past 15 is refused", 0, 0, 276, 54, 157, 1},
        {"a mouse button", 1, 0, 257, 257, 54, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults are put back for each case, since a swap or capture would otherwise change
        // the codes the next case starts from.
        SetDefaultBindings(profile);
        SelectRow(c.row);
        // The chosen column outlasts a case, so it is set both ways: after the secondary field's
        // case the next one needs Left to return to the primary.
        Flag(c.column ? MENU_KEY_RIGHT : MENU_KEY_LEFT);
        Flag(MENU_KEY_RETURN);
        ASSERT_EQ(ControlsScreen.waiting, 1);
        // Primary codes lie in slots 0 to 31 and secondary ones 32 higher, so row 0 in the second
        // column is slot 32.
        EXPECT_EQ(ControlsScreen.waitingSlot, c.row + 32 * c.column);
        EXPECT_EQ(MenuInputMode, 3);
        EXPECT_EQ(TextEntry.target, 1);
        EXPECT_NE(Line(c.row).find("------"), std::string::npos) << Line(c.row);
        // Any of these codes ends the wait, also the cancelling Esc and the refused button 276.
        // Buttons start at 260, so 276 is number 16 counted from 0.
        PressCode(c.code);
        EXPECT_EQ(ControlsScreen.waiting, 0);
        EXPECT_EQ(MenuInputMode, 1);
        EXPECT_EQ(TextEntry.target, 0);
        // The Esc that cancels a capture must not also leave the screen.
        EXPECT_EQ(Current(), CONTROLS_SCREEN);
        EXPECT_EQ(GetProfileControl(profile, c.row + 32 * c.column), c.expectSlot);
        EXPECT_EQ(GetProfileControl(profile, c.other), c.expectOther);
    }
}

TEST_F(ControlsScreenTest, DeleteUnbindsTheSelectedFieldAndTheLineShowsNoName) {
    SelectRow(0);
    // Right moves to the secondary field, so Delete clears slot 32 and the primary code in slot 0
    // stays.
    Flag(MENU_KEY_RIGHT);
    Flag(MENU_KEY_DELETE);
    EXPECT_EQ(GetProfileControl(profile, 32), 0u);
    EXPECT_EQ(GetProfileControl(profile, 0), 54u);
    char expected[BINDING_LINE_SIZE];
    FormatBindingRow(expected, GetText(90), GetKeyName(54), "");
    EXPECT_EQ(Line(0), expected);
}

TEST_F(ControlsScreenTest, ClicksOnTheKeyFieldsSelectThenWait) {
    // The list is drawn at 640 x 480: rows 12 pixels apart, columns 7.
    MenuItem& list = It(4, 2);
    // Row and column count from 1 here, while selectedRow counts from 0: a click on row 3 selects
    // row 2.
    auto click = [&](int32_t row1, int32_t column1) {
        list.clickedRow = row1;
        list.clickedColumn = column1;
        Step();
    };
    click(3, BINDING_PRIMARY_FIRST);  // row 2: selected, not yet waiting
    EXPECT_EQ(ControlsScreen.selectedRow, 2);
    EXPECT_EQ(ControlsScreen.waiting, 0);
    click(3, BINDING_PRIMARY_LAST);  // again on the same field: wait
    EXPECT_EQ(ControlsScreen.waiting, 1);
    EXPECT_EQ(ControlsScreen.waitingSlot, 2);
    // Esc ends the wait, so the next click starts with nothing being captured.
    PressCode(1);
    click(3, BINDING_SECONDARY_FIRST);  // the other field is selected first
    EXPECT_EQ(ControlsScreen.column, 1);
    EXPECT_EQ(ControlsScreen.waiting, 0);
    click(3, BINDING_SECONDARY_LAST);
    // Row 2 in the secondary column is slot 2 + 32 = 34.
    EXPECT_EQ(ControlsScreen.waitingSlot, 34);
    PressCode(1);
    // Between the fields and on the label nothing waits.
    click(3, BINDING_PRIMARY_LAST + 1);
    click(3, 5);
    EXPECT_EQ(ControlsScreen.waiting, 0);
    // The highlight covers the selected field's six glyphs.
    EXPECT_EQ(list.barLeft, (BINDING_SECONDARY_FIRST - 1) * 7);
    EXPECT_EQ(list.barRight - list.barLeft, 42);
    // A scrolled list counts from its top row.
    list.scrollTop = 10.0f;
    // The top visible row is clicked, so the selected row is 10 + 1 - 1 = 10. Column 2 lies on the
    // label, which selects the row too.
    click(1, 2);
    EXPECT_EQ(ControlsScreen.selectedRow, 10);
}

TEST_F(ControlsScreenTest, SchemeSteeringAndForceFeedback) {
    SetProfileControl(profile, PROFILE_CONTROL_SCHEME, 0);
    // Item 6 steps the scheme back and item 7 steps it on, both wrapping around: 0 goes to 3, then
    // 3 goes to 0. The label's text number is 105 plus the scheme.
    Press(4, 6);
    EXPECT_EQ(GetProfileControl(profile, PROFILE_CONTROL_SCHEME), 3u);
    EXPECT_EQ(ControlScheme, 3);
    EXPECT_EQ(It(4, 5).labelTextId, 108);
    Press(4, 7);
    EXPECT_EQ(GetProfileControl(profile, PROFILE_CONTROL_SCHEME), 0u);
    EXPECT_EQ(It(4, 5).labelTextId, 105);

    // The steering option changes which labels actions 9 and 10 show: 100 and 101 when it is 0, 98
    // and 99 when it is 1.
    EXPECT_EQ(ProfileActionLabel(9, profile), 100);
    EXPECT_EQ(ProfileActionLabel(10, profile), 101);
    Press(4, 13);
    EXPECT_EQ(GetProfileControl(profile, PROFILE_STEERING_OPTION), 1u);
    EXPECT_EQ(ProfileActionLabel(9, profile), 98);
    EXPECT_EQ(ProfileActionLabel(10, profile), 99);
    EXPECT_EQ(It(4, 12).labelTextId, 125);
    Press(4, 14);
    EXPECT_EQ(GetProfileControl(profile, PROFILE_STEERING_OPTION), 0u);

    // Off: the slider is hidden, its value still stored.
    SetProfileControl(profile, PROFILE_FORCE_FEEDBACK, 0);
    // The slider's fraction is cut when stored, so 42.7 becomes 42, and the value outlives the
    // time feedback is off: the text shows 42 % once the slider is back.
    It(4, 11).value = 42.7f;
    Step();
    EXPECT_EQ(GetProfileControl(profile, PROFILE_FORCE_SENSITIVITY), 42u);
    EXPECT_NE(It(4, 11).flags & ITEM_HIDDEN, 0);
    EXPECT_EQ(It(4, 8).labelTextId, 112);
    Press(4, 9);
    EXPECT_EQ(GetProfileControl(profile, PROFILE_FORCE_FEEDBACK), 1u);
    EXPECT_EQ(It(4, 11).flags & ITEM_HIDDEN, 0);
    EXPECT_EQ(It(4, 8).labelTextId, 111);
    EXPECT_STREQ(static_cast<const char*>(It(4, 11).text), " 42 %");
    // Switching feedback also raises this flag. The pause screen test further down checks that the
    // open device matches the setting after the screen is left.
    EXPECT_EQ(ControlsScreen.deviceChanged, 1);
    It(4, 11).value = 100.5f;
    Step();
    EXPECT_EQ(GetProfileControl(profile, PROFILE_FORCE_SENSITIVITY), 100u);
    // The second steering option does not stay set: the next step puts it back to 0.
    SetProfileControl(profile, PROFILE_STEERING_OPTION_2, 1);
    Step();
    EXPECT_EQ(GetProfileControl(profile, PROFILE_STEERING_OPTION_2), 0u);
}

TEST_F(ControlsScreenTest, DefaultsAndLeavingSavesEvenUnchanged) {
    // Slot 5 is unbound first, so that its default code 208 can only come back through the
    // defaults item.
    SetProfileControl(profile, 5, 0);
    Press(4, 18);
    EXPECT_EQ(GetProfileControl(profile, 5), 208u);
    // Leaving: saved as it is, back to the options menu.
    Flag(MENU_KEY_ESC);
    EXPECT_EQ(Current(), 1);
    // The stored profile is read into a separate record, so the comparison covers what was saved
    // and not just what is in memory.
    const ProfileRecord back = ReadBack("Tester");
    EXPECT_EQ(std::memcmp(back.bindings, profile.bindings, sizeof back.bindings), 0);
    EXPECT_EQ(std::memcmp(back.controls, profile.controls, sizeof back.controls), 0);
}

TEST_F(ControlsScreenTest, CalibrateMinimisesOnlyWhenTheProgramStarted) {
    os::RecordingJoystickSettings launcher;
    os::ScriptedWindow window;
    ASSERT_TRUE(window.Create({}));
    AppState.window = &window;
    SettingsCalls.joystickSettings = &launcher;
    // The launcher counts attempts, failed ones too: launches goes from 1 to 2 while the window is
    // minimised only on the second, when the program did start.
    launcher.starts = false;
    Press(4, 19);
    EXPECT_EQ(launcher.launches, 1);
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "Minimise"), 0);
    launcher.starts = true;
    Press(4, 19);
    EXPECT_EQ(launcher.launches, 2);
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "Minimise"), 1);
    // The window is local to this test, so the global pointer to it is cleared before it goes.
    AppState.window = nullptr;
}

TEST(KeyNames, PerLanguage) {
    struct Case {
        uint32_t code;
        const char* names[4];  // English, Spanish, French, German
    };
    // The rows sit at the borders of the ranges: 0 is unbound and has no name, 260 to 273 are JOY
    // 1 to JOY 14, and 274 and the largest code give an empty name rather than a number past the
    // end.
    const Case cases[] = {
        {0, {"", "", "", ""}},
        {1, {"ESC", "ESC", "ESC", "ESC"}},
        {12, {"-", "'", ")", "\xDF"}},
        {41, {"#", "\xE7", "*", "#"}},
        {200, {"UP", "UP", "HAUT", "UP"}},
        {256, {"LMOUSE", "LMOUSE", "SOUR G", "LMOUSE"}},
        {259, {"?", "?", "?", "?"}},
        {260, {"JOY 1", "JOY 1", "JOY 1", "JOY 1"}},
        {273, {"JOY 14", "JOY 14", "JOY 14", "JOY 14"}},
        {274, {"", "", "", ""}},
        {0xFFFFFFFFu, {"", "", "", ""}},
    };
    for (const Case& c : cases)
        for (int32_t language = 0; language < 4; ++language)
            EXPECT_EQ(KeyNameInLanguage(c.code, language), Glyphs(c.names[language])) << c.code << " " << language;
    // The settings' language is taken once.
    const int32_t saved = Config.language;
    // The first lookup after a reset fixes the language. Here that is 2, French, so the change to
    // 3 below has no effect and the name stays HAUT.
    ResetKeyNames();
    Config.language = 2;
    EXPECT_EQ(GetKeyName(200), Glyphs("HAUT"));
    Config.language = 3;
    EXPECT_EQ(GetKeyName(200), Glyphs("HAUT"));
    // The French choice is dropped again, so that a later test's first lookup takes the language
    // restored below.
    ResetKeyNames();
    Config.language = saved;
}

TEST(BindingLines, LongLabelsAreCutAndFieldsStayInTheirColumns) {
    // A label is cut to 14 glyphs, then come 3 blanks, a field of 6, 3 blanks and another field of
    // 6, which makes 32. Names are set to the right of their field, so JOY 4 has one blank before
    // it.
    const std::string sixty(60, 'L');
    char line[BINDING_LINE_SIZE];
    FormatBindingRow(line, sixty.c_str(), "RSHIFT", "JOY 4");
    EXPECT_EQ(std::string(line), std::string(14, 'L') + "   RSHIFT    JOY 4");
    EXPECT_EQ(std::string(line).substr(BINDING_PRIMARY_FIRST - 1, 6), "RSHIFT");
    EXPECT_EQ(std::string(line).substr(BINDING_SECONDARY_FIRST - 1, 6), " JOY 4");
    // Even with nothing to show the line is padded to its full 32 characters, which keeps the
    // columns under each other.
    FormatBindingRow(line, "", "", "");
    EXPECT_EQ(std::strlen(line), 32u);
}

// ---- the race wiring ----

struct ControllerWiring : SettingsFixture {
    // The haptic calls are logged here for the tests to read.
    os::HapticLog haptics;
    void SetUp() override {
        SettingsFixture::SetUp();
        input.hapticLog = &haptics;
    }
    void TearDown() override {
        // The device is released while its log is still attached. The log belongs to this fixture
        // and must be detached before it is destroyed.
        ReleaseControllerDevice();
        input.hapticLog = nullptr;
        SettingsFixture::TearDown();
    }
    // Slot i and i + 32 get codes that no two slots share.
    void DistinctCodes() {
        // Primary codes start at 2 and secondary ones at 100. The secondary slots begin at 32, so
        // there are at most 32 actions, and the two ranges cannot meet. Codes 0 (unbound) and 1
        // (Esc) are left out.
        for (int32_t a = 0; a < PROFILE_ACTION_COUNT; ++a) {
            profile.bindings[a] = static_cast<uint32_t>(2 + a);
            profile.bindings[a + 32] = static_cast<uint32_t>(100 + a);
        }
    }
    static bool Bound(int32_t code) { return GetKeyBindings(code) != nullptr; }
    // The profile numbers its actions in one run, but the record splits them: the first
    // PLAYER_ACTIONS are in actions, and the rest follow in switches, counted from 0 again.
    int32_t Word(PlayerInputRecord* r, int32_t action) {
        return action < PLAYER_ACTIONS ? r->actions[action] : r->switches[action - PLAYER_ACTIONS];
    }
};

TEST_F(ControllerWiring, EveryActionButTheScreenshotIsBoundOnBothCodes) {
    DistinctCodes();
    PlayerInputRecord* r = CreateControllerDevice(profile);
    ASSERT_NE(r, nullptr);
    for (int32_t a = 0; a < PROFILE_ACTION_COUNT; ++a) {
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t code = k == 0 ? 2 + a : 100 + a;
            SCOPED_TRACE(testing::Message() << "action " << a << " code " << code);
            // Action 16 is the screenshot, which is not part of the race record;
            // RebindScreenshotKeys binds it.
            if (a == 16) {
                EXPECT_FALSE(Bound(code));
                continue;
            }
            EXPECT_TRUE(Bound(code));
            // A held key sets its word, the release clears it.
            input.PressKey(code);
            PollInput();
            EXPECT_EQ(Word(r, a), 1);
            input.ReleaseKey(code);
            PollInput();
            EXPECT_EQ(Word(r, a), 0);
        }
    }
    // In a network session the slow-motion key is left out.
    SetNetSessionStateForTest(1);
    // Creating the device again replaces the earlier wiring. Action 15 loses both of its codes,
    // while its neighbour 14 stays bound.
    r = CreateControllerDevice(profile);
    EXPECT_FALSE(Bound(2 + 15));
    EXPECT_FALSE(Bound(100 + 15));
    EXPECT_TRUE(Bound(2 + 14));
    // The earlier wiring is gone: nothing writes into the record twice.
    SetNetSessionStateForTest(0);
    ReleaseControllerDevice();
    for (int32_t a = 0; a < PROFILE_ACTION_COUNT; ++a) EXPECT_FALSE(Bound(2 + a)) << a;
}

TEST_F(ControllerWiring, TheScreenshotKeyStillWorksAfterARace) {
    RebindScreenshotKeys();
    const int32_t code = static_cast<int32_t>(GetProfileControl(profile, 16));
    ASSERT_NE(code, 0);
    // Releasing the race wiring must leave the screenshot key working. Two rounds show that it
    // survives repeated races, not only the first.
    for (int32_t race = 0; race < 2; ++race) {
        ASSERT_NE(CreateControllerDevice(profile), nullptr);
        ReleaseControllerDevice();
    }
    ScreenshotRequested = 0;
    input.PressKey(code);
    PollInput();
    EXPECT_EQ(ScreenshotRequested, 1);
    input.ReleaseKey(code);
    PollInput();
    ScreenshotRequested = 0;
    // The call has to cope with there being no profile. The pointer then goes back to the
    // fixture's profile.
    CurrentProfile = nullptr;
    RebindScreenshotKeys();  // none bound without a profile
    CurrentProfile = &profile;
}

TEST_F(ControllerWiring, WordsFromTheControlSlotsRepairedWhereNeeded) {
    struct Case {
        uint32_t scheme, feedback, sensitivity, steering, second;
        int32_t wantScheme, wantSwap, wantSecond;
    };
    // The first row is valid and passes through. In the second, scheme 9 becomes 1, and steering 7
    // and second option 3 become 0. In the third, feedback 5 does not count as on, so no feedback
    // device is attached.
    const Case cases[] = {{2, 0, 50, 1, 0, 2, 1, 0}, {9, 0, 50, 7, 3, 1, 0, 0}, {0, 5, 400, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        profile.controls[0] = c.scheme;
        profile.controls[1] = c.feedback;
        profile.controls[2] = c.sensitivity;
        profile.controls[3] = c.steering;
        profile.controls[4] = c.second;
        PlayerInputRecord* r = CreateControllerDevice(profile);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ControlScheme, c.wantScheme);
        EXPECT_EQ(r->airSwap, c.wantSwap);
        EXPECT_EQ(r->secondSteering, c.wantSecond);
        EXPECT_EQ(r->feedback, nullptr);
    }
}

TEST_F(ControllerWiring, StrengthsOnTheHapticDevice) {
    SetProfileControl(profile, PROFILE_FORCE_FEEDBACK, 1);
    const struct {
        uint32_t sensitivity;
        int32_t gain;
    } cases[] = {{0, 10000 / 6}, {100, 10000}};
    // Sensitivity 0 still leaves a sixth of the full gain, 1666 of 10000, so the lowest setting
    // weakens the force without removing it. The tolerance of 1 allows for rounding.
    for (const auto& c : cases) {
        SetProfileControl(profile, PROFILE_FORCE_SENSITIVITY, c.sensitivity);
        PlayerInputRecord* r = CreateControllerDevice(profile);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->feedback, nullptr);
        r->feedback->SetForce(0.5, 0.0);
        ASSERT_FALSE(haptics.calls.empty());
        EXPECT_NEAR(haptics.calls.back().force.gain, c.gain, 1);
    }
    // The device is kept from race to race.
    EXPECT_EQ(std::count_if(haptics.calls.begin(), haptics.calls.end(),
                            [](const os::HapticCall& h) { return h.kind == os::HapticCall::Start; }),
              1);
}

TEST_F(ControllerWiring, FromThePauseScreenTheRaceObeysTheNewKeyAndOneDevice) {
    // With a race running, Esc leads from the controls back to screen 8 instead of the options
    // menu, screen 1.
    RaceRunning = 1;
    // This record is kept through all the visits below, and the new key must still write into it
    // at the end.
    PlayerInputRecord* r = CreateControllerDevice(profile);
    ASSERT_NE(r, nullptr);
    // Rebind the throttle to A (30).
    GotoScreen(CONTROLS_SCREEN);
    Step();
    It(4, 2).value = 0.0f;
    Step();
    Flag(MENU_KEY_RETURN);
    PressCode(30);
    ASSERT_EQ(GetProfileControl(profile, 0), 30u);
    // Force feedback on, off, on within visits: one device at a time.
    for (int32_t visit = 0; visit < 3; ++visit) {
        if (visit > 0) {
            GotoScreen(CONTROLS_SCREEN);
            Step();
        }
        Press(4, 9);
        Flag(MENU_KEY_ESC);
        ASSERT_EQ(Current(), 8);
        EXPECT_EQ(haptics.open, visit != 1) << visit;
        EXPECT_EQ(ControllerFeedbackDevice() != nullptr, visit != 1) << visit;
    }
    // The race obeys the new key only.
    input.PressKey(54);
    PollInput();
    EXPECT_EQ(r->actions[ACTION_THROTTLE], 0);
    input.ReleaseKey(54);
    // Code 30 was captured for slot 0 in place of the default 54, so only this press may reach the
    // throttle word.
    input.PressKey(30);
    PollInput();
    EXPECT_EQ(r->actions[ACTION_THROTTLE], 1);
    input.ReleaseKey(30);
    PollInput();
    LeaveScreen();
}

}  // namespace
