// The pause menu inside a race of the whole game: Esc in the race opens it
// over a still picture, the race stands still while the network clock goes
// on, Esc resumes without pausing again, retiring ends a single event at the
// main menu with no results, quitting a championship ends it after the
// event it was quit in, and retiring from a championship event still gives
// the computer riders their points.
#include "tests/game/GameFlowFixture.h"

#include <algorithm>

#include "game/EventListScreen.h"
#include "game/Standings.h"
#include "net/NetSession.h"
#include "sim/LapTimes.h"
#include "sim/RiderEntity.h"

namespace {

using flowtest::GameFlowFixture;
using flowtest::MoviesPlayed;

constexpr int32_t kResume = 1, kRetire = 2, kQuitChampionship = 3;

struct RaceSnapshot {
    uint32_t raceClock = 0, netClock = 0;
    float x = 0, y = 0, z = 0, speed = 0;
    int32_t phase = 0;
};

RaceSnapshot Snap() {
    RaceSnapshot s;
    s.raceClock = GetRaceClock();
    s.netClock = GetNetClock();
    s.phase = RacePhase;
    if (RiderEntity* p = RaceSession.racers[RaceSession.playerRacer]; p && p->body) {
        s.x = p->body->centre.x;
        s.y = p->body->centre.y;
        s.z = p->body->centre.z;
        s.speed = p->speed;
    }
    return s;
}

class GameFlowPause : public GameFlowFixture {
protected:
    // Main menu to the start of a single motocross event on the first track.
    void ScriptSingleEvent() {
        driver.Click(0, 2);
        driver.WaitScreen(5);
        driver.Key(MENU_KEY_RETURN);
        driver.WaitScreen(7);
        driver.Key(MENU_KEY_RETURN);
        driver.WaitScreen(11);
        driver.Click(11, 3);
    }
    // Main menu to the start of a championship of every listed track.
    void ScriptChampionship() {
        driver.Click(0, 5);
        driver.WaitScreen(5);
        driver.Key(MENU_KEY_RETURN);
        driver.WaitScreen(12);
        driver.Click(12, 21);  // all tracks
        driver.Click(12, 3);
        driver.WaitScreen(11);
        driver.Click(11, 3);
    }
    // Waits until the race has run `ms` of its clock, then taps Esc and waits
    // for the pause menu.
    void ScriptPauseAfter(uint32_t ms) {
        driver.script.push_back([ms] { return RacePhase == RACE_PHASE_RACING && !CurrentScreen && GetRaceClock() >= ms; });
        driver.Then([this] { TapEsc(); });
        driver.WaitScreen(PAUSE_SCREEN);
    }
    // Result screens and the race's last phase are closed as they come.
    void CloseScreensAsTheyCome() {
        onPoll = [this] {
            if (RacePhase == RACE_PHASE_RESULT_WAIT && !CurrentScreen && escPolls == 0) TapEsc();
            for (int32_t s = 16; s <= 22; ++s)
                if (CurrentScreen == GetScreen(s) && returnPolls == 0) TapReturn();
        };
    }
    static int Count(const std::vector<int32_t>& seen, int32_t screen) {
        return static_cast<int>(std::count(seen.begin(), seen.end(), screen));
    }
};

TEST_F(GameFlowPause, EscPausesTheRaceStillEscResumesItAndRetiringEndsTheEventAtTheMainMenu) {
    ScriptSingleEvent();
    ScriptPauseAfter(2000);
    RaceSnapshot atPause, afterIdle, resumed, later;
    int framesDrawnAtPause = 0, framesDrawnAfterIdle = 0;
    SurfaceImage* backdrop = nullptr;
    driver.Then([&] {
        atPause = Snap();
        framesDrawnAtPause = FrontEnd.framesDrawn;
        backdrop = BackgroundImages[0];
    });
    driver.Idle(100);  // one second in the pause menu
    driver.Then([&] {
        afterIdle = Snap();
        framesDrawnAfterIdle = FrontEnd.framesDrawn;
        TapEsc();
    });
    driver.script.push_back([] { return !CurrentScreen && RacePhase == RACE_PHASE_RACING; });
    driver.Then([&] { resumed = Snap(); });
    driver.Idle(200);
    driver.Then([&] { later = Snap(); });
    // Paused again, then retire.
    ScriptPauseAfter(0);
    driver.Click(PAUSE_SCREEN, kRetire);
    driver.WaitScreen(0);
    int32_t resultState = -1;
    driver.Then([&] { resultState = RaceResultState; });
    driver.Click(0, 9);

    const int32_t code = Run();
    EXPECT_TRUE(driver.Done()) << "the script stopped after " << driver.script.size() << " actions left";
    EXPECT_EQ(code, LOOP_EXIT_QUIT);

    // The pause menu was drawn over a picture of the race, and the race stood still.
    EXPECT_NE(backdrop, nullptr);
    EXPECT_GE(framesDrawnAfterIdle, framesDrawnAtPause + 90);
    EXPECT_EQ(atPause.phase, RACE_PHASE_RACING);
    EXPECT_EQ(afterIdle.raceClock, atPause.raceClock);
    EXPECT_EQ(afterIdle.x, atPause.x);
    EXPECT_EQ(afterIdle.y, atPause.y);
    EXPECT_EQ(afterIdle.z, atPause.z);
    EXPECT_GE(afterIdle.netClock - atPause.netClock, 990u) << "the network clock goes on in the pause";
    // Resumed where it stood, and it runs on without pausing again.
    EXPECT_EQ(resumed.phase, RACE_PHASE_RACING);
    EXPECT_GT(later.raceClock, resumed.raceClock + 1500);
    EXPECT_NE(later.x, afterIdle.x);
    EXPECT_EQ(Count(driver.screensSeen, PAUSE_SCREEN), 2) << "paused twice, once for each Esc";
    // Retired: no results, straight back to the main menu.
    EXPECT_EQ(resultState, RACE_RESULT_RETIRED);
    EXPECT_EQ(Count(driver.screensSeen, 16), 0);
    EXPECT_EQ(GameSessions.racesLoaded, 1);
    EXPECT_EQ(MoviesPlayed(), (std::vector<std::string>{SLUMP_MOVIE, OUTRO_MOVIE}))
        << "a race not finished plays the slump movie";
    EXPECT_EQ(RaceRunning, 0);
    EXPECT_EQ(RacePhase, 0);
    EXPECT_EQ(BackgroundImages[0], nullptr);
}

TEST_F(GameFlowPause, QuittingAChampionshipInItsFirstEventRunsNoOtherEvent) {
    ASSERT_TRUE(WriteTrackCopies(CHAMPIONSHIP_MIN_EVENTS - 1));
    ScriptChampionship();
    int32_t events = 0;
    driver.Then([&] { events = EventCount; });
    ScriptPauseAfter(1000);
    driver.Click(PAUSE_SCREEN, kQuitChampionship);
    driver.WaitScreen(0);
    int32_t resultState = -1;
    driver.Then([&] { resultState = RaceResultState; });
    driver.Click(0, 9);
    CloseScreensAsTheyCome();

    EXPECT_EQ(Run(), LOOP_EXIT_QUIT);
    EXPECT_TRUE(driver.Done()) << driver.script.size() << " actions left";
    EXPECT_EQ(events, CHAMPIONSHIP_MIN_EVENTS);
    EXPECT_EQ(resultState, RACE_RESULT_ABANDONED);
    EXPECT_EQ(GameSessions.racesLoaded, 1);
    // Neither the event's results nor the standings nor the final table.
    for (int32_t s = 16; s <= 20; ++s) EXPECT_EQ(Count(driver.screensSeen, s), 0) << s;
    EXPECT_TRUE(std::find(MoviesPlayed().begin(), MoviesPlayed().end(), std::string(SLUMP_MOVIE)) ==
                MoviesPlayed().end())
        << "a quit championship plays no game-over movie";
}

TEST_F(GameFlowPause, RetiringFromAChampionshipEventPlacesThePlayerLastAndTheOthersScore) {
    ASSERT_TRUE(WriteTrackCopies(CHAMPIONSHIP_MIN_EVENTS - 1));
    ScriptChampionship();
    ScriptPauseAfter(1000);
    driver.Click(PAUSE_SCREEN, kRetire);
    ResultEntry results[RACE_SLOTS];
    int32_t riders = 0;
    driver.WaitScreen(16);
    driver.Then([&] {
        std::copy(RaceResults, RaceResults + RACE_SLOTS, results);
        riders = RiderCount;
    });
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(19);
    driver.Key(MENU_KEY_RETURN);
    // The next event is raced on; quit the championship there.
    ScriptPauseAfter(500);
    driver.Click(PAUSE_SCREEN, kQuitChampionship);
    driver.WaitScreen(0);
    driver.Click(0, 9);

    EXPECT_EQ(Run(), LOOP_EXIT_QUIT);
    EXPECT_TRUE(driver.Done()) << driver.script.size() << " actions left";
    ASSERT_EQ(riders, 4);
    EXPECT_EQ(results[0].place, riders) << "the player who retired is last";
    EXPECT_EQ(results[0].points, 0);
    int32_t others = 0;
    for (int32_t r = 1; r < riders; ++r) others += results[r].points;
    EXPECT_GT(others, 0) << "the computer riders are awarded their points";
    EXPECT_EQ(GameSessions.racesLoaded, 2);
    EXPECT_EQ(Count(driver.screensSeen, 19), 1) << "standings after the retired event";
    EXPECT_EQ(Count(driver.screensSeen, 20), 0);
}

}  // namespace

namespace {

// Without the data set no menu picture loads: the screens then stand on
// black, not on whatever the last frame left behind.
TEST_F(GameFlowPause, AScreenWithoutItsPictureStandsOnBlack) {
    uint32_t corner = 0;
    driver.WaitScreen(0);
    driver.Then([&] { std::fill(device.colour.begin(), device.colour.end(), 0xFFFF00FFu); });
    driver.Idle(3);
    driver.Then([&] { corner = device.front.empty() ? 0 : device.front[0]; });
    driver.Click(0, 9);
    EXPECT_EQ(Run(), LOOP_EXIT_QUIT);
    EXPECT_EQ(corner, 0xFF000000u);
}

}  // namespace

namespace {

// The session ending while the pause menu is up quits the game: the race
// does not go on with the code the menus left behind.
TEST_F(GameFlowPause, TheSessionEndingInThePauseMenuQuitsTheGame) {
    ScriptSingleEvent();
    ScriptPauseAfter(500);
    driver.Then([&] { window.PushKind(os::WindowEventKind::Quit); });
    EXPECT_EQ(Run(), LOOP_EXIT_QUIT);
    EXPECT_EQ(GameSessions.racesLoaded, 1);
    EXPECT_LT(frames, 20000) << "the race ran on after the quit";
    EXPECT_EQ(RacePhase, 0);
    EXPECT_EQ(FrontEnd.started, 0);
}

}  // namespace
