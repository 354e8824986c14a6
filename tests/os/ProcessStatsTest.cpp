// What the process holds: resident memory that grows with touched pages, and
// open files counted one by one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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
