/*
 * Plays back input from arrays indexed by the device's enum value. A device must be opened and
 * then acquired before a read gives data. All three reads ask NextStatus for the outcome and fill
 * their output only on Ok.
 */
#include "os/InputScripted.h"

#include <cstring>

namespace os {

bool ScriptedInputSource::Open(InputDevice device) {
    const int i = Index(device);
    open[i] = present[i];
    return open[i];
}

void ScriptedInputSource::Close(InputDevice device) {
    const int i = Index(device);
    open[i] = false;
    acquired[i] = false;
}

bool ScriptedInputSource::Acquire(InputDevice device) {
    const int i = Index(device);
    ++acquireCalls[i];
    // A failed attempt also drops a device that was already held.
    acquired[i] = open[i] && acquireSucceeds[i];
    return acquired[i];
}

void ScriptedInputSource::Unacquire(InputDevice device) {
    const int i = Index(device);
    ++unacquireCalls[i];
    acquired[i] = false;
}

InputReadStatus ScriptedInputSource::NextStatus(InputDevice device) {
    const int i = Index(device);
    ++readCalls[i];
    if (!open[i]) return InputReadStatus::Failed;
    // Returns before the queue is touched, so scripted statuses wait until the device is held.
    if (!acquired[i]) return InputReadStatus::Lost;
    if (queued_[i].empty()) return InputReadStatus::Ok;
    const InputReadStatus s = queued_[i].front();
    queued_[i].pop_front();
    // A scripted loss sticks: later reads stay Lost until Acquire succeeds.
    if (s == InputReadStatus::Lost) acquired[i] = false;
    return s;
}

InputReadStatus ScriptedInputSource::ReadKeyboard(uint8_t (&out)[kKeyCount]) {
    const InputReadStatus s = NextStatus(InputDevice::Keyboard);
    if (s == InputReadStatus::Ok) std::memcpy(out, keys, sizeof keys);
    return s;
}

InputReadStatus ScriptedInputSource::ReadMouse(MouseReading& out) {
    const InputReadStatus s = NextStatus(InputDevice::Mouse);
    if (s == InputReadStatus::Ok) {
        out = mouse;
        // Cleared only after an Ok read, so motion of 3, a failed read and motion of 2 are later
        // reported as 5.
        mouse.dx = 0;
        mouse.dy = 0;
    }
    return s;
}

InputReadStatus ScriptedInputSource::ReadJoystick(JoystickReading& out) {
    const InputReadStatus s = NextStatus(InputDevice::Joystick);
    if (s == InputReadStatus::Ok) out = joystick;
    return s;
}

}  // namespace os
