// A manual-reset event: stays set until reset, wakes every waiter.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace QELAPI {

class EventHolder {
public:
    explicit EventHolder(bool signalled) : set_(signalled) {}
    EventHolder(const EventHolder&) = delete;
    EventHolder& operator=(const EventHolder&) = delete;

    void Set() {
        std::lock_guard<std::mutex> g(mutex_);
        set_ = true;
        changed_.notify_all();  // inside the lock: a woken waiter may free the event at once
    }
    void Reset() {
        std::lock_guard<std::mutex> g(mutex_);
        set_ = false;
    }
    bool IsSet() {
        std::lock_guard<std::mutex> g(mutex_);
        return set_;
    }
    void Wait() {
        std::unique_lock<std::mutex> g(mutex_);
        changed_.wait(g, [&] { return set_; });
    }
    // False when the time ran out first.
    bool WaitFor(int ms) {
        std::unique_lock<std::mutex> g(mutex_);
        return changed_.wait_for(g, std::chrono::milliseconds(ms), [&] { return set_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_;
};

}  // namespace QELAPI
