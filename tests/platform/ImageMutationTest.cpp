// Damaged pictures: every loader meets thousands of corrupted copies of valid
// files and must refuse or load them without touching memory it does not own
// (the sanitizers watch).
#include <random>
#include <vector>

#include "tests/platform/ImageTestSupport.h"
#include "tools/BmpWriter.h"

namespace {

using ImageMutationTest = ImageHeapTest;

std::vector<std::vector<uint8_t>> Seeds(bool stream) {
    std::vector<std::vector<uint8_t>> seeds;
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        tools::BmpPicture p;
        p.width = 5;
        p.height = 4;
        p.bitCount = bits;
        p.pixels.resize(((5 * bits + 7) / 8) * 4);
        for (size_t i = 0; i < p.pixels.size(); i++) p.pixels[i] = static_cast<uint8_t>(i * 13);
        if (bits <= 8) p.colours.assign(1u << bits, 0x00102030);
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

std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& rng) {
    const int edits = 1 + static_cast<int>(rng() % 4);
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
    std::mt19937 rng(1234);
    const auto seeds = Seeds(false);
    for (int i = 0; i < 3000; i++) {
        const std::vector<uint8_t> file = Mutate(seeds[i % seeds.size()], rng);
        BitmapHandle dib;
        if (DecodeBmpFile(file.data(), file.size(), &dib) == BMP_OK) {
            ASSERT_TRUE(dib);
            ASSERT_GE(dib->bits.size(), static_cast<size_t>(dib->stride) * dib->height);
            DestroyImage(CreateImageFromBitmapHandle(std::move(dib)));
        }
        if (file.size() > 14) {
            const uint32_t offset = static_cast<uint32_t>(rng() % (file.size() + 8));
            DestroyImage(CreateImageFromBmpBytes(file.data() + 14, file.size() - 14, offset));
        }
    }
}

TEST_F(ImageMutationTest, DamagedStreamBitmaps) {
    std::mt19937 rng(99);
    const auto seeds = Seeds(true);
    for (int i = 0; i < 3000; i++) {
        const std::vector<uint8_t> bytes = Mutate(seeds[i % seeds.size()], rng);
        ImageBuffer* image = CreateImageFromStreamBytes(bytes.data(), bytes.size(), 0);
        if (image) {
            image = ConvertImage(image, IMAGE_RGB24);
            if (image && image->width == image->height) BuildMipChain(image, 5);
        }
        DestroyImage(image);
    }
}

}  // namespace
