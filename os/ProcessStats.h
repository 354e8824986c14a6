// What this process holds of the machine, for long runs that watch for growth:
// resident memory (now and at its peak), open file descriptors and threads.
#pragma once

#include <cstdint>

namespace os {

// Bytes of memory resident now; 0 when it cannot be read.
uint64_t ResidentBytes();
// The largest resident size so far; 0 when it cannot be read.
uint64_t PeakResidentBytes();
// Open file descriptors; -1 when they cannot be listed.
int32_t OpenFileCount();
// Threads of the process, this one included; -1 when they cannot be listed.
int32_t ThreadCount();

// Resident bytes and open descriptors of another running process of this
// user (0 / -1 when unknown, as for one that has ended).
uint64_t ResidentBytesOf(int pid);
int32_t OpenFileCountOf(int pid);

}  // namespace os
