// Keyboard, mouse and joystick read once a frame, and key bindings: each input
// code has a list of bindings that set an integer flag or call a callback when
// the input goes down and/or up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {
class Window;
}

// Input codes.
inline constexpr int32_t INPUT_KEY_FIRST = 1;          // keys 1-255 by PC scan code
inline constexpr int32_t INPUT_KEY_LAST = 255;
inline constexpr int32_t INPUT_MOUSE_BUTTON_FIRST = 256;  // mouse buttons 0-3
inline constexpr int32_t INPUT_JOYSTICK_BUTTON_FIRST = 260;  // joystick buttons 0-31
inline constexpr int32_t INPUT_CODE_LAST = 291;
inline constexpr int32_t INPUT_CODE_COUNT = 292;

// KeyBinding flags.
inline constexpr int32_t KEYBIND_FLAG_TARGET = 1;  // target is an integer flag, else a callback
inline constexpr int32_t KEYBIND_ON_PRESS = 2;
inline constexpr int32_t KEYBIND_ON_RELEASE = 4;

// Status codes.
inline constexpr int32_t INPUT_E_FAIL = static_cast<int32_t>(0x80004005u);  // no joystick
inline constexpr int32_t INPUT_E_INVALIDARG = static_cast<int32_t>(0x80070057u);

// Called with 1 on press and 0 on release.
using KeyCallback = void (*)(int32_t pressed);

// What a binding drives: an integer flag or a callback.
struct KeyTarget {
    int32_t* flag = nullptr;
    KeyCallback callback = nullptr;

    constexpr KeyTarget() = default;
    constexpr KeyTarget(std::nullptr_t) {}
    constexpr KeyTarget(int32_t* f) : flag(f) {}
    constexpr KeyTarget(KeyCallback c) : callback(c) {}
    constexpr bool operator==(const KeyTarget&) const = default;
};

struct KeyBinding {
    int32_t flags = 0;
    KeyTarget target;
    int32_t code = 0;
    KeyBinding* next = nullptr;
};

// Opens the devices through os::GetServices().input. Returns 0, or
// INPUT_E_FAIL when there is no joystick (keyboard and mouse are then ready).
int32_t InitInput(void* instance, os::Window* window);
void ReleaseInput();
// Acquires (active) or gives back every device; 1 when keyboard or mouse is
// missing, else 0.
int32_t SetInputActive(int32_t active);
// Reads every device and fires the bindings of inputs that changed. While no
// joystick is open, each poll looks for one that was plugged in since.
void PollInput();

// Adds a copy of the template to the list of its code (at the end). Code 0 is
// ignored (0); codes outside 1-291 give INPUT_E_INVALIDARG.
int32_t BindKey(const KeyBinding* binding);
// Removes every binding of the template's code whose target equals the
// template's target.
int32_t UnbindKey(const KeyBinding* binding);
// Run the press or release action of every binding from `first` to the end
// of its list.
void FirePressBindings(KeyBinding* first);
void FireReleaseBindings(KeyBinding* first);

// The mouse movement since the previous call; both are then reset.
void GetMouseDelta(int32_t* x, int32_t* y);
// The joystick values of the last poll; rz, hats (four values) and z may be
// null. Without a joystick: axes 0 and hats -1.
void GetJoystickState(int32_t* x, int32_t* y, int32_t* rz, int32_t* hats, int32_t* z);
// 1 while a joystick is open, else 0.
int32_t JoystickPresent();
// The lowest input code newly pressed in the last poll, or 0.
int32_t GetFirstPressedCode();
// No key or mouse press is new until the next change.
int32_t ResetKeyEdges();
// 1 while the input of the code read down in the last poll, else 0 (also for
// codes out of range).
int32_t IsInputDown(int32_t code);

// The first binding of a code (null when none or the code is out of range).
const KeyBinding* GetKeyBindings(int32_t code);
