// The SDL input source against virtual joysticks (run with the offscreen
// video driver).
#include "os/InputSource.h"
#include "os/sdlinput/VirtualJoystick.h"

#include <gtest/gtest.h>

namespace {

using os::InputDevice;
using os::InputReadStatus;
using os::JoystickReading;
using os::VirtualJoystick;

// With no stick attached, Open returns false, and a read made anyway gives Failed. Lost is a
// different answer, expected below from a stick that was open and then went away.
TEST(InputSdl, WithoutAJoystickNoneOpens) {
    // A real stick could be the one the source opens, and the values set on a virtual one would
    // then never show up in the reading.
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    auto source = os::CreateSdlInputSource();
    EXPECT_FALSE(source->Open(InputDevice::Joystick));
    JoystickReading r;
    EXPECT_EQ(source->ReadJoystick(r), InputReadStatus::Failed);
}

// The stick has 4 axes, 32 buttons and 4 hats, so the last button (31) and the last hat (3) can be
// checked at the ends of their arrays.
TEST(InputSdl, PlainStickAxesHatsAndButtons) {
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    auto stick = VirtualJoystick::AttachPlain(4, 32, 4);
    ASSERT_NE(stick, nullptr);
    auto source = os::CreateSdlInputSource();
    ASSERT_TRUE(source->Open(InputDevice::Joystick));
    EXPECT_TRUE(source->Acquire(InputDevice::Joystick));

    // Raw axis values run from -32768 to 32767 and come out as -1000 to 1000: 16384 is half of the
    // way and gives 500, -3277 is a tenth and gives -100.
    stick->SetAxis(0, 32767);
    stick->SetAxis(1, -32768);
    stick->SetAxis(2, 16384);
    stick->SetAxis(3, -3277);
    // Hats come back as hundredths of a degree clockwise from up: up with right is 45 degrees, so
    // 4500, down is 18000 and left is 27000. Hat 3 is never moved and has to read as centred,
    // which is not the same as 0 for up.
    stick->SetHat(0, os::kHatUp | os::kHatRight);
    stick->SetHat(1, os::kHatLeft);
    stick->SetHat(2, os::kHatDown);
    stick->SetButton(0, true);
    stick->SetButton(31, true);
    JoystickReading r;
    ASSERT_EQ(source->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.x, 1000);
    EXPECT_EQ(r.y, -1000);
    EXPECT_EQ(r.z, 500);
    EXPECT_EQ(r.rz, -100);
    EXPECT_EQ(r.hats[0], 4500u);
    EXPECT_EQ(r.hats[1], 27000u);
    EXPECT_EQ(r.hats[2], 18000u);
    EXPECT_EQ(r.hats[3], os::kHatCentred);
    EXPECT_EQ(r.buttons[0], os::kInputDown);
    EXPECT_EQ(r.buttons[1], 0);
    EXPECT_EQ(r.buttons[31], os::kInputDown);

    // Unplugged: the read reports it lost and a new acquire finds nothing.
    stick->Detach();
    EXPECT_EQ(source->ReadJoystick(r), InputReadStatus::Lost);
    EXPECT_FALSE(source->Acquire(InputDevice::Joystick));
    // Close is called even though the stick has already gone.
    source->Close(InputDevice::Joystick);
}

// A failed Open is not final: the same source looks again on the next call, so it need not be
// created anew when a stick arrives later.
TEST(InputSdl, StickPluggedInAfterAFailedOpenIsFound) {
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    auto source = os::CreateSdlInputSource();
    EXPECT_FALSE(source->Open(InputDevice::Joystick));
    auto stick = VirtualJoystick::AttachPlain(2, 2, 0);
    ASSERT_NE(stick, nullptr);
    EXPECT_TRUE(source->Open(InputDevice::Joystick));
    stick->SetButton(1, true);
    JoystickReading r;
    // Acquire has not been called in this test, so Open alone has to be enough for a read to
    // succeed.
    ASSERT_EQ(source->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.buttons[1], os::kInputDown);
    source->Close(InputDevice::Joystick);
}

TEST(InputSdl, PadIsReadThroughItsControllerMapping) {
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    auto pad = VirtualJoystick::AttachPad();
    ASSERT_NE(pad, nullptr);
    auto source = os::CreateSdlInputSource();
    ASSERT_TRUE(source->Open(InputDevice::Joystick));

    JoystickReading r;
    // The first read is made at rest because the triggers are axes on the pad but buttons 6 and 7
    // in the reading: a resting position taken wrongly would show up as a held button.
    ASSERT_EQ(source->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.hats[0], os::kHatCentred);
    for (uint8_t b : r.buttons) EXPECT_EQ(b, 0) << "nothing is held at rest";

    pad->SetAxis(VirtualJoystick::kPadLeftX, -32768);
    pad->SetAxis(VirtualJoystick::kPadRightX, 32767);
    pad->SetAxis(VirtualJoystick::kPadTriggerRight, 32767);
    pad->SetButton(VirtualJoystick::kPadA, true);
    pad->SetButton(VirtualJoystick::kPadStart, true);
    pad->SetButton(VirtualJoystick::kPadDpadDown, true);
    pad->SetButton(VirtualJoystick::kPadDpadLeft, true);
    ASSERT_EQ(source->ReadJoystick(r), InputReadStatus::Ok);
    EXPECT_EQ(r.x, -1000);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.rz, 1000);  // right stick across: the twist axis
    EXPECT_EQ(r.buttons[0], os::kInputDown);  // A
    EXPECT_EQ(r.buttons[9], os::kInputDown);  // start
    EXPECT_EQ(r.buttons[7], os::kInputDown);  // right trigger
    EXPECT_EQ(r.buttons[6], 0);               // left trigger at rest
    // The D-pad arrives as four buttons but is reported as hat 0: down (180 degrees) with left
    // (270) lies at 225, so 22500.
    EXPECT_EQ(r.hats[0], 22500u);
    source->Close(InputDevice::Joystick);
}

}  // namespace
