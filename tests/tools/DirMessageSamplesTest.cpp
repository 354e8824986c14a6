/*
 * Sends every sample message, a leading number followed by its bytes, through a round trip whose
 * two packed results must agree.
 */
#include "BoreaApi/QELEventLog.h"
#include "os/PathsTempFolder.h"
#include "tools/DirMessageSamples.h"

#include <gtest/gtest.h>

TEST(DirMessageSamples, EverySeedReadsAndPacksToItself) {
    os::TempFolder dir;
    QELEventLog::SetFolder(dir.Path());
    const auto seeds = tools::DirMessageSeeds();
    ASSERT_EQ(seeds.size(), 20u);
    for (const auto& s : seeds) {
        SCOPED_TRACE(static_cast<int>(s[0]));
        std::vector<uint8_t> first, second;
        bool slashes = false;
        ASSERT_TRUE(tools::DirMessageRoundTrip(s[0], s.data() + 1, s.size() - 1, first, second, slashes));
        EXPECT_EQ(first, second);
        // Number 18 need not reproduce its seed byte for byte; it only has to give the same bytes
        // on both passes.
        if (s[0] != 18) {
            EXPECT_EQ(first, std::vector<uint8_t>(s.begin() + 1, s.end()));
        }
    }
    // A truncated seed is refused, never a crash.
    std::vector<uint8_t> first, second;
    bool slashes = false;
    // Only the first 9 bytes after the leading number are passed, so the message ends early.
    EXPECT_FALSE(tools::DirMessageRoundTrip(10, seeds[10].data() + 1, 9, first, second, slashes));
}
