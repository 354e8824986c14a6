// An event another thread can raise to wake a waiting thread, and a wait for
// any of several descriptors (the session service's event queue among them).
#pragma once

#include <cstdint>

namespace os {

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    void Signal();
    void Clear();
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Bit i set when fds[i] is readable; 0 after the time-out.
uint32_t WaitReadable(const int* fds, int count, uint32_t timeoutMs);

}  // namespace os
