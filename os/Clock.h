// The millisecond timer and sleeping. Times are 32-bit and wrap after about
// 49 days, so they are only ever compared by unsigned difference.
#pragma once

#include <cstdint>

namespace os {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since some fixed moment.
    virtual uint32_t NowMs() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// Elapsed milliseconds from `earlier` to `later`, correct across the wrap.
inline uint32_t ElapsedMs(uint32_t earlier, uint32_t later) { return later - earlier; }

// CLOCK_MONOTONIC, so changes of the wall clock never reach the game.
class SystemClock final : public Clock {
public:
    uint32_t NowMs() override;
    void Sleep(uint32_t ms) override;
};

// Seconds of the wall clock, for seeding the random sequence.
uint32_t WallClockSeconds();

}  // namespace os
