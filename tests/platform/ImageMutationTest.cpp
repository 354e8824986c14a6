// Damaged pictures: every loader meets thousands of corrupted copies of valid
// files and must refuse or load them without touching memory it does not own
// (the sanitizers watch).
#include <random>
#include <vector>

#include "tests/platform/ImageTestSupport.h"
#include "tools/BmpWriter.h"

namespace {

using ImageMutationTest = ImageHeapTest;

// Builds undamaged 5 x 4 pictures for each bit depth. Stream form gives one seed per depth, 8 in
// all; file form gives a bottom-up and a top-down seed per depth plus one run-length seed at 8
// bits, 17 in all.
std::vector<std::vector<uint8_t>> Seeds(bool stream) {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint16_t bits : {1, 4, 5, 8, 15, 16, 24, 32}) {
        tools::BmpPicture p;
        p.width = 5;
        p.height = 4;
        p.bitCount = bits;
        // Each row is rounded up to whole bytes before the four rows are counted: 24 stored bits
        // give (120 + 7) / 8 = 15 bytes a row, 60 in total.
        p.pixels.resize(((5 * tools::BmpStoredPixelBits(bits) + 7) / 8) * 4);
        for (size_t i = 0; i < p.pixels.size(); i++) p.pixels[i] = static_cast<uint8_t>(i * 13);
        if (bits <= 8) p.colours.assign(1u << bits, 0x00102030);
        // One seed with a grey ramp, so damage can also break or keep a ramp.
        if (bits == 8 && stream)
            for (uint32_t i = 0; i < 256; i++) p.colours[i] = i | i << 8 | i << 16;
        if (stream) {
            seeds.push_back(tools::WriteStreamBitmap(p));
        } else {
            seeds.push_back(tools::WriteBmp(p));
            tools::BmpOptions top;
            top.topDown = true;
            seeds.push_back(tools::WriteBmp(p, top));
            if (bits == 8) {
                tools::BmpOptions rle;
                rle.rle8 = true;
                seeds.push_back(tools::WriteBmp(p, rle));
            }
        }
    }
    return seeds;
}

// Works on its own copy, so the seed stays intact for later rounds, and takes the generator by
// reference so that each call continues the same repeatable sequence. One to four edits overwrite
// a byte, flip a bit, cut the tail off or force a byte to all ones or zeros.
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& rng) {
    const int edits = 1 + static_cast<int>(rng() % 4);
    // A cut at position 0 empties the vector, and the check stops the loop before the next
    // remainder by a size of zero.
    for (int e = 0; e < edits && !bytes.empty(); e++) {
        const size_t at = rng() % bytes.size();
        switch (rng() % 4) {
            case 0: bytes[at] = static_cast<uint8_t>(rng()); break;
            case 1: bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 2: bytes.resize(at); break;
            default: bytes[at] = (rng() & 1) ? 0xFF : 0x00; break;
        }
    }
    return bytes;
}

TEST_F(ImageMutationTest, DamagedBmpFiles) {
    // The fixed seed makes a failing input come back on the next run.
    std::mt19937 rng(1234);
    const auto seeds = Seeds(false);
    for (int i = 0; i < 3000; i++) {
        const std::vector<uint8_t> file = Mutate(seeds[i % seeds.size()], rng);
        BitmapHandle dib;
        if (DecodeBmpFile(file.data(), file.size(), &dib) == BMP_OK) {
            ASSERT_TRUE(dib);
            // Checked while the handle is still owned here, because the next line moves it away.
            ASSERT_GE(dib->bits.size(), static_cast<size_t>(dib->stride) * dib->height);
            DestroyImage(CreateImageFromBitmapHandle(std::move(dib)));
        }
        // Feeds the bytes behind the 14-byte file header straight to the second loader, whether or
        // not the first one accepted the file. The pixel offset runs from 0 to the file size plus
        // 7, so it can also point beyond the data.
        if (file.size() > 14) {
            const uint32_t offset = static_cast<uint32_t>(rng() % (file.size() + 8));
            DestroyImage(CreateImageFromBmpBytes(file.data() + 14, file.size() - 14, offset));
        }
    }
}

// What a stream bitmap must give, worked out from its bytes the plain way.
struct Expected {
    // Stays false on a refusal; the caller then compares nothing else, and palette may already be
    // partly meaningful.
    bool loads = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    // Header, colour table if there is one, and padded rows; trailing bytes are not counted.
    size_t consumed = 0;
    std::vector<uint8_t> pixels;    // top row first
    std::vector<uint32_t> palette;  // palette formats only
};

// An independent model of the stream loader: a 40-byte header, a 256-entry table for depths up to
// 8, then rows stored bottom-up. It shares no code with the loader, so the two can be compared on
// damaged input.
Expected ExpectedFromStream(const std::vector<uint8_t>& b) {
    Expected e;
    auto u32 = [&](size_t at) {
        // The last byte is widened before its shift, since a value of 0x80 or more shifted by 24
        // does not fit a signed int.
        return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
    };
    if (b.size() < 40) return e;
    const int32_t width = static_cast<int32_t>(u32(4));
    const int32_t height = static_cast<int32_t>(u32(8));
    const uint32_t bits = b[14] | b[15] << 8;
    // Limiting the height here also keeps the later negation from overflowing on the smallest
    // 32-bit value.
    if (width <= 0 || width > 65535 || height == 0 || height > 65535 || height < -65535) return e;
    // The undamaged 1-bit and 4-bit seeds are refused here.
    if (bits < 5 || bits > 32) return e;
    size_t at = 40;
    bool grey = false;
    if (bits <= 8) {
        if (b.size() < at + 1024) return e;
        grey = true;
        for (uint32_t i = 0; i < 256; i++) {
            // The fourth byte of an entry is dropped, so damage there changes neither the palette
            // nor the grey test.
            const uint32_t entry = u32(at + i * 4) & 0xFFFFFF;
            e.palette.push_back(entry);
            const uint32_t blue = entry & 0xFF;
            // Grey needs equal channels and a value of i or 255 - i at each entry: entry 3 may be
            // 3 or 252. One miss makes the picture a palette image.
            if ((blue != i && blue != 255 - i) || entry != (blue | blue << 8 | blue << 16)) grey = false;
        }
        at += 1024;
    }
    // Depths in between round up to whole bytes, so 5 takes one byte a pixel, 15 takes two and 17
    // takes three.
    const uint32_t pixelBytes = (bits + 7) / 8;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    // Rows are padded to an even length: five 24-bit pixels take 15 bytes and are stored in 16.
    const size_t stride = (static_cast<size_t>(pixelBytes) * width + 1) / 2 * 2;
    if (b.size() - at < stride * rows) return e;
    e.loads = true;
    e.width = static_cast<uint32_t>(width);
    e.height = rows;
    e.format = pixelBytes == 1 ? (grey ? IMAGE_GREY8 : IMAGE_PAL8)
               : pixelBytes == 2 ? IMAGE_RGB16
               : pixelBytes == 3 ? IMAGE_RGB24
                                 : IMAGE_RGB32;
    if (e.format != IMAGE_PAL8) e.palette.clear();
    e.consumed = at + stride * rows;
    for (uint32_t y = 0; y < rows; y++) {
        // Output row 0 comes from the last stored row. Only the size of the height counts, so a
        // negative one is turned over as well.
        const size_t row = at + (rows - 1 - y) * stride;
        // Three-byte pixels swap their outer bytes: indices 0, 1, 2 read 2, 1, 0. The loop ends at
        // the pixel data and so leaves out the padding.
        for (uint32_t i = 0; i < e.width * pixelBytes; i++)
            e.pixels.push_back(b[row + (pixelBytes == 3 ? i / 3 * 3 + 2 - i % 3 : i)]);
    }
    return e;
}

TEST_F(ImageMutationTest, DamagedStreamBitmaps) {
    std::mt19937 rng(99);
    const auto seeds = Seeds(true);
    int loaded = 0;
    for (int i = 0; i < 3000; i++) {
        const std::vector<uint8_t> bytes = Mutate(seeds[i % seeds.size()], rng);
        const Expected want = ExpectedFromStream(bytes);
        size_t consumed = 0;
        ImageBuffer* image = CreateImageFromStreamBytes(bytes.data(), bytes.size(), 0, &consumed);
        ASSERT_EQ(image != nullptr, want.loads) << "input " << i;
        if (image) {
            loaded++;
            ASSERT_EQ(image->width, want.width) << "input " << i;
            ASSERT_EQ(image->height, want.height) << "input " << i;
            ASSERT_EQ(image->format, want.format) << "input " << i;
            ASSERT_EQ(consumed, want.consumed) << "input " << i;
            ASSERT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + want.pixels.size()), want.pixels)
                << "input " << i;
            if (!want.palette.empty()) {
                ASSERT_EQ(std::vector<uint32_t>(image->palette, image->palette + 256), want.palette) << "input " << i;
            } else {
                ASSERT_EQ(image->palette, nullptr) << "input " << i;
            }
            // Must come before the conversion, which replaces the image that the expected values
            // describe.
            ASSERT_EQ(image->checksum, ComputeImageChecksum(*image)) << "input " << i;
            // The returned pointer takes the place of the old one and may be null. Only square
            // pictures go on to the level builder, so damage to the 5 x 4 size is what brings them
            // there.
            image = ConvertImage(image, IMAGE_RGB24);
            if (image && image->width == image->height) BuildMipChain(image, 5);
        }
        DestroyImage(image);
    }
    // The damage leaves both outcomes common, so both halves above were exercised.
    EXPECT_GT(loaded, 300);
    EXPECT_LT(loaded, 2700);
}

}  // namespace
