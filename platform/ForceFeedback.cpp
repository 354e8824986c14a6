/*
 * Keeps one constant force running on a joystick and changes it in place. Init opens the device
 * and starts a zero force, which SetForce needs before it sends updates. StartRumble sets up a
 * random walk that UpdateRumble advances, passing each new pair of values to SetForce. Levels of 0
 * to 1 become device units of 0 to 10000.
 */
#include "platform/ForceFeedback.h"

#include "os/InputSource.h"
#include "os/Rand.h"
#include "os/Services.h"
#include "base/Maths.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kEnvelopeTimeUs = 33333;

int32_t ToInt(double v) { return static_cast<int32_t>(FloatToInt(static_cast<float>(v))); }

// std::clamp lets NaN through; a force from a broken step must be no force.
double Bounded(double v, double low, double high) { return std::isnan(v) ? 0.0 : std::clamp(v, low, high); }

// A rumble component moves by r; a step that would leave -1..1 goes the
// other way instead.
float Kick(float component, float r) {
    // From 0.9 a step of 0.2 would reach 1.1, so the result is 0.7.
    const float moved = component + r;
    if (moved < -1.0f || moved > 1.0f) return component - r;
    return moved;
}

float RandomStep(float step) {
    return (2.0f * static_cast<float>(os::Rand()) / static_cast<float>(os::RAND_LIMIT) - 1.0f) / step;
}

}  // namespace

ForceFeedbackDevice::ForceFeedbackDevice() {
    envelope.attackLevel = 0;
    envelope.attackTimeUs = kEnvelopeTimeUs;
    envelope.fadeLevel = 0;
    envelope.fadeTimeUs = kEnvelopeTimeUs;
}

ForceFeedbackDevice::~ForceFeedbackDevice() { Release(); }

void ForceFeedbackDevice::Init(void* programInstance, os::Window*) {
    instance = programInstance;
    if (device) return;  // already open
    os::InputSource* source = os::GetServices().input;
    if (!source) return;
    device = source->OpenForceFeedback();
    if (!device) return;
    found = 1;
    CreateEffect(0.0, 0.0);
}

void ForceFeedbackDevice::Release() {
    if (device && effect) device->StopConstantForce();
    effect = false;
    device.reset();
    found = 0;
}

// Nothing is sent here; the next CreateEffect or SetForce carries the new gain.
void ForceFeedbackDevice::SetStrength(double value) { strength = static_cast<float>(value * 10000.0); }

void ForceFeedbackDevice::CreateEffect(double direction, double magnitude) {
    // Must come before the clamping below, which would turn a magnitude of -1 into 0.
    if (direction == -1.0 && magnitude == -1.0) {
        direction = os::Rand() % 360;
        magnitude = rumbleMagnitude;
    }
    if (!device) return;
    if (effect) device->StopConstantForce();
    effect = false;
    os::ConstantForce f;
    f.polar = true;
    // Polar directions are in hundredths of a degree: 90 becomes 9000.
    f.direction[0] = ToInt(direction * 100.0);
    f.magnitude = std::clamp(ToInt(Bounded(magnitude, 0.0, 1.0) * 10000.0), 0, os::kForceMax);
    // The profile's strength holds from the first effect on, not only after an update.
    f.gain = std::clamp(ToInt(strength), 0, os::kForceMax);
    f.envelope = envelope;
    effect = device->StartConstantForce(f);
}

void ForceFeedbackDevice::SetForce(double x, double y) {
    x = Bounded(x, -1.0, 1.0);
    y = Bounded(y, -1.0, 1.0);
    // Recorded even when no device is open.
    lastForce[0] = x;
    lastForce[1] = y;
    if (!device || !effect) return;
    const int32_t ix = ToInt(x * 10000.0);
    const int32_t iy = ToInt(y * 10000.0);
    const int64_t squared = static_cast<int64_t>(ix) * ix + static_cast<int64_t>(iy) * iy;
    const float length = FastSqrt(static_cast<float>(squared));
    os::ConstantForce f;
    f.polar = false;
    f.direction[0] = ix;
    f.direction[1] = iy;
    // The factor brings the diagonal into range: both axes at 10000 give a length of about 14142
    // and a magnitude near 9998, while one full axis gives about 7070.
    f.magnitude = std::clamp(ToInt(length * 0.707), 0, os::kForceMax);
    f.gain = std::clamp(ToInt(strength), 0, os::kForceMax);
    f.envelope = envelope;
    device->UpdateConstantForce(f);
}

void ForceFeedbackDevice::StartRumble(int32_t durationMs, double magnitude) {
    // A rumble in progress is not replaced.
    if (rumbleLeft != 0) return;
    rumbleLeft = rumbleDuration = durationMs;
    // Magnitudes above 1 would make the step zero or negative.
    rumbleMagnitude = static_cast<float>(Bounded(magnitude, 0.0, 1.0));
    rumbleX = rumbleMagnitude;
    if (os::Rand() > 16383) rumbleX = -rumbleX;
    rumbleY = rumbleMagnitude;
    if (os::Rand() > 16383) rumbleY = -rumbleY;
    // The step is a divisor, so strong rumbles jump further: magnitude 1 gives 2, magnitude 0
    // gives 8.
    rumbleStep = 6.0f - rumbleMagnitude * 6.0f + 2.0f;
}

void ForceFeedbackDevice::UpdateRumble(int32_t elapsedMs) {
    if (rumbleLeft == 0) return;
    // Between kicks only the timers run and the last force stays.
    if (kickTimer > 0) {
        kickTimer -= elapsedMs;
        rumbleLeft -= elapsedMs;
        return;
    }
    rumbleX = Kick(rumbleX, RandomStep(rumbleStep));
    rumbleY = Kick(rumbleY, RandomStep(rumbleStep));
    SetForce(rumbleX, rumbleY);
    // A duration of 1000 ms gives waits of 0 to 49 ms. Below 20 ms the quotient is 0, and the
    // minimum of 1 prevents a division by zero.
    kickTimer = os::Rand() % std::max(rumbleDuration / 20, 1);
    rumbleLeft -= elapsedMs;
    if (rumbleLeft <= 0) rumbleLeft = 0;
}
