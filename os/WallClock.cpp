/*
 * Gives whole seconds from the installed source, or from the system clock when none is set.
 */
#include "os/WallClock.h"

#include <atomic>
#include <ctime>

namespace os {

namespace {
std::atomic<WallSecondsSource> gSource{nullptr};
}

int64_t WallSeconds() {
    // Loaded once, so the pointer tested is the one called.
    if (WallSecondsSource s = gSource.load()) return s();
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<int64_t>(t.tv_sec);
}

void SetWallSecondsSource(WallSecondsSource source) { gSource.store(source); }

}  // namespace os
