/*
 * Edits the current profile's input bindings and controller options, and turns a profile into the
 * race's controller wiring. Each update runs fixed steps: leaving, capturing a key, the option
 * buttons, the list, and last the rebuilt list text. Changes go straight into CurrentProfile, and
 * the save comes when the player goes back. Items and ControlsScreen keep the slider, row, column
 * and waiting slot between updates, so ControlsScreenEnter has to load them before the first
 * update. Leaving during a race drops the old wiring and builds it again from the profile.
 */
#include "game/ControlsScreen.h"

#include <cstdio>
#include <cstring>

#include "base/AppState.h"
#include "game/FrontEnd.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/KeyNames.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "game/SettingsCalls.h"
#include "net/NetSession.h"
#include "os/JoystickSettings.h"
#include "os/Window.h"
#include "platform/Input.h"
#include "sim/PlayerInput.h"

ControlsScreenState ControlsScreen;

// The index is the action number used for profile slots and list lines, so rows cannot be
// reordered without moving stored bindings. Rows 15 and 16 are also named by kReplayAction and
// kScreenshotAction, and ProfileActionLabel treats rows 9 and 10 specially.
const ProfileActionRow ProfileAction[PROFILE_ACTION_COUNT] = {
    {90, ActionTarget::Control, 4},      {91, ActionTarget::Control, 5},      {94, ActionTarget::Control, 6},
    {95, ActionTarget::Control, 7},      {92, ActionTarget::Control, 8},      {93, ActionTarget::Control, 9},
    {96, ActionTarget::Control, 10},     {97, ActionTarget::Control, 11},     {115, ActionTarget::Control, 12},
    {100, ActionTarget::Control, 15},    {101, ActionTarget::Control, 16},    {113, ActionTarget::Control, 19},
    {114, ActionTarget::Control, 20},    {126, ActionTarget::Control, 21},    {103, ActionTarget::Toggle, 0},
    {160, ActionTarget::ReplayPanel, 1}, {104, ActionTarget::Screenshot, 0},  {132, ActionTarget::ReplayPanel, 2},
    {133, ActionTarget::ReplayPanel, 3}, {134, ActionTarget::ReplayPanel, 4}, {135, ActionTarget::ReplayPanel, 5},
    {136, ActionTarget::ReplayPanel, 6}, {137, ActionTarget::ReplayPanel, 7}, {138, ActionTarget::ReplayPanel, 8},
    {139, ActionTarget::ReplayPanel, 9}, {140, ActionTarget::ReplayPanel, 10}, {141, ActionTarget::ReplayPanel, 11},
    {142, ActionTarget::ReplayPanel, 12}, {144, ActionTarget::ReplayPanel, 13}, {143, ActionTarget::ReplayPanel, 14},
    {145, ActionTarget::ReplayPanel, 15},
};

namespace {

constexpr int32_t kReplayAction = 15;
constexpr int32_t kScreenshotAction = 16;
constexpr int32_t kListGlyphWidth = 7;  // font 4's advance
constexpr int32_t kPauseScreen = 8;

MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text, int32_t flags = 0) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    m.flags = flags;
    return m;
}

// The functions below address these by index, so a new item must not shift the others: 1 is back,
// 2 the list, 3 and 4 its arrows, 5 to 7 the scheme, 8 to 10 force feedback, 11 its slider, 12 to
// 14 steering, 18 the defaults and 19 calibration.
MenuItem Items[21] = {
    Item(2, 42, 24, 15),   Item(5, 507, 413, 11), Item(21, 34, 118, 0),  Item(10, 302, 135, 0),
    Item(11, 302, 346, 0), Item(4, 416, 128, 105), Item(8, 382, 128, 0), Item(9, 590, 132, 0),
    Item(4, 416, 232, 112), Item(8, 382, 232, 0), Item(9, 590, 236, 0),  Item(7, 382, 289, 109),
    Item(4, 416, 350, 124), Item(8, 382, 350, 0), Item(9, 590, 353, 0),  Item(4, 416, 175, 0, ITEM_HIDDEN),
    Item(8, 382, 175, 0, ITEM_HIDDEN), Item(9, 590, 178, 0, ITEM_HIDDEN), Item(6, 83, 400, 77),
    Item(6, 416, 85, 195), MenuItem{},
};

const char* Text(int32_t id) {
    const char* t = GetText(id);
    return t ? t : "";
}

// A value past one end lands on the other end, not on a remainder: with 0 to 3, -1 gives 3 and
// both 4 and 5 give 0.
int32_t Wrap(int32_t v, int32_t lo, int32_t hi) { return v < lo ? hi : v > hi ? lo : v; }

int32_t Control(const ProfileRecord& p, int32_t slot) { return static_cast<int32_t>(GetProfileControl(p, slot)); }

// Input mode 3 and the text entry target stay set until EndWaiting, so each wait needs that call.
// Waits start in steps 9 and 11, after the capture in step 2, so a key is read in the next update
// at the earliest.
void StartWaiting(int32_t slot) {
    ControlsScreen.waiting = 1;
    ControlsScreen.waitingSlot = slot;
    TextEntry.target = 1;
    MenuInputMode = 3;
    ResetKeyEdges();
}

void EndWaiting() {
    ControlsScreen.waiting = 0;
    TextEntry.target = 0;
    MenuInputMode = 1;
}

// The list item holds its row as a float that can reach 30.9; the clamp keeps the result in 0 to
// 30 however that value converts.
int32_t SelectedRow() {
    int32_t row = FloatToInt32(Items[2].value);
    return row < 0 ? 0 : row >= PROFILE_ACTION_COUNT ? PROFILE_ACTION_COUNT - 1 : row;
}

// Writes the item's value and selectedRow together, so the highlighted row and the row that keys
// act on stay the same.
void SetRow(int32_t row) {
    row = row < 0 ? 0 : row >= PROFILE_ACTION_COUNT ? PROFILE_ACTION_COUNT - 1 : row;
    Items[2].value = static_cast<float>(row);
    ControlsScreen.selectedRow = row;
}

}  // namespace

// Actions 9 and 10 change their text with the steering option: 98 and 99 when it is 1, otherwise
// 100 and 101 as in the table. An action out of range gives 0.
int32_t ProfileActionLabel(int32_t action, const ProfileRecord& p) {
    if (action < 0 || action >= PROFILE_ACTION_COUNT) return 0;
    const bool second = GetProfileControl(p, PROFILE_STEERING_OPTION) == 1;
    if (action == 9) return second ? 98 : 100;
    if (action == 10) return second ? 99 : 101;
    return ProfileAction[action].label;
}

void FormatBindingRow(char (&line)[BINDING_LINE_SIZE], const char* label, const char* primary, const char* secondary) {
    // The label is cut so the key fields stay under their highlights.
    std::snprintf(line, sizeof line, "%-14.14s   %6.6s   %6.6s", label ? label : "", primary ? primary : "",
                  secondary ? secondary : "");
}

void FormatBindingLine(const ProfileRecord& p) {
    ControlsScreenState& s = ControlsScreen;
    for (int32_t i = 0; i < PROFILE_ACTION_COUNT; ++i) {
        const bool waitFirst = s.waiting && s.waitingSlot == i;
        // An action's secondary code lies half of PROFILE_SLOT_COUNT above its primary one, so a
        // single slot number tells which of the two fields is waiting.
        const bool waitSecond = s.waiting && s.waitingSlot == i + PROFILE_SLOT_COUNT / 2;
        const char* first = waitFirst ? "------" : GetKeyName(GetProfileControl(p, i));
        const char* second = waitSecond ? "------" : GetKeyName(GetProfileControl(p, i + PROFILE_SLOT_COUNT / 2));
        FormatBindingRow(s.lines[i], Text(ProfileActionLabel(i, p)), first, second);
        s.list[i] = s.lines[i];
    }
    s.list[PROFILE_ACTION_COUNT] = nullptr;
}

void RepairControlSlots(ProfileRecord& p) {
    const uint32_t scheme = GetProfileControl(p, PROFILE_CONTROL_SCHEME);
    // The value is unsigned, so a stored -1 reads as a huge number and is reset to 1 as well.
    if (scheme > 3) SetProfileControl(p, PROFILE_CONTROL_SCHEME, 1);
    for (int32_t slot : {PROFILE_FORCE_FEEDBACK, PROFILE_STEERING_OPTION})
        if (GetProfileControl(p, slot) > 1) SetProfileControl(p, slot, 0);
    if (GetProfileControl(p, PROFILE_FORCE_SENSITIVITY) > 100) SetProfileControl(p, PROFILE_FORCE_SENSITIVITY, 100);
    SetProfileControl(p, PROFILE_STEERING_OPTION_2, 0);
}

PlayerInputRecord* CreateControllerDevice(const ProfileRecord& profile) {
    // Repairs go into a copy, so the caller's profile stays as it was.
    ProfileRecord p = profile;
    RepairControlSlots(p);
    ControllerSettings s;
    for (int32_t a = 0; a < PROFILE_ACTION_COUNT; ++a) {
        for (int32_t k = 0; k < 2; ++k) {
            const uint32_t code = GetProfileControl(p, a + k * PROFILE_SLOT_COUNT / 2);
            // A code above the highest known input code becomes 0, the same value Delete stores to
            // unbind a slot.
            s.codes[a][k] = code <= PROFILE_MAX_INPUT_CODE ? static_cast<int32_t>(code) : 0;
        }
    }
    s.skip[kReplayAction] = GetNetSessionState() != 0;
    s.skip[kScreenshotAction] = true;
    s.scheme = Control(p, PROFILE_CONTROL_SCHEME);
    s.forceFeedback = Control(p, PROFILE_FORCE_FEEDBACK);
    s.sensitivity = Control(p, PROFILE_FORCE_SENSITIVITY);
    s.steeringOption = Control(p, PROFILE_STEERING_OPTION);
    s.secondSteering = Control(p, PROFILE_STEERING_OPTION_2);
    return CreateControllerDevice(s);
}

void ControlsScreenEnter() {
    ControlsScreenState& s = ControlsScreen;
    s.column = 0;
    s.waiting = 0;
    s.waitingSlot = 0;
    s.deviceChanged = 0;
    s.selectedRow = 0;
    if (CurrentProfile) {
        RepairControlSlots(*CurrentProfile);
        FormatBindingLine(*CurrentProfile);
    } else {
        // Without a profile the list is empty, and ControlsScreenUpdate returns before touching
        // anything.
        s.list[0] = nullptr;
    }
    Items[2].text = s.list;
    Items[2].range = 30.9f;
    Items[2].value = 0.0f;
    Items[2].scrollTop = 0.0f;
    Items[11].range = 100.5f;
    // The slider must start from the profile, because each update writes its value back; a value
    // left from an earlier visit would overwrite the stored strength.
    Items[11].value = CurrentProfile ? static_cast<float>(GetProfileControl(*CurrentProfile, PROFILE_FORCE_SENSITIVITY)) : 0.0f;
}

void ControlsScreenUpdate(int32_t) {
    ProfileRecord* pp = CurrentProfile;
    if (!pp) return;
    ProfileRecord& p = *pp;
    ControlsScreenState& s = ControlsScreen;

    // 1. Back.
    if (Activated(Items[1]) || MenuKeyFlags[MENU_KEY_ESC]) {
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        // An open wait is ended without storing a key, so the waiting state does not outlast the
        // screen.
        if (s.waiting) EndWaiting();
        SaveProfile(p, GetProfileName(p));
        RebindScreenshotKeys();
        MenuInputMode = 1;
        GotoScreen(RaceRunning ? kPauseScreen : 1);
        return;
    }

    // 2. A key for the waiting slot; Esc cancels.
    if (s.waiting) {
        const int32_t code = GetFirstPressedCode();
        if (code != 0) {
            RestartMenuSound(MenuSounds.type);
            EndWaiting();
            // Code 1 is Esc: the wait is already over, and the slot keeps its old binding.
            if (code != 1) SetProfileControl(p, s.waitingSlot, static_cast<uint32_t>(code));
            // The wait has just ended, so step 11 of this same update would take a newly bound
            // Return as the start of another wait, or a newly bound Delete as an order to unbind
            // the slot.
            MenuKeyFlags[MENU_KEY_RETURN] = 0;
            MenuKeyFlags[MENU_KEY_DELETE] = 0;
        }
    }

    // 3. Defaults.
    if (Activated(Items[18])) SetDefaultBindings(p);

    // 4. Control scheme.
    int32_t scheme = Control(p, PROFILE_CONTROL_SCHEME);
    if (Activated(Items[6])) --scheme;
    if (Activated(Items[7])) ++scheme;
    scheme = Wrap(scheme, 0, 3);
    SetProfileControl(p, PROFILE_CONTROL_SCHEME, static_cast<uint32_t>(scheme));
    ControlScheme = scheme;
    // Texts 105 to 108 name schemes 0 to 3.
    Items[5].labelTextId = 105 + scheme;

    // 5. The second steering slot has no use yet.
    SetProfileControl(p, PROFILE_STEERING_OPTION_2, 0);

    // 6. Force feedback.
    if (Activated(Items[9]) || Activated(Items[10])) {
        s.deviceChanged = 1;
        SetProfileControl(p, PROFILE_FORCE_FEEDBACK, GetProfileControl(p, PROFILE_FORCE_FEEDBACK) ? 0u : 1u);
    }

    // 7. Strength, stored even while its slider is hidden.
    int32_t strength = FloatToInt32(Items[11].value);
    strength = strength < 0 ? 0 : strength > 100 ? 100 : strength;
    SetProfileControl(p, PROFILE_FORCE_SENSITIVITY, static_cast<uint32_t>(strength));
    const bool feedback = GetProfileControl(p, PROFILE_FORCE_FEEDBACK) != 0;
    Items[8].labelTextId = feedback ? 111 : 112;
    ShowItem(Items[11], feedback);
    std::snprintf(s.sensitivityText, sizeof s.sensitivityText, "%3d %%", strength);
    Items[11].text = s.sensitivityText;

    // 8. The list's selection; the click's row and column are read once.
    const int32_t clickColumn = Items[2].clickedColumn;
    const int32_t clicked = TakeClickedRow(Items[2]);
    int32_t row = SelectedRow();
    bool confirmed = false;
    if (clicked >= 0 && clicked < PROFILE_ACTION_COUNT) {
        // selectedRow still holds the row from before this click, because SetRow runs further
        // down; that is how a second click on a row is told from a first.
        confirmed = clicked == s.selectedRow;
        row = clicked;
    }
    if (Activated(Items[3]) || MenuKeyFlags[MENU_KEY_UP]) --row;
    if (Activated(Items[4]) || MenuKeyFlags[MENU_KEY_DOWN]) ++row;
    MenuKeyFlags[MENU_KEY_UP] = MenuKeyFlags[MENU_KEY_DOWN] = 0;
    // Rows stop at the ends instead of wrapping: Up on row 0 stays on 0.
    SetRow(row);
    row = s.selectedRow;

    // 9. A click on a key field: the second on the same field waits for a key.
    if (clicked >= 0 && clicked < PROFILE_ACTION_COUNT && !s.waiting) {
        if (clickColumn >= BINDING_PRIMARY_FIRST && clickColumn <= BINDING_PRIMARY_LAST) {
            // The old column is compared before it is replaced. With row 4 and column 0 selected,
            // a click at column 20 of row 4 starts the wait, while one at column 30 only moves to
            // the secondary field, and the next click there waits.
            if (confirmed && s.column == 0) StartWaiting(row);
            s.column = 0;
            ResetKeyEdges();
        } else if (clickColumn >= BINDING_SECONDARY_FIRST && clickColumn <= BINDING_SECONDARY_LAST) {
            if (confirmed && s.column == 1) StartWaiting(row + PROFILE_SLOT_COUNT / 2);
            s.column = 1;
            ResetKeyEdges();
        }
    }

    // 10. Columns.
    if (MenuKeyFlags[MENU_KEY_LEFT]) s.column = 0;
    if (MenuKeyFlags[MENU_KEY_RIGHT]) s.column = 1;
    MenuKeyFlags[MENU_KEY_LEFT] = MenuKeyFlags[MENU_KEY_RIGHT] = 0;
    // The 9 is the distance between the two fields' first columns, 27 - 18. The primary bar runs
    // from 17 x 7 = 119 to 161, the secondary from 26 x 7 = 182 to 224.
    Items[2].barLeft = (BINDING_PRIMARY_FIRST - 1 + 9 * s.column) * kListGlyphWidth;
    Items[2].barRight = Items[2].barLeft + 6 * kListGlyphWidth;

    // 11. Return waits for a key, Delete unbinds.
    const int32_t slot = row + s.column * PROFILE_SLOT_COUNT / 2;
    if (MenuKeyFlags[MENU_KEY_RETURN]) {
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        if (!s.waiting) StartWaiting(slot);
    }
    if (MenuKeyFlags[MENU_KEY_DELETE]) {
        MenuKeyFlags[MENU_KEY_DELETE] = 0;
        if (!s.waiting) {
            SetProfileControl(p, slot, 0);
            ResetKeyEdges();
        }
    }

    // 12. Steering option.
    int32_t steering = Control(p, PROFILE_STEERING_OPTION);
    if (Activated(Items[13])) --steering;
    if (Activated(Items[14])) ++steering;
    steering = Wrap(steering, 0, 1);
    SetProfileControl(p, PROFILE_STEERING_OPTION, static_cast<uint32_t>(steering));
    Items[12].labelTextId = 124 + steering;

    // 13. Calibration: the window gives way only to a program that started.
    if (Activated(Items[19])) {
        static os::SystemJoystickSettings system;
        // A launcher set in SettingsCalls takes the place of the system one.
        os::JoystickSettingsLauncher* launcher = SettingsCalls.joystickSettings ? SettingsCalls.joystickSettings : &system;
        if (launcher->Launch() && AppState.window) AppState.window->Minimise();
    }

    // 14.
    FormatBindingLine(p);
}

// Takes the list text off the item and closes any wait. The rest applies only during a race with a
// profile: the feedback device is released if its switch was touched, then the old actions are
// unbound before the new wiring is made.
void ControlsScreenLeave() {
    Items[2].text = nullptr;
    ControlsScreen.list[0] = nullptr;
    if (ControlsScreen.waiting) EndWaiting();
    if (!RaceRunning || !CurrentProfile) return;
    if (ControlsScreen.deviceChanged && ControllerFeedbackDevice()) ReleaseControllerFeedback();
    UnbindControllerActions();
    CreateControllerDevice(*CurrentProfile);
}

void InstallControlsScreen() {
    Screens[CONTROLS_SCREEN].items = Items;
    Screens[CONTROLS_SCREEN].update = ControlsScreenUpdate;
    Screens[CONTROLS_SCREEN].draw = nullptr;
    Screens[CONTROLS_SCREEN].enter = ControlsScreenEnter;
    Screens[CONTROLS_SCREEN].leave = ControlsScreenLeave;
}
