/*
 * Tests the conversion of colours and alpha into texture texels, and the choice of a texture
 * format. Contrast and brightness settings become a scale and an offset, which are built into
 * lookup tables for each channel or into an adjusted palette. Alpha is then merged into finished
 * texels, where fully transparent ones get a key colour unless alpha testing is in use. The
 * functions work on plain arrays, so no device is needed.
 */
#include "render/TexturePixels.h"

#include <gtest/gtest.h>

namespace {

// The fields are flags, bits per texel, the red, green, blue and alpha masks, and a number by
// which the tests recognise the chosen format.
const TexturePixelFormat k565{TEXFMT_RGB, 16, 0xF800, 0x07E0, 0x001F, 0, 0};
const TexturePixelFormat k1555{TEXFMT_RGB | TEXFMT_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 1};
const TexturePixelFormat k4444{TEXFMT_RGB | TEXFMT_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 2};
const TexturePixelFormat kPal8{TEXFMT_PALETTE8, 8, 0, 0, 0, 0, 9};
const TexturePixelFormat kLum{TEXFMT_LUMINANCE, 16, 0, 0, 0, 0, 10};

TEST(TexturePixels, PictureSettingsAtTheDefaults) {
    const PictureSettings p = MakePictureSettings(50, 50);
    // Contrast is a scale in 256ths, so 256 leaves a channel as it is. Brightness is added
    // afterwards: 255 becomes 255 + 1 = 256, cut to the limit passed in.
    EXPECT_EQ(p.contrast, 256);
    EXPECT_EQ(p.brightness, 1);
    EXPECT_EQ(AdjustChannel(255, p, 256), 256);
    EXPECT_EQ(AdjustChannel(255, p, 255), 255);
    EXPECT_EQ(AdjustChannel(0, p, 256), 1);
    const PictureSettings dark = MakePictureSettings(0, 0);
    EXPECT_EQ(dark.contrast, 128);
    EXPECT_EQ(dark.brightness, -49);
    // Half of 10 is 5, and 5 - 49 is negative, so the result is held at 0.
    EXPECT_EQ(AdjustChannel(10, dark, 256), 0);
}

TEST(TexturePixels, TrueColourTablesReachTheFullMasks) {
    TexelTables t;
    BuildTrueColourTables(k565, MakePictureSettings(50, 50), t);
    // White reaches the full mask because the channel may go up to 256: 256 x mask >> 8 is the
    // mask itself. With 255, red would stop one step short at 0xF000.
    EXPECT_EQ(t.red[255] | t.green[255] | t.blue[255], 0xFFFF);
    EXPECT_EQ(t.red[0] | t.green[0] | t.blue[0], 0);  // v = 1 is below one step of 5 or 6 bits
    BuildTrueColourTables(k1555, MakePictureSettings(50, 50), t);
    EXPECT_EQ(t.red[0], 0x8000);  // the red table carries the opaque alpha
    EXPECT_EQ(t.red[128], 0x8000 | ((129u * 0x7C00u >> 8) & 0x7C00u));
}

TEST(TexturePixels, PaletteTablesUseTheAdjustedEntries) {
    uint8_t palette[1024] = {};
    // A palette entry takes four bytes, with blue first and red third.
    palette[5 * 4 + 0] = 255;  // blue
    palette[5 * 4 + 2] = 255;  // red
    TexelTables t;
    BuildPaletteTables(k565, MakePictureSettings(50, 50), palette, t);
    // Palette entries are bytes and stop at 255, so full red becomes 0xF000 here and not 0xF800 as
    // in the true colour tables.
    EXPECT_EQ(t.red[5], (255u * 0xF800u >> 8) & 0xF800u);
    EXPECT_EQ(t.blue[5], (255u * 0x1Fu >> 8) & 0x1Fu);
    EXPECT_EQ(t.green[5], 0);
    uint8_t adjusted[1024];
    AdjustPalette(palette, MakePictureSettings(0, 100), adjusted);
    EXPECT_EQ(adjusted[5 * 4 + 0], 178);  // (255 x 128 >> 8) + 51
    EXPECT_EQ(adjusted[0], 51);
}

TEST(TexturePixels, KeyColourAndAlphaBits) {
    // Each channel is scaled inside its own mask and then cut to it, so no bits spill into a
    // neighbour: 0x3000 for red, 0x0120 for green and 4 for blue, together 0x3124.
    EXPECT_EQ(TextureKeyColour(k565), ((0xF800u * 50 / 255) & 0xF800u) | ((0x07E0u * 40 / 255) & 0x07E0u) |
                                          ((0x1Fu * 40 / 255) & 0x1Fu));
    EXPECT_EQ(AlphaBitsFor(255, 0x8000), 0x8000);
    EXPECT_EQ(AlphaBitsFor(0, 0x8000), 0);
    // A single alpha bit is set for 127 but not for 100, so the cut lies between them.
    EXPECT_EQ(AlphaBitsFor(127, 0x8000), 0x8000);
    EXPECT_EQ(AlphaBitsFor(100, 0x8000), 0);
    EXPECT_EQ(AlphaBitsFor(255, 0xF000), 0xF000);
    EXPECT_EQ(AlphaBitsFor(0, 0xF000), 0);
}

TEST(TexturePixels, ZeroAlphaTexelsAreKeyedUnlessAlphaTesting) {
    const uint8_t alpha[3] = {0, 255, 100};
    uint16_t texels[3] = {0x8FFF, 0x8FFF, 0x8FFF};
    ApplyAlphaToTexels(texels, alpha, 3, k1555, false);
    EXPECT_EQ(texels[0], TextureKeyColour(k1555));
    EXPECT_EQ(texels[1], 0x8FFF);
    // Alpha 100 is too low for the single alpha bit, so this texel counts as transparent and is
    // keyed like the one with alpha 0.
    EXPECT_EQ(texels[2], TextureKeyColour(k1555));
    uint16_t kept[3] = {0x8FFF, 0x8FFF, 0x8FFF};
    ApplyAlphaToTexels(kept, alpha, 3, k1555, true);
    // With alpha testing the colour stays and only the top bit is cleared, since the test itself
    // will drop the texel.
    EXPECT_EQ(kept[0], 0x0FFF);
}

struct FormatCase {
    const char* name;
    std::vector<TexturePixelFormat> offered;
    bool wantAlpha, smoothAlpha, wantPalette;
    int32_t wantDeviceFormat;  // -1 = none found
};

class TextureFormatChoiceTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TextureFormatChoiceTest, Chooses) {
    const FormatCase& c = GetParam();
    TextureFormatChoice choice;
    choice.wantAlpha = c.wantAlpha;
    choice.smoothAlpha = c.smoothAlpha;
    choice.wantPalette = c.wantPalette;
    const bool found = ChooseTextureFormat(c.offered, choice);
    EXPECT_EQ(found, c.wantDeviceFormat >= 0);
    // The chosen format is looked at only after a success.
    if (found) {
        EXPECT_EQ(choice.format.deviceFormat, c.wantDeviceFormat);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TextureFormatChoiceTest,
    ::testing::Values(FormatCase{"smooth_prefers_4444", {k565, k1555, k4444}, true, true, false, 2},
                      FormatCase{"sharp_prefers_1555", {k565, k1555, k4444}, true, false, false, 1},
                      FormatCase{"sharp_prefers_1555_any_order", {k4444, k1555}, true, false, false, 1},
                      FormatCase{"smooth_keeps_4444_any_order", {k4444, k1555}, true, true, false, 2},
                      FormatCase{"colour_takes_last_rgb", {k565, k1555, k4444, kLum}, false, false, false, 0},
                      FormatCase{"palette_first_palette", {k565, kPal8}, false, false, true, 9},
                      FormatCase{"palette_none_offered", {k565, k1555}, false, false, true, -1},
                      FormatCase{"alpha_none_offered", {k565, kLum}, true, false, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TexturePixels, StretchCoversTheWholeSurface) {
    const uint16_t src[4] = {1, 2, 3, 4};
    uint16_t dst[16];
    // Each source texel fills a 2 x 2 block, so the four corners of the larger surface hold the
    // four source texels.
    StretchTexels(src, 2, 2, dst, 4, 4);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[3], 2);
    EXPECT_EQ(dst[12], 3);
    EXPECT_EQ(dst[15], 4);
}

}  // namespace
