// Force feedback on SDL_Haptic. A stick that has no constant force but has
// rumble motors plays the force's strength on both motors.
#include "os/Haptic.h"
#include "os/sdl/SdlLibraries.h"

#include <SDL.h>

#include <algorithm>

namespace os {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC;
// SDL ends a rumble after at most this long; every update starts it anew.
constexpr Uint32 kRumbleMs = 0xFFFF;

// Clamping comes first, so a negative or oversized input can't leave the range. Half magnitude at
// half gain gives 5000 * 5000 / 10000 = 2500.
int64_t Strength(const ConstantForce& f) {
    const int64_t m = std::clamp<int64_t>(f.magnitude, 0, kForceMax);
    const int64_t g = std::clamp<int64_t>(f.gain, 0, kForceMax);
    return m * g / kForceMax;  // 0..kForceMax
}

Uint16 EnvelopeLevel(int32_t level) {
    return static_cast<Uint16>(std::clamp<int64_t>(level, 0, kForceMax) * 32767 / kForceMax);
}

// Rounds down to whole milliseconds: 1500 us becomes 1 and 999 us becomes 0. The clamp keeps the
// cast from wrapping.
Uint16 EnvelopeMs(int32_t us) { return static_cast<Uint16>(std::clamp<int64_t>(us / 1000, 0, 0xFFFF)); }

SDL_HapticEffect MakeEffect(const ConstantForce& f) {
    SDL_HapticEffect e;
    SDL_zero(e);
    e.type = SDL_HAPTIC_CONSTANT;
    SDL_HapticConstant& c = e.constant;
    if (f.polar) {
        c.direction.type = SDL_HAPTIC_POLAR;
        // The remainder keeps the sign of a negative angle, hence the added turn: -9000 becomes
        // 27000, and 36000 becomes 0.
        c.direction.dir[0] = ((f.direction[0] % 36000) + 36000) % 36000;
    } else {
        c.direction.type = SDL_HAPTIC_CARTESIAN;
        c.direction.dir[0] = f.direction[0];
        c.direction.dir[1] = f.direction[1];
    }
    c.length = SDL_HAPTIC_INFINITY;
    c.level = static_cast<Sint16>(Strength(f) * 32767 / kForceMax);
    c.attack_level = EnvelopeLevel(f.envelope.attackLevel);
    c.attack_length = EnvelopeMs(f.envelope.attackTimeUs);
    c.fade_level = EnvelopeLevel(f.envelope.fadeLevel);
    c.fade_length = EnvelopeMs(f.envelope.fadeTimeUs);
    return e;
}

// Owns the joystick, the haptic handle if there is one, and one start of the SDL subsystems. A
// null haptic_ sends every call down the rumble path.
class SdlHaptic final : public HapticDevice {
public:
    SdlHaptic(SDL_Joystick* joystick, SDL_Haptic* haptic) : joystick_(joystick), haptic_(haptic) {}

    ~SdlHaptic() override {
        // Teardown runs from the inside out: the effect needs the haptic handle, that handle was
        // opened from the joystick, and both need the subsystems.
        StopConstantForce();
        if (haptic_) SDL_HapticClose(haptic_);
        SDL_JoystickClose(joystick_);
        KeepLoadedLibraries();
        SDL_QuitSubSystem(kSubsystems);
    }

    bool StartConstantForce(const ConstantForce& force) override {
        StopConstantForce();
        if (!haptic_) return Rumble(force);
        SDL_HapticEffect e = MakeEffect(force);
        // The id is stored before the effect runs, so even if running fails the next stop or the
        // destructor still frees it.
        effect_ = SDL_HapticNewEffect(haptic_, &e);
        if (effect_ < 0) return false;
        return SDL_HapticRunEffect(haptic_, effect_, 1) == 0;
    }

    bool UpdateConstantForce(const ConstantForce& force) override {
        // Refused unless a rumble was started and not stopped since, matching the effect_ test
        // below for real force feedback.
        if (!haptic_) return rumbling_ && Rumble(force);
        if (effect_ < 0) return false;
        SDL_HapticEffect e = MakeEffect(force);
        return SDL_HapticUpdateEffect(haptic_, effect_, &e) == 0;
    }

    void StopConstantForce() override {
        if (haptic_ && effect_ >= 0) {
            SDL_HapticDestroyEffect(haptic_, effect_);  // stops it too
            effect_ = -1;
        }
        if (rumbling_) {
            SDL_JoystickRumble(joystick_, 0, 0, 0);
            rumbling_ = false;
        }
    }

private:
    bool Rumble(const ConstantForce& force) {
        // Rescales to the full 16 bits of a motor: strength 2500 gives 2500 * 65535 / 10000 =
        // 16383.
        const Uint16 s = static_cast<Uint16>(Strength(force) * 0xFFFF / kForceMax);
        // Set before the call, so a later stop sends zeros to the motors even if this request
        // failed.
        rumbling_ = true;
        return SDL_JoystickRumble(joystick_, s, s, kRumbleMs) == 0;
    }

    SDL_Joystick* joystick_;
    SDL_Haptic* haptic_;  // null: rumble only
    int effect_ = -1;
    bool rumbling_ = false;
};

}  // namespace

std::unique_ptr<HapticDevice> OpenSdlHaptic() {
    // SDL counts these starts. Each success is paired with one quit, either in the destructor of
    // the returned device or at the end of this function.
    if (SDL_InitSubSystem(kSubsystems) != 0) return nullptr;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        SDL_Joystick* j = SDL_JoystickOpen(i);
        if (!j) continue;
        if (SDL_JoystickIsHaptic(j) == SDL_TRUE) {
            SDL_Haptic* h = SDL_HapticOpenFromJoystick(j);
            // The new object takes over both handles. A haptic device without constant force is
            // closed again, and the same stick then gets its chance at rumble.
            if (h && (SDL_HapticQuery(h) & SDL_HAPTIC_CONSTANT)) return std::make_unique<SdlHaptic>(j, h);
            if (h) SDL_HapticClose(h);
        }
        if (SDL_JoystickHasRumble(j) == SDL_TRUE) return std::make_unique<SdlHaptic>(j, nullptr);
        SDL_JoystickClose(j);
    }
    KeepLoadedLibraries();
    SDL_QuitSubSystem(kSubsystems);
    return nullptr;
}

}  // namespace os
