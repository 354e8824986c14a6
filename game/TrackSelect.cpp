/*
 * Lets the player pick a track and the event's settings. Enter repairs the stored settings and
 * builds parallel lists of names, ids and descriptions from the worlds of the current game type,
 * leaving out locked tracks. Update copies the sliders into Config, handles the mode buttons, and
 * publishes the chosen track in SelectedTrackId and SelectedTrackCategory; Draw shows the picture
 * for that id. The menu items point into the lists, so these must not change between one Enter and
 * the next.
 */
#include "game/TrackSelect.h"

#include <cstdio>
#include <vector>

#include "base/ConfigRecord.h"
#include "game/FrontEnd.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "render/RenderDeviceAdapter.h"
#include "render/SurfaceImage.h"
#include "world/WorldList.h"

uint32_t SelectedTrackId = 0;
uint32_t SelectedTrackCategory = 0;
TrackSelectRecord TrackSelect;

namespace {

constexpr int32_t kTextSize = 32;

MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    return m;
}

// The code below addresses these items by plain number, so inserting or moving one means changing
// those numbers as well.
MenuItem Items[19] = {
    Item(22, 28, 18, 4),  Item(5, 280, 413, 43), Item(5, 399, 413, 43), Item(5, 518, 413, 11),
    Item(19, 77, 73, 0),  Item(15, 254, 294, 0), Item(10, 243, 254, 0), Item(11, 244, 400, 0),
    Item(16, 83, 252, 0), Item(7, 387, 95, 44),  Item(7, 387, 165, 45), Item(4, 418, 251, 46),
    Item(8, 384, 251, 0), Item(9, 592, 254, 0),  Item(4, 418, 300, 0),  Item(8, 384, 300, 0),
    Item(9, 592, 303, 0), Item(26, 280, 310, 0), MenuItem{},
};

std::vector<const char*> Names{nullptr};
std::vector<uint32_t> Ids{0};
std::vector<const char*> Descriptions{nullptr};
char SliderText[kTextSize];
char RidersText[kTextSize];

// An unknown game type is treated as type 1, which keeps the title index and the category in
// range.
int32_t ClampGameType() { return GameType >= 1 && GameType <= 3 ? GameType : 1; }

void RepairSettings() {
    // An out-of-range value goes to a fixed default, not to the nearest limit: 2 laps become 8,
    // not 3.
    if (Config.laps < 3 || Config.laps > 8) Config.laps = 8;
    if (Config.timeLimit < 1 || Config.timeLimit > 20) Config.timeLimit = 20;
    if (Config.raceCount < 5 || Config.raceCount > 40) Config.raceCount = 10;
    // Eight riders in all: the player and at most seven computer riders.
    if (Config.computerRiders < 0) Config.computerRiders = 0;
    if (Config.computerRiders > 7) Config.computerRiders = 7;
    if (Config.eventMode < 0 || Config.eventMode > 2) Config.eventMode = 1;
}

// One slider serves three settings. Its value is the setting less its minimum, so 8 laps sit at 5
// in a range of 5.5 and 40 races at 35 in a range of 35.5. TrackSelectUpdate adds the same minimum
// back, so the two must agree.
void LayOutSlider() {
    MenuItem& s = Items[9];
    MenuItem& riders = Items[10];
    if (Config.eventMode == 2) {
        s.labelTextId = 191;
        s.range = 35.5f;
        s.value = static_cast<float>(Config.raceCount - 5);
        // Event mode 2 hides the riders slider, but Config.computerRiders keeps its value.
        ShowItem(riders, false);
    } else if (ClampGameType() == 3) {
        s.labelTextId = 116;
        s.range = 19.5f;
        s.value = static_cast<float>(Config.timeLimit - 1);
        ShowItem(riders, true);
    } else {
        s.labelTextId = 44;
        s.range = 5.5f;
        s.value = static_cast<float>(Config.laps - 3);
        ShowItem(riders, true);
    }
}

void ShowEventMode() {
    static constexpr int32_t kModeTexts[3] = {46, 47, 148};
    const int32_t mode = Config.eventMode >= 0 && Config.eventMode <= 2 ? Config.eventMode : 1;
    Items[11].labelTextId = kModeTexts[mode];
}

// Keeps the scroll bar, the name list and TrackSelect.selected in step. With 6 tracks the value
// stops at 5.9, short of index 6, where the null entry lies; with none it is 0.
void SetSelection(float value) {
    const float top = TrackSelect.count > 0 ? static_cast<float>(TrackSelect.count) - 0.1f : 0.0f;
    value = value < 0.0f ? 0.0f : value > top ? top : value;
    Items[5].value = value;
    Items[8].value = value;
    TrackSelect.selected = FloatToInt32(value);
}

}  // namespace

bool TrackAllowed(uint32_t trackId, uint32_t unlockBits) {
    if (trackId < SECRET_TRACK_FIRST || trackId > SECRET_TRACK_LAST) return true;
    // Bit 0 stands for the first secret track, bit 1 for the next, and so on. Tracks outside the
    // secret range are allowed without looking at the bits.
    return (unlockBits & (1u << (trackId - SECRET_TRACK_FIRST))) != 0;
}

// Without a profile no bit is set, so the secret tracks stay off the list.
uint32_t CurrentUnlockBits() { return CurrentProfile ? GetUnlockBits(*CurrentProfile) : 0; }

void DrawTrackPicture(uint32_t trackId) {
    const WorldListEntry* w = trackId ? FindWorldById(trackId) : nullptr;
    // Draws nothing for id 0, an unknown track, a world without a preview or a missing adapter.
    if (!w || !w->previewSurface || !FrontEnd.adapter) return;
    static constexpr float kRect[4] = {0.1484375f, 0.18958333f, 0.421875f, 0.48333332f};
    const SurfaceRect source = {0, 0, w->previewSurface->width, w->previewSurface->height};
    FrontEnd.adapter->BlitSurfaceImageScaled(w->previewSurface, &source, kRect);
}

void TrackSelectEnter() {
    // Has to come before LayOutSlider, which works out the slider position from these settings.
    RepairSettings();
    static constexpr int32_t kTitles[4] = {4, 4, 5, 6};
    Items[0].labelTextId = kTitles[ClampGameType()];
    LayOutSlider();
    ShowEventMode();
    // Game types 1-3 map to world categories 0-2.
    const uint32_t category = static_cast<uint32_t>(ClampGameType() - 1);
    const uint32_t unlock = CurrentUnlockBits();
    const int32_t language = GetLanguage();
    Names.clear();
    Ids.clear();
    Descriptions.clear();
    for (int32_t n = 0; n < GetWorldCount(); ++n) {
        const WorldListEntry* w = GetWorldEntryInCategory(n, category);
        // A null entry means the category has no more worlds, while a locked track is only
        // skipped.
        if (!w) break;
        if (!TrackAllowed(w->trackId, unlock)) continue;
        Names.push_back(WorldTextInLanguage(w->name, language));
        Ids.push_back(w->trackId);
        Descriptions.push_back(WorldTextInLanguage(w->description, language));
    }
    // Counted before the end entries go in, so they can't be selected.
    TrackSelect.count = static_cast<int32_t>(Ids.size());
    Names.push_back(nullptr);
    Ids.push_back(0);
    Descriptions.push_back(nullptr);
    // The selection carries over from the last visit, but the list may have become shorter. An
    // empty list gives -1 here, which the next line turns into 0.
    if (TrackSelect.selected >= TrackSelect.count) TrackSelect.selected = TrackSelect.count - 1;
    if (TrackSelect.selected < 0) TrackSelect.selected = 0;
    // Taken only after the last push_back, because a growing vector may move its storage.
    Items[8].text = Names.data();
    Items[8].scrollTop = 0.0f;
    Items[8].range = TrackSelect.count > 0 ? static_cast<float>(TrackSelect.count) - 0.5f : 0.0f;
    Items[5].range = TrackSelect.count > 0 ? static_cast<float>(TrackSelect.count) - 0.1f : 0.0f;
    SetSelection(static_cast<float>(TrackSelect.selected));
    // The description shown from the first frame is this list's: the last
    // visit's pointed into a world list that may have gone since.
    Items[17].text = TrackSelect.count > 0 ? Descriptions[static_cast<size_t>(TrackSelect.selected)] : nullptr;
    // A range of 7.5 gives room for 0 to 7 computer riders.
    Items[10].range = 7.5f;
    Items[10].value = static_cast<float>(Config.computerRiders);
}

void TrackSelectUpdate(int32_t) {
    if (Activated(Items[2]) || MenuKeyFlags[MENU_KEY_ESC]) {
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        MenuInputMode = 1;
        GotoScreen(0);
        return;
    }
    // An empty list has no track to race.
    ShowItem(Items[3], TrackSelect.count > 0);
    // The Return key needs its own count test, since hiding the button does not stop the key.
    if (TrackSelect.count > 0 && (Activated(Items[3]) || MenuKeyFlags[MENU_KEY_RETURN])) {
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        MenuInputMode = 1;
        GotoScreen(11);
        return;
    }
    // The slider is stored under the current mode before the mode buttons are looked at. The other
    // way round, a slider at 5 for 8 laps would be saved as 10 races on a switch to mode 2.
    const int32_t slider = FloatToInt32(Items[9].value);
    if (Config.eventMode == 2) {
        Config.raceCount = slider + 5;
        std::snprintf(SliderText, sizeof SliderText, "  %d", Config.raceCount);
    } else if (ClampGameType() == 3) {
        Config.timeLimit = slider + 1;
        std::snprintf(SliderText, sizeof SliderText, " %2d", Config.timeLimit);
    } else {
        Config.laps = slider + 3;
        std::snprintf(SliderText, sizeof SliderText, "  %d", Config.laps);
    }
    Items[9].text = SliderText;
    Config.computerRiders = FloatToInt32(Items[10].value);
    std::snprintf(RidersText, sizeof RidersText, "  %d", Config.computerRiders);
    Items[10].text = RidersText;

    const int32_t mode = Config.eventMode;
    if (Activated(Items[12]) && Config.eventMode > 0) --Config.eventMode;
    if (Activated(Items[13]) && Config.eventMode < 2) ++Config.eventMode;
    // On a change the slider is laid out afresh from the new mode's own setting, so the next
    // update reads back a matching value.
    if (Config.eventMode != mode) LayOutSlider();
    ShowEventMode();
    ShowItem(Items[1], false);
    for (int32_t i = 14; i <= 16; ++i) ShowItem(Items[i], false);

    // Arrow buttons and keys move on from the scroll bar's value; a click on a valid row overrides
    // both.
    float value = Items[5].value;
    if (Activated(Items[6]) || MenuKeyFlags[MENU_KEY_UP]) value -= 1.0f;
    if (Activated(Items[7]) || MenuKeyFlags[MENU_KEY_DOWN]) value += 1.0f;
    MenuKeyFlags[MENU_KEY_UP] = MenuKeyFlags[MENU_KEY_DOWN] = 0;
    const int32_t row = TakeClickedRow(Items[8]);
    if (row >= 0 && row < TrackSelect.count) value = static_cast<float>(row);
    SetSelection(value);
    const int32_t at = TrackSelect.selected;
    const bool any = TrackSelect.count > 0;
    // An empty list publishes id 0, which draws no picture. SelectedTrackCategory then keeps its
    // last value, as it also does when the id is not found.
    SelectedTrackId = any ? Ids[static_cast<size_t>(at)] : 0;
    if (const WorldListEntry* w = any ? FindWorldById(SelectedTrackId) : nullptr) SelectedTrackCategory = w->category;
    Items[17].text = any ? Descriptions[static_cast<size_t>(at)] : nullptr;
}

void TrackSelectDraw(RenderContext*) { DrawTrackPicture(SelectedTrackId); }

void TrackSelectLeave() {}

void InstallTrackSelectScreen() {
    Screens[7].items = Items;
    Screens[7].update = TrackSelectUpdate;
    Screens[7].draw = TrackSelectDraw;
    Screens[7].enter = TrackSelectEnter;
    Screens[7].leave = TrackSelectLeave;
}
