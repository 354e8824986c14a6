// Force feedback on SDL with a virtual pad that has rumble motors only.
#include "os/Haptic.h"
#include "os/sdlinput/VirtualJoystick.h"

#include <gtest/gtest.h>

namespace {

TEST(InputHapticSdl, NoStickNoDevice) {
    // A real stick could supply a device of its own, so a null result can be expected only without
    // one.
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    EXPECT_EQ(os::OpenSdlHaptic(), nullptr);
}

TEST(InputHapticSdl, RumbleStandsInForTheConstantForce) {
    if (os::VirtualJoystick::RealJoystickCount() > 0) GTEST_SKIP() << "a real joystick is attached";
    auto plain = os::VirtualJoystick::AttachPlain(2, 4, 0);  // no motors: passed over
    auto pad = os::VirtualJoystick::AttachPad(true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(pad, nullptr);
    auto haptic = os::OpenSdlHaptic();
    ASSERT_NE(haptic, nullptr);

    // The expected levels follow magnitude times gain over 10000: 5000 * 10000 / 10000 = 5000 must
    // already drive both motors to 32767.
    os::ConstantForce f;
    f.magnitude = 5000;
    f.gain = 10000;
    EXPECT_TRUE(haptic->StartConstantForce(f));
    EXPECT_EQ(pad->RumbleLow(), 32767);
    EXPECT_EQ(pad->RumbleHigh(), 32767);

    // A non-polar direction of length 100 must not scale the level. Here 10000 * 2500 / 10000 =
    // 2500, half the earlier 5000, so the motor gets half of 32767 rounded down, 16383.
    f.polar = false;
    f.direction[0] = 100;
    f.magnitude = 10000;
    f.gain = 2500;
    EXPECT_TRUE(haptic->UpdateConstantForce(f));
    EXPECT_EQ(pad->RumbleLow(), 16383);

    haptic->StopConstantForce();
    EXPECT_EQ(pad->RumbleLow(), 0);
    EXPECT_EQ(pad->RumbleHigh(), 0);
    EXPECT_FALSE(haptic->UpdateConstantForce(f)) << "no force runs after a stop";
    haptic.reset();
}

}  // namespace
