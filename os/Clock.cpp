/*
 * Takes intervals from the monotonic clock, and dates and seeds from the wall clock, which can be
 * set back or forward.
 */
#include "os/Clock.h"

#include <cerrno>
#include <ctime>

namespace os {

uint32_t SystemClock::NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, so 4294967296 ms reads as 0; ElapsedMs(4294967290, 4) still
    // gives 10.
    return static_cast<uint32_t>(ms);
}

void SystemClock::Sleep(uint32_t ms) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000u);
    ts.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
    // nanosleep writes the unslept time back into ts, so after a signal only the rest is slept.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

uint64_t MonotonicMs64() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

CalendarTime LocalCalendarTime() {
    const time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    CalendarTime c;
    c.weekday = t.tm_wday;
    c.month = t.tm_mon;
    c.day = t.tm_mday;
    c.hour = t.tm_hour;
    c.minute = t.tm_min;
    c.second = t.tm_sec;
    c.year = t.tm_year + 1900;
    return c;
}

uint32_t WallClockSeconds() { return static_cast<uint32_t>(time(nullptr)); }

}  // namespace os
