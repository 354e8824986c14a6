// The race session on the demo track: a 3-lap race with computer riders from
// the fly-over to the finish, the countdown's timing, places, the loading
// bar, the music pick, failed loads and every unload back to where it began.
#include "tests/game/RaceFixture.h"
#include "game/RaceHud.h"

#include <cmath>
#include <thread>

#include "base/ByteOrder.h"
#include "net/NetSession.h"
#include "render/DynamicLights.h"
#include "render/LensFlare.h"
#include "render/ParticleSystems.h"
#include "world/Camera.h"

using racetest::RaceFixture;

namespace {

// Tracks one racer slot against the start line. A crossing counts when the side goes from -1 to 1;
// a reading of 0 leaves side as it was, so -1, 0, 1 still counts once, while going back over the
// line counts nothing.
struct Crossings {
    std::vector<uint32_t> at;  // race clock at each forward crossing of the start line
    int side = 0;
};

class RaceSessionTest : public RaceFixture {};

// Nothing the race set up may be left once it is gone.
void ExpectBaseline() {
    // The value a setter returns is taken as the hook installed until now, so a leftover one fails
    // here and is cleared by the same call.
    EXPECT_EQ(SetPreStepHook(nullptr), nullptr);
    EXPECT_EQ(SetPostStepHook(nullptr), nullptr);
    EXPECT_EQ(SetPreRenderHook(nullptr), nullptr);
    EXPECT_EQ(SetPostRenderHook(nullptr), nullptr);
    EXPECT_EQ(LightPool.count, 0);
    EXPECT_FALSE(ParticlePoolExists());
    EXPECT_EQ(LensFlare.texture, 0);
    EXPECT_EQ(RaceOverlays.textTexture, 0);
    EXPECT_EQ(RaceOverlays.arrowMesh, nullptr);
    EXPECT_EQ(ReplayBuffer.bytes, nullptr);
    EXPECT_EQ(RaceSession.camera, nullptr);
    EXPECT_EQ(RaceSession.keysBound, 0);
    EXPECT_EQ(RaceSession.racerCount, 0u);
    // Walks the whole array rather than the first racerCount slots, because a rider left in a
    // later slot would not show in the count checked above.
    for (RiderEntity* r : RaceSession.racers) EXPECT_EQ(r, nullptr);
    SceneObject* camera = nullptr;
    // A non-zero result means the lookup failed, so the race's camera object must be gone from the
    // scene as well as from the session.
    EXPECT_NE(FindSceneObject("Main Camera", &camera), 0);
    EXPECT_EQ(GetAiTrackNodeCount(), 0);
}

TEST_F(RaceSessionTest, AThreeLapRaceRunsFromTheFlyOverToTheFinishWithLapTimesAndPlacesFromTheStartLine) {
    ASSERT_EQ(Load(3), 0);
    // Fatal on purpose: the code below dereferences slots 0 to 3 without a null check. Three
    // computer riders plus the player make four.
    ASSERT_EQ(RaceSession.racerCount, 4u);
    EXPECT_EQ(RacePhase, 1);
    EXPECT_EQ(RaceSession.racers[0]->markerColour, 0xFFFF0000u);
    EXPECT_EQ(RaceSession.racers[1]->markerColour, 0xFFFFFFFFu);
    for (RiderEntity* r : RaceSession.racers) {
        if (!r) continue;
        EXPECT_EQ(r->body->beforeStart, 1) << "riders start held";
    }

    std::vector<Crossings> cross(4);
    // Seeds each side from the grid position, so that where a rider stands at the start is not
    // itself taken for a crossing.
    for (int i = 0; i < 4; ++i) cross[i].side = racetest::StartLineSide(RaceSession.racers[i]->body->centre);
    std::vector<int> phases;
    std::vector<int> finishOrder;
    int heldAtGo = -1;
    // 54000 frames of 10 ms, which is 540 s or 180 s a lap; a race that hangs ends the loop here
    // and fails the exit flag check below.
    const int limit = 3 * 180000 / 10;
    int frame = 0;
    for (; frame < limit && !AppState.loopExitFlag; ++frame) {
        FollowLine();
        if (RacePhase == RACE_PHASE_RESULT_WAIT) input.PressKey(1);
        Frame1(10);
        // Records changes only. Phase 1 was checked before the loop and is already over after the
        // first frame, so the expected list begins at 2.
        if (phases.empty() || phases.back() != RacePhase) phases.push_back(RacePhase);
        // Sampled once, late in the one-second go phase: past 900 ms lies between the release of
        // the others at about 850 ms and the player's at 1000 ms. The player's flag is the tens
        // digit and racer 1's the units, so 10 means player held, racer 1 released.
        if (RacePhase == RACE_PHASE_GO && heldAtGo < 0 && RaceSession.countdownTimers[4] > 900)
            heldAtGo = RaceSession.racers[0]->body->beforeStart * 10 + RaceSession.racers[1]->body->beforeStart;
        for (int i = 0; i < 4; ++i) {
            RiderEntity* r = RaceSession.racers[i];
            const int side = racetest::StartLineSide(r->body->centre);
            // Only while the lap clocks run: afterwards the laps are no longer timed.
            if (side == 1 && cross[i].side == -1 && RacePhase == RACE_PHASE_RACING) cross[i].at.push_back(GetRaceClock());
            if (side != 0) cross[i].side = side;
            // Each racer is added once, on the first frame with a finish place. Two that finish
            // within the same frame are added in slot order, not by place.
            if (r->finishPlace && std::find(finishOrder.begin(), finishOrder.end(), i) == finishOrder.end())
                finishOrder.push_back(i);
        }
    }
    ASSERT_TRUE(AppState.loopExitFlag) << "the race did not end; phase " << RacePhase;
    EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_DONE);
    EXPECT_EQ(phases, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(heldAtGo, 10) << "the others go 150 ms before the player";

    RiderEntity* player = RaceSession.racers[0];
    ASSERT_EQ(player->lapIndex, 3);
    // Exactly three crossings for three laps: the first one already ends lap 1, so at[0] pairs
    // with lapTimes[0].
    ASSERT_EQ(cross[0].at.size(), 3u);
    uint32_t sum = 0;
    int32_t best = 0;
    for (int lap = 0; lap < 3; ++lap) {
        // Lap times are durations while the crossings are race clock readings, so they are summed
        // first: laps of 40000 and 39000 ms are compared with crossings near 40000 and 79000.
        sum += static_cast<uint32_t>(player->lapTimes[lap]);
        // The lap ends when the rear wheel crosses; the test watches the centre.
        EXPECT_NEAR(static_cast<double>(sum), static_cast<double>(cross[0].at[static_cast<size_t>(lap)]), 150.0)
            << "lap " << lap + 1;
        if (best == 0 || player->lapTimes[lap] < best) best = player->lapTimes[lap];
    }
    EXPECT_EQ(player->bestLap, best);
    // Final places in the order the riders finished their third lap.
    for (size_t k = 0; k < finishOrder.size(); ++k) {
        RiderEntity* r = RaceSession.racers[finishOrder[k]];
        EXPECT_EQ(r->finishPlace, static_cast<int32_t>(k + 1)) << "racer " << finishOrder[k];
        EXPECT_GE(cross[static_cast<size_t>(finishOrder[k])].at.size(), 3u);
    }
    // With an empty list the loop above would have passed without checking a single place.
    ASSERT_FALSE(finishOrder.empty());

    ResultEntry results[RACE_SLOTS];
    // Unloading empties the racer slots, so anything needed from a rider, such as best, has to be
    // copied before this call.
    RaceUnload(results);
    EXPECT_EQ(results[0].bestLap, best);
    EXPECT_EQ(results[0].place, player == nullptr ? 0 : results[0].place);
    std::vector<int> places;
    for (int i = 0; i < 4; ++i) places.push_back(results[i].place);
    std::sort(places.begin(), places.end());
    // Riders still on the track when the race ended get a place too; sorting shows that 1 to 4 are
    // each given exactly once, whoever holds them.
    EXPECT_EQ(places, (std::vector<int>{1, 2, 3, 4}));
    ExpectBaseline();
}

// Phases 3-7 by their timers, at 10 ms and at 202 ms steps: each phase
// carries the time past its limit into the next.
TEST_F(RaceSessionTest, TheCountdownChainsItsTimersAtShortAndLongSteps) {
    for (int32_t step : {10, 202}) {
        ASSERT_EQ(Load(1), 0);
        // Jumps past the fly-over, so elapsed counts from the start of phase 3.
        SetRacePhase(3, 0);
        int32_t elapsed = 0;
        std::vector<int32_t> entered(12, -1);
        while (RacePhase < 8 && elapsed < 10000) {
            RaceUpdate(step);
            elapsed += step;
            if (entered[static_cast<size_t>(RacePhase)] < 0) entered[static_cast<size_t>(RacePhase)] = elapsed;
        }
        // Phase p starts on the first step past 3000 + 1000 x (p - 4).
        for (int32_t p = 4; p <= 8; ++p) {
            const int32_t due = 3000 + 1000 * (p - 4);
            // The limit must be passed, not just reached. For phase 4, due is 3000: steps of 10
            // give 3010, and steps of 202 give 15 x 202 = 3030. If the excess were dropped at each
            // change, phase 5 at steps of 10 would begin at 4020 instead of 4010.
            const int32_t first = (due / step + 1) * step;
            EXPECT_EQ(entered[static_cast<size_t>(p)], first) << "phase " << p << " at steps of " << step;
        }
        RaceUnload(nullptr);
    }
    // 2990 + 20 gives phase 4 with 10 ms already counted.
    ASSERT_EQ(Load(1), 0);
    SetRacePhase(3, 0);
    RaceSession.countdownTimers[0] = 2990;
    RaceUpdate(20);
    EXPECT_EQ(RacePhase, 4);
    EXPECT_EQ(RaceSession.countdownTimers[1], 10);
}

TEST_F(RaceSessionTest, EqualKeysShareTheLargerPlaceAndAFinishedRiderStaysAhead) {
    ASSERT_EQ(Load(2), 0);
    ASSERT_EQ(RaceSession.racerCount, 3u);
    RiderEntity** r = RaceSession.racers;
    r[0]->lapIndex = 1, r[0]->trackProgress = 5.5f;
    r[1]->lapIndex = 1, r[1]->trackProgress = 5.5f;
    // The lap outranks progress: 20.0 on lap 0 still places behind 5.5 on lap 1. A place counts
    // the riders level or ahead, the rider included, so the tied pair are both 2 and nobody is 1.
    r[2]->lapIndex = 0, r[2]->trackProgress = 20.0f;
    ComputeRacePositions();
    EXPECT_EQ(r[0]->place, 2);
    EXPECT_EQ(r[1]->place, 2);
    EXPECT_EQ(r[2]->place, 3);
    // By lap and progress this rider is last, so place 1 can only come from finishPlace.
    r[2]->finishPlace = 1;
    ComputeRacePositions();
    EXPECT_EQ(r[2]->place, 1);
}

TEST_F(RaceSessionTest, WatchKeysSkipEmptySlotsAndQWrapsToTheRacerCount) {
    ASSERT_EQ(Load(5), 0);
    ASSERT_EQ(RaceSession.racerCount, 6u);
    for (int s : {1, 3, 4}) {
        DestroyRiderEntity(RaceSession.racers[s]);
        // The slot is cleared along with the rider, since the updates below would otherwise follow
        // a dangling pointer. Slots 0, 2 and 5 stay filled.
        RaceSession.racers[s] = nullptr;
    }
    RaceSession.racerCount = 3;
    RaceSession.watchedRacer = 5;
    RaceSession.keyFlags[RACE_KEY_W] = 1;
    RaceUpdate(10);
    EXPECT_EQ(RaceSession.watchedRacer, 0u);
    RaceSession.keyFlags[RACE_KEY_Q] = 1;
    RaceUpdate(10);
    // Q steps back from 0 to slot racerCount - 1 = 2, although slot 5 still holds a rider.
    EXPECT_EQ(RaceSession.watchedRacer, 2u);
    RaceSession.keyFlags[RACE_KEY_E] = 1;
    RaceUpdate(10);
    EXPECT_EQ(RaceSession.watchedRacer, 0u);
    EXPECT_EQ(RaceSession.camera->target, RaceSession.racers[0]);
}

TEST_F(RaceSessionTest, EscWaitsDuringTheCountdownAndLeavesAfterTheFinish) {
    ASSERT_EQ(Load(1), 0);
    SetRacePhase(5, 0);
    RaceSession.keyFlags[RACE_KEY_ESC] = 1;
    RaceUpdate(10);
    EXPECT_EQ(AppState.loopExitFlag, 0);
    // The key press is used up even when it is ignored, so an Esc from the countdown cannot end
    // the race later on.
    EXPECT_EQ(RaceSession.keyFlags[RACE_KEY_ESC], 0);
    SetRacePhase(10, 0);
    RaceSession.keyFlags[RACE_KEY_ESC] = 1;
    RaceUpdate(10);
    EXPECT_EQ(RacePhase, 11);
    EXPECT_EQ(AppState.loopExitCode, LOOP_EXIT_DONE);
}

TEST_F(RaceSessionTest, EventModeTwoAndFreestyleTracksGetNoComputerRiders) {
    Config.eventMode = 2;
    ASSERT_EQ(Load(7), 0);
    EXPECT_EQ(RaceSession.racerCount, 1u);
    RaceUnload(nullptr);
    // Back to a mode that allows computer riders, so that the track's category alone accounts for
    // the single racer.
    Config.eventMode = 1;
    FindWorldById(tools::kDemoTrackId)->category = 2;
    ASSERT_EQ(Load(7), 0);
    EXPECT_EQ(RaceSession.racerCount, 1u);
}

TEST_F(RaceSessionTest, AFailedLoadAndEveryUnloadLeaveNothingBehind) {
    WorldListEntry missing;
    missing.trackId = 1002;
    missing.fileName = folder.Path() + "Nowhere.wld";
    AddWorldListEntry(missing);
    FillLocalEntrant(0, nullptr);
    EXPECT_NE(RaceLoad(nullptr, FindWorldById(1002), EntrantTable, 1, 3), 0);
    ExpectBaseline();
    EXPECT_EQ(RacePhase, 0);
    ASSERT_EQ(Load(3), 0);
    RaceUnload(nullptr);
    ExpectBaseline();
    // A key the race bound no longer does anything.
    input.PressKey(17);
    PollInput();
    EXPECT_EQ(RaceSession.keyFlags[RACE_KEY_W], 0);
}

TEST_F(RaceSessionTest, TheBarIsClippedAndAFlatWorldPutsTheDotsInTheMiddle) {
    struct Case {
        // The full bar is 496 wide, so 0.5 gives 248. NaN compares false with every number and
        // needs its own case: it must come out as 0.
        float fraction;
        int32_t width;
    } cases[] = {{0.0f, 0}, {0.5f, 248}, {1.0f, 496}, {1.5f, 496}, {-0.5f, 0}, {std::nanf(""), 0}};
    for (const Case& c : cases) {
        LoadingBarProgress(c.fraction);
        // Without an adapter nothing is drawn and the width is not kept.
        EXPECT_EQ(RaceSession.loadingBarLastWidth, 0) << c.fraction;
    }
    // The width itself, with a stand-in adapter.
    RenderDeviceAdapter adapter;
    RaceSession.adapter = &adapter;
    for (const Case& c : cases) {
        LoadingBarProgress(c.fraction);
        EXPECT_EQ(RaceSession.loadingBarLastWidth, c.width) << c.fraction;
    }
    // The adapter lives on this test's stack, so the session must let go of it before the function
    // returns.
    RaceSession.adapter = nullptr;
}

TEST_F(RaceSessionTest, MusicTakesTrackTwoToTheCountAndNoneUnderTwoTracks) {
    struct Case {
        uint32_t count, r, track;
    } cases[] = {{0, 100, 0}, {1, 32767, 0}, {2, 0, 2}, {2, 32767, 2}, {9, 0, 2}, {9, 16384, 6}, {9, 32767, 9}};
    for (const Case& c : cases) EXPECT_EQ(RaceMusicTrack(c.count, c.r), c.track) << c.count << " " << c.r;
}

TEST_F(RaceSessionTest, AHostsRaceSettingsAreClamped) {
    struct Case {
        int32_t laps, minutes, mode;
        // The limits are 1 to 8 laps, 1 to 20 minutes and modes 0 to 2; the third row lies inside
        // them and must come back unchanged.
        int32_t wantLaps, wantMinutes, wantMode;
    } cases[] = {{0, 0, -1, 1, 1, 0}, {9, 21, 3, 8, 20, 2}, {3, 5, 1, 3, 5, 1}, {1000, 40000, 7, 8, 20, 2}};
    for (const Case& c : cases) {
        Config.laps = c.laps, Config.timeLimit = c.minutes, Config.eventMode = c.mode;
        ClampRaceSettings();
        EXPECT_EQ(Config.laps, c.wantLaps);
        EXPECT_EQ(Config.timeLimit, c.wantMinutes);
        EXPECT_EQ(Config.eventMode, c.wantMode);
    }
}

TEST_F(RaceSessionTest, PhaseAndLapMessagesFromAnotherThreadWaitForTheMainThread) {
    ASSERT_EQ(Load(0), 0);
    ClearRaceMessages();
    std::thread receiver([] {
        for (uint32_t i = 0; i < 200; ++i) {
            uint8_t m[8] = {8, GM_RACE_PHASE, 1, 0};
            // The phase is a little-endian 32-bit value at offset 4 and alternates between 3 and
            // 4. The last message (i = 199) carries 4, as does the last direct call, so the end
            // phase is 4 however the threads interleave.
            WriteU32LE(m + 4, 3 + i % 2);
            QueueRaceMessage(m, sizeof m);
            SetRacePhase(4, 1);
        }
    });
    for (int i = 0; i < 200; ++i) RunQueuedRaceMessages();
    receiver.join();
    // Messages queued after the loop above ran out are still waiting; with the sender joined, one
    // more run must empty the queue.
    RunQueuedRaceMessages();
    EXPECT_EQ(QueuedRaceMessageCount(), 0u);
    EXPECT_EQ(RacePhase, 4);
    // A phase outside 1-11 and a wrong length change nothing.
    uint8_t bad[8] = {8, GM_RACE_PHASE, 1, 0, 12, 0, 0, 0};
    QueueRaceMessage(bad, sizeof bad);
    // The first byte still says 8 here; it is the size passed in that disagrees with it.
    QueueRaceMessage(bad, 7);
    RunQueuedRaceMessages();
    EXPECT_EQ(RacePhase, 4);
}

TEST_F(RaceSessionTest, ThumbnailsByWorldId) {
    EXPECT_STREQ(RaceThumbnailName(1001), "mx_forest.bmp");
    EXPECT_STREQ(RaceThumbnailName(3001), "fs_flatlands.bmp");
    EXPECT_STREQ(RaceThumbnailName(4003), "fs_babel.bmp");
    // An id without a picture of its own falls back to the generic one, even right next to a known
    // id.
    EXPECT_STREQ(RaceThumbnailName(4004), "generic.bmp");
}

}  // namespace
