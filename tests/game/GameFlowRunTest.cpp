// The whole game flow headless: start-up of the front end, the main menu,
// a 3-lap race on the demo track against computer riders with the player's
// keys following the AI line, the finish, the results, back to the menu, and
// quit. A manual clock moves 10 ms a frame; keys are set before each poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "base/Maths.h"
#include "frame/FrameCalls.h"
#include "frame/FrameLoop.h"
#include "game/FrontEnd.h"
#include "game/GameFlow.h"
#include "game/GameMain.h"
#include "game/Menu.h"
#include "game/Profile.h"
#include "game/RaceSession.h"
#include "os/ClockManual.h"
#include "os/InputScripted.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "os/ServicesScope.h"
#include "platform/Input.h"
#include "render/QuadBatcher.h"
#include "render/RenderDeviceAdapter.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "sim/RiderControllers.h"
#include "tests/game/MenuDriver.h"
#include "tests/game/RaceFixture.h"
#include "tests/support/DisplayScope.h"
#include "tests/support/ModuleScope.h"
#include "world/Camera.h"
#include "world/WorldList.h"

namespace {

constexpr int kReturn = 28, kEsc = 1;

struct GameFlowRun : ::testing::Test {
    os::ManualClock clock{1000};
    os::ScriptedInputSource input;
    os::RecordingRenderDevice device;
    testsupport::DisplayScope display{&device};
    os::ScriptedWindow& window = display.window;
    os::TempFolder folder;
    FrameCalls savedFrame = Frame;
    std::optional<testsupport::ObjectManagerScope> objects;

    void SetUp() override {
        ASSERT_TRUE(display.HeapCreated());
        BuildMathTables();  // start-up builds them before the game runs
        os::GetServices().clock = &clock;
        os::GetServices().window = &window;
        os::GetServices().input = &input;
        ASSERT_TRUE(window.Create({}));
        window.focused = true;
        AppState = AppStateRecord{};
        AppState.window = &window;
        ASSERT_EQ(display.Start(), 0);
        ASSERT_EQ(InitQuadBatch(&gRenderDeviceAdapter, 256), 0);
        objects.emplace();
        ASSERT_TRUE(objects->Started());
        InitInput(nullptr, &window);
        SetInputActive(1);
        Config = DefaultConfigRecord();
        Config.laps = 3;
        Config.computerRiders = 3;
        Config.eventMode = 1;
        Config.lastProfile[0] = 0;
        const std::vector<uint8_t>& world = racetest::DemoWorldBytes();
        ASSERT_TRUE(folder.WriteFile("Tracks/MxValley.wld", std::string(world.begin(), world.end())));
        std::snprintf(TracksFolder, sizeof TracksFolder, "%sTracks/", folder.Path().c_str());
        std::snprintf(ProgramPath, sizeof ProgramPath, "%s", folder.Path().c_str());
        TrackArchivePath[0] = 0;
        NextRaceSeed = 1234;
        ResetMenuFramework();
    }
    void TearDown() override {
        Frame = savedFrame;
        ReleaseInput();
        FreeQuadBatch();
        objects.reset();
        AppState = AppStateRecord{};
        TracksFolder[0] = ProgramPath[0] = 0;
        NextRaceSeed = 0;
        FreeWorldList();
    }
};

TEST_F(GameFlowRun, FromTheMenuThroughAThreeLapRaceAndItsResultsBackToTheMenuAndQuit) {
    struct Seen {
        int frames = 0;
        bool raced = false, results = false, quitAsked = false;
        int32_t lapTimes[MAX_LAPS] = {};
        int32_t finishPlace = 0, lapIndex = 0;
        std::vector<int> phases;
    } seen;
    bool held[4] = {};
    int returnFrames = 0, escFrames = 0;
    Frame.pollInput = [&] {
        ++seen.frames;
        clock.Advance(10);
        input.ReleaseKey(kReturn);
        input.ReleaseKey(kEsc);
        if (returnFrames > 0 && --returnFrames > 0) input.PressKey(kReturn);
        if (escFrames > 0 && --escFrames > 0) input.PressKey(kEsc);
        if (RacePhase != 0) {
            seen.raced = true;
            if (seen.phases.empty() || seen.phases.back() != RacePhase) seen.phases.push_back(RacePhase);
            RiderEntity* p = RaceSession.racers[RaceSession.playerRacer];
            if (p && p->body) {
                bool want[4];
                racetest::FollowAiLine(*p->body, want);
                const int codes[4] = {54, 157, 203, 205};
                for (int k = 0; k < 4; ++k) {
                    if (want[k] == held[k]) continue;
                    held[k] = want[k];
                    if (want[k]) input.PressKey(codes[k]);
                    else input.ReleaseKey(codes[k]);
                }
                std::memcpy(seen.lapTimes, p->lapTimes, sizeof seen.lapTimes);
                seen.finishPlace = p->finishPlace;
                seen.lapIndex = p->lapIndex;
            }
            if (RacePhase == RACE_PHASE_RESULT_WAIT && escFrames == 0) escFrames = 3;
        } else {
            const int codes[4] = {54, 157, 203, 205};
            for (int k = 0; k < 4; ++k) {
                if (held[k]) input.ReleaseKey(codes[k]);
                held[k] = false;
            }
            // The scripted player takes the menus: the race first, then quit.
            if (CurrentScreen == GetScreen(0) && seen.raced) seen.quitAsked = true;
            if (CurrentScreen == GetScreen(16) && returnFrames == 0) {
                seen.results = true;
                returnFrames = 3;
            }
        }
        PollInput();
        // A stuck run must not hang the test: 15 simulated minutes at most.
        if (seen.frames > 90000) RequestLoopExit(LOOP_EXIT_QUIT);
    };
    // The race's frames are not drawn: a software run of every frame would
    // take minutes. The menus are drawn.
    Frame.beginRender = [] { return RacePhase != 0 ? -1 : BeginRender(); };
    Frame.setRenderCamera = [](RenderContext* c) { if (RacePhase == 0) SetRenderCamera(c); };
    // A single motocross event on the first track with the stored settings;
    // after the results, quit.
    menutest::MenuDriver driver;
    driver.Click(0, 2);
    driver.WaitScreen(5);
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(7);
    driver.Key(MENU_KEY_RETURN);
    driver.WaitScreen(11);
    driver.Click(11, 3);
    driver.script.push_back([&seen] { return seen.results && CurrentScreen == GetScreen(0); });
    driver.Click(0, 9);
    driver.Install();
    const int32_t code = GameMain(nullptr);
    driver.Uninstall();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(code, LOOP_EXIT_QUIT);
    EXPECT_LT(seen.frames, 90000) << "the run did not end by itself";
    EXPECT_TRUE(seen.raced);
    // Phase 11 ends the loop in the step that sets it, before another poll.
    EXPECT_EQ(seen.phases, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(seen.results) << "no results screen";
    EXPECT_TRUE(seen.quitAsked);
    EXPECT_EQ(GameSessions.racesLoaded, 1);
    EXPECT_EQ(GameSessions.racesFailed, 0);
    EXPECT_EQ(seen.lapIndex, 3);
    ASSERT_GE(seen.finishPlace, 1);
    ASSERT_LE(seen.finishPlace, 4);
    const int32_t best = *std::min_element(seen.lapTimes, seen.lapTimes + 3);
    EXPECT_GT(best, 0);
    // The results hold the race: the player's final place and best lap.
    EXPECT_EQ(RaceResults[0].place, seen.finishPlace);
    EXPECT_EQ(RaceResults[0].bestLap, best);
    EXPECT_EQ(RiderCount, 4);
    // Quit released the front end and left no race behind.
    EXPECT_EQ(FrontEnd.started, 0);
    EXPECT_EQ(CurrentProfile, nullptr);
    EXPECT_EQ(RaceRunning, 0);
    EXPECT_EQ(RacePhase, 0);
    EXPECT_EQ(GetWorldCount(), 0);
}

}  // namespace
