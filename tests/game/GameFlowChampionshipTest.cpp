// A championship raced through the whole game: from the main menu every
// listed track goes into the event list, each event is a 3-lap race against
// three computer riders with the player's keys following the AI line, each
// is followed by its results and the standings, the last by the final
// table; the totals are the sums of the race points, and the profile counts
// the championship and its races.
#include "tests/game/GameFlowFixture.h"

#include <algorithm>

#include "game/EventListScreen.h"
#include "game/Profile.h"
#include "game/Standings.h"
#include "sim/RiderEntity.h"
#include "tools/gendemo/DemoArenas.h"
#include "world/WorldList.h"

namespace {

using flowtest::GameFlowFixture;
using flowtest::MoviesPlayed;

struct EventSeen {
    uint32_t trackId = 0;
    int32_t playerFinish = 0, playerLaps = 0;
    int32_t places[RACE_SLOTS] = {}, points[RACE_SLOTS] = {};
};

class GameFlowChampionship : public GameFlowFixture {};

TEST_F(GameFlowChampionship, FiveEventsAreRacedInTheListedOrderAndTheTotalsAddUp) {
    ASSERT_TRUE(WriteTrackCopies(CHAMPIONSHIP_MIN_EVENTS - 1));
    // Five races of some four simulated minutes each: frames of 40 ms.
    raceFrameMs = 40;
    std::vector<uint32_t> listed;
    std::vector<EventSeen> events;
    ResultEntry totals[RACE_SLOTS], bonus[RACE_SLOTS];
    int32_t order[RACE_SLOTS] = {}, riders = 0;
    float stats[15] = {}, statsBefore[15] = {};
    bool finalSeen = false;

    driver.Click(0, 5);
    driver.WaitScreen(5);
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(12);
    driver.Then([&] {
        for (int32_t i = 0; i < 15; ++i) statsBefore[i] = GetProfileValue(*CurrentProfile, i);
    });
    driver.Click(12, 21);  // every track
    driver.Then([&] {
        for (int32_t i = 0; i < EventCount; ++i)
            if (const WorldListEntry* w = GetWorldEntry(EventList[i])) listed.push_back(w->trackId);
    });
    driver.Click(12, 3);
    driver.WaitScreen(11);
    driver.Click(11, 3);
    driver.script.push_back([&] { return finalSeen && CurrentScreen == GetScreen(0); });
    driver.Then([&] {
        for (int32_t i = 0; i < 15; ++i) stats[i] = GetProfileValue(*CurrentProfile, i);
    });
    driver.Click(0, 9);

    onPoll = [&] {
        if (RacePhase != 0 && !CurrentScreen) {
            RiderEntity* p = RaceSession.racers[RaceSession.playerRacer];
            if (RacePhase == RACE_PHASE_LOADED && (events.empty() || events.back().playerLaps != -1)) {
                EventSeen e;
                e.trackId = RaceSession.event ? RaceSession.event->trackId : 0;
                e.playerLaps = -1;  // racing
                events.push_back(e);
            }
            if (p && !events.empty()) events.back().playerFinish = p->finishPlace;
            if (p && RacePhase == RACE_PHASE_RESULT_WAIT && !events.empty()) events.back().playerLaps = p->lapIndex;
            if (RacePhase == RACE_PHASE_RESULT_WAIT && escPolls == 0) TapEsc();
        }
        if (CurrentScreen == GetScreen(16) && !events.empty() && returnPolls == 0) {
            for (int32_t r = 0; r < RACE_SLOTS; ++r) {
                events.back().places[r] = RaceResults[r].place;
                events.back().points[r] = RaceResults[r].points;
            }
            riders = RiderCount;
        }
        if (CurrentScreen == GetScreen(20) && !finalSeen) {
            finalSeen = true;
            std::copy(ChampionshipTotals, ChampionshipTotals + RACE_SLOTS, totals);
            std::copy(ChampionshipBonus, ChampionshipBonus + RACE_SLOTS, bonus);
            std::copy(ResultOrder, ResultOrder + RACE_SLOTS, order);
        }
        for (int32_t s = 16; s <= 20; ++s)
            if (CurrentScreen == GetScreen(s) && returnPolls == 0) TapReturn();
    };

    EXPECT_EQ(Run(), LOOP_EXIT_QUIT);
    ASSERT_TRUE(driver.Done());

    // Every event raced, in the list's order, to the player's finish.
    ASSERT_EQ(listed.size(), static_cast<size_t>(CHAMPIONSHIP_MIN_EVENTS));
    ASSERT_EQ(events.size(), listed.size());
    EXPECT_EQ(GameSessions.racesLoaded, CHAMPIONSHIP_MIN_EVENTS);
    EXPECT_EQ(GameSessions.racesFailed, 0);
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].trackId, listed[i]);
        EXPECT_EQ(events[i].playerLaps, 3);
        EXPECT_GE(events[i].playerFinish, 1);
        EXPECT_EQ(events[i].places[0], events[i].playerFinish) << "the results hold the player's final place";
        std::vector<int32_t> places(events[i].places, events[i].places + 4);
        std::sort(places.begin(), places.end());
        EXPECT_EQ(places, (std::vector<int32_t>{1, 2, 3, 4}));
    }
    // Results after each event, standings after all but the last, then the final table.
    std::vector<int32_t> results;
    for (int32_t s : driver.screensSeen)
        if (s >= 16 && s <= 22) results.push_back(s);
    EXPECT_EQ(results, (std::vector<int32_t>{16, 19, 16, 19, 16, 19, 16, 19, 16, 20}));

    // The totals are the race points added up; the order follows them.
    ASSERT_EQ(riders, 4);
    for (int32_t r = 0; r < riders; ++r) {
        int32_t sum = 0;
        for (const EventSeen& e : events) sum += e.points[r];
        EXPECT_EQ(totals[r].points, sum) << "rider " << r;
    }
    std::vector<int32_t> ordered(order, order + riders);
    std::sort(ordered.begin(), ordered.end());
    EXPECT_EQ(ordered, (std::vector<int32_t>{0, 1, 2, 3}));
    for (int32_t k = 0; k + 1 < riders; ++k) EXPECT_GE(totals[order[k]].points, totals[order[k + 1]].points) << k;
    EXPECT_GT(bonus[order[0]].points, 0) << "the champion is awarded championship points";

    // Reward movies after the first four events, a game-over movie after the last.
    std::vector<std::string> rewards(RewardMovies, RewardMovies + REWARD_MOVIE_COUNT);
    std::vector<std::string> overs(GameOverMovies, GameOverMovies + GAME_OVER_MOVIE_COUNT);
    const std::vector<std::string>& movies = MoviesPlayed();
    ASSERT_GE(movies.size(), 6u);
    for (int i = 0; i < 4; ++i) EXPECT_NE(std::find(rewards.begin(), rewards.end(), movies[i]), rewards.end()) << i;
    EXPECT_NE(std::find(overs.begin(), overs.end(), movies[4]), overs.end());
    EXPECT_EQ(movies.back(), OUTRO_MOVIE);

    // The profile: one championship, five motocross races started.
    EXPECT_EQ(stats[12] - statsBefore[12], 1.0f);
    EXPECT_EQ(stats[0] - statsBefore[0], 5.0f);
    EXPECT_EQ(stats[14] - statsBefore[14], static_cast<float>(bonus[0].points) / 10.0f);
}

}  // namespace

namespace {

// A freestyle event: the computer riders are scored before the run, the
// player rides alone until the time is up, and the results list them all.
TEST_F(GameFlowChampionship, AFreestyleEventsResultsListEveryRiderThoughThePlayerRodeAlone) {
    const std::vector<uint8_t> quarry = tools::BuildQuarryWorld();
    ASSERT_TRUE(folder.WriteFile("Tracks/Quarry.wld", std::string(quarry.begin(), quarry.end())));
    Config.timeLimit = 1;
    raceFrameMs = 40;
    int32_t riders = 0, racers = -1, scored = 0;
    driver.Click(0, 4);  // the freestyle events
    driver.WaitScreen(5);
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(7);
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(11);
    driver.Click(11, 3);
    driver.WaitScreen(17);  // the computer riders' scores before the run
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(18);
    driver.Then([&] {
        riders = RiderCount;
        for (int32_t r = 1; r < RiderCount && r < RACE_SLOTS; ++r) scored += RaceResults[r].score > 0 ? 1 : 0;
    });
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(0);
    driver.Click(0, 9);
    onPoll = [&] {
        if (RacePhase != 0 && !CurrentScreen) racers = static_cast<int32_t>(RaceSession.racerCount);
        if (RacePhase == RACE_PHASE_RESULT_WAIT && !CurrentScreen && escPolls == 0) TapEsc();
    };

    EXPECT_EQ(Run(), LOOP_EXIT_QUIT);
    ASSERT_TRUE(driver.Done());
    EXPECT_EQ(racers, 1) << "a freestyle run has the player alone";
    EXPECT_EQ(riders, Config.computerRiders + 1);
    EXPECT_EQ(scored, Config.computerRiders) << "every computer rider has its score";
}

}  // namespace
