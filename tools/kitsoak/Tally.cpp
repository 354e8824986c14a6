/*
 * Counts calls and problems under one mutex, so several threads can report at once; stderr gets
 * news as it happens, and Print gives the totals.
 */
#include "tools/kitsoak/Tally.h"

#include <cinttypes>
#include <cstdio>

namespace kitsoak {

// A zero status can still be unexpected: a login that returns 0 where failure was due counts under
// "mode: login -> 0" but not in statuses_. The time stays out of the key, so repeats share one
// count.
void Tally::Note(const std::string& mode, const std::string& op, int32_t status, bool expected, uint64_t tookMs) {
    std::lock_guard<std::mutex> g(mutex_);
    ++operations_;
    if (status != 0) ++statuses_[status];
    if (!expected) {
        ++unexpected_;
        const std::string key = mode + ": " + op + " -> " + std::to_string(status);
        // The first of each kind is shown as it happens; the summary counts them.
        // The time tells a loaded machine's late reply from a wrong answer.
        if (unexpectedBy_[key]++ == 0)
            std::fprintf(stderr, "kitsoak: unexpected %s after %llu ms\n", key.c_str(),
                         static_cast<unsigned long long>(tookMs));
    }
}

// Unlike Note, prints every occurrence, since the detail is not kept; only the count per kind is.
void Tally::Problem(const std::string& kind, const std::string& detail) {
    std::lock_guard<std::mutex> g(mutex_);
    ++problems_;
    ++problemsBy_[kind];
    std::fprintf(stderr, "kitsoak: %s: %s\n", kind.c_str(), detail.c_str());
}

uint64_t Tally::Operations() {
    std::lock_guard<std::mutex> g(mutex_);
    return operations_;
}

uint64_t Tally::Unexpected() {
    std::lock_guard<std::mutex> g(mutex_);
    return unexpected_;
}

uint64_t Tally::Problems() {
    std::lock_guard<std::mutex> g(mutex_);
    return problems_;
}

// Holds the lock throughout so totals match their breakdowns; calling Unexpected() or Problems()
// in here would lock the non-recursive mutex twice.
void Tally::Print(std::FILE* to) {
    std::lock_guard<std::mutex> g(mutex_);
    std::fprintf(to, "failures by status (expected under their faults or not):\n");
    for (const auto& [status, n] : statuses_) std::fprintf(to, "  %8d  %" PRIu64 "\n", status, n);
    std::fprintf(to, "unexpected outcomes: %" PRIu64 "\n", unexpected_);
    for (const auto& [key, n] : unexpectedBy_) std::fprintf(to, "  %s  x%" PRIu64 "\n", key.c_str(), n);
    std::fprintf(to, "problems: %" PRIu64 "\n", problems_);
    for (const auto& [key, n] : problemsBy_) std::fprintf(to, "  %s  x%" PRIu64 "\n", key.c_str(), n);
}

}  // namespace kitsoak
