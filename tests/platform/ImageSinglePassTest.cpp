// The image paths of the world load against plain per-byte forms of the same
// rules: the end-around-carry checksum, bottom-up rows turned red-green-blue,
// and half-size levels.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/ByteOrder.h"
#include "platform/ImageBuffer.h"
#include "tools/BmpWriter.h"

namespace {

// Starts from the pixel byte count, adds the palette size and entries if there is a palette, then
// the pixels as little-endian words. Bytes after the last whole word are not summed: 7 pixel bytes
// give one word, and the last three count only through the length.
uint32_t PlainChecksum(const ImageBuffer& image) {
    const uint32_t pixelBytes = static_cast<uint32_t>(image.height) * image.rowBytes;
    uint32_t sum = pixelBytes;
    // A sum smaller than before means the addition wrapped, and the lost carry goes back in at the
    // bottom: 0xFFFFFFFF plus 2 wraps to 1 and becomes 2.
    auto add = [&sum](uint32_t v) {
        const uint32_t before = sum;
        sum += v;
        if (sum < before) sum += 1;
    };
    if (image.palette) {
        add(static_cast<uint32_t>(IMAGE_PALETTE_BYTES));
        for (size_t i = 0; i < IMAGE_PALETTE_ENTRIES; i++) add(image.palette[i]);
    }
    for (uint32_t w = 0; w < pixelBytes / 4; w++) add(ReadU32LE(image.pixels + 4 * w));
    return sum;
}

// Each test gets a heap of its own. Images are raw pointers here, so every test destroys them
// before the heap goes.
class ImageSinglePass : public ::testing::Test {
protected:
    void SetUp() override { CreateImageHeap(); }
    void TearDown() override { DestroyImageHeap(); }
};

TEST_F(ImageSinglePass, ChecksumMatchesTheWordByWordSum) {
    std::mt19937 rng(2);
    const uint32_t formats[] = {IMAGE_PAL8, IMAGE_GREY8, IMAGE_RGB16, IMAGE_RGB24, IMAGE_RGB32};
    for (int n = 0; n < 60; ++n) {
        // Five formats and three fills share no factor, so the 60 rounds meet each of the 15 pairs
        // four times.
        const uint32_t format = formats[n % 5];
        ImageBuffer* image = CreateImage(static_cast<uint16_t>(1 + rng() % 70), static_cast<uint16_t>(1 + rng() % 70),
                                         format, "");
        ASSERT_NE(image, nullptr);
        const size_t bytes = static_cast<size_t>(image->rowBytes) * image->height;
        // Random, all ones (a carry at every word) or all zeros.
        const int fill = n % 3;
        for (size_t i = 0; i < bytes; ++i)
            image->pixels[i] = fill == 0 ? static_cast<uint8_t>(rng()) : fill == 1 ? 0xFF : 0x00;
        // Palette entries are random in the all-zero round too; only the all-ones round fixes
        // them.
        if (image->palette)
            for (size_t i = 0; i < IMAGE_PALETTE_ENTRIES; ++i) image->palette[i] = fill == 1 ? 0xFFFFFFFFu : rng();
        EXPECT_EQ(ComputeImageChecksum(*image), PlainChecksum(*image)) << n;
        DestroyImage(image);
    }
    // A total that is a whole multiple of 2^32 - 1 shows as all ones.
    ImageBuffer* one = CreateImage(1, 1, IMAGE_RGB32, "");
    ASSERT_NE(one, nullptr);
    // The sum starts at 4, the byte count of one 32-bit pixel, so this word brings it to exactly
    // 0xFFFFFFFF without a wrap. A checksum that reduced by remainder would give 0 instead.
    WriteU32LE(one->pixels, 0xFFFFFFFFu - 4);
    EXPECT_EQ(PlainChecksum(*one), 0xFFFFFFFFu);
    EXPECT_EQ(ComputeImageChecksum(*one), 0xFFFFFFFFu);
    DestroyImage(one);
}

// Stream bitmaps of every width from 1 to 13: rows come bottom-up at a 16-bit
// stride and leave as top-down red-green-blue.
TEST_F(ImageSinglePass, StreamRowsTurnAroundByteForByte) {
    std::mt19937 rng(6);
    for (uint32_t width = 1; width <= 13; ++width) {
        const uint32_t height = 1 + rng() % 6;
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        for (auto& b : rgb) b = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> bytes = tools::WriteStreamBitmap(tools::BmpFromRgb24(width, height, rgb));
        ImageBuffer* image = CreateImageFromStreamBytes(bytes.data(), bytes.size(), 0, nullptr);
        ASSERT_NE(image, nullptr) << width;
        ASSERT_EQ(image->format, static_cast<uint32_t>(IMAGE_RGB24));
        // Rounds the row up to whole 16-bit units: width 1 has 3 bytes and a stride of 4, width 2
        // has 6 bytes and needs no padding.
        const size_t stride = ((24 * width + 15) / 16) * 2;
        for (uint32_t y = 0; y < height; ++y) {
            // Skips the 40-byte header and takes rows from the end, so y = 0 reads the last stored
            // row. The comparison below also swaps the outer bytes of each pixel.
            const uint8_t* src = bytes.data() + 40 + (height - 1 - y) * stride;
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(image->pixels[y * image->rowBytes + 3 * x + c], src[3 * x + 2 - c])
                        << width << " " << x << "," << y;
        }
        // The loader must have stored the checksum of the turned pixels, not of the stream bytes.
        EXPECT_EQ(image->checksum, PlainChecksum(*image));
        DestroyImage(image);
    }
}

// Each level's bytes are the truncated mean of the 2 x 2 bytes above them.
TEST_F(ImageSinglePass, HalfLevelsAreMeansOfFourBytes) {
    std::mt19937 rng(12);
    for (uint32_t format : {IMAGE_RGB24, IMAGE_RGB32, IMAGE_GREY8}) {
        // Sides 6, 10 and 14 halve once and stop at an odd side, while 64 reaches all five levels,
        // down to 4.
        for (uint16_t side : {2, 6, 10, 14, 64}) {
            ImageBuffer* image = CreateImage(side, side, format, "");
            ASSERT_NE(image, nullptr);
            for (size_t i = 0; i < static_cast<size_t>(image->rowBytes) * side; ++i)
                image->pixels[i] = static_cast<uint8_t>(rng());
            ASSERT_EQ(BuildMipChain(image, 5), 0);
            const uint32_t bpp = ImageBytesPerPixel(format);
            // Each level is compared with the one directly above it, not with the top image,
            // because truncation at every step makes those two means differ.
            for (const ImageBuffer* up = image; up->next; up = up->next) {
                const ImageBuffer* down = up->next;
                ASSERT_EQ(down->width, up->width / 2);
                for (uint32_t y = 0; y < down->height; ++y)
                    for (uint32_t x = 0; x < down->width * bpp; ++x) {
                        // Here x counts bytes, so x / bpp is the pixel and x % bpp the channel.
                        // With three bytes a pixel, x = 4 is channel 1 of pixel 1 and starts at
                        // byte 7 of the upper row; its right neighbour is at byte 10.
                        const uint8_t* a = up->pixels + 2 * y * up->rowBytes + (x / bpp) * 2 * bpp + x % bpp;
                        const uint8_t* b = a + up->rowBytes;
                        // The bytes are added as ints, at most 1020, so the sum cannot wrap before
                        // the shift.
                        const uint32_t mean = (a[0] + a[bpp] + b[0] + b[bpp]) >> 2;
                        ASSERT_EQ(down->pixels[y * down->rowBytes + x], mean) << format << " " << side;
                    }
            }
            DestroyImage(image);
        }
    }
}

}  // namespace
