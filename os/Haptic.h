// Force feedback on a joystick: one constant force with a gain and an
// envelope. Sticks without real force feedback but with rumble motors play the
// force's strength on the motors instead.
#pragma once

#include <cstdint>
#include <memory>

namespace os {

inline constexpr int32_t kForceMax = 10000;  // magnitudes, gains and envelope levels

struct ForceEnvelope {
    int32_t attackLevel = 0;  // 0..kForceMax
    int32_t attackTimeUs = 0;
    int32_t fadeLevel = 0;
    int32_t fadeTimeUs = 0;
};

struct ConstantForce {
    // Polar: direction[0] in hundredths of a degree, clockwise from north.
    // Otherwise a Cartesian direction (x, y) of any length.
    bool polar = true;
    int32_t direction[2] = {0, 0};
    int32_t magnitude = 0;  // 0..kForceMax
    int32_t gain = kForceMax;
    ForceEnvelope envelope;
};

class HapticDevice {
public:
    virtual ~HapticDevice() = default;
    // Starts the force once; it runs until replaced, stopped or the device
    // is closed. A force already running is replaced.
    virtual bool StartConstantForce(const ConstantForce& force) = 0;
    // Changes the running force without restarting it.
    virtual bool UpdateConstantForce(const ConstantForce& force) = 0;
    virtual void StopConstantForce() = 0;
};

// The first joystick with force feedback (or rumble) on SDL_Haptic, or null.
std::unique_ptr<HapticDevice> OpenSdlHaptic();

}  // namespace os
