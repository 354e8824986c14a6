// Half-size level chains behind square images, for texture mip maps.
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "base/ByteOrder.h"
#include "platform/ImageBuffer.h"

namespace {

void HalveGrey8(const ImageBuffer& in, ImageBuffer& out) {
    for (uint32_t y = 0; y < out.height; y++) {
        const uint8_t* a = in.pixels + static_cast<size_t>(2 * y) * in.rowBytes;
        const uint8_t* b = a + in.rowBytes;
        uint8_t* d = out.pixels + static_cast<size_t>(y) * out.rowBytes;
        for (uint32_t x = 0; x < out.width; x++)
            d[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
    }
}

// Where the machine has wider vector units, the row loop gets a copy built
// for them, picked when the program starts (not under ThreadSanitizer: the
// choice runs before its runtime is up and would call into it).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_VECTOR_CLONES
#endif

// One half row of RGB24 or RGB32: every byte of a pixel on its own, from two
// source rows that never overlap the target.
template <uint32_t BPP>
WIDE_VECTOR_CLONES void HalveRow(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict d,
                                 uint32_t pixels) {
    for (uint32_t x = 0; x < pixels; x++) {
        const uint8_t* pa = a + 2 * BPP * x;
        const uint8_t* pb = b + 2 * BPP * x;
        for (uint32_t c = 0; c < BPP; c++)
            d[BPP * x + c] = static_cast<uint8_t>((pa[c] + pa[BPP + c] + pb[c] + pb[BPP + c]) >> 2);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HALVE_RGB24_BY_SHUFFLE 1

// Two RGB24 pixels per step: each source byte pair is gathered into 16-bit
// lanes, summed and halved twice, exactly as the byte loop does. A step reads
// 16 bytes of each row and writes 8 (the last 2 are the next step's), so it
// stops 3 pixels short of the end; returns the pixels done.
__attribute__((target("ssse3"))) uint32_t HalveRgb24Pairs(const uint8_t* a, const uint8_t* b, uint8_t* d,
                                                           uint32_t pixels) {
    const __m128i first = _mm_setr_epi8(0, -1, 1, -1, 2, -1, 6, -1, 7, -1, 8, -1, -1, -1, -1, -1);
    const __m128i second = _mm_setr_epi8(3, -1, 4, -1, 5, -1, 9, -1, 10, -1, 11, -1, -1, -1, -1, -1);
    uint32_t x = 0;
    for (; x + 3 <= pixels; x += 2) {
        const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 6 * x));
        const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 6 * x));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_shuffle_epi8(ra, first), _mm_shuffle_epi8(ra, second)),
                                          _mm_add_epi16(_mm_shuffle_epi8(rb, first), _mm_shuffle_epi8(rb, second)));
        const __m128i half = _mm_srli_epi16(sum, 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 3 * x), _mm_packus_epi16(half, half));
    }
    return x;
}

bool HasShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

template <uint32_t BPP>
void HalveBytes(const ImageBuffer& in, ImageBuffer& out) {
    for (uint32_t y = 0; y < out.height; y++) {
        const uint8_t* a = in.pixels + static_cast<size_t>(2 * y) * in.rowBytes;
        const uint8_t* b = a + in.rowBytes;
        uint8_t* d = out.pixels + static_cast<size_t>(y) * out.rowBytes;
        uint32_t done = 0;
#ifdef HALVE_RGB24_BY_SHUFFLE
        if (BPP == 3 && HasShuffle()) done = HalveRgb24Pairs(a, b, d, out.width);
#endif
        HalveRow<BPP>(a + 2 * BPP * done, b + 2 * BPP * done, d + BPP * done, out.width - done);
    }
}

// x1r5g5b5 per channel; the top bit comes from the first source pixel.
void HalveRgb16(const ImageBuffer& in, ImageBuffer& out) {
    for (uint32_t y = 0; y < out.height; y++) {
        const uint8_t* a = in.pixels + static_cast<size_t>(2 * y) * in.rowBytes;
        const uint8_t* b = a + in.rowBytes;
        uint8_t* d = out.pixels + static_cast<size_t>(y) * out.rowBytes;
        for (uint32_t x = 0; x < out.width; x++) {
            const uint32_t w[4] = {ReadU16LE(a + 4 * x), ReadU16LE(a + 4 * x + 2), ReadU16LE(b + 4 * x),
                                   ReadU16LE(b + 4 * x + 2)};
            uint32_t result = w[0] & 0x8000;
            for (uint32_t shift = 0; shift <= 10; shift += 5) {
                uint32_t sum = 0;
                for (uint32_t k = 0; k < 4; k++) sum += (w[k] >> shift) & 31;
                result |= (sum >> 2) << shift;
            }
            d[2 * x] = static_cast<uint8_t>(result);
            d[2 * x + 1] = static_cast<uint8_t>(result >> 8);
        }
    }
}

// Remembers recent palette matches: a level has few distinct colours and each
// full search walks all 256 entries.
class NearestCache {
public:
    explicit NearestCache(const uint32_t* palette) : palette_(palette) {
        for (Slot& s : slots_) s.colour = UINT32_MAX;
    }
    uint8_t Find(uint8_t red, uint8_t green, uint8_t blue) {
        const uint32_t colour = static_cast<uint32_t>(blue) | static_cast<uint32_t>(green) << 8 |
                                static_cast<uint32_t>(red) << 16;
        Slot& slot = slots_[(colour * 2654435761u) >> (32 - BITS)];
        if (slot.colour != colour) {
            slot.colour = colour;
            slot.index = FindNearestPaletteIndex(palette_, red, green, blue);
        }
        return slot.index;
    }

private:
    static constexpr uint32_t BITS = 12;
    struct Slot {
        uint32_t colour;
        uint8_t index;
    };
    const uint32_t* palette_;
    Slot slots_[1u << BITS];
};

// The colour of the two pixels of the odd source row, matched in the palette.
void HalvePal8(const ImageBuffer& in, ImageBuffer& out) {
    std::memcpy(out.palette, in.palette, IMAGE_PALETTE_BYTES);
    auto cache = std::make_unique<NearestCache>(in.palette);
    for (uint32_t y = 0; y < out.height; y++) {
        const uint8_t* b = in.pixels + static_cast<size_t>(2 * y + 1) * in.rowBytes;
        uint8_t* d = out.pixels + static_cast<size_t>(y) * out.rowBytes;
        for (uint32_t x = 0; x < out.width; x++) {
            const uint32_t p = in.palette[b[2 * x]], q = in.palette[b[2 * x + 1]];
            const uint8_t blue = static_cast<uint8_t>(((p & 0xFF) + (q & 0xFF)) / 2);
            const uint8_t green = static_cast<uint8_t>((((p >> 8) & 0xFF) + ((q >> 8) & 0xFF)) / 2);
            const uint8_t red = static_cast<uint8_t>((((p >> 16) & 0xFF) + ((q >> 16) & 0xFF)) / 2);
            d[x] = cache->Find(red, green, blue);
        }
    }
}

}  // namespace

int32_t BuildMipChain(ImageBuffer* image, int32_t levels) {
    if (!image || image->next || levels <= 1) return 0;
    if (image->width != image->height || (image->width & 1) || (image->height & 1)) return -1;
    if (image->format == IMAGE_PAL8 && !image->palette) return -1;
    ImageBuffer* half = CreateImage(static_cast<uint16_t>(image->width / 2), static_cast<uint16_t>(image->height / 2),
                                    image->format, image->name);
    if (!half) return -1;
    image->next = half;
    switch (image->format) {
        case IMAGE_GREY8: HalveGrey8(*image, *half); break;
        case IMAGE_RGB24: HalveBytes<3>(*image, *half); break;
        case IMAGE_RGB32: HalveBytes<4>(*image, *half); break;
        case IMAGE_RGB16: HalveRgb16(*image, *half); break;
        case IMAGE_PAL8: HalvePal8(*image, *half); break;
        default: break;
    }
    // An odd size further down just ends the chain.
    BuildMipChain(half, levels - 1);
    return 0;
}
