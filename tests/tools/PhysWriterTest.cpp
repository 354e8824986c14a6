/*
 * Builds a small ground description and a flat world and checks them byte by byte or height by
 * height. The current form is three words, the surface bitmap, a word of 1 and the colour bitmap;
 * the old form is the surface bitmap alone.
 */
#include "tools/PhysWriter.h"

#include <gtest/gtest.h>

#include "tools/FlatWorld.h"
#include "tools/WorldWriter.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(PhysWriter, BothFormsAndBothMaps) {
    tools::PhysDesc d;
    d.wrap = 1;
    d.surfaceWidth = 3;
    d.surfaceHeight = 2;
    d.surface = {1, 2, 3, 4, 5, 6};
    d.hasColour = true;
    d.colourWidth = 1;
    d.colourHeight = 1;
    d.colour = {0x302010u};
    const auto body = tools::PhysBody(d);
    EXPECT_EQ(Word(body, 0), 1000u);
    EXPECT_EQ(Word(body, 4), 1u);
    EXPECT_EQ(Word(body, 8), 1u);
    const auto surface = tools::WriteGroundMapBitmap(3, 2, 8, d.surface);
    // Header of 40, palette of 256 times 4, then two padded rows.
    ASSERT_EQ(surface.size(), 40u + 1024u + 2u * 4u);  // rows of 3 bytes padded to 4
    EXPECT_TRUE(std::equal(surface.begin(), surface.end(), body.begin() + 12));
    const size_t colourAt = 12 + surface.size();
    EXPECT_EQ(Word(body, colourAt), 1u);
    // A 24-bit pixel: blue, green, red, then the row's padding byte.
    const size_t pixel = colourAt + 4 + 40;
    ASSERT_EQ(body.size(), pixel + 4);
    EXPECT_EQ(body[pixel], 0x10);
    EXPECT_EQ(body[pixel + 1], 0x20);
    EXPECT_EQ(body[pixel + 2], 0x30);
    d.oldForm = true;
    EXPECT_EQ(tools::PhysBody(d), surface);
}

TEST(FlatWorld, HeightAndKicker) {
    tools::FlatWorldDesc d;
    d.height = 5.0f;
    d.kicker = true;
    EXPECT_EQ(tools::FlatWorldHeight(d, 0, 0), 5.0f);
    // Halfway along, the ramp has gained half its height; at its full length the ground is back at
    // the base height.
    EXPECT_EQ(tools::FlatWorldHeight(d, 0, d.kickerY + d.kickerLength * 0.5f), 5.0f + d.kickerHeight * 0.5f);
    EXPECT_EQ(tools::FlatWorldHeight(d, 0, d.kickerY + d.kickerLength), 5.0f);
    EXPECT_GT(tools::BuildFlatWorld(d).size(), 65536u);
}

}  // namespace
