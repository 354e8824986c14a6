/*
 * Turns raw device readings into input state and bound actions. PollInput takes keyboard, mouse
 * and joystick in that order: current buttons become the previous ones, the device is read, and
 * FireEdges runs the bindings of buttons whose down state differs between the two. All state lives
 * in g_input, which callbacks may change while bindings run. InitInput must come first, and keys
 * are bound after it, because it drops all bindings as well as opening the devices. SetInputActive
 * may come before or after it.
 */
#include "platform/Input.h"

#include "os/InputSource.h"
#include "os/Services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr int kDeviceCount = 3;
// A device that keeps reporting lost input although it could be acquired is
// given up for the frame after this many tries.
constexpr int kReacquireTries = 3;

struct InputState {
    os::InputSource* source = nullptr;
    void* instance = nullptr;
    os::Window* window = nullptr;
    bool open[kDeviceCount] = {};
    // Kept across ReleaseInput and InitInput, so devices opened later are acquired at once if it
    // is nonzero.
    int32_t active = 0;

    uint8_t keys[os::kKeyCount] = {};
    uint8_t prevKeys[os::kKeyCount] = {};
    // Buttons of this poll and of the one before it, so that both the
    // bindings and GetFirstPressedCode see the same edges.
    uint8_t mouseButtons[os::kMouseButtonCount] = {};
    uint8_t prevMouseButtons[os::kMouseButtonCount] = {};
    int32_t mouseX = 0;
    int32_t mouseY = 0;

    uint8_t joyButtons[os::kJoystickButtonCount] = {};
    uint8_t prevJoyButtons[os::kJoystickButtonCount] = {};
    int32_t joyX = 0;
    int32_t joyY = 0;
    int32_t joyZ = 0;
    int32_t joyRz = 0;
    int32_t joyHats[os::kJoystickHatCount] = {-1, -1, -1, -1};

    // Heads of linked lists of owned copies, indexed by input code. Slot 0 stays empty because
    // BindKey ignores code 0.
    KeyBinding* bindings[INPUT_CODE_COUNT] = {};

    // Bindings removed while a list is being walked are freed only when the
    // outermost walk ends, so a walk never touches freed memory.
    int walkDepth = 0;
    std::vector<KeyBinding*> removedDuringWalk;
};

InputState g_input;

int DeviceIndex(os::InputDevice d) { return static_cast<int>(d); }

bool IsDown(uint8_t b) { return (b & os::kInputDown) != 0; }

// Does not unlink: callers take the binding out of its list themselves. During a walk the delete
// is put off, because a snapshot in FireBindings may still hold the pointer.
void FreeBinding(KeyBinding* b) {
    if (g_input.walkDepth > 0)
        g_input.removedDuringWalk.push_back(b);
    else
        delete b;
}

// Comparing addresses is enough: removed bindings are not freed before the walk ends, so a new
// binding can't get the same address meanwhile.
bool RemovedDuringWalk(const KeyBinding* b) {
    const auto& r = g_input.removedDuringWalk;
    return std::find(r.begin(), r.end(), b) != r.end();
}

void ClearAllBindings() {
    for (KeyBinding*& head : g_input.bindings) {
        while (head) {
            KeyBinding* next = head->next;
            FreeBinding(head);
            head = next;
        }
    }
}

// Flags 3 (target and press) set the flag to 1 on press and leave it there, while flags 7 also
// write 0 on release. Flags 6 call the callback for both edges.
void RunAction(const KeyBinding& b, bool press) {
    const int32_t wanted = press ? KEYBIND_ON_PRESS : KEYBIND_ON_RELEASE;
    if ((b.flags & wanted) == 0) return;
    if (b.flags & KEYBIND_FLAG_TARGET) {
        if (b.target.flag) *b.target.flag = press ? 1 : 0;
    } else if (b.target.callback) {
        b.target.callback(press ? 1 : 0);
    }
}

// Actions run over a snapshot of the list taken before the first one, so a
// callback may bind or unbind (even its own binding) without breaking the
// walk; bindings it removes are not run, bindings it adds wait for the next
// change.
void FireBindings(KeyBinding* first, bool press) {
    if (!first) return;
    constexpr size_t kInline = 32;
    std::array<KeyBinding*, kInline> inlineList;
    std::vector<KeyBinding*> longList;
    size_t count = 0;
    for (KeyBinding* b = first; b; b = b->next) {
        if (count < kInline) {
            inlineList[count] = b;
        } else {
            // The 33rd binding moves the first 32 to the vector; exactly 32 still fit the array,
            // so short lists need no allocation.
            if (count == kInline) longList.assign(inlineList.begin(), inlineList.end());
            longList.push_back(b);
        }
        ++count;
    }
    KeyBinding* const* list = count > kInline ? longList.data() : inlineList.data();

    ++g_input.walkDepth;
    for (size_t i = 0; i < count; ++i) {
        if (!g_input.removedDuringWalk.empty() && RemovedDuringWalk(list[i])) continue;
        RunAction(*list[i], press);
    }
    // A callback may call FirePressBindings and start a nested walk. That inner walk brings the
    // depth from 2 to 1 and frees nothing, since the outer snapshot may still list the removed
    // bindings.
    if (--g_input.walkDepth == 0) {
        for (KeyBinding* b : g_input.removedDuringWalk) delete b;
        g_input.removedDuringWalk.clear();
    }
}

// Lists and both arrays are read live at each step. A callback that calls ResetKeyEdges cancels
// the edges still to come, and one that binds a higher code of the same device has it run in this
// pass if that code changed too.
void FireEdges(int32_t firstCode, const uint8_t* now, const uint8_t* before, int count) {
    for (int i = 0; i < count; ++i) {
        KeyBinding* list = g_input.bindings[firstCode + i];
        if (!list) continue;
        const bool down = IsDown(now[i]);
        if (down == IsDown(before[i])) continue;
        FireBindings(list, down);
    }
}

// Makes at most four reads, with an acquire before each repeat. Only Lost is retried; any other
// failure, or a refused acquire, ends the attempt and the caller keeps its old button state.
template <typename Read>
bool ReadWithReacquire(os::InputDevice device, Read read) {
    os::InputReadStatus status = read();
    for (int tries = 0; status == os::InputReadStatus::Lost && tries < kReacquireTries; ++tries) {
        if (!g_input.source->Acquire(device)) return false;
        status = read();
    }
    return status == os::InputReadStatus::Ok;
}

void PollKeyboard() {
    // Copied even if the device is closed or the read fails: both arrays are then equal, so
    // GetFirstPressedCode does not report an old press again.
    std::memcpy(g_input.prevKeys, g_input.keys, sizeof g_input.keys);
    if (!g_input.open[DeviceIndex(os::InputDevice::Keyboard)]) return;
    uint8_t now[os::kKeyCount];
    const bool ok = ReadWithReacquire(os::InputDevice::Keyboard, [&] {
        std::memset(now, 0, sizeof now);
        return g_input.source->ReadKeyboard(now);
    });
    // A held key stays down through a failed read, and no release fires.
    if (!ok) return;
    now[0] = 0;  // code 0 is never a key
    // Stored before the bindings run, so a callback that asks IsInputDown sees this poll's keys,
    // but still the last poll's mouse and joystick.
    std::memcpy(g_input.keys, now, sizeof now);
    FireEdges(0, g_input.keys, g_input.prevKeys, os::kKeyCount);
}

// The 64-bit sum can't overflow: 2147483600 + 100 gives 2147483700, which is held at 2147483647.
// PollMouse needs this because movement piles up until GetMouseDelta is called.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t s = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(s, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void PollMouse() {
    std::memcpy(g_input.prevMouseButtons, g_input.mouseButtons, sizeof g_input.mouseButtons);
    if (!g_input.open[DeviceIndex(os::InputDevice::Mouse)]) return;
    os::MouseReading now;
    const bool ok = ReadWithReacquire(os::InputDevice::Mouse, [&] {
        now = os::MouseReading{};
        return g_input.source->ReadMouse(now);
    });
    if (!ok) return;
    g_input.mouseX = SaturatingAdd(g_input.mouseX, now.dx);
    g_input.mouseY = SaturatingAdd(g_input.mouseY, now.dy);
    std::memcpy(g_input.mouseButtons, now.buttons, sizeof now.buttons);
    FireEdges(INPUT_MOUSE_BUTTON_FIRST, g_input.mouseButtons, g_input.prevMouseButtons,
              os::kMouseButtonCount);
}

int32_t ClampAxis(int32_t v) { return std::clamp(v, -os::kAxisMax, os::kAxisMax); }

void PollJoystick() {
    // Centred first, so the early returns below leave no old stick position behind. The buttons
    // are not cleared and keep their last state.
    g_input.joyX = g_input.joyY = g_input.joyZ = g_input.joyRz = 0;
    for (int32_t& h : g_input.joyHats) h = -1;
    std::memcpy(g_input.prevJoyButtons, g_input.joyButtons, sizeof g_input.joyButtons);
    const int j = DeviceIndex(os::InputDevice::Joystick);
    if (!g_input.open[j] && g_input.source) {
        // A stick plugged in after start-up is taken from the next frame on.
        g_input.open[j] = g_input.source->Open(os::InputDevice::Joystick);
        if (g_input.open[j] && g_input.active) g_input.source->Acquire(os::InputDevice::Joystick);
        return;
    }
    if (!g_input.open[j]) return;
    os::JoystickReading now;
    const bool ok = ReadWithReacquire(os::InputDevice::Joystick, [&] {
        now = os::JoystickReading{};
        return g_input.source->ReadJoystick(now);
    });
    if (!ok) return;
    g_input.joyX = ClampAxis(now.x);
    g_input.joyY = ClampAxis(now.y);
    g_input.joyZ = ClampAxis(now.z);
    g_input.joyRz = ClampAxis(now.rz);
    // 35999 is kept as it is; 36000 and larger values become -1.
    for (int i = 0; i < os::kJoystickHatCount; ++i) {
        // Anything outside a whole turn counts as centred.
        g_input.joyHats[i] = now.hats[i] < 36000u ? static_cast<int32_t>(now.hats[i]) : -1;
    }
    std::memcpy(g_input.joyButtons, now.buttons, sizeof now.buttons);
    FireEdges(INPUT_JOYSTICK_BUTTON_FIRST, g_input.joyButtons, g_input.prevJoyButtons,
              os::kJoystickButtonCount);
}

// Current and previous buttons are cleared together, so held inputs vanish without a release edge
// and no binding runs.
void ResetDeviceState() {
    std::memset(g_input.keys, 0, sizeof g_input.keys);
    std::memset(g_input.prevKeys, 0, sizeof g_input.prevKeys);
    std::memset(g_input.mouseButtons, 0, sizeof g_input.mouseButtons);
    std::memset(g_input.prevMouseButtons, 0, sizeof g_input.prevMouseButtons);
    g_input.mouseX = g_input.mouseY = 0;
    std::memset(g_input.joyButtons, 0, sizeof g_input.joyButtons);
    std::memset(g_input.prevJoyButtons, 0, sizeof g_input.prevJoyButtons);
    g_input.joyX = g_input.joyY = g_input.joyZ = g_input.joyRz = 0;
    for (int32_t& h : g_input.joyHats) h = -1;
}

bool ValidBindingCode(int32_t code) { return code >= INPUT_KEY_FIRST && code <= INPUT_CODE_LAST; }

}  // namespace

int32_t InitInput(void* instance, os::Window* window) {
    if (g_input.source) ReleaseInput();
    g_input.instance = instance;
    g_input.window = window;
    ResetDeviceState();
    ClearAllBindings();
    g_input.source = os::GetServices().input;
    if (!g_input.source) return INPUT_E_FAIL;

    int32_t result = 0;
    for (os::InputDevice d : {os::InputDevice::Keyboard, os::InputDevice::Mouse, os::InputDevice::Joystick}) {
        const int i = DeviceIndex(d);
        g_input.open[i] = g_input.source->Open(d);
        if (!g_input.open[i]) {
            if (result == 0) result = INPUT_E_FAIL;
            continue;
        }
        if (g_input.active) g_input.source->Acquire(d);
    }
    return result;
}

void ReleaseInput() {
    if (g_input.source) {
        for (os::InputDevice d : {os::InputDevice::Keyboard, os::InputDevice::Mouse, os::InputDevice::Joystick}) {
            const int i = DeviceIndex(d);
            if (!g_input.open[i]) continue;
            g_input.source->Unacquire(d);
            g_input.source->Close(d);
            g_input.open[i] = false;
        }
    }
    g_input.source = nullptr;
    ResetDeviceState();
}

int32_t SetInputActive(int32_t active) {
    g_input.active = active;
    if (g_input.source) {
        for (os::InputDevice d : {os::InputDevice::Keyboard, os::InputDevice::Mouse, os::InputDevice::Joystick}) {
            if (!g_input.open[DeviceIndex(d)]) continue;
            if (active)
                g_input.source->Acquire(d);
            else
                g_input.source->Unacquire(d);
        }
    }
    // Reports which devices are open, not whether acquiring worked; a missing joystick does not
    // change the result.
    const bool keyboard = g_input.open[DeviceIndex(os::InputDevice::Keyboard)];
    const bool mouse = g_input.open[DeviceIndex(os::InputDevice::Mouse)];
    return keyboard && mouse ? 0 : 1;
}

void PollInput() {
    PollKeyboard();
    PollMouse();
    PollJoystick();
}

int32_t BindKey(const KeyBinding* binding) {
    if (!binding) return INPUT_E_INVALIDARG;
    if (binding->code == 0) return 0;
    // Codes come from profile files: anything outside the table is refused.
    if (!ValidBindingCode(binding->code)) return INPUT_E_INVALIDARG;
    // The template may be a temporary, but the flag its target points to must live until the
    // binding is removed. Equal bindings are not merged: bound twice, an action runs twice.
    KeyBinding* copy = new KeyBinding(*binding);
    copy->next = nullptr;
    // Appending keeps the order of binding as the order in which actions run.
    KeyBinding** tail = &g_input.bindings[binding->code];
    while (*tail) tail = &(*tail)->next;
    *tail = copy;
    return 0;
}

int32_t UnbindKey(const KeyBinding* binding) {
    if (!binding) return INPUT_E_INVALIDARG;
    if (binding->code < 0 || binding->code > INPUT_CODE_LAST) return INPUT_E_INVALIDARG;
    // Every binding with that target goes: one left behind would keep
    // writing into a target its owner may free.
    KeyBinding** link = &g_input.bindings[binding->code];
    // link points at the pointer that leads to the current node, so removing the head needs no
    // special case. It moves on only past a kept node, so neighbours with the same target are both
    // caught.
    while (*link) {
        KeyBinding* b = *link;
        if (b->target == binding->target) {
            *link = b->next;
            FreeBinding(b);
        } else {
            link = &b->next;
        }
    }
    return 0;
}

void FirePressBindings(KeyBinding* first) { FireBindings(first, true); }
void FireReleaseBindings(KeyBinding* first) { FireBindings(first, false); }

void GetMouseDelta(int32_t* x, int32_t* y) {
    if (x) *x = g_input.mouseX;
    if (y) *y = g_input.mouseY;
    g_input.mouseX = 0;
    g_input.mouseY = 0;
}

int32_t JoystickPresent() {
    return g_input.source && g_input.open[DeviceIndex(os::InputDevice::Joystick)] ? 1 : 0;
}

void GetJoystickState(int32_t* x, int32_t* y, int32_t* rz, int32_t* hats, int32_t* z) {
    if (x) *x = g_input.joyX;
    if (y) *y = g_input.joyY;
    if (rz) *rz = g_input.joyRz;
    if (z) *z = g_input.joyZ;
    if (hats) std::copy(std::begin(g_input.joyHats), std::end(g_input.joyHats), hats);
}

// Keys, mouse and joystick have rising code ranges, so the first hit in this order is the lowest
// code. Keys start at 1, which leaves 0 free to mean none.
int32_t GetFirstPressedCode() {
    for (int i = INPUT_KEY_FIRST; i <= INPUT_KEY_LAST; ++i)
        if (IsDown(g_input.keys[i]) && !IsDown(g_input.prevKeys[i])) return i;
    for (int i = 0; i < os::kMouseButtonCount; ++i)
        if (IsDown(g_input.mouseButtons[i]) && !IsDown(g_input.prevMouseButtons[i]))
            return INPUT_MOUSE_BUTTON_FIRST + i;
    // Joystick buttons count once, in the poll that saw them go down, like
    // keys; a held button is not a new press.
    for (int i = 0; i < os::kJoystickButtonCount; ++i)
        if (IsDown(g_input.joyButtons[i]) && !IsDown(g_input.prevJoyButtons[i]))
            return INPUT_JOYSTICK_BUTTON_FIRST + i;
    return 0;
}

// Also hides joystick presses. Held inputs still read as down in IsInputDown, and later releases
// still fire, since PollInput makes its own copy of the previous state.
int32_t ResetKeyEdges() {
    std::memcpy(g_input.prevKeys, g_input.keys, sizeof g_input.keys);
    std::memcpy(g_input.prevMouseButtons, g_input.mouseButtons, sizeof g_input.mouseButtons);
    std::memcpy(g_input.prevJoyButtons, g_input.joyButtons, sizeof g_input.joyButtons);
    return 0;
}

int32_t IsInputDown(int32_t code) {
    if (code >= INPUT_KEY_FIRST && code <= INPUT_KEY_LAST) return IsDown(g_input.keys[code]) ? 1 : 0;
    if (code >= INPUT_MOUSE_BUTTON_FIRST && code < INPUT_MOUSE_BUTTON_FIRST + os::kMouseButtonCount)
        return IsDown(g_input.mouseButtons[code - INPUT_MOUSE_BUTTON_FIRST]) ? 1 : 0;
    if (code >= INPUT_JOYSTICK_BUTTON_FIRST && code < INPUT_JOYSTICK_BUTTON_FIRST + os::kJoystickButtonCount)
        return IsDown(g_input.joyButtons[code - INPUT_JOYSTICK_BUTTON_FIRST]) ? 1 : 0;
    return 0;
}

const KeyBinding* GetKeyBindings(int32_t code) {
    if (code < 0 || code > INPUT_CODE_LAST) return nullptr;
    return g_input.bindings[code];
}
