// Force feedback of the player's joystick: one constant force that the rider's
// controller steers every physics step, and short random rumbles on top.
#pragma once

#include "os/Haptic.h"

#include <cstdint>
#include <memory>

namespace os {
class Window;
}

class ForceFeedbackDevice {
public:
    ForceFeedbackDevice();
    ~ForceFeedbackDevice();
    ForceFeedbackDevice(const ForceFeedbackDevice&) = delete;
    ForceFeedbackDevice& operator=(const ForceFeedbackDevice&) = delete;

    // Opens the first force-feedback joystick (through os::GetServices().input)
    // and starts a zero force; without one nothing else happens.
    void Init(void* instance, os::Window* window);
    void Release();
    // 0.0-1.0: the gain of later force updates.
    void SetStrength(double value);
    // Direction in degrees, magnitude 0.0-1.0; (-1, -1) picks a random
    // direction at the rumble's magnitude.
    void CreateEffect(double direction, double magnitude);
    // x, y in -1.0..1.0: changes the running force.
    void SetForce(double x, double y);
    void StartRumble(int32_t durationMs, double magnitude);
    void UpdateRumble(int32_t elapsedMs);

    int32_t found = 0;
    std::unique_ptr<os::HapticDevice> device;
    bool effect = false;  // a force is running on the device
    void* instance = nullptr;
    float strength = 10000.0f;
    int32_t rumbleLeft = 0;
    int32_t kickTimer = 0;
    int32_t rumbleDuration = 0;
    float rumbleMagnitude = 0.0f;
    double lastForce[2] = {0.0, 0.0};
    float rumbleX = 0.0f;
    float rumbleY = 0.0f;
    float rumbleStep = 8.0f;
    os::ForceEnvelope envelope;
};
