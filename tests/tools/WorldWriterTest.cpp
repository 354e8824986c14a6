/*
 * Checks the bytes of the world container, the ground bitmaps and the terrain chunk at fixed
 * offsets. Chunk bodies are built first and then wrapped with a four-letter tag and a size, and
 * the words are read back low byte first.
 */
#include "tools/WorldWriter.h"

#include <gtest/gtest.h>

#include "tools/TerrainWriter.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(WorldWriter, ContainerSizesAndChunkOrder) {
    const auto empty = tools::WriteWorldFile({});
    ASSERT_EQ(empty.size(), 8u);
    EXPECT_EQ(std::string(empty.begin(), empty.begin() + 4), "XZED");
    EXPECT_EQ(Word(empty, 4), 0u);

    const auto file = tools::WriteWorldFile({{"FOG ", tools::FogBody(true, 10, 20, 30, 5, 9)}, {"ABCD", {1, 2, 3}}});
    // File header, then an 8-byte chunk header before each body. The odd 3-byte body at the end
    // gets no padding.
    ASSERT_EQ(file.size(), 8u + 8 + 20 + 8 + 3);
    // The size word leaves out the 8 bytes of the file header itself.
    EXPECT_EQ(Word(file, 4), file.size() - 8);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "FOG ");
    EXPECT_EQ(Word(file, 12), 20u);
    EXPECT_EQ(file[8 + 8 + 8], 10);  // colour bytes in file order
    EXPECT_EQ(Word(file, 8 + 8 + 12), 5u);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "ABCD");
    EXPECT_EQ(Word(file, 40), 3u);
}

TEST(WorldWriter, GroundMapBitmapRowsAndPalettes) {
    struct Case {
        uint32_t width, height;
        uint16_t bits;
        size_t palette, rowBytes;
    };
    const Case cases[] = {
        {4, 2, 8, 1024, 4},   // (4 + 1) rounded down to even
        {3, 2, 8, 1024, 4},   // odd widths pad to even
        {5, 1, 24, 0, 16},    // (15 + 1)
        {2, 3, 4, 64, 2},     // (bits + 7) / 8 counts a whole byte per pixel
        {7, 1, 1, 0, 8},
    };
    for (const Case& c : cases) {
        // The input holds whole bytes per pixel even below 8 bits: 2 by 3 pixels at 4 bits take 6
        // bytes.
        std::vector<uint8_t> rows(static_cast<size_t>((c.bits + 7) / 8) * c.width * c.height);
        // Counting from 1 lets the first pixel byte be told from zero filling.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i + 1);
        const auto b = tools::WriteGroundMapBitmap(c.width, c.height, c.bits, rows);
        EXPECT_EQ(Word(b, 0), 40u);
        EXPECT_EQ(Word(b, 4), c.width);
        EXPECT_EQ(Word(b, 8), c.height);
        EXPECT_EQ(b[14], c.bits);
        ASSERT_EQ(b.size(), 40 + c.palette + c.rowBytes * c.height) << c.width << "x" << c.bits;
        // The first stored row is the first given row (the one at min y).
        EXPECT_EQ(b[40 + c.palette], 1);
    }
}

TEST(WorldWriter, TerrainBodyLayout) {
    auto d = tools::MakeTerrainDesc({0, 0, 0, 100, 50, 10}, 2, 1, 2, 2, nullptr, 4);
    d.version = 0;
    const auto v0 = tools::TerrainBody(d);
    d.version = 1;
    const auto v1 = tools::TerrainBody(d);
    EXPECT_EQ(v1.size() - v0.size(), 24u);
    EXPECT_EQ(Word(v1, 4 + 8), 4u);   // W
    EXPECT_EQ(Word(v1, 4 + 12), 2u);  // H
    EXPECT_EQ(Word(v1, 4 + 44), 2u);  // PX
    // Heights, tiles, two skipped words, then the texture count.
    const size_t textures = 4 + 76 + 4 * 2 * 4 + 2 * 2 + 8;
    EXPECT_EQ(Word(v1, textures), 1u);
    EXPECT_EQ(std::string(v1.begin() + textures + 4, v1.begin() + textures + 8), "TXTR");
}

}  // namespace
