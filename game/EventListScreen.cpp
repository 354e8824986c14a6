/*
 * Runs the menu screen where the player picks tracks for an event and sets laps, riders and time
 * limit. Two lists of world-list indices, spare and chosen, split the allowed tracks between them:
 * adding or removing a track moves its index across, and the spare length follows from the total
 * and EventCount. Entering the screen sizes the storage, rebuilds the lists if the unlocked tracks
 * changed, and loads the sliders from Config. Each update then handles the buttons, moves the
 * selections, writes the sliders back to Config and refreshes the names the list items show.
 * Leaving passes on the first chosen track.
 */
#include "game/EventListScreen.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/ConfigRecord.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Shuffle.h"
#include "game/TrackSelect.h"
#include "net/NetSession.h"
#include "os/Rand.h"
#include "world/WorldList.h"

int32_t* EventList = nullptr;
int32_t EventCount = 0;
int32_t* SpareTrackList = nullptr;
int32_t SpareTrackCount = 0;
int32_t EventListTotal = 0;
EventListStateRecord EventListState;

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

// The code below addresses items by their position here, so the order must not change. Items 5 to
// 8 are the bar, arrows and list of the spare tracks, 9 to 12 those of the chosen ones, and 13 to
// 15 the sliders.
MenuItem Items[27] = {
    Item(22, 28, 18, 7),   Item(5, 280, 413, 43), Item(5, 399, 413, 43),  Item(5, 518, 413, 11),
    Item(19, 77, 73, 0),   Item(15, 21, 294, 0),  Item(10, 10, 254, 0),   Item(11, 9, 400, 0),
    Item(16, 44, 252, 0),  Item(15, 339, 294, 0), Item(10, 328, 254, 0),  Item(11, 326, 400, 0),
    Item(16, 187, 252, 0), Item(7, 387, 95, 44),  Item(7, 387, 21, 45),   Item(7, 387, 169, 116),
    Item(9, 145, 440, 0),  Item(8, 194, 440, 0),  Item(10, 264, 440, 0),  Item(11, 304, 440, 0),
    Item(5, 399, 309, 129), Item(5, 399, 359, 130), Item(5, 518, 309, 131), Item(4, 418, 243, 47),
    Item(8, 384, 243, 0),  Item(9, 592, 246, 0),  MenuItem{},
};

// One block for the four arrays: two of world-list indices, two of names.
std::unique_ptr<unsigned char[]> Block;
// These two and the two track lists all point into Block and are valid only as long as it is.
const char** SpareNames = nullptr;
const char** EventNames = nullptr;
char LapsText[kTextSize], RidersText[kTextSize], MinutesText[kTextSize];

bool Network() { return GetNetSessionState() != 0; }

// Derived from EventCount, so it changes the moment EventCount does; the add and remove code below
// counts on that.
int32_t Spare() { return EventListTotal - EventCount; }

// Makes room for one entry more than there are worlds, which leaves a slot for the null that ends
// a full name list. Storage that is already big enough is kept along with its contents.
void Allocate(int32_t worlds) {
    const size_t n = static_cast<size_t>(worlds) + 1;
    if (Block && static_cast<size_t>(EventListState.capacity) >= n) return;
    // Names first: pointers need the stricter alignment.
    std::unique_ptr<unsigned char[]> block(new unsigned char[n * (2 * sizeof(const char*) + 2 * sizeof(int32_t))]());
    const char** spareNames = reinterpret_cast<const char**>(block.get());
    const char** eventNames = spareNames + n;
    int32_t* spare = reinterpret_cast<int32_t*>(eventNames + n);
    int32_t* events = spare + n;
    // A world list that grew since the last visit keeps what was chosen.
    if (Block) {
        // The old capacity is smaller than the new one here, so both copies fit. Names aren't
        // copied because BuildNames fills them in afresh.
        std::memcpy(spare, SpareTrackList, sizeof(int32_t) * static_cast<size_t>(EventListState.capacity));
        std::memcpy(events, EventList, sizeof(int32_t) * static_cast<size_t>(EventListState.capacity));
    }
    // The old block is freed here, so the copies above have to come first and the four pointers
    // must be moved to the new one right after.
    Block = std::move(block);
    SpareNames = spareNames;
    EventNames = eventNames;
    SpareTrackList = spare;
    EventList = events;
    EventListState.capacity = static_cast<int32_t>(n);
}

// Keeps EventCount between 0 and the total, so that neither list can get a negative length.
void SyncCounts() {
    if (EventCount < 0) EventCount = 0;
    if (EventCount > EventListTotal) EventCount = EventListTotal;
    SpareTrackCount = Spare();
}

// Brings saved settings into the ranges the sliders can show, since the slider positions are
// worked out by subtracting the lowest value. Bad laps, time limits and race counts go to a fixed
// default, while riders move to the nearest limit.
void RepairSettings() {
    if (Config.laps < 3 || Config.laps > 8) Config.laps = 8;
    if (Config.timeLimit < 1 || Config.timeLimit > 20) Config.timeLimit = 20;
    if (Config.raceCount < 5 || Config.raceCount > 40) Config.raceCount = 10;
    if (Config.computerRiders < 3) Config.computerRiders = 3;
    if (Config.computerRiders > 7) Config.computerRiders = 7;
    if (Config.eventMode < 1 || Config.eventMode > 2) Config.eventMode = 1;
}

// Writes both name lists in list order and ends each with a null. Has to run again after any
// change to the lists, because the menu items read these arrays.
void BuildNames() {
    const int32_t language = GetLanguage();
    int32_t k = 0;
    for (int32_t i = 0; i < Spare(); ++i)
        if (const WorldListEntry* w = GetWorldEntry(SpareTrackList[i])) SpareNames[k++] = WorldTextInLanguage(w->name, language);
    SpareNames[k] = nullptr;
    k = 0;
    for (int32_t i = 0; i < EventCount; ++i)
        if (const WorldListEntry* w = GetWorldEntry(EventList[i])) EventNames[k++] = WorldTextInLanguage(w->name, language);
    EventNames[k] = nullptr;
}

float Clamp(float v, float top) { return v < 0.0f ? 0.0f : v > top ? top : v; }

// Moves a list's selection by its bar, arrows, keys and clicks; true when anything moved it.
bool MoveList(MenuItem& bar, MenuItem& up, MenuItem& down, MenuItem& list, int32_t count, bool keys, float& previous) {
    // The last row is count - 1; an empty list pins the selection to 0.
    const float top = count > 0 ? static_cast<float>(count - 1) : 0.0f;
    float v = bar.value;
    // A value that differs from the last one seen counts as a move, which also catches bar drags
    // and the rows that the update sets itself.
    bool moved = v != previous;
    if (Activated(up) || (keys && MenuKeyFlags[MENU_KEY_UP])) v -= 1.0f, moved = true;
    if (Activated(down) || (keys && MenuKeyFlags[MENU_KEY_DOWN])) v += 1.0f, moved = true;
    const int32_t row = TakeClickedRow(list);
    // A click wins over arrows and keys in the same frame, and clicks below the last row are
    // ignored.
    if (row >= 0 && row < count) v = static_cast<float>(row), moved = true;
    // With four rows, pressing down on row 3 gives 4 and is brought back to 3, yet it still counts
    // as a move and so takes the focus.
    v = Clamp(v, top);
    bar.range = top;
    list.range = top;
    bar.value = v;
    list.value = v;
    previous = v;
    return moved;
}

float SparePrevious = 0.0f, EventPrevious = 0.0f;

int32_t Row(const MenuItem& bar) { return FloatToInt32(bar.value); }

void LayOutSliders() {
    const bool net = Network();
    // Item 13 serves both modes: it holds the race count less 5 in mode 2 and the laps less 3
    // otherwise. Its label, range and value therefore have to change together.
    if (Config.eventMode == 2) {
        Items[23].labelTextId = 148;
        Items[13].labelTextId = 191;
        Items[13].range = 35.5f;
        Items[13].value = static_cast<float>(Config.raceCount - 5);
        ShowItem(Items[15], false);
        ShowItem(Items[14], false);
    } else {
        Items[23].labelTextId = 47;
        Items[13].labelTextId = 44;
        Items[13].range = 5.5f;
        Items[13].value = static_cast<float>(Config.laps - 3);
        ShowItem(Items[15], true);
        ShowItem(Items[14], !net);
    }
}

}  // namespace

int CompareRandom(const void*, const void*) { return os::Rand() - 16383; }

// Nothing to shuffle with fewer than two events, or before the lists exist.
void ShuffleEvents() {
    if (EventList && EventCount > 1) ShuffleItems(EventList, static_cast<size_t>(EventCount), os::Rand);
}

// Puts all allowed tracks in the spare list in world-list order and empties the event list.
// Removing an event later relies on that ascending order to find its place.
void BuildSpareTrackList() {
    const uint32_t unlock = CurrentUnlockBits();
    int32_t n = 0;
    // Stops one short of the capacity so that the name list keeps room for its closing null.
    for (int32_t i = 0; i < GetWorldCount() && i + 1 < EventListState.capacity; ++i) {
        const WorldListEntry* w = GetWorldEntry(i);
        if (!w) break;
        if (w->category == static_cast<uint32_t>(-1) || !TrackAllowed(w->trackId, unlock)) continue;
        SpareTrackList[n++] = i;
    }
    EventListTotal = n;
    EventCount = 0;
    SyncCounts();
}

// Drops the storage and everything that points into it together; the screen's update and draw do
// nothing until the next enter allocates again.
void ResetEventList() {
    Block.reset();
    SpareNames = EventNames = nullptr;
    SpareTrackList = EventList = nullptr;
    EventCount = EventListTotal = SpareTrackCount = 0;
    EventListState = EventListStateRecord{};
    SparePrevious = EventPrevious = 0.0f;
}

void EventListEnter() {
    RepairSettings();
    const bool net = Network();
    ShowItem(Items[24], net);
    ShowItem(Items[25], net);
    if (!net) Config.eventMode = 1;
    EventListState.settingsChanged = 1;
    Items[14].range = 4.5f;
    Items[14].value = static_cast<float>(Config.computerRiders - 3);
    Items[15].range = 19.5f;
    Items[15].value = static_cast<float>(Config.timeLimit - 1);
    LayOutSliders();
    // Must come before the lists are rebuilt or named, as both write into this storage.
    Allocate(GetWorldCount());
    const int64_t unlock = CurrentUnlockBits();
    // The choice made on an earlier visit survives unless the unlocked tracks have changed since.
    if (unlock != EventListState.builtUnlock) {
        BuildSpareTrackList();
        EventListState.builtUnlock = unlock;
        EventListState.focus = 0;
    }
    SyncCounts();
    BuildNames();
    // Set on each enter because Allocate may have moved the arrays.
    Items[8].text = SpareNames;
    Items[12].text = EventNames;
    Items[8].scrollTop = Items[12].scrollTop = 0.0f;
    // Taking over the current positions keeps the first update from seeing a move that nobody
    // made.
    SparePrevious = Items[5].value;
    EventPrevious = Items[9].value;
    ShowItem(Items[14], !net && Config.eventMode != 2);
    ShowItem(Items[1], false);
}

void EventListUpdate(int32_t) {
    if (!EventList) return;
    const bool net = Network();
    ShowItem(Items[2], !net);
    if (!net && (Activated(Items[2]) || MenuKeyFlags[MENU_KEY_ESC])) {
        // The key is cleared before changing screens so that the same press isn't handled twice.
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        MenuInputMode = 1;
        GotoScreen(0);
        return;
    }
    // A network session can go on with a single event; otherwise the championship minimum applies.
    const bool enough = EventCount >= (net ? 1 : CHAMPIONSHIP_MIN_EVENTS);
    ShowItem(Items[3], enough);
    if (enough && (Activated(Items[3]) || MenuKeyFlags[MENU_KEY_RETURN])) {
        RestartMenuSound(MenuSounds.back);
        MenuKeyFlags[MENU_KEY_RETURN] = 0;
        MenuInputMode = 1;
        GotoScreen(net ? 13 : 11);
        return;
    }
    // Both rows are read before any button acts, so the edits below refer to what was selected
    // when the frame began.
    const int32_t r = Row(Items[5]);
    const int32_t j = Row(Items[9]);
    if (Activated(Items[16]) && Spare() > 0 && r >= 0 && r < Spare()) {
        EventList[EventCount++] = SpareTrackList[r];
        // Spare() has already dropped by one here, and the + 1 makes up for it: with 4 spare
        // tracks and r = 1, entries 2 and 3 move down to 1 and 2.
        for (int32_t i = r; i + 1 < Spare() + 1; ++i) SpareTrackList[i] = SpareTrackList[i + 1];
        // Selects the added track, and through MoveList also gives the event list the focus.
        Items[9].value = static_cast<float>(EventCount - 1);
    } else if (Activated(Items[17]) && EventCount > 0 && j >= 0 && j < EventCount) {
        const int32_t index = EventList[j];
        for (int32_t i = j; i + 1 < EventCount; ++i) EventList[i] = EventList[i + 1];
        --EventCount;
        // Spare() has already grown by the returned track; one less is the number of entries in
        // the list now.
        const int32_t spare = Spare() - 1;
        int32_t at = 0;
        while (at < spare && SpareTrackList[at] < index) ++at;
        // Moves the tail up from the end so nothing is overwritten, then drops the index into the
        // gap. Returning 3 to 0, 2, 5 stops at position 2 and gives 0, 2, 3, 5.
        for (int32_t i = spare; i > at; --i) SpareTrackList[i] = SpareTrackList[i - 1];
        SpareTrackList[at] = index;
    }
    if (Activated(Items[18]) && j > 0 && j < EventCount) {
        std::swap(EventList[j - 1], EventList[j]);
        // The selection follows the moved track, so repeated presses carry it on up the list.
        Items[9].value = static_cast<float>(j - 1);
    }
    if (Activated(Items[19]) && j >= 0 && j + 1 < EventCount) {
        std::swap(EventList[j], EventList[j + 1]);
        Items[9].value = static_cast<float>(j + 1);
    }
    if (Activated(Items[20])) {
        BuildSpareTrackList();
        EventListState.focus = 0;
    }
    if (Activated(Items[21])) {
        // Rebuilding first brings the spare list back to its full, ordered state, from which all
        // entries are copied; with EventCount at the total, Spare() becomes 0.
        BuildSpareTrackList();
        for (int32_t i = 0; i < EventListTotal; ++i) EventList[i] = SpareTrackList[i];
        EventCount = EventListTotal;
        EventListState.focus = 1;
    }
    if (Activated(Items[22]) && EventCount > 1) {
        ShuffleEvents();
        EventListState.focus = 1;
    }
    // Has to follow the buttons and precede MoveList, which needs the new lengths to keep the
    // selections in range.
    SyncCounts();
    if (MoveList(Items[5], Items[6], Items[7], Items[8], Spare(), true, SparePrevious)) EventListState.focus = 0;
    // Up and down belong to the spare list alone and are used up here.
    MenuKeyFlags[MENU_KEY_UP] = MenuKeyFlags[MENU_KEY_DOWN] = 0;
    if (MoveList(Items[9], Items[10], Items[11], Items[12], EventCount, false, EventPrevious)) EventListState.focus = 1;

    if (!net) {
        Config.eventMode = 1;
    } else {
        const int32_t mode = Config.eventMode;
        if (Activated(Items[24]) && Config.eventMode > 1) --Config.eventMode;
        if (Activated(Items[25]) && Config.eventMode < 2) ++Config.eventMode;
        if (Config.eventMode != mode) EventListState.settingsChanged = 1;
    }
    // The sliders must be laid out for the new mode before they are read below. A race count of 10
    // puts item 13 at 5, which would otherwise be read as 8 laps.
    if (EventListState.settingsChanged) {
        EventListState.settingsChanged = 0;
        LayOutSliders();
    }
    // Adds back the lowest value that was taken off when the slider was set, so position 0 means 3
    // riders.
    Config.computerRiders = FloatToInt32(Items[14].value) + 3;
    if (Config.eventMode == 2) {
        Config.raceCount = FloatToInt32(Items[13].value) + 5;
        std::snprintf(LapsText, sizeof LapsText, "  %d", Config.raceCount);
    } else {
        Config.laps = FloatToInt32(Items[13].value) + 3;
        Config.timeLimit = FloatToInt32(Items[15].value) + 1;
        std::snprintf(LapsText, sizeof LapsText, "  %d", Config.laps);
    }
    std::snprintf(RidersText, sizeof RidersText, "  %d", Config.computerRiders);
    std::snprintf(MinutesText, sizeof MinutesText, " %2d", Config.timeLimit);
    Items[13].text = LapsText;
    Items[14].text = RidersText;
    Items[15].text = MinutesText;
    // Picks up this frame's additions, removals and reordering.
    BuildNames();
}

void EventListDraw(RenderContext*) {
    if (!EventList) return;
    // Shows the picture of the selected track in whichever list was used last.
    const bool events = EventListState.focus == 1;
    const int32_t count = events ? EventCount : Spare();
    const int32_t row = Row(events ? Items[9] : Items[5]);
    // An empty focused list shows no picture.
    if (row < 0 || row >= count) return;
    const WorldListEntry* w = GetWorldEntry(events ? EventList[row] : SpareTrackList[row]);
    if (w) DrawTrackPicture(w->trackId);
}

// Hands the first chosen track to the network side, or 0 when nothing was chosen or the lists were
// never built.
void EventListLeave() {
    const WorldListEntry* w = EventList && EventCount > 0 ? GetWorldEntry(EventList[0]) : nullptr;
    NetTrackId = w ? w->trackId : 0;
}

// Hooks the screen into slot 12; enter has to run before update and draw have any lists to work
// on.
void InstallEventListScreen() {
    Screens[12].items = Items;
    Screens[12].update = EventListUpdate;
    Screens[12].draw = EventListDraw;
    Screens[12].enter = EventListEnter;
    Screens[12].leave = EventListLeave;
}
