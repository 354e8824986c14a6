/*
 * Wakes a waiting thread through an eventfd counter: Signal adds one, which makes the descriptor
 * readable to WaitReadable, and Clear reads the count back to zero, so one Clear undoes three
 * signals.
 */
#include "os/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace os {

WakeEvent::WakeEvent() { fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

WakeEvent::~WakeEvent() {
    if (fd_ >= 0) close(fd_);
}

void WakeEvent::Signal() {
    const uint64_t one = 1;
    if (write(fd_, &one, sizeof one) != sizeof one) {
        // Already raised.
    }
}

void WakeEvent::Clear() {
    uint64_t v;
    if (read(fd_, &v, sizeof v) != sizeof v) {
        // Was not raised.
    }
}

uint32_t WaitReadable(const int* fds, int count, uint32_t timeoutMs) {
    pollfd p[8];
    if (count > 8) count = 8;
    for (int i = 0; i < count; ++i) p[i] = {fds[i], POLLIN, 0};
    // An interrupted or failed poll gives 0, just like a time-out.
    if (poll(p, static_cast<nfds_t>(count), static_cast<int>(timeoutMs)) <= 0) return 0;
    uint32_t bits = 0;
    for (int i = 0; i < count; ++i)
        if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) bits |= 1u << i;
    // With entries 0 and 2 ready, the result is 1 + 4 = 5.
    return bits;
}

}  // namespace os
