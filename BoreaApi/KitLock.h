// The kit's re-entrant lock. Unlike a plain recursive mutex it can be left
// completely and re-entered to the same depth, which every blocking wait does:
// leaving it only once would deadlock a caller that holds it deeper.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace QELAPI {

class KitLock {
public:
    void Enter() {
        const auto me = std::this_thread::get_id();
        std::unique_lock<std::mutex> g(mutex_);
        if (depth_ > 0 && owner_ == me) {
            ++depth_;
            return;
        }
        free_.wait(g, [&] { return depth_ == 0; });
        owner_ = me;
        depth_ = 1;
    }
    void Leave() {
        std::lock_guard<std::mutex> g(mutex_);
        if (depth_ > 0 && --depth_ == 0) free_.notify_one();
    }
    // Leaves every level this thread holds; returns how many to re-enter.
    int LeaveAll() {
        std::lock_guard<std::mutex> g(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id()) return 0;
        const int d = depth_;
        depth_ = 0;
        free_.notify_one();
        return d;
    }
    void EnterTimes(int depth) {
        if (depth <= 0) return;
        Enter();
        std::lock_guard<std::mutex> g(mutex_);
        depth_ += depth - 1;
    }
    bool HeldByMe() {
        std::lock_guard<std::mutex> g(mutex_);
        return depth_ > 0 && owner_ == std::this_thread::get_id();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    std::thread::id owner_;
    int depth_ = 0;
};

// Scoped holder that counts its own entries.
class CritSectLock {
public:
    explicit CritSectLock(KitLock& lock, bool enter = true) : lock_(lock) {
        if (enter) Enter();
    }
    ~CritSectLock() { Release(); }
    CritSectLock(const CritSectLock&) = delete;
    CritSectLock& operator=(const CritSectLock&) = delete;

    void Enter() {
        lock_.Enter();
        ++count_;
    }
    void Leave() {
        if (count_ > 0) {
            lock_.Leave();
            --count_;
        }
    }
    void Release() {
        while (count_ > 0) Leave();
    }

private:
    KitLock& lock_;
    int count_ = 0;
};

// Leaves the kit lock completely for a wait, and re-enters it to the same depth.
class KitUnlocked {
public:
    explicit KitUnlocked(KitLock& lock) : lock_(lock), depth_(lock.LeaveAll()) {}
    ~KitUnlocked() { lock_.EnterTimes(depth_); }
    KitUnlocked(const KitUnlocked&) = delete;
    KitUnlocked& operator=(const KitUnlocked&) = delete;

private:
    KitLock& lock_;
    int depth_;
};

}  // namespace QELAPI
