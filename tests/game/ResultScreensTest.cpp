// The result screens' tables from fixture results, closing them, and the
// pause menu's buttons by network state.
#include "net/NetSession.h"
#include "game/ResultScreens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/Profile.h"
#include "game/RaceSession.h"
#include "platform/LanguageText.h"
#include "sim/RaceGlobals.h"
#include "world/WorldList.h"

namespace {

// Puts the global race, menu and network state into a known condition for each test. Slot 0 is the
// player, whose name the tables take from the profile, so the tests never name that entry.
struct ResultScreensTest : ::testing::Test {
    ProfileRecord profile{};
    WorldListEntry event;
    ConfigRecord savedConfig = Config;
    int32_t savedFailed = ProfileFolderFailed;

    void SetUp() override {
        InitProfile(profile);
        std::strcpy(profile.name, "ZED");
        CurrentProfile = &profile;
        ProfileFolderFailed = 1;  // nothing is written
        // The length of 13 is needed: built from the bare literal, the string would stop at the
        // first zero and lose the second name. The names are stored one after another by language
        // number, "Valley" for 0 and "Valle" for 1.
        event.name = std::string("Valley\0Valle\0", 13);
        CurrentEvent = &event;
        Config = DefaultConfigRecord();
        Config.language = 0;
        // Clears all slots, not just the RiderCount in use, so that no test sees names or points
        // from an earlier one.
        for (ResultEntry* t : {RaceResults, ChampionshipTotals, ChampionshipBonus})
            for (int i = 0; i < RACE_SLOTS; ++i) t[i] = ResultEntry{};
        for (int i = 0; i < RACE_SLOTS; ++i) ResultOrder[i] = i;
        RiderCount = 8;
        AppState.loopExitFlag = 0;
        AppState.loopExitCode = 0;
        InstallResultScreens();
        ResetMenuFramework();
    }
    void TearDown() override {
        // Leaves the screen while the profile and event pointers are still valid.
        LeaveScreen();
        CurrentProfile = nullptr;
        CurrentEvent = nullptr;
        ProfileFolderFailed = savedFailed;
        Config = savedConfig;
        NetSession.state = 0;
        StartRequested = 0;
        GameType = 0;
        RacePhase = 0;
        RaceResultState = 0;
        AppState.loopExitFlag = 0;
    }
    // Segment k of the table between "@@" marks: 0 the heading, then one per rider.
    std::string Line(int k) const {
        const std::string t = ResultText.table;
        size_t at = 0;
        for (int i = 0; i < k; ++i) {
            at = t.find("@@", at);
            // A missing row comes back as a readable text, so the comparison fails with a clear
            // message instead of substr throwing.
            if (at == std::string::npos) return "<none>";
            at += 2;
        }
        // Text after the last mark is a segment too and runs to the end of the table.
        const size_t end = t.find("@@", at);
        return t.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    // Counts marks, not the pieces between them. The heading and each row end in one, so three
    // riders give four.
    int Lines() const {
        int n = 0;
        for (size_t at = 0; (at = std::string(ResultText.table).find("@@", at)) != std::string::npos; at += 2) ++n;
        return n;
    }
};

TEST_F(ResultScreensTest, RaceResultsListPlacesNamesPointsAndBestLaps) {
    RiderCount = 3;
    // Points are kept in tenths, so 60 reads as 6. The lap is in milliseconds and is cut, not
    // rounded: 83456 is 1 minute 23.456 seconds and shows as 1'23"45.
    RaceResults[0] = ResultEntry{.place = 2, .points = 60, .bestLap = 83456};
    RaceResults[1].place = 1;
    RaceResults[1].points = 100;
    SetResultName(RaceResults[1], "DUSTY");
    RaceResults[2].place = 3;
    // A lap of zero means none was set and shows as dashes.
    RaceResults[2].bestLap = 0;
    // An "@" in a name could be taken for part of the row mark and a "\r" would disturb the row,
    // so both are expected to come out as "*".
    SetResultName(RaceResults[2], "A@B\rC");
    // Lists rider numbers by position: rider 1 won, the player came second.
    ResultOrder[0] = 1;
    ResultOrder[1] = 0;
    ResultOrder[2] = 2;
    GotoScreen(16);
    EXPECT_STREQ(ResultText.title, "\"Valley\" ");
    // Compares addresses, not letters: the item must point at the shared title buffer, with its
    // text number zeroed so the built title is used.
    EXPECT_EQ(CurrentItems[0].text, ResultText.title);
    EXPECT_EQ(CurrentItems[0].labelTextId, 0);
    EXPECT_EQ(ResultText.tableX, 40);
    EXPECT_EQ(Lines(), 4);  // the heading, then one per rider
    EXPECT_EQ(Line(0), "");
    EXPECT_EQ(Line(1), " 1  DUSTY              10   --'--\"--");
    EXPECT_EQ(Line(2), " 2  ZED                 6    1'23\"45");
    EXPECT_EQ(Line(3), " 3  A*B*C               0   --'--\"--");
}

TEST_F(ResultScreensTest, TheTrackNameFollowsTheLanguage) {
    char name[64];
    LoadLanguageText(1);
    EXPECT_STREQ(EventTrackName(name, sizeof name), "Valle");
    LoadLanguageText(3);  // fewer names than languages: the first
    EXPECT_STREQ(EventTrackName(name, sizeof name), "Valley");
    LoadLanguageText(0);
    FreeLanguageText();
    // With no event the name is an empty string.
    CurrentEvent = nullptr;
    EXPECT_STREQ(EventTrackName(name, sizeof name), "");
}

TEST_F(ResultScreensTest, FreestyleRoundShowsOnlyWhoHasRidden) {
    RiderCount = 3;
    RaceResults[1] = ResultEntry{.points = 73, .score = 4567};
    SetResultName(RaceResults[1], "RAZOR");
    RaceResults[2] = ResultEntry{.points = 5, .score = 12};
    SetResultName(RaceResults[2], "MONGO");
    // Here the order is the order of riding. Rider 1 comes before the player and has ridden; rider
    // 2 comes after him, so his row stays dashed although his result is already filled in.
    ResultOrder[0] = 1;
    ResultOrder[1] = 0;
    ResultOrder[2] = 2;
    GotoScreen(17);
    // The score prints as it is, while 73 points become 7.3.
    EXPECT_EQ(Line(1), "RAZOR                   4567   7.3");
    EXPECT_EQ(Line(2), "ZED                ---------   -.-");
    EXPECT_EQ(Line(3), "MONGO              ---------   -.-");
    // The player first: every row waits.
    ResultOrder[0] = 0;
    ResultOrder[1] = 1;
    GotoScreen(17);
    for (int k = 1; k <= 3; ++k) EXPECT_NE(Line(k).find("---------   -.-"), std::string::npos) << k;
    // The player last: the others have ridden.
    ResultOrder[0] = 1;
    ResultOrder[1] = 2;
    ResultOrder[2] = 0;
    GotoScreen(17);
    EXPECT_EQ(Line(2), "MONGO                     12   0.5");
    EXPECT_EQ(Line(3), "ZED                ---------   -.-");
}

TEST_F(ResultScreensTest, FreestyleAndChampionshipTables) {
    RiderCount = 2;
    // A negative score is printed as a number; it does not stand for "not ridden".
    RaceResults[0] = ResultEntry{.points = 100, .score = -1};
    GotoScreen(18);
    EXPECT_EQ(Line(1), "ZED                       -1  10.0");
    ChampionshipTotals[0].points = 1234;
    ChampionshipBonus[0].points = 150;
    // The championship tables take their names from the bonus entries, not from the totals.
    SetResultName(ChampionshipBonus[1], "GRIT");
    ChampionshipTotals[1].points = 5;
    GotoScreen(19);
    // The built title of the race screen does not linger in the shared item.
    EXPECT_EQ(CurrentItems[0].text, nullptr);
    // Entering this screen must clear the text pointer that screen 18 set and restore the text
    // number, since both use the same item.
    EXPECT_EQ(CurrentItems[0].labelTextId, 172);
    EXPECT_EQ(Line(1), "ZED                123.4      ??");
    EXPECT_EQ(Line(2), "GRIT                 0.5      ??");
    GotoScreen(20);
    EXPECT_EQ(Line(1), "ZED                123.4      15");
    // Screens 21 and 22 are filled by the same functions as 18 and 16, so the table checks above
    // hold for them too.
    EXPECT_EQ(Screens[21].enter, Screens[18].enter);
    EXPECT_EQ(Screens[22].enter, Screens[16].enter);
}

TEST_F(ResultScreensTest, LongNamesAndFullTablesAreCutNotOverrun) {
    // The longest name that still leaves room for the closing zero.
    const std::string longName(RIDER_NAME_SIZE - 1, 'W');
    for (int i = 1; i < RACE_SLOTS; ++i) SetResultName(RaceResults[i], longName.c_str());
    std::string nineteen(19, 'Q');
    std::strcpy(profile.name, nineteen.c_str());
    for (int s : {16, 17, 18, 19, 20}) {
        GotoScreen(s);
        // The size counts the closing zero, so a full table has one character fewer.
        EXPECT_LE(std::strlen(ResultText.table), static_cast<size_t>(RESULT_TABLE_SIZE - 1)) << s;
        EXPECT_LE(std::strlen(ResultText.title), static_cast<size_t>(RESULT_TITLE_SIZE - 1));
    }
    event.name = std::string(200, 'T');
    GotoScreen(16);
    // An exact length, not a limit: 200 letters must fill the title to its last usable character.
    EXPECT_EQ(std::strlen(ResultText.title), static_cast<size_t>(RESULT_TITLE_SIZE - 1));
    RiderCount = 99;  // held to eight riders
    // A rider number outside the array. The screen has to survive it, and the check below asks
    // only for the heading and at least one row, leaving open how the bad row appears.
    ResultOrder[3] = -4;
    GotoScreen(16);
    EXPECT_GE(Lines(), 2);
}

TEST_F(ResultScreensTest, ResultScreensCloseByButtonReturnOrTheHostsStart) {
    GotoScreen(16);
    ResultsScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitFlag, 0);
    // Stands for a click: the update reads the item's state, so no mouse input is needed.
    CurrentItems[1].state = ITEM_ACTIVATED;
    ResultsScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitFlag, 1);
    EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_DONE);
    AppState.loopExitFlag = 0;
    MenuKeyFlags[MENU_KEY_RETURN] = 1;
    ResultsScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitFlag, 1);
    // The key must be used up, or the next screen would take the same press as its own.
    EXPECT_EQ(MenuKeyFlags[MENU_KEY_RETURN], 0);
    AppState.loopExitFlag = 0;
    StartRequested = 1;
    ResultsScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitFlag, 0);  // the host's start counts in network play only
    // StartRequested is still set from above; only the network state changes, and now the request
    // closes the screen.
    NetSession.state = 1;
    GotoScreen(22);
    ResultsScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitFlag, 1);
}

// A network state of 0 is single play and 2 is the host. In state 1 retiring is not offered. The
// third button takes text 57 in single play, hidden unless it is a championship, and text 3 in
// both network states.
TEST_F(ResultScreensTest, PauseButtonsByNetworkState) {
    struct Case {
        int net, gameType;
        bool retire, third;
        int thirdLabel;
    };
    const Case cases[] = {
        {0, 1, true, false, 57}, {0, GAME_TYPE_CHAMPIONSHIP, true, true, 57}, {1, 1, false, true, 3}, {2, 1, true, true, 3}};
    for (const Case& c : cases) {
        NetSession.state = c.net;
        GameType = c.gameType;
        GotoScreen(PAUSE_SCREEN);
        PauseScreenUpdate(10);
        // The flag says hidden while the table says shown, hence the comparison with zero.
        EXPECT_EQ((CurrentItems[2].flags & ITEM_HIDDEN) == 0, c.retire) << c.net << " " << c.gameType;
        EXPECT_EQ((CurrentItems[3].flags & ITEM_HIDDEN) == 0, c.third) << c.net << " " << c.gameType;
        EXPECT_EQ(CurrentItems[3].labelTextId, c.thirdLabel);
        EXPECT_EQ(AppState.loopExitFlag, 0);
    }
}

TEST_F(ResultScreensTest, PauseResumesRetiresQuitsAndOpensTheOptions) {
    GotoScreen(PAUSE_SCREEN);
    // Resume: the button, Return, Esc; no key is left behind.
    for (int how = 0; how < 3; ++how) {
        // Cleared in each round, so that the exit seen belongs to this way of resuming and not to
        // the one before.
        AppState.loopExitFlag = 0;
        if (how == 0) CurrentItems[1].state = ITEM_ACTIVATED;
        if (how == 1) MenuKeyFlags[MENU_KEY_RETURN] = 1;
        if (how == 2) MenuKeyFlags[MENU_KEY_ESC] = 1;
        PauseScreenUpdate(10);
        EXPECT_EQ(AppState.loopExitFlag, 1) << how;
        // Resuming leaves with LOOP_EXIT_START; retiring and quitting further down leave with
        // LOOP_EXIT_DONE.
        EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_START);
        EXPECT_EQ(MenuKeyFlags[MENU_KEY_ESC], 0);
        EXPECT_EQ(MenuKeyFlags[MENU_KEY_RETURN], 0);
    }
    AppState.loopExitFlag = 0;
    PauseScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitFlag, 0);  // Esc does not reopen or resume twice

    // Retire in single play.
    RacePhase = RACE_PHASE_RACING;
    CurrentItems[2].state = ITEM_ACTIVATED;
    PauseScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_DONE);
    EXPECT_EQ(RaceResultState, RACE_RESULT_RETIRED);
    // Retiring also moves the race from racing to its leaving phase.
    EXPECT_EQ(RacePhase, RACE_PHASE_LEAVE);

    // The hidden third button does nothing outside a championship.
    AppState.loopExitFlag = 0;
    RaceResultState = 0;
    GameType = 1;
    CurrentItems[3].state = ITEM_ACTIVATED;
    PauseScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitFlag, 0);
    GameType = GAME_TYPE_CHAMPIONSHIP;
    // The button is not pressed again: the activation from above is still standing and takes
    // effect once the game type lets the button work.
    PauseScreenUpdate(10);
    EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_DONE);
    // Quitting a championship is recorded as abandoned, which differs from retiring from one race.
    EXPECT_EQ(RaceResultState, RACE_RESULT_ABANDONED);

    // Options 2-4.
    for (int i = 4; i <= 6; ++i) {
        // The pause screen is entered anew each time because the previous round moved on to an
        // options screen. Item 4 opens screen 2, and item 6 opens screen 4.
        GotoScreen(PAUSE_SCREEN);
        CurrentItems[i].state = ITEM_ACTIVATED;
        PauseScreenUpdate(10);
        EXPECT_EQ(CurrentScreen, GetScreen(i - 2));
    }
    // A host retiring keeps the result state (the race goes on for the others).
    NetSession.state = 2;
    RaceResultState = 0;
    GotoScreen(PAUSE_SCREEN);
    CurrentItems[2].state = ITEM_ACTIVATED;
    PauseScreenUpdate(10);
    EXPECT_EQ(RaceResultState, 0);
}

}  // namespace
