// Watches calls that must end within a bound: each running call is noted with
// its limit, and a thread reports any that runs past it. A call still running
// long after its limit ends the program, since a soak that hangs cannot report.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kitsoak {

class HangWatch {
public:
    // `onStuck` runs (on the watch thread) before the program ends on a stuck call.
    HangWatch(uint32_t stuckAfterMs, std::function<void()> onStuck);
    ~HangWatch();
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    uint64_t Begin(const std::string& what, uint32_t limitMs);
    void End(uint64_t token);
    uint32_t Hangs();
    // The largest share of its limit any call took (1.0: at the limit), and that call.
    double WorstShare(std::string* what = nullptr, uint64_t* tookMs = nullptr);

private:
    struct Running {
        std::string what;
        uint64_t startMs;
        uint32_t limitMs;
        bool reported;
    };
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    uint64_t next_ = 1;
    std::map<uint64_t, Running> running_;
    uint32_t hangs_ = 0;
    double worst_ = 0;
    std::string worstWhat_;
    uint64_t worstMs_ = 0;
    uint32_t stuckAfterMs_;
    std::function<void()> onStuck_;
    std::thread thread_;
};

// Notes one call for its scope.
class Watched {
public:
    Watched(HangWatch& watch, const std::string& what, uint32_t limitMs)
        : watch_(watch), token_(watch.Begin(what, limitMs)) {}
    ~Watched() { watch_.End(token_); }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

private:
    HangWatch& watch_;
    uint64_t token_;
};

}  // namespace kitsoak
