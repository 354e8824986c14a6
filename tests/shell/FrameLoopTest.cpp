/*
 * Drives the frame loop with a fake clock and fake services, and checks how elapsed time becomes
 * simulation steps and in which order a frame makes its calls. The fixture installs hooks that
 * note their calls in file-level variables, while ShellFakes keeps a log of service calls and the
 * steps given to the objects. A test advances the clock, runs a frame and compares these records.
 * Pause, slow motion and network state are globals that change how the same elapsed time is used.
 */
#include "ShellFakes.h"

#include "frame/FrameCalls.h"
#include "os/Window.h"
#include "render/RenderBackend.h"
#include "frame/FrameLoop.h"
#include "shell/MainWindow.h"
#include "world/ObjectManager.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// The hooks are plain functions and cannot reach the fixture, so what they record has to live at
// file level.
std::vector<int32_t> preSteps;
std::vector<int32_t> postSteps;
int32_t preRenders = 0;
int32_t postRenders = 0;
std::vector<uint32_t> cameraSteps;

void RecordPre(int32_t step) { preSteps.push_back(step); }
void RecordPost(int32_t step) { postSteps.push_back(step); }
void CountPreRender(RenderContext*) { ++preRenders; }
void CountPostRender(RenderContext*) { ++postRenders; }
int32_t CameraBehaviour(SceneObject*, uint32_t step, void*) {
    cameraSteps.push_back(step);
    return 0;
}

// The method Frame hides the global object of the same name inside this fixture, which is why
// SetUp writes ::Frame.
struct FrameLoop : ::testing::Test {
    ShellFakes f;
    SceneObject camera{};

    void SetUp() override {
        preSteps.clear();
        postSteps.clear();
        cameraSteps.clear();
        preRenders = postRenders = 0;
        ReplaySlowMotion = 0;
        SetPreStepHook(RecordPre);
        SetPostStepHook(RecordPost);
        SetPreRenderHook(CountPreRender);
        SetPostRenderHook(CountPostRender);
        camera.behaviour = CameraBehaviour;
        ::Frame.findSceneObject = [this](const char* name) -> SceneObject* {
            return std::string(name) == "Main Camera" ? &camera : nullptr;
        };
        // Starts the frame clock at the fake's current time, so the first frame measures exactly
        // the time a test advances.
        AppState.FrameClock = f.clock.NowMs();
    }
    void TearDown() override { ReplaySlowMotion = 0; }

    // Runs one frame that is `ms` after the previous one; returns its steps.
    std::vector<uint32_t> Frame(uint32_t ms) {
        // Only the step lists are cleared for each frame. The camera steps, the log and the render
        // counts go on growing until a test or SetUp resets them.
        f.steps.clear();
        preSteps.clear();
        postSteps.clear();
        f.clock.Advance(ms);
        RunFrame();
        return f.steps;
    }
};

}  // namespace

// 37 ms gives three full steps and a rest of 7. One frame simulates at most 202 ms, so 250 and
// 100000 both give twenty steps of 10 and one of 2.
TEST_F(FrameLoop, TimeIsCutIntoTenMillisecondSteps) {
    const std::vector<uint32_t> twentyAndTwo = [] {
        std::vector<uint32_t> v(20, 10);
        v.push_back(2);
        return v;
    }();
    struct Case {
        uint32_t ms;
        std::vector<uint32_t> steps;
    } cases[] = {
        {37, {10, 10, 10, 7}}, {10, {10}}, {5, {5}}, {20, {10, 10}}, {202, twentyAndTwo}, {250, twentyAndTwo},
        {100000, twentyAndTwo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Frame(c.ms), c.steps) << c.ms;
        // Each step: the network clock, the pre-step hook, the objects, the post-step hook.
        EXPECT_EQ(std::vector<uint32_t>(preSteps.begin(), preSteps.end()), c.steps) << c.ms;
        EXPECT_EQ(std::vector<uint32_t>(postSteps.begin(), postSteps.end()), c.steps) << c.ms;
    }
    // The clock has caught up even after the capped frames, so the time cut off is dropped and not
    // made up later.
    EXPECT_EQ(AppState.FrameClock, f.clock.NowMs());
}

TEST_F(FrameLoop, AFrameOfOneFrameOrder) {
    ASSERT_TRUE(f.window.Create({}));
    AppState.window = &f.window;
    f.log.clear();
    // 12 ms makes two steps, 10 and 2, which is why AdvanceNetClock is expected twice while the
    // drawing calls appear once.
    Frame(12);
    const std::vector<std::string> expected = {"EnterFastFpu", "PollInput",        "AdvanceNetClock", "AdvanceNetClock",
                                               "SetRenderCamera", "BeginRender", "DrawSceneObjects", "EndRender",
                                               "LeaveFastFpu"};
    EXPECT_EQ(f.log, expected);
    const std::vector<std::pair<int32_t, int32_t>> states = {
        {RS_CULLMODE, CULL_CCW}, {RS_COLORKEYENABLE, 0}, {RENDERSTATE_UNSORTEDALPHA, 0}};
    EXPECT_EQ(f.renderStates, states);
    EXPECT_EQ(preRenders, 1);
    EXPECT_EQ(postRenders, 1);
    EXPECT_FALSE(f.window.cursorShown);
}

TEST_F(FrameLoop, ZeroElapsedNeitherSimulatesNorDrawsButCounts) {
    Frame(16);
    f.log.clear();
    EXPECT_TRUE(Frame(0).empty());
    const std::vector<std::string> expected = {"EnterFastFpu", "LeaveFastFpu"};
    EXPECT_EQ(f.log, expected);
    // The earlier 16 ms frame and the empty one both count.
    EXPECT_EQ(FrameRate.frames, 2u);
}

TEST_F(FrameLoop, FailedBeginRenderSkipsDrawingButNotTheSoundUpdate) {
    AppState.sound = f.FakeSound();
    // Makes the fake BeginRender report a failure.
    f.failing = {"BeginRender"};
    f.log.clear();
    Frame(10);
    EXPECT_EQ(f.Count("DrawSceneObjects"), 0u);
    EXPECT_EQ(f.Count("EndRender"), 0u);
    EXPECT_EQ(preRenders, 0);
    EXPECT_EQ(f.Count("SetListener"), 1u);
    EXPECT_EQ(f.Count("UpdateSound"), 1u);
    AppState.sound = nullptr;
}

// A quarter of 3 ms is 0.75, which would round down to nothing in every frame. With the rest
// carried over, four frames simulate 0, 1, 1 and 1 ms, so 40 frames reach 30 ms and leave no rest
// for the 40 ms frame that follows.
TEST_F(FrameLoop, SlowMotionCarriesItsFractionSoShortFramesStillAdvance) {
    ReplaySlowMotion = 1;
    uint32_t simulated = 0;
    int drawn = 0;
    for (int i = 0; i < 40; ++i) {
        f.log.clear();
        const auto steps = Frame(3);
        simulated += std::accumulate(steps.begin(), steps.end(), 0u);
        drawn += static_cast<int>(f.Count("EndRender"));
    }
    EXPECT_EQ(simulated, 30u);  // a quarter of 120 ms
    EXPECT_EQ(drawn, 40);       // every frame is drawn, stepped or not
    EXPECT_EQ(Frame(40), (std::vector<uint32_t>{10}));
    // In a network session there is no slow motion.
    f.netSessionState = 1;
    EXPECT_EQ(Frame(40), (std::vector<uint32_t>{10, 10, 10, 10}));
}

// A pause request is a toggle that the frame consumes. While paused, the camera gets the whole
// elapsed time in one call instead of steps of 10, though still capped at 202.
TEST_F(FrameLoop, PauseAndPendingPlayersRunOnlyTheCamera) {
    ReplaySlowMotion = 1;
    PauseRequested = 1;
    EXPECT_TRUE(Frame(37).empty());
    EXPECT_EQ(Paused, 1);
    EXPECT_EQ(PauseRequested, 0);
    EXPECT_EQ(cameraSteps, (std::vector<uint32_t>{37}));  // real time, not slowed
    EXPECT_TRUE(preSteps.empty());
    EXPECT_TRUE(Frame(250).empty());
    EXPECT_EQ(cameraSteps.back(), 202u);
    PauseRequested = 1;  // pressed again: runs on
    // With slow motion off, the 20 ms frame is expected to give its full two steps.
    ReplaySlowMotion = 0;
    EXPECT_EQ(Frame(20), (std::vector<uint32_t>{10, 10}));
    EXPECT_EQ(Paused, 0);

    // A joining player holds the race the same way.
    f.playerPending = 1;
    cameraSteps.clear();
    EXPECT_TRUE(Frame(15).empty());
    EXPECT_EQ(cameraSteps, (std::vector<uint32_t>{15}));
    f.playerPending = 0;

    // In a network session pause requests are dropped and a pause is lifted.
    Paused = 1;
    PauseRequested = 1;
    f.netSessionState = 2;
    EXPECT_EQ(Frame(10), (std::vector<uint32_t>{10}));
    EXPECT_EQ(Paused, 0);
    EXPECT_EQ(PauseRequested, 0);
}

// Ten frames reach exactly 1000 ms, which is not yet enough to update the rate. The eleventh makes
// 1100 ms, and 11 frames in 1.1 seconds are 10 per second. The frame count then restarts at 0
// while the 100 ms beyond the second are kept.
TEST_F(FrameLoop, FramesPerSecondKeepsTheRemainder) {
    for (int i = 0; i < 11; ++i) Frame(100);
    EXPECT_FLOAT_EQ(FrameRate.framesPerSecond, 10.0f);
    EXPECT_EQ(FrameRate.frames, 0u);
    EXPECT_EQ(FrameRate.accumulatedMs, 100u);
}

// Each setter returns the hook it replaces, so a caller can put it back later; null is a valid
// hook both to set and to get back.
TEST_F(FrameLoop, HookSettersReturnThePreviousHook) {
    EXPECT_EQ(SetPreStepHook(nullptr), &RecordPre);
    EXPECT_EQ(SetPreStepHook(RecordPost), nullptr);
    EXPECT_EQ(SetPostStepHook(nullptr), &RecordPost);
    EXPECT_EQ(SetPreRenderHook(nullptr), &CountPreRender);
    EXPECT_EQ(SetPostRenderHook(CountPreRender), &CountPostRender);
    EXPECT_EQ(SetPostRenderHook(nullptr), &CountPreRender);
}

namespace {
int framesBeforeExit = 0;
// Runs once per simulation step, so framesBeforeExit counts steps and not frames.
void ExitFromHook(int32_t) {
    ++framesBeforeExit;
    RequestLoopExit(3);
}
}  // namespace

// 25 ms splits into 10, 10 and 5. The exit is requested in the first step, yet the other two steps
// and the drawing still run before the loop returns the requested code. The exit flag stays set
// afterwards.
TEST_F(FrameLoop, RequestLoopExitFromAHookEndsTheLoopAfterTheFrame) {
    ASSERT_TRUE(f.window.Create({}));
    AppState.window = &f.window;
    f.window.focused = true;
    AppState.active = 1;
    framesBeforeExit = 0;
    SetPreStepHook(ExitFromHook);
    f.clock.Advance(25);  // three steps in the one frame
    f.log.clear();
    EXPECT_EQ(RunMessageLoop(), 3);
    EXPECT_EQ(framesBeforeExit, 3);
    EXPECT_EQ(f.Count("EndRender"), 1u);
    EXPECT_EQ(AppState.loopExitFlag, 1);
}

// With the application inactive the loop waits for messages instead of running frames, so no frame
// call is logged. The quit returns the exit code stored beforehand.
TEST_F(FrameLoop, AnInactiveLoopWaitsAndAQuitEndsIt) {
    ASSERT_TRUE(f.window.Create({}));
    AppState.window = &f.window;
    AppState.active = 0;
    AppState.loopExitCode = 7;
    EXPECT_EQ(RunMessageLoop(), 7);  // the dry script ends in a quit
    EXPECT_EQ(f.window.waits, 1);
    EXPECT_EQ(f.Count("EnterFastFpu"), 0u);
}
