// The race menus one step at a time: the main menu's routes, the tutorial's
// lessons, the track selection's list and repairs, the event list's lists
// and the bike setup's presets, budget and start.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "game/BikeSetup.h"
#include "game/BikeSetupScreen.h"
#include "game/EventListScreen.h"
#include "game/GameFlow.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/Profile.h"
#include "game/TrackSelect.h"
#include "net/DPlayTransport.h"
#include "net/NetSession.h"
#include "os/Clock.h"
#include "os/SessionFake.h"
#include "os/Rand.h"
#include "world/WorldList.h"

namespace {

// Names passed to PlayTutorialMovie, in the order the screens ask for them. SetUp empties the list
// and puts in a recorder, so the tutorial tests read what would have been played and start from
// nothing.
std::vector<std::string> g_movies;

// One world list entry in short form. A category of 0, 1 or 2 puts the track in the list of game
// type 1, 2 or 3; 0xFFFFFFFF keeps it out of every list, as the "_select" entry shows.
struct Track {
    uint32_t id, category;
    const char* name;
};

// Names hold one text per language; the description likewise.
std::string Names(const char* base) {
    std::string s;
    // The '\0' is appended as a character, so it stays inside the string and closes each
    // language's text. Names("Ridge") gives "Ridge", "Ridge FR", "Ridge DE" and "Ridge IT" back to
    // back, each with its terminator.
    for (const char* lang : {"", " FR", " DE", " IT"}) s += std::string(base) + lang + '\0';
    return s;
}

struct RaceMenus : ::testing::Test {
    ProfileRecord profile{};
    ConfigRecord savedConfig = Config;

    // Builds the whole starting state from whatever the last test left. WholePaths also calls this
    // by hand, after the framework has already called it, so each step here must bear being run
    // twice in a row.
    void SetUp() override {
        FreeWorldList();
        ResetEventList();
        ResetMenuFramework();
        InstallRaceMenuScreens();
        Config = DefaultConfigRecord();
        Config.laps = 5;
        Config.computerRiders = 3;
        Config.eventMode = 1;
        Config.timeLimit = 10;
        Config.raceCount = 10;
        InitProfile(profile);
        CurrentProfile = &profile;
        GameType = 0;
        // A value other than 0 means the profile screen has been passed, so the main menu's items
        // lead straight to their screens. Tests of the profile step put it back to 0.
        ScreenAfterProfile = 1;
        NetworkKind = 0;
        SetNetSessionStateForTest(0);
        DefaultNetSession().inMemory = {};
        TrackSelect = {};
        AppState = AppStateRecord{};
        g_movies.clear();
        PlayTutorialMovie = [](const char* name) { g_movies.push_back(name); };
    }
    // The screen is left first, while the world list, the event list and the profile still exist.
    // Leaving can use them: the event list screen sets NetTrackId from its first event at that
    // moment.
    void TearDown() override {
        LeaveScreen();
        ResetEventList();
        FreeWorldList();
        CurrentProfile = nullptr;
        Config = savedConfig;
        SetNetSessionStateForTest(0);
        AppState = AppStateRecord{};
    }
    static void AddTracks(const std::vector<Track>& tracks) {
        for (const Track& t : tracks) {
            WorldListEntry e;
            e.trackId = t.id;
            e.category = t.category;
            e.name = Names(t.name);
            e.description = Names((std::string(t.name) + " text").c_str());
            e.fileName = std::string(t.name) + ".wld";
            AddWorldListEntry(e);
        }
    }
    // The position in this list matters as much as the id, because the event lists store world
    // list indices: 0 is "_select", 1 to 5 are the open tracks and 6 to 8 the secret ones. Tests
    // that expect index numbers depend on this order.
    static void DemoTracks() {
        AddTracks({{0, 0xFFFFFFFFu, "_select"}, {1001, 0, "MxValley"}, {1002, 0, "MxRidge"}, {2001, 1, "Arena"},
                   {2002, 1, "Stadium"}, {3001, 2, "Free"}, {4001, 0, "Secret1"}, {4002, 1, "Secret2"},
                   {4003, 2, "Secret3"}});
    }
    static MenuItem& It(int32_t screen, int32_t item) { return Screens[screen].items[item]; }
    // Stands in for one menu frame: the current screen's update with 10, then the activation bits
    // are dropped so that a press lasts one step. MenuKeyFlags are not touched here, so a key the
    // screen does not consume stays down until the test lets it go.
    static void Step() {
        if (CurrentScreen && CurrentScreen->update) CurrentScreen->update(10);
        for (MenuItem* m = CurrentItems; m && m->type != MENU_ITEM_END; ++m) m->state &= ~ITEM_ACTIVATED;
    }
    // Activates an item for one step.
    static void Press(int32_t screen, int32_t item) {
        // Pressing an item of a screen that is not showing would prove nothing, so the screen is
        // checked first. A failed assert returns from this helper alone; the calling test goes on.
        ASSERT_EQ(CurrentScreen, &Screens[screen]);
        It(screen, item).state |= ITEM_ACTIVATED;
        Step();
    }
    // Turns the CurrentScreen pointer back into its number in Screens, or -1 when no screen of the
    // table is showing.
    static int32_t Current() {
        for (int32_t s = 0; s < SCREEN_COUNT; ++s)
            if (CurrentScreen == &Screens[s]) return s;
        return -1;
    }
    static std::vector<std::string> ListNames(int32_t screen, int32_t item) {
        std::vector<std::string> out;
        // A list item's text is an array of C strings closed by a null pointer, not one string.
        // The names are copied out, so the result outlives a later rebuild of the list; a null
        // array gives an empty result.
        const char* const* list = static_cast<const char* const*>(It(screen, item).text);
        for (int32_t i = 0; list && list[i]; ++i) out.emplace_back(list[i]);
        return out;
    }
    // Bit 0 opens track 4001, bit 1 track 4002, bit 2 track 4003 and bit 3 the special bike
    // preset. So 7 opens the three secret tracks, and 8 the preset alone.
    void SetUnlock(uint32_t bits) { SetProfileControl(profile, PROFILE_UNLOCK_BITS, bits); }
};

// ---- main menu and tutorial ----

TEST_F(RaceMenus, MainMenuItemsSetTheGameAndGoWhereTheirRowsSay) {
    struct Case {
        int32_t item, gameType, networkKind, screen;
    };
    // Each row is the item pressed, then the game type, network kind and screen expected. Items 5,
    // 6 and 7 share game type 4 and differ in network kind, which alone decides between screens
    // 12, 9 and 15.
    const Case cases[] = {{2, 1, 0, 7}, {3, 2, 0, 7}, {4, 3, 0, 7}, {5, 4, 0, 12},
                          {6, 4, 1, 9}, {7, 4, 2, 15}, {8, 0, 0, 1}, {10, 0, 0, 14}};
    // The game lists start a session: one on the in-memory network, so they keep the network kind.
    os::FakeSessionNetwork net;
    const auto service = net.MakeSession(0x0100000A);
    os::SystemClock clock;
    DPlayTransport transport(service.get(), &clock);
    SetDefaultTransport(&transport);
    DefaultNetSession().SetTransport(&transport);
    for (const Case& c : cases) {
        // Both values are brought back before each press, so a row cannot pass on what the row
        // before it left behind. Entering the main menu is itself expected to put GameType back to
        // 0.
        NetworkKind = 0;
        GotoScreen(0);
        EXPECT_EQ(GameType, 0);
        Press(0, c.item);
        EXPECT_EQ(GameType, c.gameType) << c.item;
        EXPECT_EQ(NetworkKind, c.networkKind) << c.item;
        EXPECT_EQ(Current(), c.screen) << c.item;
        EXPECT_EQ(ScreenAfterProfile, 1);
    }
    GotoScreen(0);
    // The session and the default transport hold pointers to locals of this test, so both are
    // cleared before those go out of scope.
    DefaultNetSession().SetTransport(nullptr);
    SetDefaultTransport(nullptr);
    // Item 9 quits by raising the loop's exit flag. It changes no screen, so the main menu is
    // still the current one afterwards.
    Press(0, 9);
    EXPECT_EQ(AppState.loopExitFlag, 1);
    EXPECT_EQ(AppState.loopExitCode, 1);
    EXPECT_EQ(Current(), 0);
}

TEST_F(RaceMenus, OnlyTheFirstChoiceGoesThroughTheProfileListAndTheTutorialNever) {
    // 0 is the state before any profile was confirmed. The tutorial leaves it at 0, so the first
    // other choice still has to pass screen 5.
    ScreenAfterProfile = 0;
    GotoScreen(0);
    Press(0, 10);
    EXPECT_EQ(Current(), 14);
    EXPECT_EQ(ScreenAfterProfile, 0);
    MenuKeyFlags[MENU_KEY_ESC] = 1;
    Step();
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(MenuKeyFlags[MENU_KEY_ESC], 0);
    Press(0, 8);  // the options
    EXPECT_EQ(Current(), 5);
    // The wanted screen is parked here while the profile list shows: the options are screen 1, and
    // Return on screen 5 goes to the number stored. Being no longer 0, it also lets later choices
    // skip the profile list.
    EXPECT_EQ(ScreenAfterProfile, 1);
    MenuKeyFlags[MENU_KEY_RETURN] = 1;
    Step();
    EXPECT_EQ(Current(), 1) << "confirming the profile opens the options, not the main menu";
    EXPECT_EQ(ScreenAfterProfile, 1);
    GotoScreen(0);
    Press(0, 2);
    EXPECT_EQ(Current(), 7) << "the profile list comes only once";
}

TEST_F(RaceMenus, EnteringTheMainMenuEndsANetworkSession) {
    // State 2 is a running session. Entering the main menu must bring it to 0 with a single
    // shutdown; the second entry finds state 0 and must leave the count at 1.
    SetNetSessionStateForTest(2);
    GotoScreen(0);
    EXPECT_EQ(GetNetSessionState(), 0);
    EXPECT_EQ(DefaultNetSession().inMemory.shutdowns, 1);
    GotoScreen(0);
    EXPECT_EQ(DefaultNetSession().inMemory.shutdowns, 1) << "no session, nothing to shut down";
}

TEST_F(RaceMenus, EachLessonPlaysItsMovieAndEscAfterItStaysOnTheLessons) {
    GotoScreen(14);
    for (int32_t k = 1; k <= TUTORIAL_LESSONS; ++k) {
        // The Esc that cut the movie short is still down when the lesson returns.
        PlayTutorialMovie = [](const char* name) {
            g_movies.push_back(name);
            MenuKeyFlags[MENU_KEY_ESC] = 1;
        };
        Press(14, k);
        EXPECT_EQ(Current(), 14) << k;
        // If the flag outlived the movie, the next step would take it for Esc on the lesson screen
        // and go back to the main menu. Lesson k is item k and adds entry k - 1 to g_movies.
        EXPECT_EQ(MenuKeyFlags[MENU_KEY_ESC], 0);
    }
    ASSERT_EQ(g_movies.size(), 10u);
    EXPECT_EQ(g_movies[0], "Tutorial\\basiccntrl.bik");
    EXPECT_EQ(g_movies[4], "Tutorial\\perfstnt.bik");
    EXPECT_EQ(g_movies[9], "Tutorial\\help.bik");
    Press(14, 0);
    EXPECT_EQ(Current(), 0);
}

// ---- track selection ----

TEST_F(RaceMenus, TheTrackListShowsTheCategoryAndOnlyTheUnlockedSecrets) {
    DemoTracks();
    struct Case {
        uint32_t unlock;
        int32_t gameType;
        std::vector<std::string> names;
    };
    // A secret track needs both its bit and its category. Unlock 2 opens 4002, which is in
    // category 1: game type 1 still lists two tracks, while game type 2 gains Secret2.
    const Case cases[] = {
        {0, 1, {"MxValley", "MxRidge"}},           {2, 1, {"MxValley", "MxRidge"}},
        {7, 1, {"MxValley", "MxRidge", "Secret1"}}, {15, 1, {"MxValley", "MxRidge", "Secret1"}},
        {0, 2, {"Arena", "Stadium"}},               {2, 2, {"Arena", "Stadium", "Secret2"}},
        {1, 2, {"Arena", "Stadium"}},               {0, 3, {"Free"}},
        {4, 3, {"Free", "Secret3"}},                {7, 3, {"Free", "Secret3"}},
    };
    for (const Case& c : cases) {
        SetUnlock(c.unlock);
        GameType = c.gameType;
        GotoScreen(7);
        Step();
        EXPECT_EQ(ListNames(7, 8), c.names) << c.unlock << " " << c.gameType;
        EXPECT_EQ(It(7, 0).labelTextId, 3 + c.gameType);
    }
}

TEST_F(RaceMenus, TrackSelectionRepairsTheStoredSettings) {
    DemoTracks();
    GameType = 1;
    struct Case {
        int32_t laps, riders, mode, minutes;
        int32_t wantLaps, wantRiders, wantMode, wantMinutes;
    };
    // Laps outside 3 to 8 become 8, whichever side they are on, while riders are clamped to 0 to
    // 7. A mode outside 0 to 2 becomes 1, and minutes below 1 or above 20 become 20. So {9, 12, 5,
    // 0} turns into {8, 7, 1, 20}.
    const Case cases[] = {{2, 3, 1, 10, 8, 3, 1, 10},  {9, 12, 5, 0, 8, 7, 1, 20},   {3, -4, -1, 25, 3, 0, 1, 20},
                          {8, 7, 0, 1, 8, 7, 0, 1},    {5, 8, 3, -3, 5, 7, 1, 20}};
    for (const Case& c : cases) {
        Config.laps = c.laps;
        Config.computerRiders = c.riders;
        Config.eventMode = c.mode;
        Config.timeLimit = c.minutes;
        GotoScreen(7);
        Step();
        EXPECT_EQ(Config.laps, c.wantLaps);
        EXPECT_EQ(Config.computerRiders, c.wantRiders);
        EXPECT_EQ(Config.eventMode, c.wantMode);
        EXPECT_EQ(Config.timeLimit, c.wantMinutes);
        // The slider counts from the smallest lap number, so 3 laps stand at 0 and 8 laps at 5.
        EXPECT_EQ(It(7, 9).value, static_cast<float>(c.wantLaps - 3));
    }
}

TEST_F(RaceMenus, EventModeTwoTurnsTheLapsSliderIntoStartPointsAndBack) {
    DemoTracks();
    GameType = 1;
    // Item 9 serves laps in modes 0 and 1 and raceCount in mode 2. The two start out different, 6
    // and 12, so that a value carried across the switch would show up in the wrong setting.
    Config.laps = 6;
    Config.raceCount = 12;
    GotoScreen(7);
    Step();
    Press(7, 13);
    EXPECT_EQ(Config.eventMode, 2);
    EXPECT_EQ(It(7, 9).labelTextId, 191);
    EXPECT_FLOAT_EQ(It(7, 9).range, 35.5f);
    EXPECT_TRUE(It(7, 10).flags & ITEM_HIDDEN);
    // This step reads the slider back into Config. raceCount is still 12 afterwards, so the switch
    // must have reloaded the slider and not left it at the laps position, which is 3 for 6 laps.
    Step();
    EXPECT_EQ(Config.raceCount, 12);
    EXPECT_STREQ(static_cast<const char*>(It(7, 9).text), "  12");
    Press(7, 13);
    EXPECT_EQ(Config.eventMode, 2) << "stops at 2";
    Press(7, 12);
    EXPECT_EQ(It(7, 9).labelTextId, 44);
    EXPECT_FALSE(It(7, 10).flags & ITEM_HIDDEN);
    Step();
    EXPECT_EQ(Config.laps, 6);
    // In game type 3 the same slider holds the time limit, so its text is the 10 minutes set in
    // SetUp and neither the 6 laps nor the 12 of raceCount.
    GameType = 3;
    GotoScreen(7);
    Step();
    EXPECT_EQ(It(7, 9).labelTextId, 116);
    EXPECT_STREQ(static_cast<const char*>(It(7, 9).text), " 10");
}

TEST_F(RaceMenus, TheSelectionMovesByArrowsKeysAndRowsAndNamesTheTrack) {
    DemoTracks();
    // With bit 0 set the list has three rows: 1001, 1002 and 4001. That leaves room to move twice
    // before the end of the list is reached.
    SetUnlock(1);
    GameType = 1;
    GotoScreen(7);
    Step();
    EXPECT_EQ(SelectedTrackId, 1001u);
    MenuKeyFlags[MENU_KEY_DOWN] = 1;
    Step();
    EXPECT_EQ(SelectedTrackId, 1002u);
    EXPECT_STREQ(static_cast<const char*>(It(7, 17).text), "MxRidge text");
    Press(7, 7);
    EXPECT_EQ(SelectedTrackId, 4001u);
    Press(7, 7);
    EXPECT_EQ(SelectedTrackId, 4001u) << "held at the last row";
    // Rows are 1-based: the first row is the first track.
    It(7, 8).clickedRow = 1;
    Step();
    EXPECT_EQ(SelectedTrackId, 1001u);
    MenuKeyFlags[MENU_KEY_DOWN] = 1;
    Step();
    EXPECT_EQ(SelectedTrackId, 1002u) << "a click is read once";
    It(7, 8).clickedRow = 9;  // below the last row
    Step();
    EXPECT_EQ(SelectedTrackId, 1002u);
    // The index is kept, and clamped to a shorter list.
    TrackSelect.selected = 2;
    SetUnlock(0);
    GotoScreen(7);
    Step();
    EXPECT_EQ(SelectedTrackId, 1002u);
}

// Coming back after the world list was built again, the first frame's
// description is the new list's, not the last visit's (whose text is gone).
TEST_F(RaceMenus, TheDescriptionIsTheNewListsFromTheFirstFrame) {
    DemoTracks();
    SetUnlock(1);
    GameType = 1;
    // Row 1 is MxRidge in the first list and MxHills in the second. The index is kept between the
    // visits, so a description left over from the first visit would be told apart by its text.
    TrackSelect.selected = 1;
    GotoScreen(7);
    Step();
    EXPECT_STREQ(static_cast<const char*>(It(7, 17).text), "MxRidge text");
    GotoScreen(0);
    FreeWorldList();
    AddTracks({{1001, 0, "MxValley"}, {1002, 0, "MxHills"}});
    GotoScreen(7);   // entered, not yet updated
    EXPECT_STREQ(static_cast<const char*>(It(7, 17).text), "MxHills text");
    FreeWorldList();
    GotoScreen(0);
    GotoScreen(7);
    EXPECT_EQ(It(7, 17).text, nullptr) << "no track, no description";
}

TEST_F(RaceMenus, AnEmptyCategoryNamesNoTrackAndCannotContinue) {
    AddTracks({{1001, 0, "MxValley"}});
    GameType = 2;
    // Entry must repair a negative index even when there is no row to select. It ends at 0, ready
    // for the next category that has tracks.
    TrackSelect.selected = -1;
    GotoScreen(7);
    Step();
    EXPECT_EQ(SelectedTrackId, 0u);
    EXPECT_TRUE(It(7, 3).flags & ITEM_HIDDEN);
    MenuKeyFlags[MENU_KEY_RETURN] = 1;
    Step();
    EXPECT_EQ(Current(), 7);
    EXPECT_EQ(TrackSelect.selected, 0);
    // Let go by hand, as Return did not leave the screen. Otherwise the key, and not item 3, could
    // be what opens the bike setup below.
    MenuKeyFlags[MENU_KEY_RETURN] = 0;
    GameType = 1;
    GotoScreen(7);
    Step();
    Press(7, 3);
    EXPECT_EQ(Current(), 11);
}

TEST_F(RaceMenus, NamesByLanguageTakeTheFirstWhenABlockHoldsFewer) {
    const std::string four = Names("Ridge");
    EXPECT_STREQ(WorldTextInLanguage(four, 0), "Ridge");
    EXPECT_STREQ(WorldTextInLanguage(four, 2), "Ridge DE");
    EXPECT_STREQ(WorldTextInLanguage(four, 3), "Ridge IT");
    // The length is given so that the terminator inside the literal is kept; built from the
    // pointer alone, "A\0B\0" would stop after the A. With two texts, language 1 finds "B" and
    // language 3 falls back to "A".
    const std::string one("Solo\0", 5);
    EXPECT_STREQ(WorldTextInLanguage(one, 2), "Solo");
    const std::string two("A\0B\0", 4);
    EXPECT_STREQ(WorldTextInLanguage(two, 1), "B");
    EXPECT_STREQ(WorldTextInLanguage(two, 3), "A");
    EXPECT_STREQ(WorldTextInLanguage(std::string(), 2), "");
    EXPECT_STREQ(WorldTextInLanguage(std::string("NoEnd"), 1), "NoEnd");
}

// ---- event list ----

struct EventLists : RaceMenus {
    // The step after entry is part of opening: it lets the screen's update run once, so the tests
    // read lists and settings as the player would see them.
    void Open() {
        GameType = GAME_TYPE_CHAMPIONSHIP;
        GotoScreen(12);
        Step();
    }
    // Values are world list indices, not track ids. Only the first EventCount places of EventList
    // count, and the spare list's length is what is left of EventListTotal, so both lists depend
    // on those two numbers agreeing.
    std::vector<int32_t> Events() const { return {EventList, EventList + EventCount}; }
    std::vector<int32_t> Spares() const { return {SpareTrackList, SpareTrackList + (EventListTotal - EventCount)}; }
    // A list's selection is the row number kept as a float in an item's value: item 5 for the
    // spare tracks, item 9 for the chosen events.
    void SelectSpare(int32_t r) { It(12, 5).value = static_cast<float>(r); }
    void SelectEvent(int32_t j) { It(12, 9).value = static_cast<float>(j); }
};

TEST_F(EventLists, TheSpareListHoldsEveryAllowedTrackInWorldOrder) {
    DemoTracks();
    SetUnlock(2);
    Open();
    EXPECT_EQ(EventListTotal, 6);
    // Index 0 is left out for its category, and 6 and 8 because their unlock bits are clear. Bit 1
    // opens index 7, which makes six.
    EXPECT_EQ(Spares(), (std::vector<int32_t>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(ListNames(12, 8), (std::vector<std::string>{"MxValley", "MxRidge", "Arena", "Stadium", "Free", "Secret2"}));
    EXPECT_EQ(Config.eventMode, 1);
    EXPECT_TRUE(It(12, 24).flags & ITEM_HIDDEN);
}

TEST_F(EventLists, ContinueNeedsFiveEventsAloneAndOneInNetworkPlay) {
    DemoTracks();
    Open();
    // Item 16 moves the selected spare track into the events. Four is one short of what a
    // championship played alone needs, so item 3 stays hidden and Return has no effect.
    for (int32_t i = 0; i < 4; ++i) Press(12, 16);
    EXPECT_EQ(EventCount, 4);
    EXPECT_TRUE(It(12, 3).flags & ITEM_HIDDEN);
    MenuKeyFlags[MENU_KEY_RETURN] = 1;
    Step();
    EXPECT_EQ(Current(), 12);
    MenuKeyFlags[MENU_KEY_RETURN] = 0;
    Press(12, 16);
    Step();  // shown from the step after the fifth
    EXPECT_FALSE(It(12, 3).flags & ITEM_HIDDEN);
    MenuKeyFlags[MENU_KEY_RETURN] = 1;
    Step();
    EXPECT_EQ(Current(), 11);
    EXPECT_EQ(NetTrackId, 1001u) << "left with the first event's track";

    SetNetSessionStateForTest(2);
    GotoScreen(12);
    Press(12, 20);
    EXPECT_EQ(EventCount, 0);
    // Emptying the list does not change NetTrackId at once; it is set when the screen is left. The
    // last check of this test leaves with an empty list and finds 0.
    EXPECT_EQ(NetTrackId, 1001u);
    Press(12, 16);
    Step();
    EXPECT_FALSE(It(12, 3).flags & ITEM_HIDDEN);
    MenuKeyFlags[MENU_KEY_ESC] = 1;
    Step();
    EXPECT_EQ(Current(), 12) << "Esc does not leave in network play";
    EXPECT_TRUE(It(12, 2).flags & ITEM_HIDDEN);
    Press(12, 3);
    EXPECT_EQ(Current(), 13);
    MenuKeyFlags[MENU_KEY_ESC] = 0;
    GotoScreen(12);
    Press(12, 20);
    LeaveScreen();
    EXPECT_EQ(NetTrackId, 0u) << "no event, no track";
}

TEST_F(EventLists, RemovedTracksGoBackInWorldOrder) {
    DemoTracks();
    Open();
    Press(12, 21);
    EXPECT_EQ(EventCount, 5);
    EXPECT_TRUE(Spares().empty());
    // From {1, 2, 3, 4, 5}, row 3 takes out 4, row 0 takes out 1, and row 1 of the remaining {2,
    // 3, 5} takes out 3. They went in the order 4, 1, 3 but must come back as 1, 3, 4.
    SelectEvent(3);
    Press(12, 17);
    SelectEvent(0);
    Press(12, 17);
    SelectEvent(1);
    Press(12, 17);
    EXPECT_EQ(Spares(), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(Events(), (std::vector<int32_t>{2, 5}));
    SelectEvent(1);
    Press(12, 18);
    EXPECT_EQ(Events(), (std::vector<int32_t>{5, 2}));
    // The selection follows the event that was moved, from row 1 to row 0. That is why the next
    // press can move the same event down again without choosing it anew.
    EXPECT_EQ(It(12, 9).value, 0.0f);
    Press(12, 19);
    EXPECT_EQ(Events(), (std::vector<int32_t>{2, 5}));
}

TEST_F(EventLists, UnlockingBetweenVisitsEmptiesTheChosenList) {
    DemoTracks();
    Open();
    Press(12, 16);
    Press(12, 16);
    GotoScreen(0);
    Open();
    EXPECT_EQ(EventCount, 2) << "kept while the unlock bits stay";
    // The change is noticed on entering the screen, not while it shows. Bit 0 adds Secret1 to the
    // five open tracks, so the total becomes 6, and the two chosen events are dropped.
    SetUnlock(1);
    GotoScreen(0);
    Open();
    EXPECT_EQ(EventCount, 0);
    EXPECT_EQ(EventListTotal, 6);
}

TEST_F(EventLists, UpAndDownKeysMoveOnlyTheSpareSelection) {
    DemoTracks();
    Open();
    // Everything is moved over and back, then two tracks are chosen. That leaves three spares and
    // two events, so both selections have a row below them to move to.
    Press(12, 21);
    Press(12, 20);
    Press(12, 16);
    Press(12, 16);
    SelectEvent(0);
    Step();
    const float events = It(12, 9).value;
    MenuKeyFlags[MENU_KEY_DOWN] = 1;
    Step();
    EXPECT_EQ(It(12, 5).value, 1.0f);
    EXPECT_EQ(It(12, 9).value, events);
    EXPECT_EQ(EventListState.focus, 0);
    Press(12, 11);
    EXPECT_EQ(It(12, 9).value, events + 1.0f);
    // The focus names the list that was moved last: 0 after a key moved the spare selection, 1
    // after item 11 moved the event selection.
    EXPECT_EQ(EventListState.focus, 1);
}

TEST_F(EventLists, SettingsAreRepairedAndStored) {
    DemoTracks();
    Config.laps = 1;
    Config.computerRiders = 9;
    Config.timeLimit = 0;
    Config.raceCount = 50;
    Open();
    EXPECT_EQ(Config.laps, 8);
    EXPECT_EQ(Config.computerRiders, 7);
    EXPECT_EQ(Config.timeLimit, 20);
    EXPECT_EQ(Config.raceCount, 10);
    Config.laps = -2;
    Config.computerRiders = 1;
    Open();
    EXPECT_EQ(Config.laps, 8);
    // This screen asks for at least 3 computer riders, while the track selection accepts 0. A
    // value that is fine there can therefore be raised here.
    EXPECT_EQ(Config.computerRiders, 3);
    // The fraction is cut off: 1.6 counts as 1, and 1 + 3 gives 4 laps. Rounding would give 5.
    It(12, 13).value = 1.6f;
    Step();
    EXPECT_EQ(Config.laps, 4);
    EXPECT_STREQ(static_cast<const char*>(It(12, 13).text), "  4");
}

TEST_F(EventLists, RandomOperationsKeepTheListsDisjointAndWhole) {
    std::vector<Track> tracks;
    // Every fourth entry, indices 3, 7 and 11, has the category that no list shows, and the secret
    // track at index 12 is locked. Of 13 entries 9 are left, with gaps in their indices that would
    // expose a mix-up of row and index.
    for (uint32_t i = 0; i < 12; ++i) tracks.push_back({1001 + i, i % 4 == 3 ? 0xFFFFFFFFu : i % 3, "T"});
    tracks.push_back({4002, 1, "S"});
    AddTracks(tracks);
    Open();
    const int32_t total = EventListTotal;
    ASSERT_EQ(total, 9);
    // This seeds the generator the shuffle draws from. The test's own choices come from the
    // separate sequence below, so the run repeats exactly and the two do not disturb each other.
    os::SeedRand(77);
    uint32_t r = 12345;
    auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 16; };
    const int32_t ops[] = {16, 17, 18, 19, 20, 21, 22, 6, 7, 10, 11};
    for (int32_t n = 0; n < 1000; ++n) {
        // Gives -1 to 10, so selections before the first row and past the last are tried as well;
        // each press must cope with them.
        SelectSpare(static_cast<int32_t>(next() % 12) - 1);
        SelectEvent(static_cast<int32_t>(next() % 12) - 1);
        if (next() % 5 == 0) It(12, 8).clickedRow = static_cast<int32_t>(next() % 14);
        Press(12, ops[next() % 11]);
        ASSERT_EQ(EventListTotal, total);
        ASSERT_GE(EventCount, 0);
        ASSERT_LE(EventCount, total);
        std::vector<int32_t> all = Events();
        const std::vector<int32_t> spare = Spares();
        // Strictly rising indices prove two things at once: the spare list is in world order and
        // holds no track twice.
        for (size_t i = 1; i < spare.size(); ++i) ASSERT_LT(spare[i - 1], spare[i]);
        all.insert(all.end(), spare.begin(), spare.end());
        const std::set<int32_t> seen(all.begin(), all.end());
        ASSERT_EQ(seen.size(), all.size()) << "a track in both lists or twice";
        ASSERT_EQ(seen, (std::set<int32_t>{0, 1, 2, 4, 5, 6, 8, 9, 10}));
        ASSERT_LE(It(12, 5).value, spare.empty() ? 0.0f : static_cast<float>(spare.size() - 1));
        ASSERT_LE(It(12, 9).value, EventCount == 0 ? 0.0f : static_cast<float>(EventCount - 1));
        ASSERT_EQ(ListNames(12, 12).size(), static_cast<size_t>(EventCount));
        ASSERT_EQ(SpareTrackCount, total - EventCount);
    }
}

TEST_F(EventLists, ShufflesPutEachTrackInEachPlaceAboutEqually) {
    std::vector<Track> tracks;
    for (uint32_t i = 0; i < 6; ++i) tracks.push_back({1001 + i, 0, "T"});
    AddTracks(tracks);
    Open();
    Press(12, 21);
    os::SeedRand(2024);
    int32_t counts[6][6] = {};
    constexpr int32_t kRuns = 6000;
    for (int32_t n = 0; n < kRuns; ++n) {
        // Each run starts from the same order, so the counts measure one shuffle and not a chain
        // of them. The indices 0 to 5 are valid here because this world has no "_select" entry.
        for (int32_t i = 0; i < 6; ++i) EventList[i] = i;
        Press(12, 22);
        for (int32_t place = 0; place < 6; ++place) ++counts[EventList[place]][place];
    }
    for (auto& row : counts)
        for (int32_t c : row) {
            // 6000 runs over 6 places make 1000 expected per cell. The standard deviation is about
            // 29, so the band of 100 either way is over three of them, and the fixed seed makes
            // the outcome the same each time.
            EXPECT_GT(c, 900);
            EXPECT_LT(c, 1100);
        }
    EXPECT_EQ(EventListState.focus, 1);
}

// ---- bike setup ----

TEST_F(RaceMenus, TheBudgetComesFromBikePointsAndRacePoints) {
    struct Case {
        float bikePoints, points;
        int32_t budget;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two parts are added: 50 bike points and the 250 that 1500 race points are worth make
    // 300. Race points add at most 250 and the sum stops at 350; negative and NaN parts count as
    // 0. The race part is not proportional, as 100 points already give 49.
    const Case cases[] = {{100, 0, 100},   {100, 1500, 350}, {50, 1500, 300}, {0, 1500, 250}, {100, -5, 100},
                          {100, nan, 100}, {100, inf, 350},  {nan, 0, 0},     {inf, 0, 350},  {-20, 0, 0},
                          {0, 100, 49},    {350, 1e9f, 350}};
    for (const Case& c : cases) {
        SetProfileValue(profile, PROFILE_VALUE_BIKE_POINTS, c.bikePoints);
        profile.values[PROFILE_VALUE_TOTALS + 2] = c.points;
        EXPECT_EQ(BikeSetupBudget(profile), c.budget) << c.bikePoints << " " << c.points;
    }
}

struct BikeScreen : RaceMenus {
    void Open() {
        GotoScreen(11);
        Step();
    }
    int32_t Slider(int32_t i) { return static_cast<int32_t>(It(11, 8 + i).value); }
    float Value(int32_t i) { return GetProfileValue(profile, PROFILE_VALUE_CUSTOM_SETUP + i); }
    // The preset buttons stay down, unlike items activated for one step, so a press is shown as
    // the held bit together with ActiveItem. The screen then releases the other buttons.
    void Latch(int32_t item) {
        It(11, item).state |= ITEM_HELD;
        ActiveItem = &It(11, item);
        Step();
    }
};

TEST_F(BikeScreen, PresetsLoadAndLockAndCustomBringsBackTheStoredValues) {
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, 0);
    // Custom values of 10 to 13 differ from the preset's 64 and 12. They show that a preset fills
    // the sliders without overwriting what is stored, so choosing custom later brings 10 and 13
    // back.
    for (int32_t i = 0; i < 4; ++i) SetProfileValue(profile, PROFILE_VALUE_CUSTOM_SETUP + i, static_cast<float>(10 + i));
    Open();
    EXPECT_EQ(Slider(0), 64);
    EXPECT_EQ(Slider(3), 12);
    EXPECT_TRUE(It(11, 8).flags & ITEM_VALUE_FIXED);
    EXPECT_TRUE(It(11, 19).flags & ITEM_HIDDEN);
    Latch(6);
    EXPECT_EQ(Slider(1), 36);
    EXPECT_EQ(GetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE), 2.0f);
    EXPECT_EQ(It(11, 4).state, 0) << "one button on";
    Latch(7);
    EXPECT_EQ(Slider(0), 10);
    EXPECT_EQ(Slider(3), 13);
    EXPECT_FALSE(It(11, 8).flags & ITEM_VALUE_FIXED);
    EXPECT_FALSE(It(11, 19).flags & ITEM_HIDDEN);
    EXPECT_EQ(It(11, 6).state, 0);
}

TEST_F(BikeScreen, TheSpecialPresetNeedsItsUnlockBit) {
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, 3);
    Open();
    EXPECT_TRUE(It(11, 20).flags & ITEM_HIDDEN);
    // Without bit 3 the stored choice 3 is replaced by 1 in the profile itself, not just on the
    // screen. That is why the test has to store 3 again after unlocking.
    EXPECT_EQ(GetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE), 1.0f);
    EXPECT_EQ(Slider(0), 23);
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, 4);
    Open();
    EXPECT_EQ(GetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE), 4.0f) << "custom needs no unlock";
    SetUnlock(8);
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, 3);
    Open();
    EXPECT_FALSE(It(11, 20).flags & ITEM_HIDDEN);
    EXPECT_EQ(Slider(2), 100);
    // NaN fails every ordered comparison, so it could slip past a check written as below the
    // minimum or above the maximum. It must end at choice 1 like the other two.
    for (float bad : {7.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, bad);
        Open();
        EXPECT_EQ(GetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE), 1.0f);
    }
}

TEST_F(BikeScreen, StoredValuesOverTheBudgetAreCutFromTheLastSlider) {
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, 4);
    // Four times 90 is 360 against a budget of 100. Cutting from the end brings the last two to 0
    // and the second to 10, while the first keeps its 90. The cut values are also written back to
    // the profile.
    for (int32_t i = 0; i < 4; ++i) SetProfileValue(profile, PROFILE_VALUE_CUSTOM_SETUP + i, 90.0f);
    Open();
    EXPECT_EQ(BikeSetupBudget(profile), 100);
    EXPECT_EQ(Slider(0), 90);
    EXPECT_EQ(Slider(1), 10);
    EXPECT_EQ(Slider(2), 0);
    EXPECT_EQ(Slider(3), 0);
    EXPECT_EQ(Value(1), 10.0f);
    EXPECT_STREQ(static_cast<const char*>(It(11, 8).text), " 90");
}

TEST_F(BikeScreen, RandomDragsStayWithinTheBudget) {
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, 4);
    for (int32_t i = 0; i < 4; ++i) SetProfileValue(profile, PROFILE_VALUE_CUSTOM_SETUP + i, 20.0f);
    Open();
    // No button may count as held during the drags, so that each step answers to the slider change
    // alone.
    ActiveItem = nullptr;
    uint32_t r = 99;
    auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 16; };
    for (int32_t n = 0; n < 500; ++n) {
        MenuItem& s = It(11, 8 + static_cast<int32_t>(next() % 4));
        s.value = static_cast<float>(next() % 101);
        Step();
        int32_t sum = 0;
        for (int32_t i = 0; i < 4; ++i) {
            ASSERT_GE(Slider(i), 0);
            ASSERT_LE(Slider(i), 100);
            ASSERT_EQ(Value(i), static_cast<float>(Slider(i)));
            sum += Slider(i);
        }
        ASSERT_LE(sum, 100);
    }
    // A slider pushed past the budget keeps the largest value that fits.
    for (int32_t i = 0; i < 4; ++i) It(11, 8 + i).value = 20.0f;
    Step();
    It(11, 9).value = 100.0f;
    Step();
    EXPECT_EQ(Slider(1), 40);
}

TEST_F(BikeScreen, OptionsAndTheirLimits) {
    // Option 1 is shown only when option 0 is above 0. It starts hidden with the value 2, which
    // shows that hiding it neither clears it nor lets item 16 change it.
    SetProfileOption(profile, 0, 0);
    SetProfileOption(profile, 1, 2);
    Open();
    EXPECT_TRUE(It(11, 15).flags & ITEM_HIDDEN);
    Press(11, 16);
    EXPECT_EQ(GetProfileOption(profile, 1), 2) << "hidden option 1 keeps its value";
    Press(11, 14);
    EXPECT_EQ(GetProfileOption(profile, 0), 1);
    EXPECT_EQ(It(11, 15).labelTextId, 123);
    Press(11, 14);
    Press(11, 14);
    EXPECT_EQ(GetProfileOption(profile, 0), 2);
    GameType = 3;
    Step();
    EXPECT_EQ(GetProfileOption(profile, 1), 1) << "freestyle: at most 1";
    Press(11, 17);
    EXPECT_EQ(GetProfileOption(profile, 1), 1);
    SetProfileOption(profile, 0, 9);
    // Both are written past the setter, as damaged stored values would be. Opening the screen
    // replaces NaN with 10 and limits 400 to 100, the top of a slider.
    profile.values[PROFILE_VALUE_CUSTOM_SETUP] = std::numeric_limits<float>::quiet_NaN();
    profile.values[PROFILE_VALUE_CUSTOM_SETUP + 1] = 400.0f;
    Open();
    EXPECT_EQ(GetProfileOption(profile, 0), 2);
    EXPECT_EQ(Value(0), 10.0f);
    EXPECT_EQ(Value(1), 100.0f);
}

TEST_F(BikeScreen, StartBackAndTheHostPath) {
    // Going back leads to where the game type came from: the track selection for a single race,
    // the event list for a championship.
    GameType = 1;
    Open();
    Press(11, 2);
    EXPECT_EQ(Current(), 7);
    GameType = GAME_TYPE_CHAMPIONSHIP;
    Open();
    MenuKeyFlags[MENU_KEY_ESC] = 1;
    Step();
    EXPECT_EQ(Current(), 12);
    Open();
    Press(11, 3);
    EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_START);
    EXPECT_EQ(DefaultNetSession().inMemory.published, 0);

    // The start just tested left its exit request in AppState. It is cleared so that the check
    // further down can show that the network path asks for no exit.
    AppState = AppStateRecord{};
    SetNetSessionStateForTest(2);
    SetProfileBikeSkin(profile, 7);
    SetProfileRiderSkin(profile, 9);
    SetProfileOption(profile, 0, 2);
    SetProfileValue(profile, PROFILE_VALUE_SETUP_CHOICE, 2);
    Open();
    EXPECT_TRUE(It(11, 2).flags & ITEM_HIDDEN);
    EXPECT_EQ(It(11, 3).labelTextId, 11);
    MenuKeyFlags[MENU_KEY_ESC] = 1;
    Step();
    EXPECT_EQ(Current(), 11) << "Esc does nothing in network play";
    MenuKeyFlags[MENU_KEY_ESC] = 0;
    Press(11, 3);
    EXPECT_EQ(Current(), 13);
    EXPECT_EQ(AppState.loopExitFlag, 0);
    ASSERT_EQ(DefaultNetSession().inMemory.published, 1);
    EXPECT_EQ(DefaultNetSession().inMemory.last.bikeSkinId, 7u);
    EXPECT_EQ(DefaultNetSession().inMemory.last.riderSkinId, 9u);
    // Computes the setup again straight from the profile and compares it in encoded form, byte for
    // byte, with what the screen published.
    FillBikeChoiceFromProfile(profile);
    BikeSetup setup;
    ComputeBikeSetup(setup);
    uint8_t bytes[BIKE_SETUP_SIZE];
    EncodeBikeSetup(setup, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + BIKE_SETUP_SIZE),
              std::vector<uint8_t>(DefaultNetSession().inMemory.last.setup, DefaultNetSession().inMemory.last.setup + BIKE_SETUP_SIZE));
    EXPECT_EQ(setup.option0, 2);
}

// ---- whole paths ----

struct Outcome {
    // What one run through the menus leaves behind, copied out so that it survives TearDown and
    // two runs can be compared. Finish fills every member but shown, which the championship run
    // adds.
    std::vector<int32_t> screens;
    std::vector<int32_t> events;
    std::vector<std::string> shown;
    std::vector<uint8_t> profileBytes;
    int32_t laps, riders, mode, exitCode;
    uint32_t track;
};

void ExpectSame(const Outcome& a, const Outcome& b) {
    EXPECT_EQ(a.screens, b.screens);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.shown, b.shown);
    ASSERT_EQ(a.profileBytes.size(), b.profileBytes.size());
    for (size_t i = 0; i < a.profileBytes.size(); ++i) {
        EXPECT_EQ(a.profileBytes[i], b.profileBytes[i]) << "profile byte " << i;
        // Stops at the first differing byte: its offset is enough to find the field, and a shifted
        // profile would otherwise report almost every byte.
        if (a.profileBytes[i] != b.profileBytes[i]) break;
    }
    EXPECT_EQ(a.laps, b.laps);
    EXPECT_EQ(a.riders, b.riders);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.exitCode, b.exitCode);
    EXPECT_EQ(a.track, b.track);
}

struct WholePaths : RaceMenus {
    std::vector<int32_t> screens;
    // Records a screen only when it differs from the last one noted, so several presses on one
    // screen give one entry and the list reads as the route taken.
    void Note() {
        const int32_t s = Current();
        if (screens.empty() || screens.back() != s) screens.push_back(s);
    }
    void Act(int32_t screen, int32_t item) {
        Press(screen, item);
        Note();
    }
    // Must run before TearDown, which clears the events and AppState and puts the old Config back.
    // The profile is taken in its file form, so a comparison covers whatever is saved.
    Outcome Finish() {
        Outcome o;
        o.screens = screens;
        o.events.assign(EventList, EventList + EventCount);
        o.profileBytes = EncodeProfileFile(profile);
        o.laps = Config.laps;
        o.riders = Config.computerRiders;
        o.mode = Config.eventMode;
        o.exitCode = AppState.loopExitFlag ? AppState.loopExitCode : 0;
        o.track = SelectedTrackId;
        return o;
    }
    Outcome SingleRace() {
        os::SeedRand(3);  // a new profile draws its skins
        // SetUp and TearDown are called here, besides the framework's own calls, so that a second
        // run in the same test starts from the same state as the first.
        SetUp();
        screens.clear();
        DemoTracks();
        ScreenAfterProfile = 0;
        GotoScreen(0);
        Note();
        Act(0, 2);
        MenuKeyFlags[MENU_KEY_RETURN] = 1;
        Step();
        Note();
        It(7, 8).clickedRow = 2;  // MxRidge
        It(7, 9).value = 2.0f;    // 5 laps
        It(7, 10).value = 4.0f;   // 4 computer riders
        Step();
        Act(7, 3);
        // Activating the button is not enough to choose it. The held bit and ActiveItem do that in
        // the next step, and only then are the sliders free to move.
        Act(11, 7);               // custom
        It(11, 7).state |= ITEM_HELD;
        ActiveItem = &It(11, 7);
        Step();
        // Cleared before the slider is moved, so the next step handles the drag and not the button
        // again. The 40 fits the budget of 100, as the other sliders leave room for it.
        ActiveItem = nullptr;
        It(11, 8).value = 40.0f;
        Step();
        Act(11, 3);
        Outcome o = Finish();
        TearDown();
        return o;
    }
    Outcome Championship() {
        os::SeedRand(5);
        SetUp();
        screens.clear();
        DemoTracks();
        GotoScreen(0);
        Note();
        Act(0, 5);
        Act(12, 21);
        Act(12, 22);
        // Read after the shuffle and before item 3, while the event list is still on show. This is
        // the order the player saw, to be held against the order that starts.
        o_shown = ListNames(12, 12);
        Step();
        Act(12, 3);
        Act(11, 3);
        Outcome o = Finish();
        o.shown = o_shown;
        TearDown();
        return o;
    }
    std::vector<std::string> o_shown;
};

TEST_F(WholePaths, ASingleRaceIsSetUpThroughTheMenusTheSameWayTwice) {
    const Outcome a = SingleRace();
    EXPECT_EQ(a.screens, (std::vector<int32_t>{0, 5, 7, 11}));
    EXPECT_EQ(a.track, 1002u);
    EXPECT_EQ(a.laps, 5);
    EXPECT_EQ(a.riders, 4);
    EXPECT_EQ(a.exitCode, LOOP_EXIT_START);
    ProfileRecord p;
    ASSERT_TRUE(DecodeProfileFile(a.profileBytes, p));
    EXPECT_EQ(GetProfileValue(p, PROFILE_VALUE_SETUP_CHOICE), 4.0f);
    EXPECT_EQ(GetProfileValue(p, PROFILE_VALUE_CUSTOM_SETUP), 40.0f);
    ExpectSame(SingleRace(), a);
}

TEST_F(WholePaths, AllThenShuffleStartsTheEventsInTheShownOrder) {
    const Outcome a = Championship();
    EXPECT_EQ(a.screens, (std::vector<int32_t>{0, 12, 11}));
    EXPECT_EQ(a.exitCode, LOOP_EXIT_START);
    ASSERT_EQ(a.events.size(), 5u);
    ASSERT_EQ(a.shown.size(), 5u);
    const char* names[] = {"_select", "MxValley", "MxRidge", "Arena", "Stadium", "Free"};
    // Each event is an index into the world list, so it picks its name from a table in the same
    // order as DemoTracks. With "_select" at 0, index 3 is Arena.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(a.shown[i], names[a.events[i]]) << i;
    EXPECT_EQ(std::set<int32_t>(a.events.begin(), a.events.end()), (std::set<int32_t>{1, 2, 3, 4, 5}));
    // The same seed must give the same shuffle, so a second run that differs would mean that some
    // state outlived the first.
    ExpectSame(Championship(), a);
}

}  // namespace
