// Presses shorter than a frame: the latch on its own, then the SDL input
// source fed raw events through the window (run with the offscreen driver).
#include "os/InputSource.h"
#include "os/Window.h"
#include "os/sdl/SdlTestHooks.h"
#include "os/sdlinput/PressLatch.h"
#include "os/sdlinput/SdlInputTestHooks.h"
#include "os/sdlinput/VirtualJoystick.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using os::InputDevice;
using os::InputReadStatus;

// One step on slot 0: an event, or a poll with the state then held and the
// reading it must give.
struct Step {
    // Only Poll uses the two flags below; Press and Release leave them false.
    enum Kind { Press, Release, Poll } kind;
    bool heldNow = false;
    bool expectDown = false;
};
constexpr Step P{Step::Press};
constexpr Step R{Step::Release};
constexpr Step Poll(bool held, bool down) { return {Step::Poll, held, down}; }

// Runs each script through Take, which combines the state passed in with the presses latched since
// the last reading. The order of events decides the outcome. After a poll that read down, P, R,
// Poll(false) gives up, because the press belongs to the hold already reported. With R, P, R,
// Poll(false) the release comes first, so the press is a new one and reads down once.
TEST(InputLatch, PressLatchReadings) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"tap between polls reads down once", {P, R, Poll(false, true), Poll(false, false)}},
        {"several taps in one frame are one press", {P, R, P, R, Poll(false, true), Poll(false, false)}},
        {"held key reads down while held", {P, Poll(true, true), Poll(true, true), R, Poll(false, false)}},
        {"held without events follows the state", {Poll(true, true), Poll(true, true), Poll(false, false)}},
        {"press still held at the poll is not read twice", {P, Poll(true, true), R, Poll(false, false)}},
        // The state saw the press before its event came: the late event
        // must not stretch it.
        {"late event for a press already read", {Poll(true, true), P, R, Poll(false, false)}},
        {"new tap after a reported hold", {Poll(true, true), R, P, R, Poll(false, true), Poll(false, false)}},
        {"release and press again while held", {P, Poll(true, true), R, P, Poll(true, true), Poll(false, false)}},
        {"nothing happens, nothing reads", {Poll(false, false), Poll(false, false)}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh latch, so a press left over from one script cannot leak into the
        // next.
        os::PressLatch<4> latch;
        int poll = 0;
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case Step::Press: latch.Press(0); break;
            case Step::Release: latch.Release(0); break;
            case Step::Poll:
                EXPECT_EQ(latch.Take(0, s.heldNow), s.expectDown) << c.name << ", poll " << poll;
                ++poll;
                break;
            }
        }
        // The script touched slot 0 only; a down reading here would mean that slots share state.
        EXPECT_FALSE(latch.Take(1, false)) << c.name << ": other slots untouched";
    }
}

// With four slots the valid indexes are 0 to 3, so 4 is the first one past the end and -1 the last
// one before the start.
TEST(InputLatch, PressLatchIgnoresSlotsOutOfRangeAndClears) {
    os::PressLatch<4> latch;
    latch.Press(-1);
    latch.Press(4);
    latch.Release(99);
    EXPECT_FALSE(latch.Take(-1, false));
    EXPECT_TRUE(latch.Take(4, true));  // out of range: the state alone
    latch.Press(2);
    latch.Clear();
    EXPECT_FALSE(latch.Take(2, false));
}

// An offscreen window never has the keyboard focus, and SDL holds back stick
// input from programs without it unless told otherwise.
void AllowStickWithoutFocus() { setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1); }

constexpr uint8_t kKeyA = 30;
constexpr uint8_t kKeySpace = 57;

class InputLatchSdl : public ::testing::Test {
protected:
    // The window comes first because it delivers the events, and its queue is drained before the
    // source exists, so that nothing from its creation can be latched. Keyboard and mouse are open
    // when a test starts; joystick tests open that device themselves.
    void SetUp() override {
        // The last argument 0 keeps a driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window_ = os::CreateSdlWindow();
        os::WindowDesc d;
        d.windowed = true;
        ASSERT_TRUE(window_->Create(d));
        Pump();  // whatever creating the window queued
        source_ = os::CreateSdlInputSource();
        ASSERT_TRUE(source_->Open(InputDevice::Keyboard));
        ASSERT_TRUE(source_->Open(InputDevice::Mouse));
    }

    // The source goes before the window, and the count must then be back to 0. A test may have
    // reset the source already; resetting an empty pointer does nothing.
    void TearDown() override {
        source_.reset();
        EXPECT_EQ(os::SdlInputWatchingSourceCount(), 0);
        if (window_) window_->Destroy();
    }

    // The frame's message loop.
    void Pump() {
        // The events themselves are thrown away. Polling the window is what lets the source see
        // them, so a test has to pump between pushing an event and reading.
        os::WindowEvent e;
        while (window_->PollEvent(e)) {
        }
    }

    // Counts as a poll: reading the keyboard uses up a latched tap for every key, so a second call
    // after one tap gives false. The source is a parameter because one test reads two of them.
    bool KeyDown(os::InputSource& s, uint8_t code) {
        uint8_t keys[os::kKeyCount];
        EXPECT_EQ(s.ReadKeyboard(keys), InputReadStatus::Ok);
        return keys[code] == os::kInputDown;
    }

    // Like KeyDown, this uses up what was latched since the last reading.
    bool ButtonDown(int index) {
        os::MouseReading m;
        EXPECT_EQ(source_->ReadMouse(m), InputReadStatus::Ok);
        return m.buttons[index] == os::kInputDown;
    }

    std::unique_ptr<os::Window> window_;
    std::unique_ptr<os::InputSource> source_;
};

TEST_F(InputLatchSdl, KeyTappedBetweenPollsReadsDownThenUp) {
    EXPECT_FALSE(KeyDown(*source_, kKeyA));
    os::PushSdlTestKeyCode(kKeyA, true);
    os::PushSdlTestKeyCode(kKeyA, false);
    Pump();
    // The whole array is read once here, since KeyDown would use up the tap and show a single key.
    uint8_t keys[os::kKeyCount];
    ASSERT_EQ(source_->ReadKeyboard(keys), InputReadStatus::Ok);
    EXPECT_EQ(keys[kKeyA], os::kInputDown);
    for (int k = 0; k < os::kKeyCount; ++k) {
        if (k != kKeyA) {
            EXPECT_EQ(keys[k], 0) << "key " << k;
        }
    }
    Pump();
    EXPECT_FALSE(KeyDown(*source_, kKeyA));
}

TEST_F(InputLatchSdl, AutoRepeatIsNoNewPress) {
    // The key was never seen going down before, so a latch that took repeats for presses would
    // read down here.
    os::PushSdlTestKeyCode(kKeySpace, true, /*repeat=*/true);
    Pump();
    EXPECT_FALSE(KeyDown(*source_, kKeySpace));
}

TEST_F(InputLatchSdl, MouseButtonsTappedBetweenPollsReadDownThenUp) {
    for (int b = 0; b < os::kMouseButtonCount; ++b) {
        os::PushSdlTestMouseButton(b, true);
        os::PushSdlTestMouseButton(b, false);
        Pump();
        os::MouseReading m;
        ASSERT_EQ(source_->ReadMouse(m), InputReadStatus::Ok);
        for (int i = 0; i < os::kMouseButtonCount; ++i) {
            EXPECT_EQ(m.buttons[i], i == b ? os::kInputDown : 0) << "tapped " << b << ", read " << i;
        }
        // This second reading also leaves the button up for the next round, which expects every
        // button but its own to read 0.
        Pump();
        EXPECT_FALSE(ButtonDown(b)) << b;
    }
}

TEST_F(InputLatchSdl, EveryOpenSourceSeesTheTap) {
    auto second = os::CreateSdlInputSource();
    ASSERT_TRUE(second->Open(InputDevice::Keyboard));
    EXPECT_EQ(os::SdlInputWatchingSourceCount(), 2);
    os::PushSdlTestKeyCode(kKeyA, true);
    os::PushSdlTestKeyCode(kKeyA, false);
    Pump();
    // Reading the first source must not use up the tap for the second: each keeps its own latch.
    EXPECT_TRUE(KeyDown(*source_, kKeyA));
    EXPECT_TRUE(KeyDown(*second, kKeyA));
    second->Close(InputDevice::Keyboard);
    EXPECT_EQ(os::SdlInputWatchingSourceCount(), 1);
    os::PushSdlTestKeyCode(kKeyA, true);
    os::PushSdlTestKeyCode(kKeyA, false);
    Pump();
    EXPECT_TRUE(KeyDown(*source_, kKeyA)) << "the other source still watches";
}

TEST_F(InputLatchSdl, ClosedSourceStopsWatching) {
    // Keyboard closed, mouse open: still watching, but no key latched.
    source_->Close(InputDevice::Keyboard);
    // The count is of sources, not devices: one with keyboard and mouse open counted once, and it
    // still counts with the mouse alone.
    EXPECT_EQ(os::SdlInputWatchingSourceCount(), 1);
    os::PushSdlTestKeyCode(kKeyA, true);
    os::PushSdlTestKeyCode(kKeyA, false);
    Pump();
    source_->Close(InputDevice::Mouse);
    EXPECT_EQ(os::SdlInputWatchingSourceCount(), 0);
    os::PushSdlTestMouseButton(0, true);
    os::PushSdlTestMouseButton(0, false);
    Pump();
    // Reopening must start without old presses. The key was tapped while the mouse still kept the
    // source watching, the button when nothing did.
    ASSERT_TRUE(source_->Open(InputDevice::Keyboard));
    ASSERT_TRUE(source_->Open(InputDevice::Mouse));
    EXPECT_FALSE(KeyDown(*source_, kKeyA)) << "pressed while closed";
    EXPECT_FALSE(ButtonDown(0)) << "pressed while closed";
}

TEST_F(InputLatchSdl, DestroyedSourceLeavesNoObserver) {
    auto other = os::CreateSdlInputSource();
    ASSERT_TRUE(other->Open(InputDevice::Mouse));
    other.reset();  // never closed
    EXPECT_EQ(os::SdlInputWatchingSourceCount(), 1);
    // The fixture's own source goes early here, which TearDown allows for.
    source_.reset();
    EXPECT_EQ(os::SdlInputWatchingSourceCount(), 0);
    os::PushSdlTestKeyCode(kKeyA, true);
    os::PushSdlTestMouseButton(0, true);
    Pump();  // would reach a freed source if one were left behind
}

TEST_F(InputLatchSdl, JoystickButtonTappedBetweenPollsReadsDownOnce) {
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    // Set before the stick is attached and opened, so the offscreen window's lack of focus does
    // not hold back its events.
    AllowStickWithoutFocus();
    auto stick = os::VirtualJoystick::AttachPlain(2, 8, 0);
    ASSERT_NE(stick, nullptr);
    ASSERT_TRUE(source_->Open(InputDevice::Joystick));
    os::JoystickReading r;
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);

    // Held across polls: down while held, up once let go.
    stick->SetButton(1, true);
    Pump();
    // The second round has no new press event, so its down reading comes from the held state
    // alone.
    for (int poll = 0; poll < 2; ++poll) {
        ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
        EXPECT_EQ(r.buttons[1], os::kInputDown) << poll;
        Pump();
    }
    stick->SetButton(1, false);
    Pump();
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.buttons[1], 0);

    // Pressed and let go between two polls.
    stick->SetButton(3, true);
    // Pumping between press and release makes SDL see both changes; without it the button would
    // simply be up again at the next look.
    Pump();
    stick->SetButton(3, false);
    Pump();
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.buttons[3], os::kInputDown);
    Pump();
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.buttons[3], 0);

    // The poll saw the press before its event came through the window:
    // the event must not make it read twice.
    stick->SetButton(5, true);
    // No pump before this reading, so the press is still on its way through the window. The pump
    // after the release then delivers it late, as in the latch's own case "late event for a press
    // already read".
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.buttons[5], os::kInputDown);
    stick->SetButton(5, false);
    Pump();
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.buttons[5], 0);
    source_->Close(InputDevice::Joystick);
}

TEST_F(InputLatchSdl, PadButtonTappedBetweenPollsReadsDownOnce) {
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    AllowStickWithoutFocus();
    auto pad = os::VirtualJoystick::AttachPad();
    ASSERT_NE(pad, nullptr);
    ASSERT_TRUE(source_->Open(InputDevice::Joystick));
    os::JoystickReading r;
    // A first reading before the tap, so that the next one covers only what happens in between.
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
    pad->SetButton(os::VirtualJoystick::kPadStart, true);
    Pump();
    pad->SetButton(os::VirtualJoystick::kPadStart, false);
    Pump();
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
    // The pad's start button arrives at index 9 of the reading, so this also checks the pad's
    // button order on the latched path.
    EXPECT_EQ(r.buttons[9], os::kInputDown);  // start
    Pump();
    ASSERT_EQ(source_->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.buttons[9], 0);
    source_->Close(InputDevice::Joystick);
}

}  // namespace
