/*
 * Turns 8-bit picture data into 16-bit texels for whatever channel masks the device offers. A
 * format is chosen first; its masks and the picture settings then fill lookup tables, so the
 * per-pixel work is three lookups. Alpha is merged into finished texels afterwards, and stretching
 * copies texels or bytes without blending. Nothing here keeps state between calls.
 */
#include "render/TexturePixels.h"

#include <bit>
#include <cstddef>

bool EnumTextureFormatCallback(const TexturePixelFormat& format, TextureFormatChoice& choice) {
    if (format.flags & (TEXFMT_LUMINANCE | TEXFMT_BUMPMAP)) return true;
    if (choice.wantPalette) {
        if (format.flags & TEXFMT_PALETTE8) {
            choice.format = format;
            choice.found = true;
            // The first palette format is as good as any other, so the search ends here.
            return false;
        }
        return true;
    }
    if (format.bits != choice.bitsWanted) return true;
    if (format.flags & (TEXFMT_FOURCC | TEXFMT_PALETTE8)) return true;
    const bool hasAlpha = (format.flags & TEXFMT_ALPHAPIXELS) != 0;
    if (hasAlpha != choice.wantAlpha) return true;
    // Among alpha formats, smooth alpha prefers more alpha bits, up to 8, and plain alpha prefers
    // fewer. With 1-bit and 4-bit formats on offer, smooth ends with 4 and plain with 1, in
    // whichever order they come. The first candidate is taken without this test.
    if (choice.wantAlpha && choice.found) {
        const int n = std::popcount(format.alphaMask);
        const int m = std::popcount(choice.format.alphaMask);
        if (choice.smoothAlpha) {
            if (n > 8 || n < m) return true;
        } else if (n > m) {
            return true;
        }
    }
    // The last qualifying format wins.
    choice.format = format;
    choice.found = true;
    return true;
}

bool ChooseTextureFormat(const std::vector<TexturePixelFormat>& formats, TextureFormatChoice& choice) {
    // Cleared so that a format left from an earlier search is not compared with the new ones.
    choice.found = false;
    for (const TexturePixelFormat& f : formats) {
        if (!EnumTextureFormatCallback(f, choice)) break;
    }
    return choice.found;
}

// 50 is the neutral contrast: (50 + 50) * 256 / 100 = 256, a factor of 1. 0 gives 128, a half, and
// 100 gives 384, one and a half. A brightness value of 50 adds 1.
PictureSettings MakePictureSettings(int32_t value152, int32_t value156) {
    PictureSettings p;
    p.contrast = (value152 + 50) * 256 / 100;
    p.brightness = value156 - 49;
    return p;
}

// At neutral settings 255 becomes 255 + 1 = 256, which the limit either keeps or cuts to 255.
int32_t AdjustChannel(int32_t value, const PictureSettings& picture, int32_t limit) {
    int32_t v = ((value * picture.contrast) >> 8) + picture.brightness;
    if (v < 0) v = 0;
    if (v > limit) v = limit;
    return v;
}

// Scales a value into a channel's own bit position. With mask 0xF800, 256 gives the full 0xF800
// but 255 gives only 0xF000, one step short, which is why the limit passed to AdjustChannel
// matters.
static uint16_t Scale(int32_t v, uint32_t mask) {
    return static_cast<uint16_t>(((static_cast<uint32_t>(v) * mask) >> 8) & mask);
}

void BuildTrueColourTables(const TexturePixelFormat& f, const PictureSettings& picture, TexelTables& t) {
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t v = AdjustChannel(i, picture, 256);
        t.red[i] = static_cast<uint16_t>(Scale(v, f.redMask) | f.alphaMask);
        t.green[i] = Scale(v, f.greenMask);
        t.blue[i] = Scale(v, f.blueMask);
    }
}

void BuildPaletteTables(const TexturePixelFormat& f, const PictureSettings& picture, const uint8_t* palette,
                        TexelTables& t) {
    for (int32_t i = 0; i < 256; ++i) {
        // The three tables share one index, so a texel is built by looking up the same palette
        // index in each.
        const int32_t b = AdjustChannel(palette[i * 4 + 0], picture, 255);
        const int32_t g = AdjustChannel(palette[i * 4 + 1], picture, 255);
        const int32_t r = AdjustChannel(palette[i * 4 + 2], picture, 255);
        t.red[i] = static_cast<uint16_t>(Scale(r, f.redMask) | f.alphaMask);
        t.green[i] = Scale(g, f.greenMask);
        t.blue[i] = Scale(b, f.blueMask);
    }
}

void AdjustPalette(const uint8_t* palette, const PictureSettings& picture, uint8_t* out) {
    for (int32_t i = 0; i < 256; ++i) {
        for (int32_t c = 0; c < 3; ++c) {
            // The limit of 255 is needed here: 256 would wrap to 0 in a byte and turn white black.
            out[i * 4 + c] = static_cast<uint8_t>(AdjustChannel(palette[i * 4 + c], picture, 255));
        }
        out[i * 4 + 3] = palette[i * 4 + 3];
    }
}

// Takes a small fixed share of each channel and masks it to whole steps. With masks 0x0F00, 0x00F0
// and 0x000F the key is 0x0222. It carries no alpha bits.
uint16_t TextureKeyColour(const TexturePixelFormat& f) {
    const uint32_t r = (f.redMask * 50u) / 255u & f.redMask;
    const uint32_t g = (f.greenMask * 40u) / 255u & f.greenMask;
    const uint32_t b = (f.blueMask * 40u) / 255u & f.blueMask;
    return static_cast<uint16_t>(r | g | b);
}

uint16_t AlphaBitsFor(uint8_t alpha, uint32_t alphaMask) {
    if (alphaMask == 0) return 0;
    // Shifted down until it lies wholly below the mask, this is the rounding amount. For mask
    // 0xF000 it is 0x0F00, so alpha 0 gives 0 and alpha 1 already gives 0x1000. For mask 0x8000 it
    // is 0x4000, so alpha 126 gives 0 and 127 sets the bit.
    uint32_t round = alphaMask;
    while (round & alphaMask) round >>= 1;
    const uint32_t bits = ((((static_cast<uint32_t>(alpha) + 1u) * alphaMask) >> 8) + round) & alphaMask;
    return static_cast<uint16_t>(bits);
}

void ApplyAlphaToTexels(uint16_t* texels, const uint8_t* alpha, size_t count, const TexturePixelFormat& f,
                        bool alphaTestColourKey) {
    const uint16_t mask = static_cast<uint16_t>(f.alphaMask);
    const uint16_t key = TextureKeyColour(f);
    uint16_t bitsFor[256];
    // Worked out once per alpha value, so the texel loop only looks it up.
    for (int32_t a = 0; a < 256; ++a) bitsFor[a] = AlphaBitsFor(static_cast<uint8_t>(a), f.alphaMask);
    for (size_t i = 0; i < count; ++i) {
        const uint16_t bits = bitsFor[alpha[i]];
        // Texels start opaque from the red table, so the old alpha bits must be cleared before new
        // ones go in.
        const uint16_t colour = static_cast<uint16_t>(texels[i] & ~mask);
        if (bits == 0) {
            texels[i] = alphaTestColourKey ? colour : key;
        } else {
            texels[i] = static_cast<uint16_t>(colour | bits);
        }
    }
}

template <typename T>
static void Stretch(const T* source, int32_t sw, int32_t sh, T* dest, int32_t dw, int32_t dh) {
    // An empty size writes nothing and keeps the divisions below from dividing by zero.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    for (int32_t y = 0; y < dh; ++y) {
        // Multiplied in 64 bits so large sizes cannot overflow. As y is below dh, the result stays
        // below sh. Rounding down means 4 pixels onto 2 take 0 and 2, and 2 onto 4 take 0, 0, 1,
        // 1.
        const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * sh / dh);
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * sw / dw);
            // Rows follow each other without padding in both pictures, so a surface with a wider
            // pitch needs its own row copy.
            dest[static_cast<size_t>(y) * dw + x] = source[static_cast<size_t>(sy) * sw + sx];
        }
    }
}

void StretchTexels(const uint16_t* source, int32_t sw, int32_t sh, uint16_t* dest, int32_t dw, int32_t dh) {
    Stretch(source, sw, sh, dest, dw, dh);
}

void StretchBytes(const uint8_t* source, int32_t sw, int32_t sh, uint8_t* dest, int32_t dw, int32_t dh) {
    Stretch(source, sw, sh, dest, dw, dh);
}
