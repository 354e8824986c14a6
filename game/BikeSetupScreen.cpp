/*
 * Runs menu screen 11, where the player sets two options and picks a preset or four custom values
 * within a points budget. InstallBikeSetupScreen hooks it up, BikeSetupEnter repairs the stored
 * values and holds the button of the stored choice, and BikeSetupUpdate does the rest. An update
 * handles leaving first, then the choice buttons, the options and the budget. The profile keeps
 * the lasting state while Items holds what is shown, so changes are written to the profile and the
 * choice is read back from it.
 */
#include "game/BikeSetupScreen.h"

#include <cmath>
#include <cstdio>

#include "frame/FrameLoop.h"
#include "game/BikeSetup.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "net/NetSession.h"
#include "platform/LanguageText.h"

namespace {

constexpr int32_t kTextSize = 160;
// Indexes into Items in preset order, so a choice leads straight to its button: the special
// preset, 3, has its button at place 20.
constexpr int32_t kChoiceButtons[5] = {4, 5, 6, 20, 7};
constexpr int32_t kSliders[4] = {8, 9, 10, 11};

MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text, int32_t flags = 0) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    m.flags = flags;
    return m;
}

// The code reaches entries by place, here and through kChoiceButtons and kSliders, so an entry put
// in the middle would shift all those indexes.
MenuItem Items[22] = {
    Item(22, 30, 19, 68),  Item(5, 115, 419, 78),  Item(5, 391, 419, 43),  Item(5, 509, 419, 53),
    Item(5, 13, 165, 74, ITEM_LATCHING), Item(5, 13, 207, 75, ITEM_LATCHING), Item(5, 13, 249, 76, ITEM_LATCHING),
    Item(5, 13, 330, 86, ITEM_LATCHING), Item(7, 125, 162, 69), Item(7, 125, 217, 70), Item(7, 125, 272, 71),
    Item(7, 125, 327, 72), Item(4, 98, 111, 79),   Item(8, 64, 111, 0),    Item(9, 272, 114, 0),
    Item(4, 398, 111, 121), Item(8, 364, 111, 0),  Item(9, 572, 114, 0),   Item(17, 384, 157, 73),
    Item(27, 11, 388, 0),  Item(5, 13, 291, 151, ITEM_LATCHING), MenuItem{},
};

// These buffers live as long as the items whose text is set from them.
char SliderTexts[4][16];
char Description[kTextSize];
char BudgetLine[kTextSize];

bool Network() { return GetNetSessionState() != 0; }

float Finite(float v, float lo, float hi, float nan) {
    if (v != v) return nan;
    return v < lo ? lo : v > hi ? hi : v;
}

int32_t Choice(const ProfileRecord& p) {
    const float v = GetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE);
    // Tested before the conversion, so FloatToInt32 sees only 0 to just under 5. The result
    // indexes kChoiceButtons and has to stay within it.
    if (v != v || v < 0.0f || v >= 5.0f) return 1;
    return FloatToInt32(v);
}

const char* Text(int32_t id) {
    const char* t = GetText(id);
    // The texts go into %s formats, which must not be given null.
    return t ? t : "";
}

}  // namespace

int32_t BikeSetupBudget(const ProfileRecord& p) {
    const float bike = Finite(GetProfileValue(p, PROFILE_VALUE_BIKE_POINTS), 0.0f, 350.0f, 0.0f);
    float points = GetProfileValue(p, PROFILE_VALUE_TOTALS + 2);
    if (points != points || points < 0.0f) points = 0.0f;
    const double earned = 250.0 * std::pow(static_cast<double>(points) / 1500.0, 0.6);
    const double budget = std::floor(bike) + (earned > 350.0 ? 350.0 : std::floor(earned));
    return budget > BIKE_BUDGET_MAX ? BIKE_BUDGET_MAX : static_cast<int32_t>(budget);
}

// Puts each stored value into its range, so later code can index and print without further checks.
// A custom value that is NaN becomes 10.
void RepairBikeSetupValues(ProfileRecord& p) {
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t at = PROFILE_VALUE_CUSTOM_SETUP + i;
        SetProfileValue(p, at, Finite(GetProfileValue(p, at), 0.0f, 100.0f, 10.0f));
    }
    for (int32_t o = 0; o < 2; ++o) {
        const int32_t v = GetProfileOption(p, o);
        SetProfileOption(p, o, v < 0 ? 0 : v > 2 ? 2 : v);
    }
    SetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE, static_cast<float>(Choice(p)));
}

void BikeSetupEnter() {
    for (int32_t s : kSliders) Items[s].range = 100.0f;
    ProfileRecord* p = CurrentProfile;
    if (p) RepairBikeSetupValues(*p);
    int32_t choice = p ? Choice(*p) : 1;
    if (!p || (GetUnlockBits(*p) & 8) == 0) {
        Items[20].flags = ITEM_HIDDEN | ITEM_LATCHING;
        // The special preset's button is hidden: its choice may not stay on.
        if (choice == BIKE_PRESET_SPECIAL) choice = 1;
    } else {
        Items[20].flags = ITEM_LATCHING;
    }
    if (p) SetProfileValue(*p, PROFILE_VALUE_SETUP_CHOICE, static_cast<float>(choice));
    MenuItem& button = Items[kChoiceButtons[choice]];
    // BikeSetupUpdate acts only on a button that is both held and active, so setting both here
    // makes the first update fill the sliders for the stored choice.
    button.state |= ITEM_HELD;
    ActiveItem = &button;
    ShowItem(Items[1], false);
    // Button 1 is not shown here at all; button 2, the way back, is missing during a network
    // session.
    ShowItem(Items[2], !Network());
    Items[3].labelTextId = Network() ? 11 : 53;
}

void BikeSetupUpdate(int32_t) {
    ProfileRecord* p = CurrentProfile;
    if (!p) return;
    const bool net = Network();
    if (!net && (Activated(Items[2]) || MenuKeyFlags[MENU_KEY_ESC])) {
        RestartMenuSound(MenuSounds.back);
        // Cleared so that the next screen does not take the same key press as its own.
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        SaveProfile(*p, GetProfileName(*p));
        MenuInputMode = 1;
        GotoScreen(GameType == GAME_TYPE_CHAMPIONSHIP ? 12 : 7);
        return;
    }
    if (Activated(Items[3])) {
        SaveProfile(*p, GetProfileName(*p));
        if (!net) {
            RestartMenuSound(MenuSounds.done);
            RequestLoopExit(LOOP_EXIT_START);
            return;
        }
        if (GetNetSessionState() == 2) {
            // ComputeBikeSetup reads BikeChoice, so it must be filled from the profile before the
            // setup is computed and encoded for the other players.
            FillBikeChoiceFromProfile(*p);
            SetProfileValue(*p, PROFILE_VALUE_SETUP_CHOICE, static_cast<float>(BikeChoice.preset));
            NetPlayerSettings settings;
            settings.bikeSkinId = GetProfileBikeSkin(*p);
            settings.riderSkinId = GetProfileRiderSkin(*p);
            BikeSetup setup;
            ComputeBikeSetup(setup);
            EncodeBikeSetup(setup, settings.setup);
            PublishPlayerSettings(settings);
        }
        MenuInputMode = 1;
        GotoScreen(13);
        return;
    }

    for (int32_t k = 0; k < 5; ++k) {
        MenuItem& b = Items[kChoiceButtons[k]];
        if (!(b.state & ITEM_HELD) || ActiveItem != &b || (b.flags & ITEM_HIDDEN)) continue;
        const bool custom = k == BIKE_PRESET_CUSTOM;
        for (int32_t i = 0; i < 4; ++i) {
            MenuItem& s = Items[kSliders[i]];
            // The preset table has four rows, and choice 4 never reaches it because the custom
            // branch reads the profile instead.
            s.value = custom ? GetProfileValue(*p, PROFILE_VALUE_CUSTOM_SETUP + i) : BikeSetupPresets[k][i];
            s.flags = custom ? 0 : ITEM_VALUE_FIXED;
        }
        if (custom) {
            // Stored values over the budget are cut from the last slider back.
            int32_t over = -BikeSetupBudget(*p);
            for (int32_t i = 0; i < 4; ++i) over += FloatToInt32(Items[kSliders[i]].value);
            // With a budget of 90 and sliders at 40, 30, 30, 10 the excess is 20: the last slider
            // drops to 0, the third to 20, and the first two stay.
            for (int32_t i = 3; i >= 0 && over > 0; --i) {
                MenuItem& s = Items[kSliders[i]];
                const int32_t v = FloatToInt32(s.value);
                const int32_t cut = v < over ? v : over;
                s.value = static_cast<float>(v - cut);
                over -= cut;
                SetProfileValue(*p, PROFILE_VALUE_CUSTOM_SETUP + i, s.value);
            }
        }
        SetProfileValue(*p, PROFILE_VALUE_SETUP_CHOICE, static_cast<float>(k));
    }
    // Read back after the loop may have stored a new choice; the other buttons are then released,
    // so one at most stays down.
    const int32_t choice = Choice(*p);
    for (int32_t k = 0; k < 5; ++k)
        if (k != choice) Items[kChoiceButtons[k]].state = 0;
    Items[0].labelTextId = 68;

    int32_t option0 = GetProfileOption(*p, 0);
    if (Activated(Items[13])) --option0;
    if (Activated(Items[14])) ++option0;
    option0 = option0 < 0 ? 0 : option0 > 2 ? 2 : option0;
    SetProfileOption(*p, 0, option0);
    // Names and descriptions alternate in the text table: option 1 uses 81 for its name and 82 for
    // its description.
    Items[12].labelTextId = 79 + 2 * option0;
    int32_t n = std::snprintf(Description, sizeof Description, "%s", Text(80 + 2 * option0));
    // With the first option at 0 the second one is hidden and its stored value is left alone.
    const bool second = option0 != 0;
    for (int32_t i = 15; i <= 17; ++i) ShowItem(Items[i], second);
    if (second) {
        int32_t option1 = GetProfileOption(*p, 1);
        if (Activated(Items[16])) --option1;
        if (Activated(Items[17])) ++option1;
        option1 = option1 < 0 ? 0 : option1 > 2 ? 2 : option1;
        if (option1 == 2 && GameType == 3) option1 = 1;
        SetProfileOption(*p, 1, option1);
        Items[15].labelTextId = 121 + option1;
        // snprintf returns the length it wanted to write, which can pass the buffer's 160. Without
        // this check the remaining size would wrap round and the write would start outside the
        // buffer.
        if (n >= 0 && n < static_cast<int32_t>(sizeof Description))
            std::snprintf(Description + n, sizeof Description - static_cast<size_t>(n), "@%s", Text(152 + option1));
    }
    Items[18].text = Description;

    const int32_t budget = BikeSetupBudget(*p);
    int32_t v[4];
    for (int32_t i = 0; i < 4; ++i) v[i] = FloatToInt32(Items[kSliders[i]].value);
    if (choice == BIKE_PRESET_CUSTOM) {
        for (int32_t i = 0; i < 4; ++i) {
            // Only a slider that differs from its stored value has moved, and only that one is
            // cut. With a budget of 100 and 30, 30, 20, 20 stored, moving the first to 45 makes
            // 115; the others take 70, so it goes back to 30.
            if (static_cast<float>(v[i]) == GetProfileValue(*p, PROFILE_VALUE_CUSTOM_SETUP + i)) continue;
            const int32_t sum = v[0] + v[1] + v[2] + v[3];
            if (budget - sum >= 0) continue;
            const int32_t others = sum - v[i];
            v[i] = budget - others > 0 ? budget - others : 0;
            Items[kSliders[i]].value = static_cast<float>(v[i]);
        }
        // Stored after the cut, so the next update compares against values that fit the budget.
        for (int32_t i = 0; i < 4; ++i) SetProfileValue(*p, PROFILE_VALUE_CUSTOM_SETUP + i, static_cast<float>(v[i]));
        ShowItem(Items[19], true);
    } else {
        ShowItem(Items[19], false);
    }
    for (int32_t i = 0; i < 4; ++i) {
        std::snprintf(SliderTexts[i], sizeof SliderTexts[i], "%3d", v[i]);
        Items[kSliders[i]].text = SliderTexts[i];
    }
    // Each label is padded or cut to 24 characters, which keeps the numbers in line whatever the
    // language.
    std::snprintf(BudgetLine, sizeof BudgetLine, "%-24.24s %3d@@%-24.24s %3d", Text(164), budget, Text(165),
                  budget - (v[0] + v[1] + v[2] + v[3]));
    Items[19].text = BudgetLine;
}

void InstallBikeSetupScreen() {
    Screens[11].items = Items;
    Screens[11].update = BikeSetupUpdate;
    Screens[11].draw = nullptr;
    Screens[11].enter = BikeSetupEnter;
    Screens[11].leave = nullptr;
}
