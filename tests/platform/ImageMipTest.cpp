/*
 * Checks BuildMipChain from the outside: which image sizes it refuses, how many levels it links,
 * what bytes a half-size level holds and what is left when the heap runs out. A test creates a top
 * image, fills its pixels, builds the chain and then follows the next pointers. The fixture opens
 * the image heap before a test and counts its live blocks afterwards, so images are held in an
 * ImagePtr that frees them before that count.
 */
#include <cstring>
#include <vector>

#include "tests/platform/ImageTestSupport.h"

namespace {

using ImageMipTest = ImageHeapTest;

// Counts the image passed in as well, so a lone image gives 1 and null gives 0.
int ChainLength(const ImageBuffer* image) {
    int n = 0;
    for (; image; image = image->next) n++;
    return n;
}

TEST_F(ImageMipTest, ChainLengthsAndRefusals) {
    struct Case {
        uint16_t width, height;
        // Counts the top image too, so 0 and 1 both add nothing. Asking 10 of an 8 x 8 image gives
        // 8, 4, 2, 1, a chain of 4. An odd side refuses only at the top: 3 x 3 returns -1, while
        // 12 x 12 stops at 3 and returns 0.
        int levels;
        int32_t result;
        int chain;
    };
    const Case cases[] = {
        {64, 32, 5, -1, 1}, {3, 3, 5, -1, 1}, {2, 2, 5, 0, 2},  {64, 64, 5, 0, 5},
        {8, 8, 10, 0, 4},   {8, 8, 1, 0, 1},  {8, 8, 0, 0, 1},  {12, 12, 5, 0, 3},  // 12 -> 6 -> 3
    };
    for (const Case& c : cases) {
        ImagePtr image(CreateImage(c.width, c.height, IMAGE_RGB24, "mip"));
        std::memset(image->pixels, 0, image->rowBytes * image->height);
        EXPECT_EQ(BuildMipChain(image.get(), c.levels), c.result) << c.width << "x" << c.height;
        EXPECT_EQ(ChainLength(image.get()), c.chain) << c.width << "x" << c.height << " levels " << c.levels;
        for (const ImageBuffer* l = image.get(); l->next; l = l->next) {
            EXPECT_EQ(l->next->width, l->width / 2);
            EXPECT_EQ(l->next->format, l->format);
            EXPECT_STREQ(l->next->name, "mip");
        }
    }
}

TEST_F(ImageMipTest, ExistingChainIsKept) {
    ImagePtr image(CreateImage(4, 4, IMAGE_GREY8));
    std::memset(image->pixels, 0, 16);
    ASSERT_EQ(BuildMipChain(image.get(), 2), 0);
    ImageBuffer* level = image->next;
    // A 4 x 4 image has room for a third level, 1 x 1, so the null next pointer below shows that
    // the second call did not extend the chain.
    EXPECT_EQ(BuildMipChain(image.get(), 5), 0);
    EXPECT_EQ(image->next, level);
    EXPECT_EQ(level->next, nullptr);
}

TEST_F(ImageMipTest, BoxFilterPerFormat) {
    struct Case {
        uint32_t format;
        std::vector<uint8_t> top;   // 2 x 2
        std::vector<uint8_t> half;  // 1 x 1
    };
    // Packs three 5-bit channels under one top bit and stores the word low byte first.
    const auto w16 = [](uint32_t r, uint32_t g, uint32_t b, uint32_t top) {
        const uint32_t w = top << 15 | r << 10 | g << 5 | b;
        return std::vector<uint8_t>{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    };
    std::vector<uint8_t> rgb16;
    // Red sums to 62, green to 15 and blue to 5, which give 15, 3 and 1 after the shift by two.
    // The top bit is not averaged: one set bit in four would truncate to 0, yet 1 is expected.
    for (auto px : {w16(31, 0, 1, 1), w16(30, 4, 1, 0), w16(0, 8, 1, 0), w16(1, 3, 2, 0)})
        rgb16.insert(rgb16.end(), px.begin(), px.end());
    const Case cases[] = {
        {IMAGE_GREY8, {1, 2, 3, 5}, {2}},  // 11 >> 2, truncating
        {IMAGE_RGB24, {0, 10, 255, 1, 10, 255, 2, 10, 255, 4, 13, 254}, {1, 10, 254}},
        {IMAGE_RGB32, {4, 0, 0, 9, 4, 0, 0, 9, 4, 0, 0, 9, 5, 3, 3, 9}, {4, 0, 0, 9}},
        {IMAGE_RGB16, rgb16, w16(15, 3, 1, 1)},
    };
    for (const Case& c : cases) {
        ImagePtr image(CreateImage(2, 2, c.format));
        std::memcpy(image->pixels, c.top.data(), c.top.size());
        ASSERT_EQ(BuildMipChain(image.get(), 2), 0);
        ASSERT_TRUE(image->next);
        EXPECT_EQ(std::vector<uint8_t>(image->next->pixels, image->next->pixels + c.half.size()), c.half)
            << std::hex << c.format;
    }
}

// A palette level keeps the palette and matches the mean of the odd row only.
TEST_F(ImageMipTest, PaletteLevelUsesTheOddRow) {
    ImagePtr image(CreateImage(2, 2, IMAGE_PAL8));
    std::memset(image->palette, 0, IMAGE_PALETTE_BYTES);
    image->palette[1] = 0x00FF0000;  // red
    image->palette[2] = 0x000000FF;  // blue
    image->palette[3] = 0x00800080;  // purple: the mean of red and blue
    image->palette[4] = 0x0000FF00;  // green
    const uint8_t px[4] = {4, 4, 1, 2};  // even row green, odd row red + blue
    std::memcpy(image->pixels, px, 4);
    ASSERT_EQ(BuildMipChain(image.get(), 2), 0);
    ASSERT_TRUE(image->next);
    // Indices 1 and 2 average to about half red and half blue, which entry 3 matches best.
    // Averaging the indices themselves, or taking the even row, would give another answer.
    EXPECT_EQ(image->next->pixels[0], 3);
    EXPECT_EQ(image->next->palette[4], 0x0000FF00u);
    EXPECT_NE(image->next->palette, image->palette);
}

TEST_F(ImageMipTest, ExhaustedHeapKeepsWhatWasBuilt) {
    ImagePtr image(CreateImage(8, 8, IMAGE_GREY8));
    std::memset(image->pixels, 0, 64);
    const size_t level4 = sizeof(ImageBuffer) + 16;
    // Leaves room for the 4 x 4 level and 8 bytes more. The 2 x 2 level needs another ImageBuffer
    // header and does not fit, so the chain ends at two levels while the call still returns 0.
    SetImageHeapLimit(GetImageHeapStats().liveBytes + level4 + 8);
    EXPECT_EQ(BuildMipChain(image.get(), 5), 0);
    EXPECT_EQ(ChainLength(image.get()), 2);
    ImagePtr other(CreateImage(8, 8, IMAGE_GREY8));
    EXPECT_EQ(other, nullptr);
}

}  // namespace
