#include "os/StopSignals.h"

#include <atomic>
#include <csignal>

namespace os {

namespace {

// Lock-free, so both the handler and other threads may set it.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) { g_stop.store(true); }

}  // namespace

void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stop.load(); }
void ClearStopRequest() { g_stop.store(false); }
void RequestStop() { g_stop.store(true); }

}  // namespace os
