// For tests that must see a process die mid-way: a forked child running a
// body, an abrupt end, a cap on file sizes (a full disk), and FIFOs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace os {

struct ChildResult {
    bool exited = false;  // ended by returning or exiting
    int status = -1;      // its exit status
    bool killed = false;  // ended by a signal
};

// The body runs in a forked child, which exits with the body's result.
ChildResult RunInChild(const std::function<int()>& body);
// Ends this process at once, as a kill -9 would.
[[noreturn]] void KillThisProcess();
// Writes past this many bytes fail (EFBIG) instead of raising a signal.
bool LimitFileSize(uint64_t bytes);
bool MakeFifo(const std::string& path);

}  // namespace os
