// Heap set-up and small helpers shared by the image tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/ImageBuffer.h"

class ImageHeapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateImageHeap(), 0); }
    void TearDown() override {
        // Clears a limit set by a test, which would otherwise reach the next one.
        SetImageHeapLimit(0);
        EXPECT_EQ(GetImageHeapStats().liveBlocks, liveAtStart_) << "image memory leaked";
    }
    // Read when the fixture is constructed, before SetUp runs, as the baseline for the leak check.
    size_t liveAtStart_ = GetImageHeapStats().liveBlocks;
};

struct ImageDeleter {
    void operator()(ImageBuffer* image) const { DestroyImage(image); }
};
using ImagePtr = std::unique_ptr<ImageBuffer, ImageDeleter>;

// Repeats v in three bytes, 0x12 giving 0x121212; v must not exceed 255.
inline uint32_t GreyEntry(uint32_t v) { return v | v << 8 | v << 16; }
