/*
 * Registers an SDL virtual joystick and holds it open, so that values set here come back through
 * SDL as if from a device. Both factories fill in a description and hand it to Attach, which
 * starts the joystick subsystem, attaches the stick and opens it, in that order. The setters do
 * nothing once the stick is detached, while the rumble record stays readable.
 */
#include "os/sdlinput/VirtualJoystick.h"
#include "os/sdl/SdlLibraries.h"

#include <SDL.h>

namespace os {

// SDL calls this with the userdata that Attach set, which is how a static function finds its
// object. Zero tells SDL that the rumble worked.
int VirtualJoystick::OnRumble(void* self, uint16_t low, uint16_t high) {
    auto* v = static_cast<VirtualJoystick*>(self);
    v->rumbleLow_ = low;
    v->rumbleHigh_ = high;
    ++v->rumbleCalls_;
    return 0;
}

std::unique_ptr<VirtualJoystick> VirtualJoystick::Attach(void* descPtr, VirtualJoystick* into) {
    auto* desc = static_cast<SDL_VirtualJoystickDesc*>(descPtr);
    // Takes ownership before anything can fail: on an early return the destructor runs, and it
    // quits the subsystem only if subsystemStarted_ was set.
    std::unique_ptr<VirtualJoystick> v(into);
    desc->userdata = into;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    v->subsystemStarted_ = true;
    v->deviceIndex_ = SDL_JoystickAttachVirtualEx(desc);
    if (v->deviceIndex_ < 0) return nullptr;
    v->handle_ = SDL_JoystickOpen(v->deviceIndex_);
    if (!v->handle_) return nullptr;
    v->instanceId_ = SDL_JoystickInstanceID(static_cast<SDL_Joystick*>(v->handle_));
    return v;
}

std::unique_ptr<VirtualJoystick> VirtualJoystick::AttachPlain(int axes, int buttons, int hats) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = "Virtual stick";
    return Attach(&desc, new VirtualJoystick());
}

std::unique_ptr<VirtualJoystick> VirtualJoystick::AttachPad(bool withRumble) {
    // SetAxis and SetButton pass the enum numbers on unchanged, so they have to match SDL's; these
    // checks pin the last axis and the first and last buttons.
    static_assert(int{kPadA} == int{SDL_CONTROLLER_BUTTON_A} && int{kPadDpadRight} == int{SDL_CONTROLLER_BUTTON_DPAD_RIGHT});
    static_assert(int{kPadTriggerRight} == int{SDL_CONTROLLER_AXIS_TRIGGERRIGHT});
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = kPadAxisCount;
    desc.nbuttons = kPadButtonCount;
    // One bit for each control: 15 buttons give 0x7FFF and 6 axes give 0x3F.
    desc.button_mask = (1u << kPadButtonCount) - 1;
    desc.axis_mask = (1u << kPadAxisCount) - 1;
    desc.name = "Virtual pad";
    if (withRumble) desc.Rumble = &VirtualJoystick::OnRumble;
    std::unique_ptr<VirtualJoystick> v = Attach(&desc, new VirtualJoystick());
    if (v) {
        // Triggers at rest sit at the bottom of the raw range.
        v->SetAxis(kPadTriggerLeft, -32768);
        v->SetAxis(kPadTriggerRight, -32768);
    }
    return v;
}

int VirtualJoystick::RealJoystickCount() {
    // SDL counts the starts of a subsystem, so the quit below leaves it running for a stick that
    // still holds it.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return 0;
    int real = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (!SDL_JoystickIsVirtual(i)) ++real;
    KeepLoadedLibraries();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return real;
}

VirtualJoystick::~VirtualJoystick() {
    // The stick has to be closed and detached while the subsystem is still up.
    Detach();
    if (subsystemStarted_) {
        KeepLoadedLibraries();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

void VirtualJoystick::Detach() {
    if (handle_) SDL_JoystickClose(static_cast<SDL_Joystick*>(handle_));
    // Cleared, like deviceIndex_ below, so that the destructor's call after an explicit Detach
    // finds nothing left to do.
    handle_ = nullptr;
    if (deviceIndex_ >= 0) {
        // The index moves when other sticks come and go; find ours by its id.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instanceId_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }
    deviceIndex_ = -1;
}

void VirtualJoystick::SetAxis(int axis, int16_t value) {
    if (handle_) SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(handle_), axis, value);
}

void VirtualJoystick::SetButton(int button, bool down) {
    if (handle_)
        SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(handle_), button, down ? 1 : 0);
}

void VirtualJoystick::SetHat(int hat, uint8_t bits) {
    if (handle_) SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick*>(handle_), hat, bits);
}

}  // namespace os
