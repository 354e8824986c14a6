// A clock that moves only when told to: tests drive frame timing with it.
#pragma once

#include "os/Clock.h"

#include <vector>

namespace os {

class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t start = 0) : now_(start) {}
    uint32_t NowMs() override { return now_; }
    // Sleeping moves the clock on, so code that waits still terminates.
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        now_ += ms;
    }
    void Advance(uint32_t ms) { now_ += ms; }
    void Set(uint32_t ms) { now_ = ms; }

    std::vector<uint32_t> sleeps;

private:
    uint32_t now_;
};

}  // namespace os
