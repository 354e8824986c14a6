/*
 * Exercises named textures, their handles and their device surfaces on a recording device whose
 * textures, draws and binding are read back through device_. Pictures come either straight from
 * memory or as chunks serialised into a MemoryStream, and the results are checked in the texture
 * record, the reference count and the texels uploaded. The device, the texture records,
 * gTextureState and Config are shared by the code under test, so order matters: a changed device
 * capability is followed by a stop and a start, and BeginFrame comes before drawing. The block
 * tests at the end read whole groups of chunks into a texture table.
 */
#include "tests/render/RenderBackendFixture.h"

#include "render/TextureSurface.h"
#include "tools/TextureChunk.h"

namespace {

class TextureTest : public RendererTest {
protected:
    // The base fixture must be set up before Start. A failed assertion here makes the test
    // framework skip the test body, so tests can rely on a running device.
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_EQ(Start(), 0);
    }
    // Every pixel gets the same three bytes, so row order cannot affect a result. A 4 x 4 picture
    // passes 48 bytes.
    static tools::BmpPicture Rgb(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> rgb;
        for (uint32_t i = 0; i < w * h; ++i) {
            rgb.push_back(r);
            rgb.push_back(g);
            rgb.push_back(b);
        }
        return tools::BmpFromRgb24(w, h, rgb);
    }
    // All pixels hold index 7, and palette entry i is built with i as its first component, so the
    // whole picture shows the colour made from (7, 0, 0).
    static tools::BmpPicture Indexed(uint32_t w, uint32_t h) {
        std::vector<uint32_t> colours(256);
        for (uint32_t i = 0; i < 256; ++i) colours[i] = tools::BmpColour(static_cast<uint8_t>(i), 0, 0);
        return tools::BmpFromIndexed(w, h, std::vector<uint8_t>(w * h, 7), colours);
    }
};

// The second creation passes a different picture but still gets the first handle, with the count
// raised to 2. The first release only lowers the count; the second frees both the handle and the
// name.
TEST_F(TextureTest, NamesCompareWithoutCaseAndShareOneHandle) {
    TextureHandle a = 0, b = 0;
    ASSERT_EQ(CreateNamedTexture("Grass", Solid(8, 8, 0, 200, 0), &a, 0), 0);
    ASSERT_EQ(CreateNamedTexture("GRASS", Solid(8, 8, 9, 9, 9), &b, 0), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetTextureRefCount(a), 2);
    EXPECT_EQ(FindTextureRecord("grass"), GetTextureHandleRecord(a));
    ReleaseTextureHandle(a);
    EXPECT_NE(GetTextureHandleRecord(a), nullptr);
    ReleaseTextureHandle(a);
    EXPECT_EQ(GetTextureHandleRecord(a), nullptr);
    EXPECT_EQ(FindTextureRecord("grass"), nullptr);
    EXPECT_EQ(ReleaseTextureHandle(a), 0);  // a dead handle is ignored
    EXPECT_EQ(ReleaseTextureHandle(9999), 0);
}

// Halving 64 down to 1 would take seven levels, so the expected five end at 4 x 4. White in RGB565
// is 31, 63 and 31 in their bit fields, which together make 0xFFFF. The last check shows that
// creation leaves the new surface bound.
TEST_F(TextureTest, CreatedTextureHasASurfaceWithMips) {
    TextureHandle t = 0;
    ASSERT_EQ(CreateNamedTexture("t", Solid(64, 64, 255, 255, 255), &t, 0), 0);
    TextureRecord* r = GetTextureHandleRecord(t);
    ASSERT_NE(r->surface, 0u);
    EXPECT_EQ(r->surfaceWidth, 64);
    EXPECT_EQ(r->surfaceLevels, 5);  // the chain holds five levels
    EXPECT_EQ(r->surfaceFormat, static_cast<int32_t>(os::TextureFormat::RGB565));
    const auto& tex = device_.textures.at(r->surface);
    EXPECT_EQ(tex.levels[0][0], 0xFFFF);  // 255 reaches the full masks at the default picture settings
    EXPECT_EQ(device_.boundTexture, r->surface);
}

// Handles are given out from 1 upwards, so the last one equals MAX_TEXTURE_HANDLES. When no slot
// is left, both ways of creating a texture must fail without leaving a record that could be found
// by name.
TEST_F(TextureTest, FullHandleTableReportsAFailure) {
    for (int32_t i = 0; i < MAX_TEXTURE_HANDLES; ++i) {
        TextureHandle h = 0;
        // Appended, not "t" + ...: GCC 12 at -O3 reports a false overlap in operator+.
        std::string name = "t";
        name += std::to_string(i);
        // A null picture is accepted for a new name, so the table can be filled without building
        // any images.
        ASSERT_EQ(CreateNamedTexture(name.c_str(), nullptr, &h, 1), 0);
        ASSERT_EQ(h, i + 1);
    }
    // 77 is a marker: if it is still there after the failed call, the output handle was not
    // written.
    TextureHandle h = 77;
    EXPECT_EQ(CreateNamedTexture("one too many", Solid(2, 2, 0, 0, 0), &h, 1), TEXTURE_E_RECORD);
    EXPECT_EQ(h, 77);
    EXPECT_EQ(FindTextureRecord("one too many"), nullptr);
    MemoryStream s(tools::WriteTextureChunk("chunk", Rgb(4, 4, 1, 1, 1)));
    EXPECT_EQ(CreateTextureHandleFromStream(&s, &h, 1, 0), TEXTURE_E_RECORD);
    EXPECT_EQ(FindTextureRecord("chunk"), nullptr);
}

// The second chunk must still be read to its end, although its picture is dropped, or the next
// chunk in the stream would start at the wrong place. A width of 32 comes from one halving of 64;
// halving the shared record again would give 16.
TEST_F(TextureTest, ChunkReaderKeepsTheFirstPictureOfARepeatedName) {
    auto first = tools::WriteTextureChunk("Rock", Rgb(64, 64, 10, 10, 10));
    auto second = tools::WriteTextureChunk("ROCK", Rgb(64, 64, 99, 99, 99));
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    both.push_back('X');  // the stream must end just after the second chunk
    MemoryStream s(both);
    TextureHandle a = 0, b = 0;
    ASSERT_EQ(CreateTextureHandleFromStream(&s, &a, 0, 1), 0);
    ASSERT_EQ(CreateTextureHandleFromStream(&s, &b, 0, 1), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetTextureRefCount(a), 2);
    TextureRecord* r = GetTextureHandleRecord(a);
    EXPECT_EQ(r->image->width, 32);  // halved once, not twice
    EXPECT_EQ(r->image->pixels[0], 10);
    EXPECT_EQ(s.Tell(), static_cast<int32_t>(both.size()) - 1);
}

// One row of the chunk tests. noMips and halfSize go unchanged to CreateTextureFromStream, and the
// want fields are compared with the image stored in the record, where wantChain says whether a
// further image hangs on next.
struct ChunkCase {
    const char* name;
    uint32_t width, height;
    bool indexed;
    int32_t noMips, halfSize;
    uint32_t wantWidth;
    uint32_t wantFormat;
    bool wantChain;
};

class TextureChunkTest : public TextureTest, public ::testing::WithParamInterface<ChunkCase> {};

// The name comes back as written in the chunk, while the lookup uses other capitals and must still
// find the record.
TEST_P(TextureChunkTest, ConversionHalvingAndMips) {
    const ChunkCase& c = GetParam();
    MemoryStream s(tools::WriteTextureChunk("pic", c.indexed ? Indexed(c.width, c.height)
                                                             : Rgb(c.width, c.height, 50, 60, 70)));
    const char* name = nullptr;
    ASSERT_EQ(CreateTextureFromStream(&s, &name, c.noMips, c.halfSize), 0);
    EXPECT_STREQ(name, "pic");
    TextureRecord* r = FindTextureRecord("PIC");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->image->width, c.wantWidth);
    EXPECT_EQ(r->image->format, c.wantFormat);
    EXPECT_EQ(r->image->next != nullptr, c.wantChain);
}

// A 256 x 256 picture halves to 128, but 256 x 128 keeps its width and gets no chain even though
// mips are allowed. Palette pictures stay PAL8 only when mips are off; with mips they become
// RGB24. The row names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Chunks, TextureChunkTest,
    ::testing::Values(ChunkCase{"half_square", 256, 256, false, 0, 1, 128, IMAGE_RGB24, true},
                      ChunkCase{"half_not_square", 256, 128, false, 0, 1, 256, IMAGE_RGB24, false},
                      ChunkCase{"palette_kept_without_mips", 16, 16, true, 1, 0, 16, IMAGE_PAL8, false},
                      ChunkCase{"palette_converted", 16, 16, true, 0, 0, 16, IMAGE_RGB24, true},
                      ChunkCase{"half_without_mips", 64, 64, false, 1, 1, 32, IMAGE_RGB24, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The result tells the cases apart: 1 when the tag is foreign or the stream is too short to hold
// one, -1 when the tag matches but the chunk is damaged. The handle version turns that damage into
// TEXTURE_E_RECORD.
TEST_F(TextureTest, ChunkReaderRejectsOtherTagsAndDamagedChunks) {
    MemoryStream other(std::vector<uint8_t>{'X', 'Z', 'E', 'D', 1, 2, 3});
    const char* name = nullptr;
    EXPECT_EQ(CreateTextureFromStream(&other, &name, 0, 0), 1);
    // The four tag bytes stay consumed after a refusal, so a caller that wants to try another
    // reader has to seek back itself.
    EXPECT_EQ(other.Tell(), 4);
    MemoryStream empty(std::vector<uint8_t>{'T', 'X'});
    EXPECT_EQ(CreateTextureFromStream(&empty, &name, 0, 0), 1);
    auto chunk = tools::WriteTextureChunk("cut", Rgb(8, 8, 1, 2, 3));
    // Cutting the tail leaves the tag intact, so reading starts normally and then runs out of
    // data.
    chunk.resize(chunk.size() - 10);
    MemoryStream cut(chunk);
    EXPECT_EQ(CreateTextureFromStream(&cut, &name, 0, 0), -1);
    EXPECT_EQ(FindTextureRecord("cut"), nullptr);
    TextureHandle h = 5;
    MemoryStream cut2(chunk);
    EXPECT_EQ(CreateTextureHandleFromStream(&cut2, &h, 0, 0), TEXTURE_E_RECORD);
}

TEST_F(TextureTest, AlphaChunkGivesAnAlphaFormatAndKeyedTexels) {
    device_.drivers[0].devices[0].hardware.alphaCompareCaps = 0;  // colour keys, not alpha tests
    // SetUp has already started the device, so it is restarted after the capability is changed.
    StopRenderDevice();
    ASSERT_EQ(Start(), 0);
    // Only the first of the sixteen texels is fully transparent, so texel 0 should become the
    // colour key and texel 1 should stay opaque.
    std::vector<uint8_t> levels(16, 255);
    levels[0] = 0;
    const tools::BmpPicture alpha = tools::GreyAlphaPicture(4, 4, levels);
    MemoryStream s(tools::WriteTextureChunk("leaf", Rgb(4, 4, 255, 255, 255), &alpha));
    TextureHandle h = 0;
    ASSERT_EQ(CreateTextureHandleFromStream(&s, &h, 1, 0), 0);
    TextureRecord* r = GetTextureHandleRecord(h);
    ASSERT_NE(r->alphaImage, nullptr);
    EXPECT_EQ(r->smoothAlpha, 1);
    EXPECT_EQ(r->surfaceFormat, static_cast<int32_t>(os::TextureFormat::ARGB4444));
    const auto& texels = device_.textures.at(r->surface).levels[0];
    // These masks repeat the ARGB4444 layout, which lets TextureKeyColour work out the expected
    // key instead of a number written in by hand.
    const TexturePixelFormat f{TEXFMT_RGB | TEXFMT_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 2};
    EXPECT_EQ(texels[0], TextureKeyColour(f));
    // Opaque white has all four 4-bit fields at 15, which gives 0xFFFF.
    EXPECT_EQ(texels[1], 0xFFFF);
}

// A 2 x 2 alpha picture inside a 4 x 4 chunk is dropped without failing the load, and the texture
// stays opaque RGB565. Handing a wrong size to SetTextureAlpha directly is reported as
// TEXTURE_E_ALPHA.
TEST_F(TextureTest, AlphaOfAnotherSizeIsRejected) {
    const tools::BmpPicture alpha = tools::GreyAlphaPicture(2, 2, std::vector<uint8_t>(4, 128));
    MemoryStream s(tools::WriteTextureChunk("odd", Rgb(4, 4, 1, 1, 1), &alpha));
    TextureHandle h = 0;
    ASSERT_EQ(CreateTextureHandleFromStream(&s, &h, 1, 0), 0);
    EXPECT_EQ(GetTextureHandleRecord(h)->alphaImage, nullptr);
    EXPECT_EQ(GetTextureHandleRecord(h)->surfaceFormat, static_cast<int32_t>(os::TextureFormat::RGB565));

    ImageBuffer* small = CreateImage(2, 2, IMAGE_GREY8, "");
    EXPECT_EQ(SetTextureAlpha(h, small, 0), TEXTURE_E_ALPHA);
    ImageBuffer* fits = CreateImage(4, 4, IMAGE_GREY8, "");
    // Sixteen bytes cover 4 x 4 pixels at one grey byte each.
    std::memset(fits->pixels, 255, 16);
    EXPECT_EQ(SetTextureAlpha(h, fits, 0), 0);
    // With 0 as the last argument of SetTextureAlpha the surface becomes ARGB1555, whereas the
    // alpha chunk loaded with smoothAlpha set ends up as ARGB4444.
    EXPECT_EQ(GetTextureHandleRecord(h)->surfaceFormat, static_cast<int32_t>(os::TextureFormat::ARGB1555));
}

// The blended triangle is held back with texture a, then b is selected, and the flush binds a to
// draw the held batch. The next opaque draw must go out with b again; trusting the binding left by
// the flush would draw it with a.
TEST_F(TextureTest, SelectionWhileDeferringSurvivesTheFlush) {
    TextureHandle a = 0, b = 0;
    ASSERT_EQ(CreateNamedTexture("a", Solid(4, 4, 1, 0, 0), &a, 1), 0);
    ASSERT_EQ(CreateNamedTexture("b", Solid(4, 4, 0, 1, 0), &b, 1), 0);
    const os::TextureId surfaceA = GetTextureHandleRecord(a)->surface;
    const os::TextureId surfaceB = GetTextureHandleRecord(b)->surface;
    ASSERT_EQ(BeginFrame(), 0);
    SetCurrentTexture(a);
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    auto v = Triangle(0.5f);
    DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 3, v.data(), 3, kTriangleIndices, 0);
    SetCurrentTexture(b);  // chosen for the opaque draws that follow
    SetRenderStateCached(RS_ALPHABLENDENABLE, 0);
    FlushAlphaTriangles();  // binds a for its batch
    // Clearing the log removes the flushed batch, so the single draw counted below is the opaque
    // one.
    device_.ClearLog();
    DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 3, v.data(), 3, kTriangleIndices, 0);
    ASSERT_EQ(device_.draws.size(), 1u);
    EXPECT_EQ(device_.draws[0].texture, surfaceB);
    // If both surfaces were the same, the check on surfaceB would prove nothing.
    EXPECT_NE(surfaceA, surfaceB);
}

// The selection is not set again after the invalidation, so the draw itself has to notice the
// missing surface, rebuild it and bind it.
TEST_F(TextureTest, InvalidationDropsSurfacesAndTheNextUseRebuilds) {
    TextureHandle a = 0;
    ASSERT_EQ(CreateNamedTexture("a", Solid(4, 4, 1, 0, 0), &a, 1), 0);
    SetCurrentTexture(a);
    InvalidateTextureHandle(a);
    EXPECT_EQ(GetTextureHandleRecord(a)->surface, 0u);
    EXPECT_EQ(gTextureState.bound, BOUND_UNKNOWN);
    ASSERT_EQ(BeginFrame(), 0);
    auto v = Triangle(0.5f);
    DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 3, v.data(), 3, kTriangleIndices, 0);
    EXPECT_NE(GetTextureHandleRecord(a)->surface, 0u);
    EXPECT_EQ(device_.draws.back().texture, GetTextureHandleRecord(a)->surface);
}

TEST_F(TextureTest, LostTextureIsRebuiltWhenSet) {
    TextureHandle a = 0, b = 0;
    ASSERT_EQ(CreateNamedTexture("a", Solid(4, 4, 1, 0, 0), &a, 1), 0);
    // Creation binds the new surface, so making b second leaves a unbound and SetCurrentTexture(a)
    // has real binding work to do.
    ASSERT_EQ(CreateNamedTexture("b", Solid(4, 4, 1, 0, 0), &b, 1), 0);
    const os::TextureId old = GetTextureHandleRecord(a)->surface;
    device_.textures.at(old).lost = true;
    SetCurrentTexture(a);
    EXPECT_NE(GetTextureHandleRecord(a)->surface, old);
    EXPECT_EQ(device_.boundTexture, GetTextureHandleRecord(a)->surface);
}

// The held triangle refers to a texture that is released before the flush. The flush still issues
// the draw, but with texture 0, even though c now lives under the same handle number.
TEST_F(TextureTest, ReleaseResetsSelectionAndDeferredReferences) {
    TextureHandle a = 0;
    ASSERT_EQ(CreateNamedTexture("a", Solid(4, 4, 1, 0, 0), &a, 1), 0);
    ASSERT_EQ(BeginFrame(), 0);
    SetRenderStateCached(RS_ALPHABLENDENABLE, 1);
    SetCurrentTexture(a);
    auto v = Triangle(0.5f);
    DrawIndexedTriangles(PRIMITIVE_TRIANGLELIST, 3, v.data(), 3, kTriangleIndices, 0);
    ReleaseTextureHandle(a);
    EXPECT_EQ(gTextureState.current, 0);
    // A new texture takes the freed number; the old triangle must not pick it up.
    TextureHandle c = 0;
    ASSERT_EQ(CreateNamedTexture("c", Solid(4, 4, 0, 0, 1), &c, 1), 0);
    EXPECT_EQ(c, a);
    device_.ClearLog();
    FlushAlphaTriangles();
    ASSERT_EQ(device_.draws.size(), 1u);
    EXPECT_EQ(device_.draws[0].texture, 0u);
}

// Stopping removes the surfaces and clears the selection, but the handle and its record live on.
// That is why a can be selected after the restart without being created again.
TEST_F(TextureTest, StopDropsEverySurfaceAndTheBinding) {
    TextureHandle a = 0;
    ASSERT_EQ(CreateNamedTexture("a", Solid(4, 4, 1, 0, 0), &a, 1), 0);
    SetCurrentTexture(a);
    StopRenderDevice();
    EXPECT_EQ(GetTextureHandleRecord(a)->surface, 0u);
    EXPECT_EQ(gTextureState.current, 0);
    EXPECT_TRUE(device_.textures.empty());
    ASSERT_EQ(Start(), 0);
    SetCurrentTexture(a);
    EXPECT_NE(GetTextureHandleRecord(a)->surface, 0u);
}

// 100 x 60 rounds up to 128 x 64 and then to a square of 128 x 128. Red in RGB565 is 31 shifted
// left by 11, or 0xF800; finding it in the last texel shows that the picture was stretched over
// the surface rather than padded.
TEST_F(TextureTest, PowerOfTwoSquareDeviceStretchesThePicture) {
    device_.drivers[0].devices[0].hardware.powerOfTwoTextures = true;
    device_.drivers[0].devices[0].hardware.squareTextures = true;
    StopRenderDevice();
    ASSERT_EQ(Start(), 0);
    TextureHandle h = 0;
    ASSERT_EQ(CreateNamedTexture("odd", Solid(100, 60, 255, 0, 0), &h, 1), 0);
    TextureRecord* r = GetTextureHandleRecord(h);
    EXPECT_EQ(r->surfaceWidth, 128);
    EXPECT_EQ(r->surfaceHeight, 128);
    const auto& level = device_.textures.at(r->surface).levels[0];
    EXPECT_EQ(level.back(), 0xF800);  // the last texel still holds the picture
}

TEST_F(TextureTest, NoMipsOrMipSettingOffGivesOneLevel) {
    // The last argument of the creation below allows mips, so the single level comes from this
    // setting alone.
    Config.mipMapping = 0;
    TextureHandle h = 0;
    ASSERT_EQ(CreateNamedTexture("m", Solid(16, 16, 1, 1, 1), &h, 0), 0);
    EXPECT_EQ(GetTextureHandleRecord(h)->surfaceLevels, 1);
}

}  // namespace

#include "render/TextureBlock.h"

namespace {

// Adds nothing to TextureTest; it gives the block tests a suite name of their own while they keep
// the picture helpers and the started device.
class TextureBlockTest : public TextureTest {};

// Numbers come back in chunk order, starting at 1. They belong to the table passed in, so the
// adapter's own table must stay empty.
TEST_F(TextureBlockTest, ReadsEveryChunkIntoTheGivenTable) {
    TextureTable table(8);
    MemoryStream s(tools::WriteTextureBlock({tools::WriteTextureChunk("a", Rgb(4, 4, 1, 1, 1)),
                                             tools::WriteTextureChunk("b", Rgb(4, 4, 2, 2, 2))},
                                            0xDEADBEEF, 7));
    std::vector<int32_t> numbers;
    ASSERT_EQ(ReadTextureBlock(&s, &gRenderDeviceAdapter, &table, 1, 0, 8, &numbers), 0);
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(gRenderDeviceAdapter.ownTable.count, 0);
    // The table is local, so its textures are released before it goes out of scope.
    gRenderDeviceAdapter.ReleaseAllTableTextures(&table);
}

// Three chunks against a limit of 2 are refused before any record is made, which the empty record
// list shows. A block cut short by three bytes fails with the chunk reader's error. For a stream
// of two bytes only a nonzero result is required.
TEST_F(TextureBlockTest, RefusesCountsAndDamagedChunks) {
    MemoryStream big(tools::WriteTextureBlock(std::vector<std::vector<uint8_t>>(3, tools::WriteTextureChunk(
                                                                                    "x", Rgb(2, 2, 0, 0, 0)))));
    EXPECT_EQ(ReadTextureBlock(&big, &gRenderDeviceAdapter, nullptr, 1, 0, 2, nullptr), TEXTURE_BLOCK_E_COUNT);
    EXPECT_EQ(gTextureRecords, nullptr);
    auto bytes = tools::WriteTextureBlock({tools::WriteTextureChunk("y", Rgb(2, 2, 0, 0, 0))});
    bytes.resize(bytes.size() - 3);
    MemoryStream cut(bytes);
    EXPECT_EQ(ReadTextureBlock(&cut, &gRenderDeviceAdapter, nullptr, 1, 0, 8, nullptr), TEXTURE_E_RECORD);
    MemoryStream empty(std::vector<uint8_t>{1, 2});
    EXPECT_NE(ReadTextureBlock(&empty, &gRenderDeviceAdapter, nullptr, 1, 0, 8, nullptr), 0);
}

}  // namespace

namespace {

// The second creation needs no picture, because the name exists and only gains a reference. Both
// references must survive the restart, so one release leaves the record alive and selecting it
// builds a new surface.
TEST_F(TextureTest, RestartingTheDeviceKeepsTexturesAndTheirCounts) {
    TextureHandle a = 0, b = 0;
    ASSERT_EQ(CreateNamedTexture("kept", Solid(4, 4, 1, 0, 0), &a, 1), 0);
    ASSERT_EQ(CreateNamedTexture("KEPT", nullptr, &b, 1), 0);
    StopRenderDevice();
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(GetTextureRefCount(a), 2);
    ReleaseTextureHandle(a);
    ASSERT_NE(GetTextureHandleRecord(a), nullptr);
    SetCurrentTexture(a);
    EXPECT_NE(GetTextureHandleRecord(a)->surface, 0u);
}

}  // namespace
