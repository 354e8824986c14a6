// Soak run of the online kit against the test directory and authentication
// servers: every fault mode they have, and faults of the kit's own sockets,
// cycled for a bounded time. Each call runs under a hang watch; after every
// cycle the kit must hold no socket and the process no more descriptors than
// after the first; at the end resident memory must not have grown past the
// slack and every thread must be gone. Built with the sanitizers, leaks are
// reported at exit. Not a test of the suite: it runs for as long as asked.
//
//   trelk_kitsoak [--minutes M] [--seconds S] [--rss-slack-mb N] [--quiet] [--trace] [--lenient]
//
// Under AddressSanitizer freed blocks are held back for a while and count as
// resident: run with ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=4 for the
// memory figures to mean something.
//
// Exit status 0 when nothing hung, leaked or grew and every call gave the
// status its fault leads to (with --lenient, on a slow machine, other statuses
// are shown but do not count); 1 otherwise; 2 for bad arguments; 3 when a call
// was stuck for good.
#include "os/Clock.h"
#include "os/Log.h"
#include "os/ProcessStats.h"
#include "tools/kitsoak/HangWatch.h"
#include "tools/kitsoak/SoakRounds.h"
#include "tools/kitsoak/Tally.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Options {
    uint64_t seconds = 10 * 60;
    uint64_t rssSlackMb = 48;
    bool quiet = false;
    bool trace = false;  // after each round, what the kit still holds
    bool lenient = false;  // statuses other than the expected ones are shown, not failed
};

bool ParseNumber(const char* text, uint64_t& out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (!end || *end || end == text) return false;
    out = v;
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: trelk_kitsoak [--minutes M] [--seconds S] [--rss-slack-mb N] [--quiet] [--trace] [--lenient]\n");
    return 2;
}

double Mb(uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        uint64_t v = 0;
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], v)) {
            opt.seconds = v * 60;
            ++i;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], v)) {
            opt.seconds = v;
            ++i;
        } else if (std::strcmp(argv[i], "--rss-slack-mb") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], v)) {
            opt.rssSlackMb = v;
            ++i;
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            opt.quiet = true;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            opt.trace = true;
        } else if (std::strcmp(argv[i], "--lenient") == 0) {
            opt.lenient = true;
        } else {
            return Usage();
        }
    }

#if defined(__SANITIZE_ADDRESS__)
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (!asan || !std::strstr(asan, "quarantine_size_mb"))
        std::fprintf(stderr, "kitsoak: freed memory is held back (ASAN_OPTIONS quarantine_size_mb not set): "
                             "resident memory grows until the quarantine is full\n");
#endif
    // A sanitizer may start a helper thread with the first thread of the
    // process: one is started and joined before the count.
    std::thread([] {}).join();
    const int32_t threadsAtStart = os::ThreadCount();
    const int32_t fdsAtStart = os::OpenFileCount();
    // The kit's own messages are counted, not shown: every fault makes some.
    std::atomic<uint64_t> warnings{0}, errors{0};
    os::SetLogSink([&](os::LogLevel level, const char*, const char*) {
        if (level == os::LogLevel::Warning) ++warnings;
        if (level == os::LogLevel::Error) ++errors;
    });

    kitsoak::Tally tally;
    const uint64_t startMs = os::MonotonicMs64();
    uint64_t cycles = 0, rssBase = 0, rssEnd = 0;
    int32_t fdsBase = -1, fdsEnd = -1, fdsMax = -1;
    uint32_t hangs = 0;
    double worst = 0;
    std::string worstWhat;
    uint64_t worstMs = 0;
    {
        kitsoak::HangWatch watch(60000, [&] {
            std::fprintf(stderr, "kitsoak: stuck after %" PRIu64 " operations\n", tally.Operations());
            tally.Print(stderr);
        });
        kitsoak::SoakWorld world(watch, tally);
        if (!world.Start()) {
            std::fprintf(stderr, "kitsoak: the servers or the first logins did not start\n");
            return 1;
        }
        const std::vector<kitsoak::Round> rounds = world.Rounds();
        do {
            for (const kitsoak::Round& r : rounds) {
                r.run();
                if (opt.trace && !world.KitSocketsGone(2000))
                    std::fprintf(stderr, "after %s: %s\n", r.name.c_str(), world.KitSockets().c_str());
            }
            ++cycles;
            world.ForgetServerLogs();
            if (!world.KitSocketsGone(5000)) tally.Problem("kit sockets", "after a cycle: " + world.KitSockets());
            const int32_t fds = os::OpenFileCount();
            const uint64_t rss = os::ResidentBytes();
            if (cycles == 1) {
                fdsBase = fds;
                rssBase = rss;
            } else if (fds > fdsBase) {
                // A closing socket may linger a moment; a count that stays up is a leak.
                int32_t settled = fds;
                for (int i = 0; i < 50 && settled > fdsBase; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    settled = os::OpenFileCount();
                }
                if (settled > fdsBase)
                    tally.Problem("fd growth", "cycle " + std::to_string(cycles) + ": " + std::to_string(settled) +
                                                   " open, " + std::to_string(fdsBase) + " after the first");
            }
            if (fds > fdsMax) fdsMax = fds;
            if (!opt.quiet)
                std::printf("cycle %" PRIu64 ": %" PRIu64 " operations, %.1f MB resident, %d files, %.1f min\n",
                            cycles, tally.Operations(), Mb(rss), fds,
                            static_cast<double>(os::MonotonicMs64() - startMs) / 60000.0);
            std::fflush(stdout);
        } while (os::MonotonicMs64() - startMs < opt.seconds * 1000);
        rssEnd = os::ResidentBytes();
        fdsEnd = os::OpenFileCount();
        world.Stop();
        hangs = watch.Hangs();
        worst = watch.WorstShare(&worstWhat, &worstMs);
    }
    os::SetLogSink(nullptr);
    const int32_t threadsAtEnd = os::ThreadCount();
    const int32_t fdsAfter = os::OpenFileCount();
    if (threadsAtEnd != threadsAtStart)
        tally.Problem("threads", std::to_string(threadsAtEnd) + " at the end, " + std::to_string(threadsAtStart) +
                                     " at the start");
    if (fdsAfter > fdsAtStart)
        tally.Problem("fds", std::to_string(fdsAfter) + " open after the kit stopped, " + std::to_string(fdsAtStart) +
                                 " at the start");
    if (rssEnd > rssBase + opt.rssSlackMb * 1024 * 1024)
        tally.Problem("rss growth", std::to_string(static_cast<int>(Mb(rssEnd - rssBase))) +
                                        " MB since the first cycle");

    const double minutes = static_cast<double>(os::MonotonicMs64() - startMs) / 60000.0;
    std::printf("kit soak: %.1f minutes, %" PRIu64 " cycles, %" PRIu64 " operations\n", minutes, cycles,
                tally.Operations());
    std::printf("hangs: %u (closest to its limit: %s, %" PRIu64 " ms, %.0f%% of the limit)\n", hangs,
                worstWhat.c_str(), worstMs, worst * 100.0);
    tally.Print(stdout);
    std::printf("kit messages: %" PRIu64 " warnings, %" PRIu64 " errors\n", warnings.load(), errors.load());
    std::printf("resident: %.1f MB after the first cycle, %.1f MB at the end, peak %.1f MB\n", Mb(rssBase),
                Mb(rssEnd), Mb(os::PeakResidentBytes()));
    std::printf("files: %d at the start, %d after the first cycle, %d at most, %d at the end, %d after the stop\n",
                fdsAtStart, fdsBase, fdsMax, fdsEnd, fdsAfter);
    std::printf("threads: %d at the start, %d at the end\n", threadsAtStart, threadsAtEnd);
    const bool clean = hangs == 0 && tally.Problems() == 0 && (opt.lenient || tally.Unexpected() == 0);
    std::printf("%s\n", clean ? "clean" : "FAILED");
    return clean ? 0 : 1;
}
