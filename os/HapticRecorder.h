// A haptic device for tests that writes what it is asked into a log owned by
// the test, so the log outlives the device.
#pragma once

#include "os/Haptic.h"

#include <vector>

namespace os {

struct HapticCall {
    enum Kind { Start, Update, Stop } kind;
    ConstantForce force;  // unset for Stop
};

struct HapticLog {
    std::vector<HapticCall> calls;
    bool running = false;  // a force is playing
    bool open = false;     // a device exists
};

class HapticRecorder final : public HapticDevice {
public:
    explicit HapticRecorder(HapticLog* log) : log_(log) { log_->open = true; }
    ~HapticRecorder() override {
        log_->open = false;
        log_->running = false;
    }
    bool StartConstantForce(const ConstantForce& force) override {
        log_->calls.push_back({HapticCall::Start, force});
        log_->running = true;
        return true;
    }
    bool UpdateConstantForce(const ConstantForce& force) override {
        log_->calls.push_back({HapticCall::Update, force});
        return log_->running;
    }
    void StopConstantForce() override {
        log_->calls.push_back({HapticCall::Stop, {}});
        log_->running = false;
    }

private:
    HapticLog* log_;
};

}  // namespace os
