/*
 * Checks the 32-bit word sum with end-around carry in its three forms: over a buffer, over a file
 * and fed in pieces. Small inputs have their sums written out, and large random ones are compared
 * with a plain version kept here. Paths that are missing or not regular files must give a status
 * instead of a sum.
 */
#include "patch/SumFileWords.h"
#include "tests/patch/PatchFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

namespace {

// One word at a time, carrying at every overflow.
uint32_t Reference(const std::vector<uint8_t>& b) {
    uint32_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
        uint32_t w = 0;
        // Little-endian, with the missing bytes of a short last word taken as zero: 01 02 03 04 05
        // gives 0x04030201 + 0x05 = 0x04030206.
        for (size_t k = 0; k < 4 && i + k < b.size(); k++) w |= static_cast<uint32_t>(b[i + k]) << (8 * k);
        const uint32_t before = sum;
        sum += w;
        // A wrapped sum is smaller than before. It is at most 0xFFFFFFFE, so adding the carry
        // can't wrap again.
        if (sum < before) sum += 1;
    }
    return sum;
}

}  // namespace

TEST(SumFileWords, TableOfSmallInputs) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t sum;
    };
    const Case cases[] = {
        {{}, 0},
        {{0x01}, 0x01},
        {{0x01, 0x02}, 0x0201},
        {{0x01, 0x02, 0x03}, 0x030201},
        {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
        {{0x01, 0x02, 0x03, 0x04, 0x05}, 0x04030206},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 1},                               // 0xFFFFFFFF + 1 carries round to 1
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},   // 0xFFFFFFFF + 0xFFFFFFFF
        {{0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80}, 1},
    };
    os::TempFolder tmp;
    for (const Case& c : cases) {
        EXPECT_EQ(patch::SumWords(c.bytes), c.sum);
        patchtest::WriteBytes(tmp.Path() + "f", c.bytes);
        // A nonzero start shows that the sum is written even for the empty file.
        uint32_t sum = 12345;
        uint64_t size = 0;
        ASSERT_EQ(patch::SumFileWords(tmp.Path() + "f", &sum, &size), os::FileReadStatus::Ok);
        EXPECT_EQ(sum, c.sum);
        EXPECT_EQ(size, c.bytes.size());
    }
}

TEST(SumFileWords, RandomFilesAndPiecesAgreeWithTheWordByWordSum) {
    // The fixed seed repeats the same files on each run.
    std::mt19937 rng(2000);
    os::TempFolder tmp;
    for (int round = 0; round < 12; round++) {
        std::vector<uint8_t> b(rng() % 3000000);
        // Mostly high bytes, so carries are frequent.
        for (uint8_t& x : b) x = static_cast<uint8_t>(rng() % 4 ? 0xF0 | (rng() & 15) : rng());
        const uint32_t expected = Reference(b);
        EXPECT_EQ(patch::SumWords(b), expected);
        patch::WordSum pieces;
        for (size_t at = 0; at < b.size();) {
            // Pieces of 0 to 10 bytes split words between calls and include empty ones.
            const size_t n = std::min<size_t>(b.size() - at, rng() % 11);
            pieces.Add(b.data() + at, n);
            at += n;
            if (at > 4000) {  // the rest in one go
                pieces.Add(b.data() + at, b.size() - at);
                at = b.size();
            }
        }
        EXPECT_EQ(pieces.Finish(), expected);
        patchtest::WriteBytes(tmp.Path() + "f", b);
        uint32_t sum = 0;
        ASSERT_EQ(patch::SumFileWords(tmp.Path() + "f", &sum), os::FileReadStatus::Ok);
        EXPECT_EQ(sum, expected);
    }
}

TEST(SumFileWords, OnlyRegularFiles) {
    os::TempFolder tmp;
    uint32_t sum = 0;
    EXPECT_EQ(patch::SumFileWords(tmp.Path() + "none", &sum), os::FileReadStatus::NotFound);
    EXPECT_EQ(patch::SumFileWords(tmp.Path(), &sum), os::FileReadStatus::NotRegular);
    // A FIFO must be turned away without waiting for a writer.
    ASSERT_EQ(mkfifo((tmp.Path() + "fifo").c_str(), 0600), 0);
    EXPECT_EQ(patch::SumFileWords(tmp.Path() + "fifo", &sum), os::FileReadStatus::NotRegular);
}
