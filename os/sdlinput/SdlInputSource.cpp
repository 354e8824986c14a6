// The input source on SDL2. The keyboard and mouse states are those SDL keeps
// from the events the window's message loop pumped; the joystick is opened
// as a game controller when SDL knows a mapping for it, so pads of every make
// give the same buttons and sticks.
//
// States are sampled once a frame, so each open source also watches the raw
// events the window pumps and latches presses between polls: a tap shorter
// than a frame still reads down at the next poll.
#include "os/InputSource.h"
#include "os/sdl/SdlLibraries.h"
#include "os/Log.h"
#include "os/Services.h"
#include "os/sdl/SdlWindow.h"
#include "os/sdlinput/KeyCodeTable.h"
#include "os/sdlinput/PressLatch.h"
#include "os/sdlinput/SdlInputTestHooks.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace os {

namespace {

constexpr Uint32 kJoystickSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;

int32_t ScaleAxis(Sint16 v) {
    return std::clamp(static_cast<int32_t>(v) * kAxisMax / 32767, -kAxisMax, kAxisMax);
}

// Hundredths of a degree clockwise from up, from SDL's hat bits.
uint32_t HatAngle(Uint8 bits) {
    const bool up = bits & SDL_HAT_UP, down = bits & SDL_HAT_DOWN;
    const bool left = bits & SDL_HAT_LEFT, right = bits & SDL_HAT_RIGHT;
    const int v = up == down ? 0 : (up ? 1 : -1);
    const int h = left == right ? 0 : (right ? 1 : -1);
    if (v == 0 && h == 0) return kHatCentred;
    if (v == 1 && h == 0) return 0;
    if (v == 1 && h == 1) return 4500;
    if (v == 0 && h == 1) return 9000;
    if (v == -1 && h == 1) return 13500;
    if (v == -1 && h == 0) return 18000;
    if (v == -1 && h == -1) return 22500;
    if (v == 0 && h == -1) return 27000;
    return 31500;
}

// Game-controller buttons in the order of a classic pad: four face buttons,
// shoulders, triggers, back and start, stick clicks, then the rest.
struct PadButton {
    SDL_GameControllerButton button;
    int index;
};
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
    {SDL_CONTROLLER_BUTTON_X, 2},          {SDL_CONTROLLER_BUTTON_Y, 3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
    {SDL_CONTROLLER_BUTTON_BACK, 8},       {SDL_CONTROLLER_BUTTON_START, 9},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 10}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 11},
    {SDL_CONTROLLER_BUTTON_GUIDE, 12},     {SDL_CONTROLLER_BUTTON_MISC1, 13},
    {SDL_CONTROLLER_BUTTON_PADDLE1, 14},   {SDL_CONTROLLER_BUTTON_PADDLE2, 15},
    {SDL_CONTROLLER_BUTTON_PADDLE3, 16},   {SDL_CONTROLLER_BUTTON_PADDLE4, 17},
    {SDL_CONTROLLER_BUTTON_TOUCHPAD, 18},
};
constexpr int kLeftTriggerButton = 6;
constexpr int kRightTriggerButton = 7;
constexpr Sint16 kTriggerDown = 16384;

// The index in MouseReading::buttons of an SDL mouse button, -1 for none.
int MouseSlot(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

int PadSlot(Uint8 button) {
    for (const PadButton& p : kPadButtons)
        if (p.button == button) return p.index;
    return -1;
}

class SdlInputSource;

// The window takes one observer: it fans out to every source that watches.
std::vector<SdlInputSource*> watchingSources;

void DispatchEvent(const SDL_Event& e, void*);

class SdlInputSource final : public InputSource {
public:
    ~SdlInputSource() override {
        Close(InputDevice::Joystick);
        Unacquire(InputDevice::Mouse);
        StopWatching();
    }

    void Observe(const SDL_Event& e) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (!keyboardOpen_) break;
            const int code = KeyCodeFromScancode(e.key.keysym.scancode);
            if (code == 0) break;
            if (e.type == SDL_KEYUP)
                keyLatch_.Release(code);
            else if (!e.key.repeat)
                keyLatch_.Press(code);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!mouseOpen_) break;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                mouseLatch_.Press(MouseSlot(e.button.button));
            else
                mouseLatch_.Release(MouseSlot(e.button.button));
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // A mapped pad reports through its controller events instead.
            if (!joystick_ || controller_ || e.jbutton.which != SDL_JoystickInstanceID(joystick_)) break;
            if (e.type == SDL_JOYBUTTONDOWN)
                joystickLatch_.Press(e.jbutton.button);
            else
                joystickLatch_.Release(e.jbutton.button);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (!controller_ || e.cbutton.which != SDL_JoystickInstanceID(joystick_)) break;
            if (e.type == SDL_CONTROLLERBUTTONDOWN)
                joystickLatch_.Press(PadSlot(e.cbutton.button));
            else
                joystickLatch_.Release(PadSlot(e.cbutton.button));
            break;
        default:
            break;
        }
    }

    bool Open(InputDevice device) override {
        switch (device) {
        case InputDevice::Keyboard:
            // Key and mouse states come from the window's events.
            if (!keyboardOpen_) keyLatch_.Clear();
            keyboardOpen_ = SDL_WasInit(SDL_INIT_VIDEO) != 0;
            UpdateWatching();
            return keyboardOpen_;
        case InputDevice::Mouse:
            if (!mouseOpen_) mouseLatch_.Clear();
            mouseOpen_ = SDL_WasInit(SDL_INIT_VIDEO) != 0;
            UpdateWatching();
            return mouseOpen_;
        case InputDevice::Joystick:
            if (joystick_) return true;
            if (!subsystemsStarted_) {
                if (subsystemsFailed_) return false;
                if (SDL_InitSubSystem(kJoystickSubsystems) != 0) {
                    os::Log(os::LogLevel::Warning, "input", "no joystick support (%s); keyboard and mouse only", SDL_GetError());
                    subsystemsFailed_ = true;
                    return false;
                }
                subsystemsStarted_ = true;
            } else {
                SDL_JoystickUpdate();  // notices sticks plugged in since
            }
            if (!OpenFirstJoystick()) {
                // Asked again every frame until one comes: say it once.
                if (!reportedNoJoystick_) os::Log(os::LogLevel::Info, "input", "no joystick; keyboard and mouse only");
                reportedNoJoystick_ = true;
                return false;
            }
            UpdateWatching();
            return true;
        }
        return false;
    }

    void Close(InputDevice device) override {
        switch (device) {
        case InputDevice::Keyboard:
            keyboardOpen_ = false;
            keyLatch_.Clear();
            break;
        case InputDevice::Mouse:
            Unacquire(InputDevice::Mouse);
            mouseOpen_ = false;
            mouseLatch_.Clear();
            break;
        case InputDevice::Joystick:
            CloseJoystick();
            if (subsystemsStarted_) {
                KeepLoadedLibraries();
                SDL_QuitSubSystem(kJoystickSubsystems);
                subsystemsStarted_ = false;
            }
            break;
        }
        UpdateWatching();
    }

    bool IsOpen(InputDevice device) const override {
        switch (device) {
        case InputDevice::Keyboard: return keyboardOpen_;
        case InputDevice::Mouse: return mouseOpen_;
        case InputDevice::Joystick: return joystick_ != nullptr;
        }
        return false;
    }

    bool Acquire(InputDevice device) override {
        switch (device) {
        case InputDevice::Keyboard:
            return keyboardOpen_;
        case InputDevice::Mouse:
            if (!mouseOpen_) return false;
            if (!mouseCaptured_) {
                // The game draws its own pointer from the system pointer's
                // moves, with the system pointer kept inside the window while
                // the game has the focus. Raw relative motion would miss every
                // pointer that is placed rather than moved (remote desktops,
                // tablets, virtual machines, a bare X server): those send no
                // raw motion at all.
                grabbed_ = GameWindow();
                if (grabbed_) {
                    SDL_SetWindowGrab(grabbed_, SDL_TRUE);
                    if (!centred_) {
                        // The game's pointer starts in the middle: so does the system's.
                        int w = 0, h = 0;
                        SDL_GetWindowSize(grabbed_, &w, &h);
                        SDL_WarpMouseInWindow(grabbed_, w / 2, h / 2);
                        SDL_PumpEvents();
                        centred_ = true;
                    }
                }
                mouseCaptured_ = true;
                SDL_GetRelativeMouseState(nullptr, nullptr);  // drop the jump
            }
            return true;
        case InputDevice::Joystick:
            if (joystick_ && SDL_JoystickGetAttached(joystick_)) return true;
            // Unplugged: take whichever joystick is there now.
            CloseJoystick();
            const bool found = subsystemsStarted_ && OpenFirstJoystick();
            UpdateWatching();
            return found;
        }
        return false;
    }

    void Unacquire(InputDevice device) override {
        if (device == InputDevice::Mouse && mouseCaptured_) {
            if (grabbed_ && grabbed_ == GameWindow()) SDL_SetWindowGrab(grabbed_, SDL_FALSE);
            grabbed_ = nullptr;
            mouseCaptured_ = false;
        }
    }

    InputReadStatus ReadKeyboard(uint8_t (&keys)[kKeyCount]) override {
        if (!keyboardOpen_) return InputReadStatus::Failed;
        std::memset(keys, 0, sizeof keys);
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        if (!state) return InputReadStatus::Failed;
        for (int sc = 0; sc < count; ++sc) {
            if (!state[sc]) continue;
            const uint8_t code = KeyCodeFromScancode(sc);
            if (code) keys[code] = kInputDown;
        }
        for (int code = 1; code < kKeyCount; ++code)
            keys[code] = keyLatch_.Take(code, keys[code] != 0) ? kInputDown : 0;
        return InputReadStatus::Ok;
    }

    InputReadStatus ReadMouse(MouseReading& out) override {
        if (!mouseOpen_) return InputReadStatus::Failed;
        int x = 0, y = 0;
        const Uint32 b = SDL_GetRelativeMouseState(&x, &y);
        out.dx = x;
        out.dy = y;
        // Left, right, middle, then the first side button.
        out.buttons[0] = (b & SDL_BUTTON_LMASK) ? kInputDown : 0;
        out.buttons[1] = (b & SDL_BUTTON_RMASK) ? kInputDown : 0;
        out.buttons[2] = (b & SDL_BUTTON_MMASK) ? kInputDown : 0;
        out.buttons[3] = (b & SDL_BUTTON_X1MASK) ? kInputDown : 0;
        for (int i = 0; i < kMouseButtonCount; ++i)
            out.buttons[i] = mouseLatch_.Take(i, out.buttons[i] != 0) ? kInputDown : 0;
        return InputReadStatus::Ok;
    }

    InputReadStatus ReadJoystick(JoystickReading& out) override {
        if (!joystick_) return InputReadStatus::Failed;
        SDL_JoystickUpdate();
        if (!SDL_JoystickGetAttached(joystick_)) return InputReadStatus::Lost;
        out = JoystickReading{};
        if (controller_)
            ReadController(out);
        else
            ReadRawJoystick(out);
        for (int i = 0; i < kJoystickButtonCount; ++i)
            out.buttons[i] = joystickLatch_.Take(i, out.buttons[i] != 0) ? kInputDown : 0;
        return InputReadStatus::Ok;
    }

    std::unique_ptr<HapticDevice> OpenForceFeedback() override { return OpenSdlHaptic(); }

private:
    // The game's main window, else whichever has the keyboard.
    static SDL_Window* GameWindow() {
        if (SDL_Window* w = GetSdlWindowHandle(GetServices().window)) return w;
        return SDL_GetKeyboardFocus();
    }

    // Watches the window's events while any device is open.
    void UpdateWatching() {
        if (keyboardOpen_ || mouseOpen_ || joystick_)
            StartWatching();
        else
            StopWatching();
    }

    void StartWatching() {
        if (std::find(watchingSources.begin(), watchingSources.end(), this) != watchingSources.end()) return;
        watchingSources.push_back(this);
        if (watchingSources.size() == 1) SetSdlEventObserver(DispatchEvent, nullptr);
    }

    void StopWatching() {
        const auto it = std::find(watchingSources.begin(), watchingSources.end(), this);
        if (it == watchingSources.end()) return;
        watchingSources.erase(it);
        if (watchingSources.empty()) SetSdlEventObserver(nullptr, nullptr);
    }

    bool OpenFirstJoystick() {
        const int n = SDL_NumJoysticks();
        for (int i = 0; i < n; ++i) {
            if (SDL_IsGameController(i)) {
                controller_ = SDL_GameControllerOpen(i);
                if (controller_) {
                    joystick_ = SDL_GameControllerGetJoystick(controller_);
                    return true;
                }
            }
            joystick_ = SDL_JoystickOpen(i);
            if (joystick_) return true;
        }
        return false;
    }

    void CloseJoystick() {
        joystickLatch_.Clear();
        if (controller_)
            SDL_GameControllerClose(controller_);
        else if (joystick_)
            SDL_JoystickClose(joystick_);
        controller_ = nullptr;
        joystick_ = nullptr;
    }

    void ReadController(JoystickReading& out) {
        SDL_GameController* c = controller_;
        out.x = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
        out.y = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        // The right stick across is the twist of a classic stick (the third
        // axis the riding reads), up and down its throttle wheel.
        out.rz = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
        out.z = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        for (const PadButton& p : kPadButtons)
            if (SDL_GameControllerGetButton(c, p.button)) out.buttons[p.index] = kInputDown;
        if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= kTriggerDown)
            out.buttons[kLeftTriggerButton] = kInputDown;
        if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= kTriggerDown)
            out.buttons[kRightTriggerButton] = kInputDown;
        Uint8 pad = 0;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) pad |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) pad |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) pad |= SDL_HAT_LEFT;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) pad |= SDL_HAT_RIGHT;
        out.hats[0] = HatAngle(pad);
    }

    void ReadRawJoystick(JoystickReading& out) {
        SDL_Joystick* j = joystick_;
        const int axes = SDL_JoystickNumAxes(j);
        int32_t* targets[] = {&out.x, &out.y, &out.z, &out.rz};
        for (int a = 0; a < 4 && a < axes; ++a) *targets[a] = ScaleAxis(SDL_JoystickGetAxis(j, a));
        const int hats = std::min(SDL_JoystickNumHats(j), kJoystickHatCount);
        for (int h = 0; h < hats; ++h) out.hats[h] = HatAngle(SDL_JoystickGetHat(j, h));
        const int buttons = std::min(SDL_JoystickNumButtons(j), kJoystickButtonCount);
        for (int b = 0; b < buttons; ++b)
            if (SDL_JoystickGetButton(j, b)) out.buttons[b] = kInputDown;
    }

    bool keyboardOpen_ = false;
    bool mouseOpen_ = false;
    bool mouseCaptured_ = false;
    bool centred_ = false;           // the pointer was put in the middle once
    SDL_Window* grabbed_ = nullptr;  // the window holding the pointer
    bool subsystemsStarted_ = false;
    bool subsystemsFailed_ = false;
    bool reportedNoJoystick_ = false;
    SDL_Joystick* joystick_ = nullptr;
    SDL_GameController* controller_ = nullptr;
    PressLatch<kKeyCount> keyLatch_;
    PressLatch<kMouseButtonCount> mouseLatch_;
    PressLatch<kJoystickButtonCount> joystickLatch_;
};

void DispatchEvent(const SDL_Event& e, void*) {
    for (SdlInputSource* s : watchingSources) s->Observe(e);
}

}  // namespace

int SdlInputWatchingSourceCount() { return static_cast<int>(watchingSources.size()); }

std::unique_ptr<InputSource> CreateSdlInputSource() { return std::make_unique<SdlInputSource>(); }

}  // namespace os
