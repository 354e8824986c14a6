// A scripted input source for tests: the test sets what is held and moved,
// which devices exist, and which reads or acquires fail; the source records
// what the game asked of it.
#pragma once

#include "os/HapticRecorder.h"
#include "os/InputSource.h"

#include <deque>

namespace os {

class ScriptedInputSource final : public InputSource {
public:
    // Which devices Open finds.
    bool present[3] = {true, true, false};
    // Whether Acquire succeeds, per device.
    bool acquireSucceeds[3] = {true, true, true};

    // When set, OpenForceFeedback gives a recorder writing into this log.
    HapticLog* hapticLog = nullptr;

    // The state the next reads report. Mouse motion is handed out once.
    uint8_t keys[kKeyCount] = {};
    MouseReading mouse;
    JoystickReading joystick;

    // What happened.
    bool open[3] = {};
    bool acquired[3] = {};
    int acquireCalls[3] = {};
    int unacquireCalls[3] = {};
    int readCalls[3] = {};

    void PressKey(int code) { keys[code & 0xFF] = kInputDown; }
    void ReleaseKey(int code) { keys[code & 0xFF] = 0; }
    void SetMouseButton(int button, bool down) { mouse.buttons[button & 3] = down ? kInputDown : 0; }
    void MoveMouse(int32_t dx, int32_t dy) {
        mouse.dx += dx;
        mouse.dy += dy;
    }
    void SetJoystickButton(int button, bool down) {
        joystick.buttons[button & 31] = down ? kInputDown : 0;
    }
    // The next reads of the device return these, one per read, before Ok.
    void QueueReadStatus(InputDevice device, InputReadStatus status) {
        queued_[Index(device)].push_back(status);
    }

    bool Open(InputDevice device) override;
    void Close(InputDevice device) override;
    bool IsOpen(InputDevice device) const override { return open[Index(device)]; }
    bool Acquire(InputDevice device) override;
    void Unacquire(InputDevice device) override;
    InputReadStatus ReadKeyboard(uint8_t (&out)[kKeyCount]) override;
    InputReadStatus ReadMouse(MouseReading& out) override;
    InputReadStatus ReadJoystick(JoystickReading& out) override;
    std::unique_ptr<HapticDevice> OpenForceFeedback() override {
        if (!hapticLog) return nullptr;
        return std::make_unique<HapticRecorder>(hapticLog);
    }

private:
    static int Index(InputDevice d) { return static_cast<int>(d); }
    // Not open or not acquired reads as lost; then any queued status.
    InputReadStatus NextStatus(InputDevice device);

    std::deque<InputReadStatus> queued_[3];
};

}  // namespace os
