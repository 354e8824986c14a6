/*
 * Checks how image buffers are laid out, allocated, freed, checksummed and matched against
 * palettes. An image is one heap block holding header, optional palette and pixels in that order,
 * while mip levels and an attached palette are blocks of their own. The heap is shared state, so
 * tests compare live blocks with the count at the start and one of them puts back the heap it
 * destroys. Grey ramp and nearest colour lookups work on plain arrays and need no heap.
 */
#include <cstring>

#include "tests/platform/ImageTestSupport.h"

namespace {

using ImageBufferTest = ImageHeapTest;

TEST_F(ImageBufferTest, CreateLaysOutHeaderPaletteAndPixels) {
    struct Case {
        uint32_t format;
        uint32_t bpp;
        bool palette;
    };
    const Case cases[] = {{IMAGE_PAL8, 1, true},
                          {IMAGE_GREY8, 1, false},
                          {IMAGE_RGB16, 2, false},
                          {IMAGE_RGB24, 3, false},
                          {IMAGE_RGB32, 4, false}};
    for (const Case& c : cases) {
        // Rows carry no padding: five RGB24 pixels take 15 bytes, not 16. Code that walks an image
        // relies on rowBytes being exactly width times pixel size.
        ImagePtr image(CreateImage(5, 3, c.format, "brick"));
        ASSERT_TRUE(image) << std::hex << c.format;
        EXPECT_EQ(image->rowBytes, 5 * c.bpp);
        EXPECT_EQ(image->next, nullptr);
        EXPECT_EQ(image->checksum, 0u);
        EXPECT_STREQ(image->name, "brick");
        const uint8_t* after = reinterpret_cast<const uint8_t*>(image.get()) + sizeof(ImageBuffer);
        if (c.palette) {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(image->palette), after);
            EXPECT_EQ(image->pixels, after + IMAGE_PALETTE_BYTES);
        } else {
            EXPECT_EQ(image->palette, nullptr);
            EXPECT_EQ(image->pixels, after);
        }
    }
}

TEST_F(ImageBufferTest, CreateRejectsEmptySizesUnknownFormatsAndExhaustion) {
    EXPECT_EQ(CreateImage(0, 4, IMAGE_RGB24), nullptr);
    EXPECT_EQ(CreateImage(4, 0, IMAGE_RGB24), nullptr);
    EXPECT_EQ(CreateImage(4, 4, 0x123), nullptr);
    // 64 x 64 RGB24 pixels need 12288 bytes, far over the limit, so creation has to return null.
    SetImageHeapLimit(100);
    EXPECT_EQ(CreateImage(64, 64, IMAGE_RGB24), nullptr);
}

TEST_F(ImageBufferTest, NamesAreCutTo127Characters) {
    ImageBuffer templ{};
    templ.width = 1;
    templ.height = 1;
    templ.format = IMAGE_GREY8;
    // The whole array is filled, so the copy has to stop at 127 characters and add the terminator
    // itself.
    std::memset(templ.name, 'x', sizeof(templ.name));  // not terminated
    ImagePtr image(CreateImage(templ));
    ASSERT_TRUE(image);
    EXPECT_EQ(std::strlen(image->name), 127u);
}

TEST_F(ImageBufferTest, DestroyFreesChainAndSeparatePalette) {
    ImagePtr top(CreateImage(4, 4, IMAGE_GREY8));
    ASSERT_TRUE(top);
    std::memset(top->pixels, 7, 16);
    // Level sizes are 4 x 4, 2 x 2 and 1 x 1. The palette attached afterwards cannot lie inside
    // the existing image block, so it counts as a fourth one, and freeing the top image has to
    // release all four.
    ASSERT_EQ(BuildMipChain(top.get(), 3), 0);
    AttachGreyPalette(top.get());
    EXPECT_EQ(top->format, IMAGE_PAL8);
    EXPECT_EQ(GetImageHeapStats().liveBlocks, liveAtStart_ + 4);  // three levels and one palette
    DestroyImage(nullptr);
}

TEST_F(ImageBufferTest, WithoutHeapNothingIsAllocated) {
    // Creating an image and destroying the heap again both have to cope with there being no heap.
    // It is created again at the end for the code that runs after this body.
    DestroyImageHeap();
    EXPECT_EQ(CreateImage(2, 2, IMAGE_RGB24), nullptr);
    EXPECT_EQ(DestroyImageHeap(), 0);
    CreateImageHeap();
}

// Checksum: seeded with the pixel byte count (+1024 with a palette), then the
// palette words and whole pixel words with the carry folded back in.
TEST_F(ImageBufferTest, ChecksumTable) {
    {
        ImagePtr image(CreateImage(1, 1, IMAGE_RGB24));
        std::memset(image->pixels, 0xFF, 3);
        EXPECT_EQ(ComputeImageChecksum(*image), 3u);  // a short row adds no word
    }
    {
        // The row holds one whole little-endian word, 0x04030201. Bytes 5 and 6 do not fill
        // another and count only through the seed of 6.
        ImagePtr image(CreateImage(2, 1, IMAGE_RGB24));
        const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
        std::memcpy(image->pixels, px, 6);
        EXPECT_EQ(ComputeImageChecksum(*image), 6u + 0x04030201u);
    }
    {
        ImagePtr image(CreateImage(2, 1, IMAGE_RGB32));
        std::memset(image->pixels, 0xFF, 8);
        // 8 + 0xFFFFFFFF = 7 carry 1 -> 8; + 0xFFFFFFFF = 7 carry 1 -> 8
        EXPECT_EQ(ComputeImageChecksum(*image), 8u);
    }
    {
        // The seed is 4 pixel bytes plus 1024. With the other words zero, the single palette entry
        // shows up unchanged in the sum.
        ImagePtr image(CreateImage(4, 1, IMAGE_PAL8));
        for (uint32_t i = 0; i < 256; i++) image->palette[i] = 0;
        image->palette[0] = 0x00010203;
        std::memset(image->pixels, 0, 4);
        EXPECT_EQ(ComputeImageChecksum(*image), 4u + 1024u + 0x00010203u);
    }
}

TEST(ImagePalette, GreyRampRules) {
    uint32_t up[256], down[256], mixed[256], tinted[256];
    for (uint32_t i = 0; i < 256; i++) {
        up[i] = GreyEntry(i);
        down[i] = GreyEntry(255 - i);
        // Each entry may hold either its index or 255 minus its index, so a table that switches
        // between the two directions still passes.
        mixed[i] = (i & 1) ? up[i] : down[i];
        tinted[i] = up[i];
    }
    // One channel is off by one, which is enough to make the entry not grey. Testing 200 entries
    // covers 0 to 199 and stops just before it.
    tinted[200] = 200 | 201 << 8 | 200 << 16;
    EXPECT_TRUE(IsGreyRamp(up, 256));
    EXPECT_TRUE(IsGreyRamp(down, 256));
    EXPECT_TRUE(IsGreyRamp(mixed, 256));
    EXPECT_FALSE(IsGreyRamp(tinted, 256));
    EXPECT_TRUE(IsGreyRamp(tinted, 200));  // only the entries tested count
}

TEST(ImagePalette, NearestIndex) {
    uint32_t palette[256] = {};
    palette[10] = 0x00FF0000;  // red
    palette[20] = 0x0000FF00;  // green
    palette[30] = 0x000000FF;  // blue
    palette[0] = 0x00808080;
    EXPECT_EQ(FindNearestPaletteIndex(palette, 250, 10, 0), 10);
    EXPECT_EQ(FindNearestPaletteIndex(palette, 0, 240, 20), 20);
    EXPECT_EQ(FindNearestPaletteIndex(palette, 5, 5, 255), 30);
    EXPECT_EQ(FindNearestPaletteIndex(palette, 0, 0, 0), 1);  // black: first zero entry after 0
}

}  // namespace
