// A joystick made in software, so that the SDL input path can be driven
// without hardware (tests, and demos of the controls).
#pragma once

#include <cstdint>
#include <memory>

namespace os {

// Hat bits for VirtualJoystick::SetHat.
inline constexpr uint8_t kHatUp = 1;
inline constexpr uint8_t kHatRight = 2;
inline constexpr uint8_t kHatDown = 4;
inline constexpr uint8_t kHatLeft = 8;

class VirtualJoystick {
public:
    // Axis and button numbers of a game-controller-shaped stick.
    enum PadAxis { kPadLeftX, kPadLeftY, kPadRightX, kPadRightY, kPadTriggerLeft, kPadTriggerRight, kPadAxisCount };
    enum PadButton {
        kPadA, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
        kPadLeftShoulder, kPadRightShoulder, kPadDpadUp, kPadDpadDown, kPadDpadLeft, kPadDpadRight,
        kPadButtonCount
    };

    // A plain stick with the given counts; null when SDL cannot make one.
    static std::unique_ptr<VirtualJoystick> AttachPlain(int axes, int buttons, int hats);
    // A stick that SDL maps as a game controller (the pad axes and buttons
    // above); with rumble motors when asked.
    static std::unique_ptr<VirtualJoystick> AttachPad(bool withRumble = false);
    ~VirtualJoystick();
    // Sticks attached that are not virtual (tests that count on being alone
    // skip when there are any).
    static int RealJoystickCount();

    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    // Values take effect at the next joystick update.
    void SetAxis(int axis, int16_t value);
    void SetButton(int button, bool down);
    void SetHat(int hat, uint8_t bits);
    // Unplugs the stick (the destructor does it too).
    void Detach();

    // What the motors were last told (0..65535 each) and how often.
    uint16_t RumbleLow() const { return rumbleLow_; }
    uint16_t RumbleHigh() const { return rumbleHigh_; }
    int RumbleCalls() const { return rumbleCalls_; }

private:
    VirtualJoystick() = default;
    static std::unique_ptr<VirtualJoystick> Attach(void* desc, VirtualJoystick* into);
    static int OnRumble(void* self, uint16_t low, uint16_t high);
    int deviceIndex_ = -1;
    int32_t instanceId_ = -1;
    void* handle_ = nullptr;
    bool subsystemStarted_ = false;
    uint16_t rumbleLow_ = 0;
    uint16_t rumbleHigh_ = 0;
    int rumbleCalls_ = 0;
};

}  // namespace os
