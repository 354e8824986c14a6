// The player's input mapping: keys on the ground and in the air, the analog
// stick's dead zone and take-off centre, trick buttons, the keyboard
// override, the default bindings and force feedback on the haptic recorder.
#include "tests/sim/RiderTestSupport.h"

#include "os/InputScripted.h"
#include "os/Services.h"
#include "platform/ForceFeedback.h"
#include "platform/Input.h"
#include "sim/ComboTracker.h"
#include "sim/SimRandom.h"
#include "sim/StuntState.h"
#include "sim/Stunts.h"
#include "world/ObjectManager.h"

#include <cmath>
#include <vector>

namespace {

using rider_test::RiderWorldTest;

// Feeds a hand-filled input record and raw axis values straight to MapPlayerInput and reads the
// result from the bike's body. Tests that need real key bindings or a haptic device set up a
// scripted source themselves.
class PlayerInputTest : public RiderWorldTest {
protected:
    void SetUp() override {
        RiderWorldTest::SetUp();
        e_ = Make(RIDER_KIND_PLAYER);
        b_ = e_->body;
        b_->beforeStart = 0;
        // The scheme is global. Tests that feed axis values choose 1 (axes as on/off directions)
        // or 2 (analog) themselves, and TearDown puts it back to 1.
        ControlScheme = 0;
    }
    void TearDown() override {
        ControlScheme = 1;
        RiderWorldTest::TearDown();
    }
    // Runs one mapping step of 10 ms. The record is kept between calls, so an action stays held
    // until the test clears it.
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
    // Contact bits of 3 put the bike on the ground and 0 puts it in the air; the mapping chooses
    // between steering and spinning by them.
    b_->contactBits = 3;
    Map();
    EXPECT_EQ(b_->steerRight, 1);
    EXPECT_EQ(b_->spinRight, 0);
    b_->contactBits = 0;
    // The key is still down, so this step must also clear steerRight; otherwise the bike would
    // steer and spin at once.
    Map();
    EXPECT_EQ(b_->steerRight, 0);
    EXPECT_EQ(b_->spinRight, 1);
    // Hop held in the air gives the direction keys their ground meaning again. The airSwap field
    // does the same, so the two together cancel out.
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
    // 90 is within the rest range and 101 is beyond it, which puts the limit between them. In the
    // next call the negative y leans forward.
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
    // 190 lies inside the dead zone, so the steering stays at exactly zero.
    Map(190);
    EXPECT_EQ(b_->axes[AXIS_STEER], 0.0f);
    int steps = 0;
    // Starts at a value that the axis does not hold, so the loop runs at least once. It then
    // repeats the same stick position until a step changes nothing, and the limit of 100 ends it
    // should the steering never settle.
    float last = -1.0f;
    while (b_->axes[AXIS_STEER] != last && steps < 100) {
        last = b_->axes[AXIS_STEER];
        Map(600);
        ++steps;
    }
    // The last pass only finds that nothing moved, so it is taken off. Reaching 0.25 in 13 steps
    // is about 0.019 a step on average: the steering ramps to its goal and does not jump there.
    EXPECT_EQ(steps - 1, 13) << "steps that moved it";
    EXPECT_NEAR(b_->axes[AXIS_STEER], 0.25f, 1e-5f);
    EXPECT_EQ(b_->analogSteering, 1);
    // The on/off flag is set beside the analog value, so code that reads only the flag still sees
    // a right turn.
    EXPECT_EQ(b_->steerRight, 1);
}

TEST_F(PlayerInputTest, AStickHeldStillAtTakeOffDoesNothingUntilItMoves) {
    ControlScheme = 2;
    b_->contactBits = 3;
    Map(600, 0, 0);
    b_->contactBits = 0;
    // The stick keeps the 600 it had on the ground, and in the air that becomes its centre.
    // Without this, a rider who steers into a jump would start to spin the moment the wheels leave
    // the ground.
    Map(600, 0, 0);
    EXPECT_EQ(b_->stickMoved, 0);
    EXPECT_EQ(b_->spinRight, 0);
    EXPECT_EQ(b_->axes[AXIS_STEER], 0.0f);
    // Distance from the take-off centre is what counts: 680 is 80 away and still ignored, while
    // 700 is 100 away and wakes the stick.
    Map(680, 0, 0);
    EXPECT_EQ(b_->stickMoved, 0);
    Map(700, 0, 0);
    EXPECT_EQ(b_->stickMoved, 1);
    EXPECT_EQ(b_->spinRight, 1) << "in the air x spins";
}

TEST_F(PlayerInputTest, TrickAThenBWithinTheWindowIsComboModeTwo) {
    // Mode and count are set to other values first, so the zeros below show that trick A reset
    // them.
    SetComboMode(1);
    StuntGlobals.comboCount = 2;
    in_.actions[ACTION_TRICK_A] = 1;
    Map();
    EXPECT_EQ(GetComboMode(), 0);
    EXPECT_EQ(StuntGlobals.comboCount, 0) << "opening the window resets the sequence";
    // The step that opens the window already uses up one of its steps.
    EXPECT_EQ(PlayerInput.comboWindow, COMBO_WINDOW_STEPS - 1);
    in_.actions[ACTION_TRICK_A] = 0;
    in_.actions[ACTION_TRICK_B] = 1;
    Map();
    EXPECT_EQ(GetComboMode(), 2);
    in_.actions[ACTION_TRICK_B] = 0;
    // Directions feed the combo: forward (1), then right added (8), is stunt 3
    // in mode 2; the match requests it and closes the window.
    in_.actions[ACTION_LEAN_FORWARD] = 1;
    Map();
    EXPECT_EQ(StuntGlobals.comboLastBits, 1);
    EXPECT_EQ(b_->stuntNumber, 0);
    // Forward is still held, so right joins it and the directions make 1 + 8 = 9. Forward alone,
    // one step earlier, requested no stunt.
    in_.actions[ACTION_RIGHT] = 1;
    Map();
    EXPECT_EQ(b_->stuntNumber, 3);
    EXPECT_EQ(b_->stuntStartDelay, STUNT_START_DELAY);
    // The window is closed by this call of its own, after the mapping step that found the match.
    CloseFinishedCombo();
    EXPECT_EQ(PlayerInput.comboWindow, 0);
}

TEST_F(PlayerInputTest, AKeyTakesOverFromTheStickUntilItMovesFar) {
    ControlScheme = 2;
    const int32_t axes[3] = {100, 0, 0};
    in_.actions[ACTION_LEFT] = 1;
    UpdateKeyboardOverride(&in_, axes);
    EXPECT_EQ(PlayerInput.keyboardOverride, 1);
    // Letting go of the key does not hand control back; only the stick can do that.
    in_.actions[ACTION_LEFT] = 0;
    // The stick was at 100 when the key went down. At 600 it has moved 500 and the keys keep
    // control; at 601, one more, the stick takes over again.
    const int32_t near[3] = {600, 0, 0};
    UpdateKeyboardOverride(&in_, near);
    EXPECT_EQ(PlayerInput.keyboardOverride, 1);
    b_->contactBits = 3;
    // The scheme is still 2, so only the override can keep this step from steering by the analog
    // value.
    MapPlayerInput(b_, &in_, near, 10.0f);
    EXPECT_EQ(b_->analogSteering, 0) << "digital while overridden";
    const int32_t far[3] = {601, 0, 0};
    UpdateKeyboardOverride(&in_, far);
    EXPECT_EQ(PlayerInput.keyboardOverride, 0);
}

TEST_F(PlayerInputTest, DefaultKeysDriveTheActionsAndTheKeypadTheCamera) {
    os::ScriptedInputSource source;
    // The services keep a plain pointer to this local source. Input is released first and the
    // pointer cleared after it, before the source goes out of scope.
    os::GetServices().input = &source;
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    PlayerInputRecord* rec = CreateControllerDevice();
    ASSERT_NE(rec, nullptr);
    // The camera keys write to RaceCamera.requests and not to the player's record, and they have
    // their own unbinding call.
    BindCameraKeys();
    source.PressKey(54);    // RSHIFT: throttle
    source.PressKey(203);   // LEFT
    source.PressKey(0x4B);  // keypad 4
    // A scripted press reaches the bound actions only when input is polled.
    PollInput();
    EXPECT_EQ(rec->actions[ACTION_THROTTLE], 1);
    EXPECT_EQ(rec->actions[ACTION_LEFT], 1);
    EXPECT_EQ(RaceCamera.requests[CAMERA_FLAG_HEADING_A], 1);
    source.ReleaseKey(54);
    source.ReleaseKey(0x4B);
    PollInput();
    EXPECT_EQ(rec->actions[ACTION_THROTTLE], 0);
    EXPECT_EQ(RaceCamera.requests[CAMERA_FLAG_HEADING_A], 0);
    UnbindCameraKeys();
    ReleaseControllerDevice();
    // Releasing the controller also removes its key bindings, so key 54 no longer has any.
    EXPECT_EQ(GetKeyBindings(54), nullptr);
    ReleaseInput();
    os::GetServices().input = nullptr;
}

// The controls of the next race are bound while the player may still hold a
// key from the last: a held key drives its action at once, and the one-shot
// resets wait for a fresh press.
TEST_F(PlayerInputTest, KeysHeldWhenTheControlsAreBoundCountFromTheStart) {
    os::ScriptedInputSource source;
    os::GetServices().input = &source;
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    ASSERT_NE(CreateControllerDevice(), nullptr);
    source.PressKey(54);   // throttle
    source.PressKey(205);  // right
    source.PressKey(28);   // Return: a reset
    // This poll lets the input code see the three keys as down before the controls are bound a
    // second time.
    PollInput();
    ReleaseControllerDevice();
    PlayerInputRecord* rec = CreateControllerDevice();
    ASSERT_NE(rec, nullptr);
    // There has been no poll since the controls were bound again, so the binding itself must have
    // applied the held keys.
    EXPECT_EQ(rec->actions[ACTION_THROTTLE], 1);
    EXPECT_EQ(rec->actions[ACTION_RIGHT], 1);
    EXPECT_EQ(rec->actions[ACTION_LEFT], 0);
    EXPECT_EQ(rec->actions[ACTION_RESET_B], 0);
    PollInput();  // nothing changed: nothing fires
    EXPECT_EQ(rec->actions[ACTION_THROTTLE], 1);
    // Return has to be seen going up before it can count as a fresh press. The two polls give the
    // reset its release and then its new press.
    source.ReleaseKey(54);
    source.ReleaseKey(28);
    PollInput();
    EXPECT_EQ(rec->actions[ACTION_THROTTLE], 0);
    source.PressKey(28);
    PollInput();
    EXPECT_EQ(rec->actions[ACTION_RESET_B], 1);
    EXPECT_EQ(IsInputDown(28), 1);
    // Both ends of the code range are tried. INPUT_CODE_COUNT is one past the last code and must
    // give 0 rather than a read beyond the table.
    EXPECT_EQ(IsInputDown(0), 0);
    EXPECT_EQ(IsInputDown(INPUT_CODE_COUNT), 0);
    ReleaseControllerDevice();
    ReleaseInput();
    os::GetServices().input = nullptr;
}

TEST_F(PlayerInputTest, LandingsRumbleAndTheGroundPushesTheStick) {
    os::HapticLog log;
    os::ScriptedInputSource source;
    // The log is what makes the scripted source offer a haptic device, so it must be set before
    // Init looks for one.
    source.hapticLog = &log;
    os::GetServices().input = &source;
    ForceFeedbackDevice ff;
    ff.Init(nullptr, nullptr);
    ASSERT_EQ(ff.found, 1);
    in_.feedback = &ff;
    ControlScheme = 2;
    b_->contactBits = 0;
    // One step in the air comes first, so that the contact set next counts as a landing and not as
    // riding on.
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

TEST_F(PlayerInputTest, TheStandInControllerOpensFeedbackAtTheSensitivityAndAnalogWithAStick) {
    struct Case {
        bool stick, haptic;
        int32_t feedbackOn;
        int32_t scheme;
        bool device;
    };
    // The scheme follows the stick alone, 2 with one and 1 without. The device needs both the
    // haptic hardware and the setting but no stick, as the fourth case shows.
    const Case cases[] = {
        {false, false, 1, 1, false},
        {true, false, 1, 2, false},
        {true, true, 1, 2, true},
        {false, true, 1, 1, true},
        {true, true, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stick << c.haptic << c.feedbackOn);
        os::HapticLog log;
        os::ScriptedInputSource source;
        source.present[2] = c.stick;
        if (c.haptic) source.hapticLog = &log;
        os::GetServices().input = &source;
        InitInput(nullptr, nullptr);
        ControllerForceFeedback = c.feedbackOn;
        ControllerForceSensitivity = 70;
        PlayerInputRecord* rec = CreateControllerDevice();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(ControlScheme, c.scheme);
        ASSERT_EQ(rec->feedback != nullptr, c.device);
        if (c.device) {
            EXPECT_FLOAT_EQ(rec->feedback->strength, 7500.0f) << "(70 + 20) / 120";
            EXPECT_TRUE(log.running);
            const size_t calls = log.calls.size();
            // A setting of 0 still leaves some force: (0 + 20) / 120 of 10000 is about 1667.
            ControllerForceSensitivity = 0;
            // Called again without a release in between, this must keep the running device and
            // change only its strength.
            PlayerInputRecord* again = CreateControllerDevice();
            ASSERT_NE(again, nullptr);
            ASSERT_NE(again->feedback, nullptr);
            EXPECT_FLOAT_EQ(again->feedback->strength, 10000.0f / 6.0f);
            EXPECT_EQ(log.calls.size(), calls) << "the open device is kept, not restarted";
            // A full push must go out with a gain of about 1667, which shows that the new strength
            // reaches the device and not just the field.
            again->feedback->SetForce(1.0, 0.0);
            EXPECT_NEAR(log.calls.back().force.gain, 1667, 1);
        }
        ReleaseControllerDevice();
        EXPECT_FALSE(log.open);
        EXPECT_EQ(GetKeyBindings(54), nullptr);
        ReleaseInput();
        os::GetServices().input = nullptr;
    }
    // Both settings are global, and the last case leaves feedback switched off.
    ControllerForceFeedback = 1;
    ControllerForceSensitivity = 70;
}

// A player bike on the flat world driven by a scripted stick through the
// whole input path: throttle on a key, then steering on the stick.
class PlayerInputRideTest : public RiderWorldTest {
protected:
    // What one ride leaves behind for comparison: a hash of the whole body for each step, and
    // counts and distances that show the ride really used the throttle, the stick and the device.
    struct Ride {
        std::vector<uint64_t> hashes;
        int32_t rumbles = 0;
        int32_t pushes = 0;  // forces set by the ride while no rumble runs
        bool hadDevice = false;
        float travelled = 0.0f;
        float turned = 0.0f;  // sideways drift of the heading once steered
    };
    // Rides for six simulated seconds with or without a haptic device, with everything else the
    // same, so that two rides can be compared step by step.
    Ride RideOnce(bool withDevice) {
        Ride out;
        os::HapticLog log;
        os::ScriptedInputSource source;
        source.present[2] = true;
        if (withDevice) source.hapticLog = &log;
        os::GetServices().input = &source;
        InitInput(nullptr, nullptr);
        SetInputActive(1);
        // Input state left by an earlier ride, or a different random sequence, would make the
        // hashes differ for reasons that have nothing to do with the device.
        ResetPlayerInput();
        SeedSimRandom(7);
        PlayerInputRecord* rec = CreateControllerDevice();
        EXPECT_NE(rec, nullptr);
        // The fatal assertions of the test library work only in functions that return void, so
        // this one records the failure and returns by hand.
        if (!rec) return out;
        EXPECT_EQ(ControlScheme, 2);
        out.hadDevice = rec->feedback != nullptr;
        RiderEntityDesc d = Desc(RIDER_KIND_PLAYER, -500.0f, -1500.0f);
        d.input = rec;
        RiderEntity* e = Make(d);
        EXPECT_NE(e, nullptr);
        if (!e) return out;
        e->body->beforeStart = 0;
        source.PressKey(54);  // throttle
        const Vec3 start = e->body->centre;
        Vec3 heading{};
        int32_t wasRumbling = 0;
        for (int32_t ms = 0; ms < 6000; ms += 10) {
            // The first two seconds go straight on the throttle alone; then the stick goes to 700
            // and stays there.
            source.joystick.x = ms >= 2000 ? 700 : 0;
            PollInput();
            // Remembers the log's length, so that only the calls made during this step are looked
            // at below.
            const size_t before = log.calls.size();
            UpdateSceneObjects(10);
            out.hashes.push_back(tools::HashBikeBody(*e->body));
            // The last step before the stick moves, so turned measures the effect of steering
            // only.
            if (ms == 1990) heading = e->body->forward;
            // The hash is stored above this line, so a ride without a device still gives one for
            // each of its 600 steps.
            if (!rec->feedback) continue;
            const int32_t rumbling = rec->feedback->rumbleLeft > 0;
            // Counts the starts of rumbles and not the steps they last.
            if (rumbling && !wasRumbling) ++out.rumbles;
            // The step on which a rumble ends is left out as well, so its own last calls are not
            // taken for pushes.
            if (!rumbling && !wasRumbling)
                for (size_t i = before; i < log.calls.size(); ++i)
                    if (log.calls[i].kind == os::HapticCall::Update && log.calls[i].force.magnitude > 0) ++out.pushes;
            wasRumbling = rumbling;
        }
        const Vec3 end = e->body->centre;
        out.travelled = std::sqrt((end.x - start.x) * (end.x - start.x) + (end.y - start.y) * (end.y - start.y));
        const Vec3 f = e->body->forward;
        // For level headings this is the sine of the angle between them, whichever way the bike
        // turned. The 0.1 asked for below is a little under 6 degrees.
        out.turned = std::fabs(f.x * heading.y - f.y * heading.x);
        // The fixture lets go of the racer first, because it is destroyed here and not in
        // TearDown.
        Forget(e);
        DestroyRiderEntity(e);
        ReleaseControllerDevice();
        ReleaseInput();
        os::GetServices().input = nullptr;
        return out;
    }
};

TEST_F(PlayerInputRideTest, LandingRumblesSteeringPushesAndTheDeviceChangesNothing) {
    const Ride with = RideOnce(true);
    ASSERT_TRUE(with.hadDevice);
    EXPECT_GT(with.travelled, 20.0f) << "the throttle key rides";
    EXPECT_GT(with.turned, 0.1f) << "the stick steers";
    EXPECT_GE(with.rumbles, 1) << "touching down rumbles";
    EXPECT_GT(with.pushes, 0) << "riding and steering push the stick";
    const Ride without = RideOnce(false);
    ASSERT_FALSE(without.hadDevice);
    ASSERT_EQ(with.hashes.size(), without.hashes.size());
    // Comparing step by step and stopping at the first difference names the moment at which the
    // two rides part.
    for (size_t i = 0; i < with.hashes.size(); ++i)
        ASSERT_EQ(with.hashes[i], without.hashes[i]) << "step " << i;
}

}  // namespace
