/*
 * Keeps a table of running calls, each under a token from Begin that End takes back. The watch
 * thread scans the table about every 100 ms, while End judges calls that finish between scans.
 * Both count into the same total, and the reported flag keeps a call from being counted twice. One
 * mutex guards all of it.
 */
#include "tools/kitsoak/HangWatch.h"

#include "os/Clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kitsoak {

HangWatch::HangWatch(uint32_t stuckAfterMs, std::function<void()> onStuck)
    : stuckAfterMs_(stuckAfterMs), onStuck_(std::move(onStuck)) {
    thread_ = std::thread([this] { Run(); });
}

HangWatch::~HangWatch() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

uint64_t HangWatch::Begin(const std::string& what, uint32_t limitMs) {
    std::lock_guard<std::mutex> g(mutex_);
    const uint64_t token = next_++;
    running_[token] = Running{what, os::MonotonicMs64(), limitMs, false};
    return token;
}

void HangWatch::End(uint64_t token) {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = running_.find(token);
    if (it == running_.end()) return;
    const uint64_t took = os::MonotonicMs64() - it->second.startMs;
    // 450 ms of a 500 ms limit is 0.9. A limit of 0 gives share 0 but can still count as a hang.
    const double share = it->second.limitMs ? static_cast<double>(took) / it->second.limitMs : 0;
    if (share > worst_) {
        worst_ = share;
        worstWhat_ = it->second.what;
        worstMs_ = took;
    }
    // One that ended late is a hang too, even if the watch had not looked yet.
    if (!it->second.reported && took > it->second.limitMs) {
        ++hangs_;
        std::fprintf(stderr, "kitsoak: hang: %s took %llu ms (limit %u ms)\n", it->second.what.c_str(),
                     static_cast<unsigned long long>(took), it->second.limitMs);
    }
    running_.erase(it);
}

uint32_t HangWatch::Hangs() {
    std::lock_guard<std::mutex> g(mutex_);
    return hangs_;
}

double HangWatch::WorstShare(std::string* what, uint64_t* tookMs) {
    std::lock_guard<std::mutex> g(mutex_);
    if (what) *what = worstWhat_;
    if (tookMs) *tookMs = worstMs_;
    return worst_;
}

// With a limit of 500 and stuckAfterMs_ of 60000, a call is reported once past 500 ms and ends the
// program once past 60500.
void HangWatch::Run() {
    std::unique_lock<std::mutex> g(mutex_);
    while (!stop_) {
        wake_.wait_for(g, std::chrono::milliseconds(100));
        const uint64_t now = os::MonotonicMs64();
        for (auto& [token, r] : running_) {
            const uint64_t ran = now - r.startMs;
            if (ran > r.limitMs && !r.reported) {
                r.reported = true;
                ++hangs_;
                std::fprintf(stderr, "kitsoak: hang: %s still running after %u ms\n", r.what.c_str(), r.limitMs);
            }
            if (ran > static_cast<uint64_t>(r.limitMs) + stuckAfterMs_) {
                std::fprintf(stderr, "kitsoak: %s is stuck (%llu ms): giving up\n", r.what.c_str(),
                             static_cast<unsigned long long>(ran));
                // Released so that onStuck_ may call Hangs or WorstShare. The loop never resumes,
                // so the iterator is not used again.
                g.unlock();
                if (onStuck_) onStuck_();
                // _Exit neither flushes streams nor runs destructors, which could wait for the
                // stuck call, so output is flushed first.
                std::fflush(nullptr);
                std::_Exit(3);
            }
        }
    }
}

}  // namespace kitsoak
