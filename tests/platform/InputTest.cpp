/*
 * Drives the input layer with a scripted device source and checks what bindings, new-press
 * queries, mouse motion and joystick state show. A test changes the source, calls PollInput and
 * then looks at the outcome, since a poll is what carries device state to the bindings. InitInput
 * must come before BindKey because it starts with empty lists, and SetInputActive acquires the
 * devices. Callbacks write to a shared vector to show their order, while flag targets are read
 * directly. A last test takes the same path through SDL with a virtual pad.
 */
#include "platform/Input.h"

#include "os/InputScripted.h"
#include "os/Services.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using os::InputDevice;
using os::InputReadStatus;

// Indices into the per-device arrays of the scripted source, such as present, acquired and
// readCalls.
constexpr int kKeyboard = 0;
constexpr int kMouse = 1;
constexpr int kJoystick = 2;

std::vector<int> g_calls;  // what the callbacks saw, in order

// The two callbacks record different numbers, 1 or 0 here and 11 or 10 in the other, so a mixed
// sequence shows which one ran and for which change.
void RecordA(int32_t pressed) { g_calls.push_back(pressed ? 1 : 0); }
void RecordB(int32_t pressed) { g_calls.push_back(pressed ? 11 : 10); }

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        // The services hold a plain pointer to a fixture member, so TearDown has to clear it
        // before the fixture is destroyed.
        os::GetServices().input = &source;
    }
    void TearDown() override {
        // Runs while the source is still registered, so that the devices can be closed through it.
        ReleaseInput();
        SetInputActive(0);
        os::GetServices().input = nullptr;
    }
    // Opens the devices and makes them active, as start-up and the first
    // activation do.
    int32_t Start() {
        // Keeps the InitInput result for the caller: a missing joystick gives INPUT_E_FAIL
        // although keyboard and mouse work.
        const int32_t r = InitInput(nullptr, nullptr);
        SetInputActive(1);
        return r;
    }
    void Poll(int times = 1) {
        for (int i = 0; i < times; ++i) PollInput();
    }

    os::ScriptedInputSource source;
};

TEST_F(InputTest, HeldKeyPressesOnceAndReleasesOnce) {
    Start();
    KeyBinding b{KEYBIND_ON_PRESS | KEYBIND_ON_RELEASE, KeyTarget(&RecordA), 0x39};
    ASSERT_EQ(BindKey(&b), 0);
    source.PressKey(0x39);
    // Five polls of a held key must give one press, because bindings fire on a change of state and
    // not on the state itself.
    Poll(5);
    EXPECT_EQ(g_calls, std::vector<int>({1}));
    source.ReleaseKey(0x39);
    Poll(3);
    EXPECT_EQ(g_calls, std::vector<int>({1, 0}));
}

TEST_F(InputTest, FlagTargetsFollowTheirMode) {
    Start();
    struct Case {
        int32_t flags;
        int32_t start;
        int32_t whileHeld;
        int32_t afterRelease;
    };
    // Bit 2 writes 1 on a press and bit 4 writes 0 on a release. The start value 9 tells an
    // untouched flag from a written one: with 5 it survives the press and is cleared by the
    // release.
    const Case cases[] = {
        {7, 0, 1, 0},   // held flag
        {3, 0, 1, 1},   // press only: set once, never cleared
        {5, 9, 9, 0},   // release only
        {1, 9, 9, 9},   // neither
    };
    int32_t flags[4];
    // All four bindings share one code, so a single press drives every row of the table.
    for (int i = 0; i < 4; ++i) {
        flags[i] = cases[i].start;
        KeyBinding b{cases[i].flags, KeyTarget(&flags[i]), 0x1E};
        ASSERT_EQ(BindKey(&b), 0);
    }
    source.PressKey(0x1E);
    Poll(2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], cases[i].whileHeld) << "flags " << cases[i].flags;
    source.ReleaseKey(0x1E);
    Poll(2);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], cases[i].afterRelease) << "flags " << cases[i].flags;
}

TEST_F(InputTest, BindingsOfOneCodeRunInBindingOrder) {
    Start();
    KeyBinding a{KEYBIND_ON_PRESS, KeyTarget(&RecordA), 0x10};
    KeyBinding b{KEYBIND_ON_PRESS, KeyTarget(&RecordB), 0x10};
    // Binding the same template twice is not merged, so its callback runs twice, with the other
    // between: 11, 1, 11.
    BindKey(&b);
    BindKey(&a);
    BindKey(&b);
    source.PressKey(0x10);
    Poll();
    EXPECT_EQ(g_calls, std::vector<int>({11, 1, 11}));
    // The list holds copies: changing the template changes nothing.
    b.code = 0x11;
    ASSERT_NE(GetKeyBindings(0x10), nullptr);
    EXPECT_EQ(GetKeyBindings(0x10)->code, 0x10);
}

// A target can be given as a flag pointer, a callback or nullptr without naming KeyTarget, and
// nullptr equals a default target.
TEST_F(InputTest, TemplatesCanBeWrittenShort) {
    int32_t flag = 0;
    const KeyBinding withFlag{7, &flag, 0x3B};
    const KeyBinding withCallback{KEYBIND_ON_PRESS, &RecordA, 0x3B};
    const KeyBinding empty{7, nullptr, 0x3B};
    EXPECT_EQ(withFlag.target.flag, &flag);
    EXPECT_EQ(withCallback.target.callback, &RecordA);
    EXPECT_EQ(empty.target, KeyTarget());
    Start();
    BindKey(&empty);  // a binding without a target does nothing when fired
    // Bound behind the empty one, so the flag also shows that the walk continues past a binding
    // without a target.
    BindKey(&withFlag);
    source.PressKey(0x3B);
    Poll();
    EXPECT_EQ(flag, 1);
}

// Codes run from 0 to 291: 256 for keys, 4 for mouse buttons from 256 and 32 for joystick buttons
// from 260.
TEST_F(InputTest, BindKeyRefusesCodesOutsideTheTable) {
    Start();
    int32_t flag = 0;
    const struct {
        int32_t code;
        int32_t result;
    } cases[] = {{-1, INPUT_E_INVALIDARG}, {292, INPUT_E_INVALIDARG}, {100000, INPUT_E_INVALIDARG},
                 {0, 0}, {1, 0}, {255, 0}, {256, 0}, {291, 0}};
    for (const auto& c : cases) {
        KeyBinding b{7, KeyTarget(&flag), c.code};
        EXPECT_EQ(BindKey(&b), c.result) << c.code;
    }
    // Code 0 is accepted with result 0 but gets no list; it is also what GetFirstPressedCode
    // returns for no press.
    EXPECT_EQ(GetKeyBindings(0), nullptr);
    EXPECT_NE(GetKeyBindings(291), nullptr);
    EXPECT_EQ(BindKey(nullptr), INPUT_E_INVALIDARG);
}

TEST_F(InputTest, UnbindKeyRemovesEveryBindingWithTheTarget) {
    Start();
    int32_t mine = 0, other = 0;
    KeyBinding m{7, KeyTarget(&mine), 0x20};
    KeyBinding o{7, KeyTarget(&other), 0x20};
    // First and a later one match: both must go.
    BindKey(&m);
    BindKey(&o);
    BindKey(&m);
    KeyBinding elsewhere{7, KeyTarget(&mine), 0x21};
    BindKey(&elsewhere);
    // The list is m, o, m. Removing both ends leaves o as the new head with nothing behind it.
    EXPECT_EQ(UnbindKey(&m), 0);
    ASSERT_NE(GetKeyBindings(0x20), nullptr);
    EXPECT_EQ(GetKeyBindings(0x20)->target, KeyTarget(&other));
    EXPECT_EQ(GetKeyBindings(0x20)->next, nullptr);
    source.PressKey(0x20);
    Poll();
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(other, 1);
    // Another code keeps its binding of the same target.
    EXPECT_NE(GetKeyBindings(0x21), nullptr);
    KeyBinding bad{7, KeyTarget(&mine), 292};
    EXPECT_EQ(UnbindKey(&bad), INPUT_E_INVALIDARG);
}

// Callbacks that change the bindings of the list being walked.
int32_t g_laterFlag = 0;
// Global, like g_laterFlag, because a callback receives only the pressed state and has no other
// way to reach a test's data.
int32_t g_addedFlag = 0;
void UnbindLater(int32_t) {
    // A new template is enough to remove the stored copy, since the match is on code and target
    // and not on address.
    KeyBinding later{7, KeyTarget(&g_laterFlag), 0x2C};
    UnbindKey(&later);
}
// Removes the binding that is running and then adds to the same list, so the walk has to survive
// losing its current entry and must not run into the new one.
void UnbindSelfAndBind(int32_t) {
    KeyBinding self{KEYBIND_ON_PRESS, KeyTarget(&UnbindSelfAndBind), 0x2D};
    UnbindKey(&self);
    KeyBinding added{7, KeyTarget(&g_addedFlag), 0x2D};
    BindKey(&added);
}

TEST_F(InputTest, CallbacksMayBindAndUnbindDuringTheWalk) {
    Start();
    g_laterFlag = 0;
    g_addedFlag = 0;
    KeyBinding first{KEYBIND_ON_PRESS, KeyTarget(&UnbindLater), 0x2C};
    KeyBinding later{7, KeyTarget(&g_laterFlag), 0x2C};
    BindKey(&first);
    BindKey(&later);
    source.PressKey(0x2C);
    Poll();
    EXPECT_EQ(g_laterFlag, 0) << "a binding removed during the walk must not run";
    ASSERT_NE(GetKeyBindings(0x2C), nullptr);
    EXPECT_EQ(GetKeyBindings(0x2C)->next, nullptr);

    KeyBinding self{KEYBIND_ON_PRESS, KeyTarget(&UnbindSelfAndBind), 0x2D};
    BindKey(&self);
    source.PressKey(0x2D);
    Poll();
    EXPECT_EQ(g_addedFlag, 0) << "a binding added during the walk waits for the next change";
    // The release makes the second press a new change; a key that stayed down would fire nothing.
    source.ReleaseKey(0x2D);
    Poll();
    source.PressKey(0x2D);
    Poll();
    EXPECT_EQ(g_addedFlag, 1);
}

// The bindings are linked by hand and fired without Start, so neither devices nor the code table
// take part. Starting at the second leaves the first alone, starting at the first runs both, and
// null is an empty list.
TEST_F(InputTest, FirePressAndReleaseRunFromTheGivenBinding) {
    int32_t a = 0, b = 0;
    KeyBinding second{7, KeyTarget(&b), 5};
    KeyBinding first{7, KeyTarget(&a), 5, &second};
    FirePressBindings(&second);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    FirePressBindings(&first);
    EXPECT_EQ(a, 1);
    FireReleaseBindings(&first);
    EXPECT_EQ(a + b, 0);
    FirePressBindings(nullptr);
}

TEST_F(InputTest, FirstPressedCodeAndResetKeyEdges) {
    Start();
    EXPECT_EQ(GetFirstPressedCode(), 0);
    source.PressKey(0x30);
    source.PressKey(0x1F);
    Poll();
    // 0x30 was pressed first, but the answer goes by code and not by time.
    EXPECT_EQ(GetFirstPressedCode(), 0x1F);  // the lowest new one
    // Forgets which codes are new but not which are down, so the next poll does not report the
    // held keys again.
    EXPECT_EQ(ResetKeyEdges(), 0);
    EXPECT_EQ(GetFirstPressedCode(), 0);
    Poll();
    EXPECT_EQ(GetFirstPressedCode(), 0) << "held keys are not new";

    source.SetMouseButton(1, true);
    Poll();
    // Mouse button 1 is code 256 + 1, and it counts as new for a single poll.
    EXPECT_EQ(GetFirstPressedCode(), 257);
    Poll();
    EXPECT_EQ(GetFirstPressedCode(), 0);
}

TEST_F(InputTest, HeldJoystickButtonIsReportedOnce) {
    source.present[kJoystick] = true;
    ASSERT_EQ(Start(), 0);
    source.SetJoystickButton(3, true);
    Poll();
    // Joystick buttons start at 260, so button 3 is 263. It is reported again only after a poll
    // has seen it released.
    EXPECT_EQ(GetFirstPressedCode(), 263);
    Poll();
    EXPECT_EQ(GetFirstPressedCode(), 0);
    source.SetJoystickButton(3, false);
    Poll();
    source.SetJoystickButton(3, true);
    Poll();
    EXPECT_EQ(GetFirstPressedCode(), 263);
    ResetKeyEdges();
    EXPECT_EQ(GetFirstPressedCode(), 0);
}

TEST_F(InputTest, MouseMotionAccumulatesUntilRead) {
    Start();
    source.MoveMouse(5, -3);
    Poll();
    source.MoveMouse(2, 1);
    Poll();
    int32_t x = 99, y = 99;
    // Adds up both polls, 5 + 2 = 7 and -3 + 1 = -2, and clears the totals, so a second read gives
    // zeros.
    GetMouseDelta(&x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, -2);
    GetMouseDelta(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(InputTest, MouseButtonsFireBindings) {
    Start();
    int32_t left = 0, fourth = 0;
    KeyBinding l{7, KeyTarget(&left), 256};
    KeyBinding f{7, KeyTarget(&fourth), 259};
    BindKey(&l);
    BindKey(&f);
    source.SetMouseButton(0, true);
    source.SetMouseButton(3, true);
    Poll();
    EXPECT_EQ(left, 1);
    EXPECT_EQ(fourth, 1);
    source.SetMouseButton(0, false);
    Poll();
    EXPECT_EQ(left, 0);
    // Releasing the first button must leave the flag of the fourth alone.
    EXPECT_EQ(fourth, 1);
}

TEST_F(InputTest, WithoutJoystickAxesAreZeroAndHatsCentred) {
    EXPECT_EQ(Start(), INPUT_E_FAIL);
    Poll();
    // The outputs start with other values so that the zeros and the -1 below prove they were
    // written. A centred hat is -1 because 0 is a direction.
    int32_t x = 5, y = 5, rz = 5, z = 5, hats[4] = {1, 2, 3, 4};
    GetJoystickState(&x, &y, &rz, hats, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(rz, 0);
    EXPECT_EQ(z, 0);
    for (int32_t h : hats) EXPECT_EQ(h, -1);
    GetJoystickState(&x, &y, nullptr, nullptr, nullptr);  // optional outputs
    // An absent joystick is not read at all.
    EXPECT_EQ(source.readCalls[kJoystick], 0);
}

TEST_F(InputTest, JoystickPluggedInLaterIsTaken) {
    EXPECT_EQ(Start(), INPUT_E_FAIL);
    Poll();
    source.present[kJoystick] = true;
    source.joystick.x = 300;
    source.SetJoystickButton(0, true);
    Poll();  // finds it
    EXPECT_TRUE(source.open[kJoystick]);
    EXPECT_TRUE(source.acquired[kJoystick]);
    Poll();
    int32_t x = 0, y = 0;
    GetJoystickState(&x, &y, nullptr, nullptr, nullptr);
    EXPECT_EQ(x, 300);
    // The button still counts as new after the second poll, so the poll that found the joystick
    // only opened and acquired it and did not read its buttons.
    EXPECT_EQ(GetFirstPressedCode(), 260);
}

TEST_F(InputTest, JoystickValuesAndButtons) {
    source.present[kJoystick] = true;
    ASSERT_EQ(Start(), 0);
    int32_t fire = 0;
    // Joystick button 31, code 291, the last one in the table.
    KeyBinding b{7, KeyTarget(&fire), 260 + 31};
    BindKey(&b);
    source.joystick.x = -1000;
    source.joystick.y = 250;
    source.joystick.z = 40000;  // out of range: clamped
    source.joystick.rz = 999;
    source.joystick.hats[0] = 9000;
    source.joystick.hats[1] = 36000;  // not an angle: centred
    source.SetJoystickButton(31, true);
    Poll();
    int32_t x, y, rz, z, hats[4];
    GetJoystickState(&x, &y, &rz, hats, &z);
    EXPECT_EQ(x, -1000);
    EXPECT_EQ(y, 250);
    // Axis values are limited to 1000, while -1000 and 999 pass through unchanged.
    EXPECT_EQ(z, 1000);
    EXPECT_EQ(rz, 999);
    EXPECT_EQ(hats[0], 9000);
    EXPECT_EQ(hats[1], -1);
    EXPECT_EQ(hats[2], -1);
    EXPECT_EQ(fire, 1);
    // A failed read centres the stick but keeps the buttons: no release.
    source.QueueReadStatus(InputDevice::Joystick, InputReadStatus::Failed);
    source.SetJoystickButton(31, false);
    Poll();
    GetJoystickState(&x, &y, &rz, hats, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(hats[0], -1);
    EXPECT_EQ(fire, 1);
    Poll();
    EXPECT_EQ(fire, 0);
}

TEST_F(InputTest, LostDevicesAreAcquiredAgain) {
    Start();
    int32_t flag = 0;
    KeyBinding b{7, KeyTarget(&flag), 0x1C};
    BindKey(&b);
    // A lost device is acquired and read again within the same poll, so the press arrives without
    // waiting for the next one.
    source.QueueReadStatus(InputDevice::Keyboard, InputReadStatus::Lost);
    source.PressKey(0x1C);
    const int before = source.acquireCalls[kKeyboard];
    Poll();
    EXPECT_EQ(source.acquireCalls[kKeyboard], before + 1);
    EXPECT_EQ(flag, 1);

    // When the acquire fails the keyboard is skipped and keeps its state.
    source.acquireSucceeds[kKeyboard] = false;
    source.QueueReadStatus(InputDevice::Keyboard, InputReadStatus::Lost);
    source.ReleaseKey(0x1C);
    Poll();
    EXPECT_EQ(flag, 1);
    source.acquireSucceeds[kKeyboard] = true;
    Poll();
    EXPECT_EQ(flag, 0);
}

TEST_F(InputTest, ADeviceThatStaysLostIsGivenUpForTheFrame) {
    Start();
    // Far more losses than one poll may retry. Without a limit on the attempts the poll would use
    // up all 50; fewer than 10 reads are allowed.
    for (int i = 0; i < 50; ++i) source.QueueReadStatus(InputDevice::Mouse, InputReadStatus::Lost);
    source.MoveMouse(4, 4);
    Poll();  // must come back
    int32_t x, y;
    GetMouseDelta(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_LT(source.readCalls[kMouse], 10);
}

TEST_F(InputTest, SetInputActiveAcquiresAndReportsMissingDevices) {
    source.present[kJoystick] = true;
    InitInput(nullptr, nullptr);
    EXPECT_EQ(source.acquired[kKeyboard], false);  // not active yet
    EXPECT_EQ(SetInputActive(1), 0);
    for (int d = 0; d < 3; ++d) EXPECT_TRUE(source.acquired[d]) << d;
    EXPECT_EQ(SetInputActive(0), 0);
    for (int d = 0; d < 3; ++d) EXPECT_FALSE(source.acquired[d]) << d;
    // Closes the devices first, so that the second InitInput looks for them afresh, now without
    // the mouse.
    ReleaseInput();

    source.present[kMouse] = false;
    EXPECT_EQ(InitInput(nullptr, nullptr), INPUT_E_FAIL);
    // A missing device turns the result from 0 to 1.
    EXPECT_EQ(SetInputActive(1), 1);
    // TearDown releases once more, so ReleaseInput has to accept a second call.
    ReleaseInput();
    for (int d = 0; d < 3; ++d) EXPECT_FALSE(source.open[d]) << d;
}

TEST_F(InputTest, NoInputSourceIsHarmless) {
    // Removes the source that SetUp registered. Every call must then report failure or do nothing.
    os::GetServices().input = nullptr;
    EXPECT_EQ(InitInput(nullptr, nullptr), INPUT_E_FAIL);
    EXPECT_EQ(SetInputActive(1), 1);
    Poll();
    EXPECT_EQ(GetFirstPressedCode(), 0);
}

TEST_F(InputTest, InitInputStartsWithEmptyLists) {
    Start();
    int32_t flag = 0;
    KeyBinding b{7, KeyTarget(&flag), 0x02};
    BindKey(&b);
    ReleaseInput();
    Start();
    // Bindings keep plain pointers to their flags, so a list that outlived ReleaseInput and
    // InitInput could write to variables that no longer exist.
    EXPECT_EQ(GetKeyBindings(0x02), nullptr);
}

}  // namespace

#include "os/sdlinput/VirtualJoystick.h"

namespace {

// The whole path: a virtual pad through the SDL source into the bindings.
TEST(InputOnSdl, VirtualPadDrivesBindingsAndJoystickState) {
    // A real device could be opened in place of the virtual pad and make the expected values
    // meaningless.
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    auto pad = os::VirtualJoystick::AttachPad();
    ASSERT_NE(pad, nullptr);
    auto source = os::CreateSdlInputSource();
    // Only a plain pointer is stored; the local source keeps ownership and must outlive its use by
    // the input layer.
    os::GetServices().input = source.get();
    InitInput(nullptr, nullptr);
    SetInputActive(1);
    int32_t fire = 0;
    KeyBinding b{7, KeyTarget(&fire), 260 + 1};  // B
    BindKey(&b);

    // Button, axis and hat change together and must all arrive with one poll.
    pad->SetButton(os::VirtualJoystick::kPadB, true);
    pad->SetAxis(os::VirtualJoystick::kPadLeftY, 32767);
    pad->SetButton(os::VirtualJoystick::kPadDpadUp, true);
    PollInput();
    EXPECT_EQ(fire, 1);
    EXPECT_EQ(GetFirstPressedCode(), 261);
    int32_t x, y, hats[4];
    GetJoystickState(&x, &y, nullptr, hats, nullptr);
    // The full axis value 32767 is scaled to 1000, the end of the range used by GetJoystickState.
    EXPECT_EQ(y, 1000);
    // Up is angle 0, which is why a centred hat, like the second one, needs -1.
    EXPECT_EQ(hats[0], 0);
    EXPECT_EQ(hats[1], -1);
    PollInput();
    EXPECT_EQ(GetFirstPressedCode(), 0);

    pad->SetButton(os::VirtualJoystick::kPadB, false);
    PollInput();
    EXPECT_EQ(fire, 0);

    // There is no fixture here, so the test closes the devices and clears the pointer itself
    // before the local source is destroyed.
    ReleaseInput();
    SetInputActive(0);
    os::GetServices().input = nullptr;
}

}  // namespace
