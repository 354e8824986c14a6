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

// Milliseconds of CLOCK_MONOTONIC in 64 bits: deadlines that never wrap.
uint64_t MonotonicMs64();

// The local calendar time, for time stamps in logs.
struct CalendarTime {
    int weekday = 0;  // 0 Sunday
    int month = 0;    // 0 January
    int day = 1, hour = 0, minute = 0, second = 0, year = 1970;
};
CalendarTime LocalCalendarTime();

// Seconds of the wall clock, for seeding the random sequence.
uint32_t WallClockSeconds();

}  // namespace os
