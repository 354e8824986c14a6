// Texel formats, the choice among the device's formats, and the tables that
// turn picture pixels into 16-bit texels with the player's picture settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Flags of a texture pixel format as the device offers it.
constexpr uint32_t TEXFMT_RGB = 0x1;
constexpr uint32_t TEXFMT_ALPHAPIXELS = 0x2;
constexpr uint32_t TEXFMT_PALETTE8 = 0x4;
constexpr uint32_t TEXFMT_LUMINANCE = 0x8;
constexpr uint32_t TEXFMT_BUMPMAP = 0x10;
constexpr uint32_t TEXFMT_FOURCC = 0x20;

struct TexturePixelFormat {
    uint32_t flags = 0;
    int32_t bits = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
    int32_t deviceFormat = 0;  // the device's own code for this format
};

// What RestoreTexture asks of the format search, and what it found.
struct TextureFormatChoice {
    int32_t bitsWanted = 16;
    bool wantAlpha = false;
    bool smoothAlpha = false;
    bool wantPalette = false;
    bool found = false;
    TexturePixelFormat format;
};

// Enumeration callback: looks at one offered format. Returns false to stop
// the enumeration.
bool EnumTextureFormatCallback(const TexturePixelFormat& format, TextureFormatChoice& choice);

// Runs the callback over every offered format in order; returns choice.found.
bool ChooseTextureFormat(const std::vector<TexturePixelFormat>& formats, TextureFormatChoice& choice);

// Picture settings from the two settings words at offsets 152 and 156.
struct PictureSettings {
    int32_t contrast = 256;  // 8.8 fixed-point factor
    int32_t brightness = 1;  // added after scaling
};
PictureSettings MakePictureSettings(int32_t value152, int32_t value156);

// One channel value through the picture settings; limit is 255 for palette
// entries and 256 for true-colour bytes (so that 255 reaches the full mask).
int32_t AdjustChannel(int32_t value, const PictureSettings& picture, int32_t limit);

// Three 256-entry lookup tables: a texel is red[r] | green[g] | blue[b]. The
// red table carries the alpha mask, so texels start opaque.
struct TexelTables {
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// Tables for 24-bit pixels: indexed by channel byte.
void BuildTrueColourTables(const TexturePixelFormat& format, const PictureSettings& picture,
                           TexelTables& tables);
// Tables for palette pictures: indexed by palette index. palette holds 256
// entries of blue, green, red, unused bytes.
void BuildPaletteTables(const TexturePixelFormat& format, const PictureSettings& picture,
                        const uint8_t* palette, TexelTables& tables);

// The palette with the picture settings applied (same byte layout).
void AdjustPalette(const uint8_t* palette, const PictureSettings& picture, uint8_t* out);

// Colour given to fully transparent texels so that colour keying drops them.
uint16_t TextureKeyColour(const TexturePixelFormat& format);

// The alpha bits of one texel for an alpha-picture value 0..255.
uint16_t AlphaBitsFor(uint8_t alpha, uint32_t alphaMask);

// Puts the alpha picture into the texels' alpha bits. Texels whose alpha
// comes out zero become the key colour unless colour keying is done by
// alpha testing.
void ApplyAlphaToTexels(uint16_t* texels, const uint8_t* alpha, size_t count,
                        const TexturePixelFormat& format, bool alphaTestColourKey);

// Nearest-pixel stretch of a texel picture onto a surface of another size.
void StretchTexels(const uint16_t* source, int32_t sourceWidth, int32_t sourceHeight,
                   uint16_t* dest, int32_t destWidth, int32_t destHeight);
void StretchBytes(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                  uint8_t* dest, int32_t destWidth, int32_t destHeight);
