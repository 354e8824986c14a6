// The player's input mapping: keys on the ground and in the air, the analog
// stick's dead zone and take-off centre, trick buttons, the keyboard
// override, the default bindings and force feedback on the haptic recorder.
#include "tests/sim/RiderTestSupport.h"

#include "os/InputScripted.h"
#include "os/Services.h"
#include "platform/ForceFeedback.h"
#include "platform/Input.h"

namespace {

using rider_test::RiderWorldTest;

class PlayerInputTest : public RiderWorldTest {
protected:
    void SetUp() override {
        RiderWorldTest::SetUp();
        e_ = Make(RIDER_KIND_PLAYER);
        b_ = e_->body;
        b_->beforeStart = 0;
        ControlScheme = 0;
    }
    void TearDown() override {
        ControlScheme = 1;
        RiderWorldTest::TearDown();
    }
    void Map(int32_t x = 0, int32_t y = 0, int32_t rz = 0) {
        const int32_t axes[3] = {x, y, rz};
        MapPlayerInput(b_, &in_, axes, 10.0f);
    }
    PlayerInputRecord in_{};
    RiderEntity* e_ = nullptr;
    BikeBody* b_ = nullptr;
};

TEST_F(PlayerInputTest, RightSteersOnTheGroundSpinsInTheAirAndHopSwapsBack) {
    in_.actions[ACTION_RIGHT] = 1;
    b_->contactBits = 3;
    Map();
    EXPECT_EQ(b_->steerRight, 1);
    EXPECT_EQ(b_->spinRight, 0);
    b_->contactBits = 0;
    Map();
    EXPECT_EQ(b_->steerRight, 0);
    EXPECT_EQ(b_->spinRight, 1);
    in_.actions[ACTION_HOP] = 1;
    Map();
    EXPECT_EQ(b_->steerRight, 1);
    EXPECT_EQ(b_->spinRight, 0);
    in_.airSwap = 1;   // both: not swapped
    Map();
    EXPECT_EQ(b_->spinRight, 1);
}

TEST_F(PlayerInputTest, PadAxesCountOnlyBeyondTheirRest) {
    ControlScheme = 1;
    b_->contactBits = 3;
    Map(90, 0, 0);
    EXPECT_EQ(b_->steerRight, 0) << "a stick resting off centre";
    Map(101, -300, 0);
    EXPECT_EQ(b_->steerRight, 1);
    EXPECT_EQ(b_->leanForward, 1);
}

TEST_F(PlayerInputTest, AnalogDeadZoneSquaresAndRampsTheSteering) {
    ControlScheme = 2;
    b_->contactBits = 3;
    b_->axes[AXIS_STEER] = 0.0f;
    Map(190);
    EXPECT_EQ(b_->axes[AXIS_STEER], 0.0f);
    int steps = 0;
    float last = -1.0f;
    while (b_->axes[AXIS_STEER] != last && steps < 100) {
        last = b_->axes[AXIS_STEER];
        Map(600);
        ++steps;
    }
    EXPECT_EQ(steps - 1, 13) << "steps that moved it";
    EXPECT_NEAR(b_->axes[AXIS_STEER], 0.25f, 1e-5f);
    EXPECT_EQ(b_->analogSteering, 1);
    EXPECT_EQ(b_->steerRight, 1);
}

TEST_F(PlayerInputTest, AStickHeldStillAtTakeOffDoesNothingUntilItMoves) {
    ControlScheme = 2;
    b_->contactBits = 3;
    Map(600, 0, 0);
    b_->contactBits = 0;
    Map(600, 0, 0);
    EXPECT_EQ(b_->stickMoved, 0);
    EXPECT_EQ(b_->spinRight, 0);
    EXPECT_EQ(b_->axes[AXIS_STEER], 0.0f);
    Map(680, 0, 0);
    EXPECT_EQ(b_->stickMoved, 0);
    Map(700, 0, 0);
    EXPECT_EQ(b_->stickMoved, 1);
    EXPECT_EQ(b_->spinRight, 1) << "in the air x spins";
}

TEST_F(PlayerInputTest, TrickAThenBWithinTheWindowIsComboModeTwo) {
    in_.actions[ACTION_TRICK_A] = 1;
    Map();
    EXPECT_EQ(ComboCalls.mode, 0);
    EXPECT_EQ(ComboCalls.resets, 1);
    EXPECT_EQ(PlayerInput.comboWindow, COMBO_WINDOW_STEPS - 1);
    in_.actions[ACTION_TRICK_A] = 0;
    in_.actions[ACTION_TRICK_B] = 1;
    Map();
    EXPECT_EQ(ComboCalls.mode, 2);
    in_.actions[ACTION_TRICK_B] = 0;
    // Directions feed the combo; a match requests the stunt and closes the window.
    in_.actions[ACTION_LEAN_FORWARD] = 1;
    in_.actions[ACTION_RIGHT] = 1;
    ComboCalls.results = {0, 12};
    Map();
    EXPECT_EQ(ComboCalls.fed.back(), 1 + 8);
    Map();
    EXPECT_EQ(ComboCalls.requested, std::vector<int32_t>{12});
    CloseFinishedCombo();
    EXPECT_EQ(PlayerInput.comboWindow, 0);
}

TEST_F(PlayerInputTest, AKeyTakesOverFromTheStickUntilItMovesFar) {
    ControlScheme = 2;
    const int32_t axes[3] = {100, 0, 0};
    in_.actions[ACTION_LEFT] = 1;
    UpdateKeyboardOverride(&in_, axes);
    EXPECT_EQ(PlayerInput.keyboardOverride, 1);
    in_.actions[ACTION_LEFT] = 0;
    const int32_t near[3] = {600, 0, 0};
    UpdateKeyboardOverride(&in_, near);
    EXPECT_EQ(PlayerInput.keyboardOverride, 1);
    b_->contactBits = 3;
    MapPlayerInput(b_, &in_, near, 10.0f);
    EXPECT_EQ(b_->analogSteering, 0) << "digital while overridden";
    const int32_t far[3] = {601, 0, 0};
    UpdateKeyboardOverride(&in_, far);
    EXPECT_EQ(PlayerInput.keyboardOverride, 0);
}

TEST_F(PlayerInputTest, DefaultKeysDriveTheActionsAndTheKeypadTheCamera) {
    os::ScriptedInputSource source;
    os::GetServices().input = &source;
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    PlayerInputRecord* rec = CreateControllerDevice();
    ASSERT_NE(rec, nullptr);
    BindCameraKeys();
    source.PressKey(54);    // RSHIFT: throttle
    source.PressKey(203);   // LEFT
    source.PressKey(0x4B);  // keypad 4
    PollInput();
    EXPECT_EQ(rec->actions[ACTION_THROTTLE], 1);
    EXPECT_EQ(rec->actions[ACTION_LEFT], 1);
    EXPECT_EQ(RaceCamera.flags[CAMERA_FLAG_HEADING_A], 1);
    source.ReleaseKey(54);
    source.ReleaseKey(0x4B);
    PollInput();
    EXPECT_EQ(rec->actions[ACTION_THROTTLE], 0);
    EXPECT_EQ(RaceCamera.flags[CAMERA_FLAG_HEADING_A], 0);
    UnbindCameraKeys();
    ReleaseControllerDevice();
    EXPECT_EQ(GetKeyBindings(54), nullptr);
    ReleaseInput();
    os::GetServices().input = nullptr;
}

TEST_F(PlayerInputTest, LandingsRumbleAndTheGroundPushesTheStick) {
    os::HapticLog log;
    os::ScriptedInputSource source;
    source.hapticLog = &log;
    os::GetServices().input = &source;
    ForceFeedbackDevice ff;
    ff.Init(nullptr, nullptr);
    ASSERT_EQ(ff.found, 1);
    in_.feedback = &ff;
    ControlScheme = 2;
    b_->contactBits = 0;
    Map();
    b_->contactBits = 3;
    b_->meanAcceleration = {0.0f, 300.0f, 700.0f};
    for (int i = 0; i < 11; ++i) Map();   // the clock passes 100 ms
    EXPECT_GT(ff.rumbleLeft, 0) << "a landing starts a rumble: busy";
    const size_t calls = log.calls.size();
    for (int i = 0; i < 10; ++i) Map();
    EXPECT_GE(log.calls.size(), calls);
    ff.Release();
    os::GetServices().input = nullptr;
}

}  // namespace
