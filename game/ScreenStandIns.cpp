// Stand-ins for the menu screens this build does not have yet: the main menu
// (a MxValley race, a demo championship, quit), the pause screen's choices,
// the lobby (left at once) and the result screens (place, name, best lap).
// Up and Down choose, Return takes the choice.
#include <cstdio>

#include "frame/FrameLoop.h"
#include "game/FlowStandIns.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/Profile.h"
#include "game/RaceSession.h"
#include "world/WorldList.h"

StandInScreenRecord StandInScreens;

namespace {

constexpr uint32_t kDemoTrackId = 1001;
constexpr int32_t kMainChoices = 3;

// A key flag turned into presses: true once per press.
bool Pressed(int32_t key) {
    const bool down = MenuKeyFlags[key] != 0;
    const bool was = StandInScreens.held[key] != 0;
    StandInScreens.held[key] = down ? 1 : 0;
    return down && !was;
}

void MoveChoice(int32_t count) {
    if (Pressed(MENU_KEY_UP)) StandInScreens.choice = (StandInScreens.choice + count - 1) % count;
    if (Pressed(MENU_KEY_DOWN)) StandInScreens.choice = (StandInScreens.choice + 1) % count;
}

void EnterScreen() {
    StandInScreens.choice = 0;
    // Keys held while the screen opens do not count as presses.
    for (int32_t k = 0; k < MENU_KEY_COUNT; ++k) StandInScreens.held[k] = MenuKeyFlags[k] ? 1 : 0;
    ++StandInScreens.entered;
}

void DrawChoices(RenderContext* context, const char* title, const char* const* choices, int32_t count) {
    DrawFontText(context, 320, 120, title, 3, 1, 0);
    for (int32_t i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%s%s%s", i == StandInScreens.choice ? "> " : "", choices[i],
                      i == StandInScreens.choice ? " <" : "");
        DrawFontText(context, 320, 200 + 40 * i, line, i == StandInScreens.choice ? 1 : 2, 1, 0);
    }
}

constexpr const char* kMainTexts[kMainChoices] = {"MXVALLEY RACE", "DEMO CHAMPIONSHIP", "QUIT"};

void MainUpdate(int32_t) {
    MoveChoice(kMainChoices);
    // Esc quits, from the key or as a typed character (a window without input devices).
    if (Pressed(MENU_KEY_ESC) || TakeTypedChar() == 27) {
        RequestLoopExit(LOOP_EXIT_QUIT);
        return;
    }
    if (!Pressed(MENU_KEY_RETURN)) return;
    switch (StandInScreens.choice) {
    case 0: {
        const WorldListEntry* w = FindWorldById(kDemoTrackId);
        if (!w) w = GetWorldEntryInCategory(0, 0);
        if (!w) return;
        GameType = static_cast<int32_t>(w->category) + 1;
        SelectedTrackId = w->trackId;
        SelectedTrackCategory = w->category;
        RequestLoopExit(LOOP_EXIT_START);
        break;
    }
    case 1:
        EventCount = 0;
        for (int32_t i = 0; i < GetWorldCount() && EventCount < 3; ++i)
            if (GetWorldEntry(i)->category <= 2) EventList[EventCount++] = i;
        if (EventCount == 0) return;
        GameType = GAME_TYPE_CHAMPIONSHIP;
        RequestLoopExit(LOOP_EXIT_START);
        break;
    default:
        RequestLoopExit(LOOP_EXIT_QUIT);
        break;
    }
}

void MainDraw(RenderContext* context) { DrawChoices(context, "TRELK 2000", kMainTexts, kMainChoices); }

constexpr const char* kPauseTexts[3] = {"RESUME", "RETIRE", "QUIT CHAMPIONSHIP"};
int32_t PauseChoices() { return GameType == GAME_TYPE_CHAMPIONSHIP ? 3 : 2; }

void PauseUpdate(int32_t) {
    MoveChoice(PauseChoices());
    if (Pressed(MENU_KEY_ESC)) {
        RequestLoopExit(LOOP_EXIT_START);
        return;
    }
    if (!Pressed(MENU_KEY_RETURN)) return;
    if (StandInScreens.choice == 0) {
        RequestLoopExit(LOOP_EXIT_START);
    } else if (StandInScreens.choice == 1) {
        SetRacePhase(11, 0);
        if (RaceSession.network == 0) RaceResultState = RACE_RESULT_RETIRED;
        RequestLoopExit(LOOP_EXIT_DONE);
    } else {
        RaceResultState = RACE_RESULT_ABANDONED;
        RequestLoopExit(LOOP_EXIT_DONE);
    }
}

void PauseDraw(RenderContext* context) { DrawChoices(context, "PAUSED", kPauseTexts, PauseChoices()); }

void LobbyUpdate(int32_t) { GotoScreen(0); }

void ResultsUpdate(int32_t) {
    if (Pressed(MENU_KEY_RETURN) || Pressed(MENU_KEY_ESC) || Pressed(MENU_KEY_MOUSE)) RequestLoopExit(LOOP_EXIT_DONE);
}

void ResultsDraw(RenderContext* context) {
    const bool totals = CurrentScreen == GetScreen(19) || CurrentScreen == GetScreen(20);
    const ResultEntry* table = totals ? ChampionshipTotals : RaceResults;
    DrawFontText(context, 320, 60, totals ? "STANDINGS" : "RESULTS", 3, 1, 0);
    for (int32_t k = 0; k < RiderCount && k < RACE_SLOTS; ++k) {
        const ResultEntry& e = table[ResultOrder[k]];
        const char* name = e.name ? e.name : (CurrentProfile ? GetProfileName(*CurrentProfile) : "PLAYER");
        char line[96];
        if (e.bestLap > 0) {
            const int32_t ms = e.bestLap;
            std::snprintf(line, sizeof line, "%d  %-16s %2d:%02d.%02d  %d", totals ? k + 1 : e.place, name, ms / 60000,
                          ms / 1000 % 60, ms / 10 % 100, e.points / 10);
        } else {
            std::snprintf(line, sizeof line, "%d  %-16s   --.--  %d", totals ? k + 1 : e.place, name, e.points / 10);
        }
        DrawFontText(context, 100, 120 + 36 * k, line, 4, 0, 0);
    }
}

}  // namespace

void InstallStandInScreens() {
    Screens[0].update = MainUpdate;
    Screens[0].draw = MainDraw;
    Screens[0].enter = EnterScreen;
    Screens[PAUSE_SCREEN_NUMBER].update = PauseUpdate;
    Screens[PAUSE_SCREEN_NUMBER].draw = PauseDraw;
    Screens[PAUSE_SCREEN_NUMBER].enter = EnterScreen;
    Screens[13].update = LobbyUpdate;
    for (int32_t s = 16; s <= 22; ++s) {
        Screens[s].update = ResultsUpdate;
        Screens[s].draw = ResultsDraw;
        Screens[s].enter = EnterScreen;
    }
}
