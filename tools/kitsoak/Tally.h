// What the soak did: calls by operation, their statuses, and the outcomes
// that were not what the fault mode leads to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace kitsoak {

class Tally {
public:
    // One call's status and time; `expected` false marks it unexpected under `mode`.
    void Note(const std::string& mode, const std::string& op, int32_t status, bool expected, uint64_t tookMs);
    void Problem(const std::string& kind, const std::string& detail);
    uint64_t Operations();
    uint64_t Unexpected();
    uint64_t Problems();
    void Print(std::FILE* to);

private:
    std::mutex mutex_;
    uint64_t operations_ = 0, unexpected_ = 0, problems_ = 0;
    std::map<int32_t, uint64_t> statuses_;           // non-zero statuses, counted
    std::map<std::string, uint64_t> unexpectedBy_;  // "mode op status"
    std::map<std::string, uint64_t> problemsBy_;
};

}  // namespace kitsoak
