// Keyboard, mouse and one joystick, as the game sees them: key codes of the
// classic PC scan-code set (the codes stored in profiles), relative mouse
// motion with four buttons, and joystick axes -1000..1000, hats in hundredths
// of a degree and 32 buttons. Nothing past this header sees an SDL type.
//
// The game polls once a frame: the window's message loop pumps the system's
// events first, then each device is read for its state at that moment.
#pragma once

#include "os/Haptic.h"

#include <cstdint>
#include <memory>

namespace os {

enum class InputDevice { Keyboard, Mouse, Joystick };

enum class InputReadStatus {
    Ok,
    Lost,    // the device was taken away; acquire it again and retry
    Failed,  // nothing could be read this time
};

// Hat value when centred or absent, as the classic API reports it.
inline constexpr uint32_t kHatCentred = 0xFFFFFFFFu;
// Pressed bytes in key, mouse-button and joystick-button states.
inline constexpr uint8_t kInputDown = 0x80;

inline constexpr int kKeyCount = 256;
inline constexpr int kMouseButtonCount = 4;    // left, right, middle, fourth
inline constexpr int kJoystickButtonCount = 32;
inline constexpr int kJoystickHatCount = 4;
inline constexpr int32_t kAxisMax = 1000;

struct MouseReading {
    int32_t dx = 0;  // motion since the previous read
    int32_t dy = 0;
    uint8_t buttons[kMouseButtonCount] = {};  // kInputDown when held
};

struct JoystickReading {
    int32_t x = 0;   // each -kAxisMax..kAxisMax
    int32_t y = 0;
    int32_t z = 0;
    int32_t rz = 0;  // rotation about z
    uint32_t hats[kJoystickHatCount] = {kHatCentred, kHatCentred, kHatCentred, kHatCentred};
    uint8_t buttons[kJoystickButtonCount] = {};  // kInputDown when held
};

class InputSource {
public:
    virtual ~InputSource() = default;

    // Opens the device; false when there is none. The joystick is the first
    // one that opens.
    virtual bool Open(InputDevice device) = 0;
    virtual void Close(InputDevice device) = 0;
    virtual bool IsOpen(InputDevice device) const = 0;

    // Takes the device while the game's window is active and gives it back
    // when it is not. A lost device is taken again with Acquire.
    virtual bool Acquire(InputDevice device) = 0;
    virtual void Unacquire(InputDevice device) = 0;

    // keys[code] = kInputDown for every held key code 1-255.
    virtual InputReadStatus ReadKeyboard(uint8_t (&keys)[kKeyCount]) = 0;
    virtual InputReadStatus ReadMouse(MouseReading& out) = 0;
    virtual InputReadStatus ReadJoystick(JoystickReading& out) = 0;

    // Opens the first joystick with force feedback for its own use (beside
    // the joystick above, which may be the same stick); null when none.
    virtual std::unique_ptr<HapticDevice> OpenForceFeedback() { return nullptr; }
};

// The real source on SDL2. Video and events belong to the window; this
// starts the joystick and game-controller subsystems itself.
std::unique_ptr<InputSource> CreateSdlInputSource();

}  // namespace os
