// The display scope of the renderer tests ends what a test started even when
// the test stops at a failed assertion.
#include "tests/support/DisplayScope.h"

#include "os/RecordingRenderDevice.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

namespace {

void StartLoadAndFail() {
    os::RecordingRenderDevice device;
    testsupport::DisplayScope display(&device);
    ASSERT_EQ(display.Start(), 0);
    ImageBuffer* image = CreateImage(2, 2, IMAGE_RGB24, "");
    ASSERT_NE(image, nullptr);
    TextureHandle a = 0, b = 0;
    ASSERT_EQ(CreateNamedTexture("kept", image, &a, 1), 0);
    ASSERT_EQ(CreateNamedTexture("kept", nullptr, &b, 1), 0);  // the same texture, taken twice
    ASSERT_NE(gRenderState.device, nullptr);
    ASSERT_TRUE(false) << "stops here";
}

TEST(DisplayScope, EndsTexturesDeviceAndHeapAfterAFailedAssertion) {
    EXPECT_FATAL_FAILURE(StartLoadAndFail(), "stops here");
    EXPECT_EQ(gTextureRecords, nullptr);
    for (TextureHandle h = 1; h <= 4; ++h) EXPECT_EQ(GetTextureHandleRecord(h), nullptr) << h;
    EXPECT_EQ(gRenderState.device, nullptr);
    EXPECT_EQ(GetImageHeapStats().liveBlocks, 0u);
    // A second scope starts clean on the same machine state.
    os::RecordingRenderDevice device;
    testsupport::DisplayScope display(&device);
    EXPECT_EQ(display.Start(), 0);
}

}  // namespace
