// Inputs the fuzzers found that the image readers once handled badly, kept
// as bytes so they stay fixed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "os/Process.h"
#include "platform/DataStream.h"
#include "tests/platform/ImageTestSupport.h"

namespace {

// A data stream over a temporary file that notes the largest read it was asked for.
class WatchedStream : public DataStream {
public:
    int32_t Read(void* buffer, uint32_t count) override {
        if (count > largestRead) largestRead = count;
        return DataStream::Read(buffer, count);
    }
    uint32_t largestRead = 0;
};

class FuzzRegressionImage : public ImageHeapTest {
protected:
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        ImageHeapTest::TearDown();
    }
    // Opens a stream over the bytes.
    void Open(WatchedStream& stream, const std::vector<uint8_t>& bytes) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("trelk-fuzzreg-" + std::to_string(os::ProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                    .string();
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        ASSERT_EQ(std::fclose(f), 0);
        ASSERT_EQ(stream.Open(path_.c_str(), "rb", 0), kStreamOk);
    }
    std::string path_;
};

// A 42-byte stream: the info header of a 32-bit picture 32061 x -16624 and
// nothing else. With the rows 622 bytes after the header the skip lands past
// the end of the stream; the reader once took that as "no limit" and asked
// for 2 GB of rows.
TEST_F(FuzzRegressionImage, StreamBitmapRowsPastTheEndAreRefusedBeforeAllocating) {
    const std::vector<uint8_t> bytes = {
        0x61, 0xa0, 0x00, 0x13, 0x3d, 0x7d, 0x00, 0x00, 0x10, 0xbf, 0xff, 0xff, 0xff, 0x00,
        0x20, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,
    };
    ASSERT_EQ(bytes.size(), 42u);
    WatchedStream stream;
    Open(stream, bytes);
    EXPECT_EQ(ReadImageFromStream(&stream, 622), nullptr);
    EXPECT_LE(stream.largestRead, bytes.size());
}

}  // namespace
