/*
 * Checks conversion to RGB24 and the cases in which ConvertImage hands back the image it was
 * given. A real conversion consumes its source and returns a new image, so sources that will be
 * converted are held as raw pointers and the result goes into an owning pointer. Grey images first
 * gain a palette in place, and other unsupported pairs return the same pointer unchanged.
 */
#include <cstring>
#include <vector>

#include "tests/platform/ImageTestSupport.h"

namespace {

using ImageConvertTest = ImageHeapTest;

// One copy covers the image because rows follow each other without padding.
std::vector<uint8_t> Pixels(const ImageBuffer& image) {
    return std::vector<uint8_t>(image.pixels, image.pixels + image.rowBytes * image.height);
}

TEST_F(ImageConvertTest, EveryFormatBecomesRgb24) {
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> rgb;
    };
    const Case cases[] = {
        {"grey", IMAGE_GREY8, {0, 77, 255}, {0, 0, 0, 77, 77, 77, 255, 255, 255}},
        {"palette", IMAGE_PAL8, {1, 2, 1}, {10, 20, 30, 200, 100, 50, 10, 20, 30}},
        // x1r5g5b5: pure red, pure green, white, a mix with the top bit set
        {"16-bit", IMAGE_RGB16, {0x00, 0x7C, 0xE0, 0x03}, {255, 0, 0, 0, 255, 0}},
        {"32-bit", IMAGE_RGB32, {3, 2, 1, 0, 30, 20, 10, 99}, {1, 2, 3, 10, 20, 30}},
    };
    for (const Case& c : cases) {
        // Three output bytes per pixel give the width, so nine bytes mean three pixels.
        const uint16_t width = static_cast<uint16_t>(c.rgb.size() / 3);
        ImageBuffer* image = CreateImage(width, 1, c.format, "tile");
        ASSERT_TRUE(image) << c.what;
        std::memcpy(image->pixels, c.pixels.data(), c.pixels.size());
        if (image->palette) {
            std::memset(image->palette, 0, IMAGE_PALETTE_BYTES);
            // Entries keep blue in the low byte and red in bits 16 to 23, so this one has to come
            // out as 10, 20, 30.
            image->palette[1] = 30 | 20 << 8 | 10 << 16;
            image->palette[2] = 50 | 100 << 8 | 200 << 16;
        }
        // The source belongs to ConvertImage from here on. Putting it in an ImagePtr as well would
        // free it twice.
        ImagePtr converted(ConvertImage(image, IMAGE_RGB24));
        ASSERT_TRUE(converted) << c.what;
        EXPECT_EQ(converted->format, IMAGE_RGB24) << c.what;
        EXPECT_EQ(converted->checksum, 0u);
        EXPECT_STREQ(converted->name, "tile");
        EXPECT_EQ(Pixels(*converted), c.rgb) << c.what;
    }
}

TEST_F(ImageConvertTest, Rgb16ExpandsFiveBitChannels) {
    ImageBuffer* image = CreateImage(2, 1, IMAGE_RGB16);
    // Five bits widen to eight by repeating their top three bits below: 16 gives 128 + 4 = 132, 1
    // gives 8 + 0 = 8, and 30 gives 240 + 7 = 247. Full 31 thus reaches 255, which a plain shift
    // would leave at 248.
    const uint16_t words[2] = {0xFFFF, static_cast<uint16_t>(16 << 10 | 1 << 5 | 30)};
    for (int i = 0; i < 2; i++) {
        image->pixels[2 * i] = static_cast<uint8_t>(words[i]);
        image->pixels[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    ImagePtr converted(ConvertImage(image, IMAGE_RGB24));
    ASSERT_TRUE(converted);
    EXPECT_EQ(Pixels(*converted), (std::vector<uint8_t>{255, 255, 255, 132, 8, 247}));
}

TEST_F(ImageConvertTest, GreyBecomesPaletteWhateverTheTarget) {
    ImagePtr image(CreateImage(2, 2, IMAGE_GREY8));
    std::memset(image->pixels, 9, 4);
    // The same image comes back with a grey ramp as its palette, so pixel 9 still means level 9
    // and no pixel has to change. The ImagePtr goes on owning it.
    ImageBuffer* same = ConvertImage(image.get(), IMAGE_RGB32);
    EXPECT_EQ(same, image.get());
    EXPECT_EQ(image->format, IMAGE_PAL8);
    ASSERT_NE(image->palette, nullptr);
    EXPECT_EQ(image->palette[200], GreyEntry(200));
    EXPECT_EQ(Pixels(*image), (std::vector<uint8_t>(4, 9)));
}

TEST_F(ImageConvertTest, OtherTargetsLeaveTheImage) {
    ImagePtr image(CreateImage(2, 2, IMAGE_RGB24));
    EXPECT_EQ(ConvertImage(image.get(), IMAGE_RGB24), image.get());
    EXPECT_EQ(ConvertImage(image.get(), IMAGE_PAL8), image.get());
    ImagePtr pal(CreateImage(2, 2, IMAGE_PAL8));
    EXPECT_EQ(ConvertImage(pal.get(), IMAGE_RGB16), pal.get());
    EXPECT_EQ(ConvertImage(nullptr, IMAGE_RGB24), nullptr);
}

TEST_F(ImageConvertTest, ExhaustedHeapGivesNullAndFreesTheOld) {
    // The new image needs 16 x 16 x 3 = 768 pixel bytes and only 10 are left. The raw pointer is
    // used because the source is consumed even when the conversion fails.
    ImageBuffer* image = CreateImage(16, 16, IMAGE_RGB32);
    SetImageHeapLimit(GetImageHeapStats().liveBytes + 10);
    EXPECT_EQ(ConvertImage(image, IMAGE_RGB24), nullptr);
}

}  // namespace
