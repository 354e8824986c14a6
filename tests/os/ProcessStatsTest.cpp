// What the process holds: resident memory that grows with touched pages, and
// open files counted one by one, threads and the CPU they use.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "os/ProcessStats.h"

TEST(ProcessStats, ResidentMemoryAndOpenFiles) {
    const uint64_t before = os::ResidentBytes();
    ASSERT_GT(before, 0u);
    std::vector<char> block(64u << 20);
    std::memset(block.data(), 1, block.size());  // the pages are touched, so resident
    EXPECT_GE(os::ResidentBytes(), before + (32u << 20));
    EXPECT_GE(os::PeakResidentBytes(), os::ResidentBytes() - (1u << 20));

    const int32_t files = os::OpenFileCount();
    ASSERT_GT(files, 0);
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(os::OpenFileCount(), files + 1);
    close(fd);
    EXPECT_EQ(os::OpenFileCount(), files);
}

TEST(ProcessStats, ThreadsComeAndGo) {
    const int32_t before = os::ThreadCount();
    ASSERT_GT(before, 0);
    std::atomic<bool> go{false};
    std::thread t([&] {
        while (!go) std::this_thread::yield();
    });
    EXPECT_EQ(os::ThreadCount(), before + 1);
    go = true;
    t.join();
    EXPECT_EQ(os::ThreadCount(), before);
}

// A busy thread shows up in the list and its CPU time grows; an idle one's barely does.
TEST(ProcessStats, ThreadIdsAndTheirCpuTime) {
    const std::vector<int32_t> before = os::ThreadIds();
    ASSERT_FALSE(before.empty());
    std::atomic<int32_t> tid{0};
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        tid = static_cast<int32_t>(gettid());
        volatile uint64_t n = 0;
        while (!stop.load()) n = n + 1;
    });
    while (tid.load() == 0) std::this_thread::yield();
    const std::vector<int32_t> during = os::ThreadIds();
    EXPECT_EQ(std::find(before.begin(), before.end(), tid.load()), before.end());
    EXPECT_NE(std::find(during.begin(), during.end(), tid.load()), during.end());
    const uint64_t start = os::ThreadCpuNs(tid.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t later = os::ThreadCpuNs(tid.load());
    stop = true;
    busy.join();
    EXPECT_GT(later, start + 5'000'000u);  // a spinning thread runs for part of 50 ms at least
    EXPECT_EQ(os::ThreadCpuNs(-1), 0u);
}
