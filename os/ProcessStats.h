// What this process holds of the machine, for long runs that watch for growth:
// resident memory (now and at its peak), open file descriptors, threads and
// the CPU time of each.
#pragma once

#include <cstdint>
#include <vector>

namespace os {

// Bytes of memory resident now; 0 when it cannot be read.
uint64_t ResidentBytes();
// The largest resident size so far; 0 when it cannot be read.
uint64_t PeakResidentBytes();
// Open file descriptors; -1 when they cannot be listed.
int32_t OpenFileCount();
// Threads of the process, this one included; -1 when they cannot be listed.
int32_t ThreadCount();
// The kernel's ids of this process's threads; empty when they cannot be listed.
std::vector<int32_t> ThreadIds();
// Nanoseconds of CPU one of those threads has run; 0 when it cannot be read.
uint64_t ThreadCpuNs(int32_t threadId);

// Resident bytes and open descriptors of another running process of this
// user (0 / -1 when unknown, as for one that has ended).
uint64_t ResidentBytesOf(int pid);
int32_t OpenFileCountOf(int pid);

}  // namespace os
