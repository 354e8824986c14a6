/*
 * Checks that flat records load sorted by key, that bad counts are refused and that repeated world
 * loads give their textures back. WithKeys builds a chunk from a list of keys, Load reads it into
 * the global FlatRecords, and Keys returns the order found there. The texture list FlatTextures is
 * global as well, so SetUp resets its count and TearDown frees the records before the renderer
 * goes down.
 */
#include "world/FlatRecords.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/world/TerrainTestSupport.h"
#include "tools/BmpWriter.h"
#include "tools/SkyWriter.h"
#include "tools/TextureChunk.h"

namespace {

std::vector<uint8_t> Texture(uint8_t shade) {
    std::vector<uint8_t> rgb(8 * 8 * 3, shade);
    return tools::WriteTextureChunk("flat" + std::to_string(shade), tools::BmpFromRgb24(8, 8, rgb));
}

tools::FlatDesc WithKeys(std::vector<int32_t> keys) {
    tools::FlatDesc d;
    for (size_t i = 0; i < keys.size(); ++i) {
        tools::FlatRecordDesc r;
        r.bytes[0] = static_cast<uint8_t>(i);   // file order
        // A marker far from the first byte, to show that the sort moves a record's whole content
        // along with its key.
        r.bytes[27] = 0xA5;
        r.key = keys[i];
        d.records.push_back(r);
    }
    return d;
}

class FlatRecordsTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
        FlatTextures.count = 0;
    }
    void TearDown() override {
        FreeFlatRecords(&gRenderDeviceAdapter);
        RendererTest::TearDown();
    }
    int32_t Load(const std::vector<uint8_t>& body) {
        MemoryStream s(body);
        return LoadFlatRecords(&s, static_cast<uint32_t>(body.size()), &gRenderDeviceAdapter, &FlatTextures);
    }
    std::vector<int32_t> Keys() const {
        std::vector<int32_t> k;
        for (const FlatRecord& r : FlatRecords.records) k.push_back(r.key);
        return k;
    }
};

TEST_F(FlatRecordsTest, SortedLargestFirstAndStable) {
    struct Case {
        std::vector<int32_t> keys, sorted;
    } cases[] = {
        {{5, 9, -1}, {9, 5, -1}},
        {{INT_MIN, 1, INT_MAX, -1}, {INT_MAX, 1, -1, INT_MIN}},
        {{30, 10, 20, -5, 0, 10}, {30, 20, 10, 10, 0, -5}},
        {{}, {}},
    };
    // The loads follow one another without a free between them, so each must replace the previous
    // records. The empty list has to leave none.
    for (const Case& c : cases) {
        ASSERT_EQ(Load(tools::FlatBody(WithKeys(c.keys))), 0);
        EXPECT_EQ(Keys(), c.sorted);
    }
    // Equal keys keep their file order: the 10 at record 1 before the one at 5.
    ASSERT_EQ(Load(tools::FlatBody(WithKeys({30, 10, 20, -5, 0, 10}))), 0);
    EXPECT_EQ(FlatRecords.records[2].bytes[0], 1);
    EXPECT_EQ(FlatRecords.records[3].bytes[0], 5);
    EXPECT_EQ(FlatRecords.records[3].bytes[27], 0xA5);
    FlatRecord a{}, b{};
    // A comparison by subtraction would overflow here: 1 minus INT_MIN does not fit in an int. A
    // positive result places the first argument later, so the larger key leads.
    a.key = INT_MIN, b.key = 1;
    EXPECT_GT(CompareFlatRecords(a, b), 0);
    EXPECT_LT(CompareFlatRecords(b, a), 0);
    EXPECT_EQ(CompareFlatRecords(a, a), 0);
}

TEST_F(FlatRecordsTest, CountsAreChecked) {
    tools::FlatDesc past = WithKeys({1, 2});
    past.recordCount = 3;
    tools::FlatDesc negative = WithKeys({1});
    // This comes to -134217728, a negative count that must be refused before it is used as a size.
    negative.recordCount = -1 - 0x7FFFFFF;
    tools::FlatDesc many;
    auto manyBody = tools::FlatBody(many);
    // The count is little-endian from byte 8: 0 + 1 * 256.
    manyBody[8] = 0, manyBody[9] = 1;   // 256 textures
    for (const auto& body : {tools::FlatBody(past), tools::FlatBody(negative), manyBody}) {
        EXPECT_EQ(Load(body), -1);
        EXPECT_TRUE(FlatRecords.records.empty());
    }
}

TEST_F(FlatRecordsTest, WorldLoadsReleaseTheirTextures) {
    auto world = [](uint8_t shade) {
        tools::FlatDesc d = WithKeys({3, 1});
        d.textureChunks = {Texture(shade), Texture(static_cast<uint8_t>(shade + 1))};
        return tools::WriteWorldFile({{"FLAT", tools::FlatBody(d)}});
    };
    auto handlesInUse = [] {
        int n = 0;
        // A handle counts as in use while its reference count is not zero. Handles start at 1.
        for (int32_t h = 1; h <= MAX_TEXTURE_HANDLES; ++h) n += GetTextureRefCount(h) != 0;
        return n;
    };
    // Other code may already hold textures, so the checks compare with this starting number and
    // not with zero.
    const int before = handlesInUse();
    for (int i = 0; i < 20; ++i) {
        // The shades alternate between 80/81 and 40/41, so successive worlds bring differently
        // named textures. A leak would raise the count by two per round.
        ASSERT_EQ(world_test::LoadBytes(world(i % 2 ? 40 : 80), &gRenderDeviceAdapter), 0);
        EXPECT_EQ(FlatTextures.count, 2) << i;
        EXPECT_EQ(FlatRecords.records.size(), 2u) << i;
        EXPECT_EQ(handlesInUse(), before + 2) << i;
        ASSERT_EQ(UnloadWorld(), 0);
        EXPECT_TRUE(FlatRecords.records.empty());
    }
    EXPECT_EQ(handlesInUse(), before);
    EXPECT_EQ(FlatTextures.count, 0);
}

}  // namespace
