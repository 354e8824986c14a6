/*
 * Builds small world images in memory, loads them and checks the return codes and the global state
 * the loader leaves behind. An image is an 8-byte header whose second word counts the bytes after
 * it, followed by chunks of a 4-byte tag, a 4-byte body size and the body. Results land in globals
 * such as WorldBounds, FogSettings and TrackInfo, so the fixture resets shared state around each
 * test. One group of tests damages sizes to pin down which faults fail the load; others check the
 * fog rules, the world list lookup and the track info block with its textures.
 */
#include "world/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>

#include "tests/world/TerrainTestSupport.h"
#include "os/PathsTempFolder.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/TextureChunk.h"
#include "render/LensFlare.h"
#include "world/Fog.h"
#include "world/TrackInfo.h"
#include "world/ObjectManager.h"
#include "world/WorldList.h"

namespace {

using tools::WorldChunk;
using world_test::LoadBytes;
using world_test::WorldWith;

class WorldTest : public RendererTest {
protected:
    // Bounds and fog are cleared here because a load writes only the fields its chunks carry.
    // Without this, values from an earlier test could pass for loaded ones.
    void SetUp() override {
        RendererTest::SetUp();
        WorldBounds = {};
        FogSettings = {};
        FreeWorldList();
    }
    // The world is unloaded before the base class teardown, while the renderer state that the base
    // SetUp prepared is still there. The list is emptied so that entries added by one test cannot
    // match names in the next.
    void TearDown() override {
        UnloadWorld();
        FreeWorldList();
        RendererTest::TearDown();
    }
    RenderDeviceAdapter* A() { return &gRenderDeviceAdapter; }
};

// The body holds the three minimums and then the three maximums, with the height range fixed at
// -100 to 500. Six floats make 24 bytes, so the whole chunk takes 32 bytes; offsets and progress
// values in later tests build on that.
WorldChunk Bounds(float minX, float minY, float maxX, float maxY) {
    return {"XZED", tools::WorldBoundsBody({minX, minY, -100, maxX, maxY, 500})};
}

TEST_F(WorldTest, HeaderOnlyWorldLoads) {
    const auto bytes = WorldWith({});
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(LoadBytes(bytes, A()), 0);
    EXPECT_EQ(UnloadWorld(), 0);
}

// Each case must be refused before any chunk is applied, which is why maxX is checked to be still
// zero although the image carries a valid bounds chunk.
TEST_F(WorldTest, DamagedHeadersAreRefused) {
    auto good = WorldWith({Bounds(1, 2, 3, 4)});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto wrongMagic = good;
    wrongMagic[0] = 'Y';
    auto sizeOff = good;
    // The correct size word is 32, the length of the one chunk. Both 33 and 31 must be refused, so
    // the word has to match the file exactly and is not just an upper limit.
    sizeOff[4] += 1;
    auto sizeLow = good;
    sizeLow[4] -= 1;
    const Case cases[] = {{"magic", wrongMagic},
                          {"size word too big", sizeOff},
                          {"size word too small", sizeLow},
                          {"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
                          {"empty", {}}};
    for (const Case& c : cases) {
        WorldBounds = {};
        EXPECT_EQ(LoadBytes(c.bytes, A()), WORLD_E_BAD_FILE) << c.what;
        EXPECT_EQ(WorldBounds.maxX, 0.0f) << c.what;
    }
}

// The loader must step over tags it does not handle by their size alone. The 13-byte body also
// shows that chunks follow each other without padding: rounding up to an even offset would miss
// the bounds chunk.
TEST_F(WorldTest, UnknownChunksAreSkippedBySize) {
    const auto bytes =
        WorldWith({{"ABCD", std::vector<uint8_t>(100, 0xEE)}, {"LMAP", std::vector<uint8_t>(13, 1)}, Bounds(-5, -6, 7, 8)});
    ASSERT_EQ(LoadBytes(bytes, A()), 0);
    EXPECT_EQ(WorldBounds.minX, -5.0f);
    EXPECT_EQ(WorldBounds.maxY, 8.0f);
}

TEST_F(WorldTest, ChunksThatDoNotFitEndTheLoadAsDamaged) {
    auto base = WorldWith({Bounds(1, 2, 3, 4)});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto runsPast = base;
    runsPast[12] = 25;  // body size 25 in a chunk with 24 bytes left
    auto huge = base;
    // The size becomes 0xFFFFFFF0. The body starts at offset 16, so a 32-bit sum of the two wraps
    // to 0 and would send the walk back to the start of the image.
    huge[12] = 0xF0, huge[13] = 0xFF, huge[14] = 0xFF, huge[15] = 0xFF;
    auto tail = base;
    tail.insert(tail.end(), {'A', 'B', 'C'});
    tools::ByteWriter w;
    w.Data() = tail;
    // The header's size word is brought up to date with the three extra bytes. Otherwise the
    // header check would refuse the image and the chunk walk would never meet the short tail.
    w.PatchU32(4, static_cast<uint32_t>(tail.size() - 8));
    tail = w.Data();
    const Case cases[] = {{"one byte past the end", runsPast}, {"size near 4 GB", huge}, {"tail shorter than a header", tail}};
    for (const Case& c : cases) {
        // The walk must end, whatever the sizes claim.
        auto done = std::async(std::launch::async, [&] { return LoadBytes(c.bytes, A()); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.what;
        EXPECT_EQ(done.get(), WORLD_E_BAD_FILE) << c.what;
    }
}

TEST_F(WorldTest, ShortAndLongBoundsBodies) {
    WorldBounds = {10, 20, 30, 40, 50, 60};
    // Eight bytes cover only minX and minY. The loader copies what the body has and leaves the
    // other four fields at their earlier values.
    tools::ByteWriter shortBody;
    shortBody.F32(-1.0f);
    shortBody.F32(-2.0f);
    ASSERT_EQ(LoadBytes(WorldWith({{"XZED", shortBody.Data()}, {"FOG ", tools::FogBody(true, 1, 2, 3, 100, 200)}}), A()), 0);
    EXPECT_EQ(WorldBounds.minX, -1.0f);
    EXPECT_EQ(WorldBounds.minY, -2.0f);
    EXPECT_EQ(WorldBounds.minZ, 30.0f);  // not in the body: left as it was
    EXPECT_EQ(FogSettings.enabled, 1u);  // the next chunk is still found

    auto longBody = tools::WorldBoundsBody({1, 2, 3, 4, 5, 6});
    // The body grows from 24 to 40 bytes. The 16 filler bytes must be ignored, yet still counted
    // when the loader looks for the fog chunk behind them.
    longBody.resize(40, 0x77);
    ASSERT_EQ(LoadBytes(WorldWith({{"XZED", longBody}, {"FOG ", tools::FogBody(true, 1, 2, 3, 5, 9)}}), A()), 0);
    EXPECT_EQ(WorldBounds.maxZ, 6.0f);
    EXPECT_EQ(FogSettings.end, 9u);
}

TEST_F(WorldTest, FogBodiesOfEverySize) {
    // Distinct markers in all five fields show which of them a load overwrites. A 12-byte body
    // reaches the first three words, so start and end keep 0xDDDD and 0xEEEE.
    FogSettings = {0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEE};
    auto body12 = tools::FogBody(true, 10, 20, 30, 7, 8);
    body12.resize(12);
    ASSERT_EQ(LoadBytes(WorldWith({{"FOG ", body12}}), A()), 0);
    EXPECT_EQ(FogSettings.enabled, 1u);
    EXPECT_EQ(FogSettings.colour, 0x000B151Fu);
    EXPECT_EQ(FogSettings.start, 0xDDDDu);
    EXPECT_EQ(FogSettings.end, 0xEEEEu);

    auto body40 = tools::FogBody(true, 255, 0, 128, 300, 900);
    body40.resize(40, 0x55);
    ASSERT_EQ(LoadBytes(WorldWith({{"FOG ", body40}, Bounds(1, 1, 2, 2)}), A()), 0);
    // The colour is stored adjusted, not raw: with an offset of 1 the bytes 255, 0, 128 become 255
    // (clamped), 1 and 129, with the first one in the red position.
    EXPECT_EQ(FogSettings.colour, 0x00FF0181u);
    EXPECT_EQ(FogSettings.start, 300u);
    EXPECT_EQ(FogSettings.end, 900u);
    EXPECT_EQ(WorldBounds.maxX, 2.0f);
}

// The expected values follow from scaling each byte by gain / 256, adding the offset and clamping
// to 0..255. For brightness 0 and contrast 0, 255 * 128 / 256 gives 127, and 127 - 49 is 78, or
// 0x4E. The stored word has its first component in the low byte and the result has it in bits 16
// to 23, so the outer two bytes change places.
TEST_F(WorldTest, FogColourRule) {
    struct Case {
        int32_t brightness, contrast;
        uint32_t stored, expected;
    };
    const Case cases[] = {
        {50, 50, 0x001E140Au, 0x000B151Fu},  // bytes 10, 20, 30
        {50, 50, 0x00FFFFFFu, 0x00FFFFFFu},  // 255 stays 255
        {50, 50, 0xFF000000u, 0x00010101u},  // the top byte is dropped, offset 1
        {0, 0, 0x00FFFFFFu, 0x004E4E4Eu},    // gain 128, offset -49
        {100, 100, 0x00808080u, 0x00F3F3F3u},  // gain 384, offset 51
        {0, 0, 0x00101010u, 0x00000000u},    // below zero clamps to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustFogColour(c.stored, c.brightness, c.contrast), c.expected)
            << c.brightness << " " << c.contrast << " " << std::hex << c.stored;
    }
}

TEST_F(WorldTest, FogDistancesNeverDivideByZero) {
    struct Case {
        uint32_t start, end;
    };
    // The cases include zero distances, equal distances and an end before the start. All must give
    // finite values with s above e.
    const Case cases[] = {{0, 0}, {0, 500}, {500, 500}, {900, 100}, {100, 900}};
    for (const Case& c : cases) {
        FogSettingsRecord fog = {0, 1, 0, c.start, c.end};
        float s = 0, e = 0;
        FogTableDistances(fog, &s, &e);
        EXPECT_TRUE(std::isfinite(s) && std::isfinite(e)) << c.start << " " << c.end;
        EXPECT_GT(s, e) << "the end lies beyond the start";
    }
    float s, e;
    FogTableDistances({0, 1, 0, 100, 900}, &s, &e);
    // The results are reciprocal, 2000 divided by the distance: 2000 / 100 is 20 and 2000 / 900 is
    // about 2.22. This is why the nearer start gets the larger value.
    EXPECT_FLOAT_EQ(s, 20.0f);
    EXPECT_FLOAT_EQ(e, 2000.0f / 900.0f);
}

TEST_F(WorldTest, WorldWithoutFogRendersWithFogOff) {
    ASSERT_EQ(Start(), 0);
    RenderContext context;
    world_test::MakeView(&context, {0, 0, 10}, 0, 0);
    context.adapter = A();
    ASSERT_EQ(LoadBytes(WorldWith({{"FOG ", tools::FogBody(true, 1, 2, 3, 100, 900)}}), A()), 0);
    RenderWorld(&context);
    EXPECT_EQ(A()->fogEnabled, 1);
    EXPECT_FLOAT_EQ(A()->fogStart, 100.0f);
    UnloadWorld();
    // The second world has no fog chunk, so an enabled flag left from the first world would show
    // up here and in the adapter after the next render.
    ASSERT_EQ(LoadBytes(WorldWith({Bounds(0, 0, 1, 1)}), A()), 0);
    EXPECT_EQ(FogSettings.enabled, 0u);
    RenderWorld(&context);
    EXPECT_EQ(A()->fogEnabled, 0);
    EXPECT_EQ(A()->ownTable.count, 0);  // the world never loads into the adapter's own table
}

std::vector<float> sProgress;
void RecordProgress(float f) { sProgress.push_back(f); }

// The callback gets the offset of the chunk about to be read, divided by the image size. The
// chunks start at 8, 40 and 58, because the bounds chunk takes 32 bytes and the unknown one 8 +
// 10. No closing call with 1.0 is made.
TEST_F(WorldTest, ProgressBeforeEveryChunk) {
    sProgress.clear();
    const auto bytes = WorldWith({Bounds(0, 0, 1, 1), {"ABCD", std::vector<uint8_t>(10)}, {"FOG ", tools::FogBody(false, 0, 0, 0, 1, 2)}});
    ASSERT_EQ(LoadBytes(bytes, A(), RecordProgress), 0);
    const float size = static_cast<float>(bytes.size());
    ASSERT_EQ(sProgress.size(), 3u);
    EXPECT_FLOAT_EQ(sProgress[0], 8.0f / size);
    EXPECT_FLOAT_EQ(sProgress[1], (8.0f + 32.0f) / size);
    EXPECT_FLOAT_EQ(sProgress[2], (8.0f + 32.0f + 18.0f) / size);
}

TEST_F(WorldTest, NamesAreLookedUpInTheWorldList) {
    const os::TempFolder folder;
    const std::string path = folder.Path() + "Hill.wld";
    ASSERT_TRUE(tools::WriteFileBytes(path, WorldWith({Bounds(-3, -3, 3, 3)})));

    // The file exists on disk at this point, so the error comes from the missing list entry and
    // not from opening the file.
    EXPECT_EQ(LoadWorld(path.c_str(), A(), nullptr), WORLD_E_NOT_LISTED);
    WorldListEntry entry;
    entry.fileName = path;
    AddWorldListEntry(entry);
    std::string upper = path;
    // Only the last eight characters, the length of "Hill.wld", change case; the folder part stays
    // as it is.
    upper.replace(upper.size() - 8, 8, "HILL.WLD");
    // The entry matches in any case; the file opens by the entry's own name.
    EXPECT_EQ(LoadWorld(upper.c_str(), A(), nullptr), 0);
    EXPECT_EQ(WorldBounds.maxX, 3.0f);

    WorldListEntry missing;
    // This name is listed but has no file, which must give a different error from a name that is
    // not listed.
    missing.fileName = folder.Path() + "Gone.wld";
    AddWorldListEntry(missing);
    EXPECT_EQ(LoadWorld(missing.fileName.c_str(), A(), nullptr), WORLD_E_CANNOT_OPEN);
}

TEST_F(WorldTest, UnloadBeforeAnyLoadAndTwice) {
    // The reader state is put back to its initial value because an earlier test in the same
    // process may already have loaded a world. Only a reader that has never loaded answers -1;
    // after one load, repeated unloads answer 0.
    WorldReader = WorldReaderState{};
    EXPECT_EQ(UnloadWorld(), -1);
    ASSERT_EQ(LoadBytes(WorldWith({}), A()), 0);
    EXPECT_EQ(UnloadWorld(), 0);
    EXPECT_EQ(UnloadWorld(), 0);
}

TEST_F(WorldTest, FailingTerrainFailsTheLoadAndOtherFailuresAreLogged) {
    // A terrain chunk whose header fits but whose sizes are zero.
    tools::TerrainDesc bad;
    // Zero sizes make the terrain loader fail, and unlike a track info failure this must reach the
    // caller as a nonzero result with no terrain left loaded.
    bad.width = bad.height = 0;
    bad.patchesX = bad.patchesY = 0;
    bad.bounds = {0, 0, 0, 100, 100, 10};
    EXPECT_NE(LoadBytes(WorldWith({Bounds(0, 0, 100, 100), {"SLND", tools::TerrainBody(bad)}}), A()), 0);
    EXPECT_FALSE(TerrainLoaded());
    UnloadWorld();

    // A track info chunk cut short is logged; the world still loads.
    tools::TrackInfoDesc info;
    info.name = "Cut";
    auto body = tools::TrackInfoBody(info);
    // Thirty bytes are too few for the track info record. The bounds chunk behind it must still be
    // read, and the sun intensity must read as zero.
    body.resize(30);
    EXPECT_EQ(LoadBytes(WorldWith({{"TINF", body}, Bounds(0, 0, 5, 5)}), A()), 0);
    EXPECT_EQ(WorldBounds.maxX, 5.0f);
    EXPECT_EQ(GetSunIntensity(), 0.0f);
}

TEST_F(WorldTest, TrackInfoTexturesLiveInTheirOwnTable) {
    tools::TrackInfoDesc info;
    info.name = "Quarry";
    const std::vector<uint8_t> rgb(8 * 8 * 3, 0x80);
    info.textureChunks = {tools::WriteTextureChunk("Sun", tools::BmpFromRgb24(8, 8, rgb)),
                          tools::WriteTextureChunk("Moon", tools::BmpFromRgb24(8, 8, rgb))};
    // The adapter's own count is taken first and compared after the load, so the test holds
    // whatever the table contained before.
    const int32_t adapterTextures = A()->ownTable.count;
    ASSERT_EQ(LoadBytes(WorldWith({{"TINF", tools::TrackInfoBody(info)}}), A()), 0);
    EXPECT_EQ(TrackInfo.textureTable, &TrackInfoTextures);
    EXPECT_EQ(TrackInfoTextures.count, 2);
    EXPECT_EQ(A()->ownTable.count, adapterTextures);
    EXPECT_EQ(BindTrackInfoTexture(A()), 0);
    UnloadWorld();
    // Unloading must empty both the texture table and the list in TrackInfo, or the list would
    // refer to textures that are gone.
    EXPECT_EQ(TrackInfoTextures.count, 0);
    EXPECT_TRUE(TrackInfo.textures.empty());
}

// Without a display the textures are passed over and the rest still reads.
TEST_F(WorldTest, TrackInfoWithTexturesReadsHeadless) {
    tools::TrackInfoDesc info;
    info.trackId = 1002;
    info.name = "Ridge";
    info.sun[0] = 255, info.sun[1] = 0, info.sun[2] = 0;
    const std::vector<uint8_t> rgb(8 * 8 * 3, 0x80);
    info.textureChunks = {tools::WriteTextureChunk("map", tools::BmpFromRgb24(8, 8, rgb))};
    const tools::BmpPicture preview = tools::BmpFromRgb24(8, 8, rgb);
    info.preview = &preview;
    // A null adapter stands for the missing display. The preview picture is still read, but the
    // texture list stays empty and binding answers 1, the result for nothing to bind.
    ASSERT_EQ(LoadBytes(WorldWith({{"TINF", tools::TrackInfoBody(info)}}), nullptr), 0);
    EXPECT_EQ(TrackInfo.valid, 1);
    EXPECT_EQ(TrackInfo.trackId, 1002u);
    EXPECT_STREQ(TrackInfo.name, "Ridge");
    EXPECT_EQ(GetSunColour(), 0xFFFF0000u);
    EXPECT_NE(TrackInfo.preview, nullptr);
    EXPECT_TRUE(TrackInfo.textures.empty());
    EXPECT_EQ(BindTrackInfoTexture(nullptr), 1);
    UnloadWorld();
}

TEST_F(WorldTest, TrackInfoReadsBack) {
    tools::TrackInfoDesc info;
    info.trackId = 1003;
    info.category = 1;
    info.name = "Quarry";
    info.description = "Two lines\r\nof text";
    info.sun[0] = 255, info.sun[1] = 128, info.sun[2] = 0;
    info.sunIntensity = 0.75f;
    info.sunDirection[0] = 0.5f;
    // Binding before any track info is loaded answers 1, the same as later for a block without
    // textures.
    EXPECT_EQ(BindTrackInfoTexture(A()), 1);
    ASSERT_EQ(LoadBytes(WorldWith({{"TINF", tools::TrackInfoBody(info)}}), A()), 0);
    EXPECT_EQ(TrackInfo.trackId, 1003u);
    EXPECT_STREQ(TrackInfo.name, "Quarry");
    EXPECT_EQ(TrackInfo.description, "Two lines\r\nof text");
    EXPECT_EQ(GetSunColour(), 0xFFFF8000u);
    EXPECT_FLOAT_EQ(GetSunIntensity(), 0.75f);
    float dir[3] = {9, 9, 9};
    GetSunDirection(dir);
    EXPECT_FLOAT_EQ(dir[0], 0.5f);
    EXPECT_EQ(BindTrackInfoTexture(A()), 1);  // no textures
    UnloadWorld();
    EXPECT_EQ(GetSunColour(), 0u);
    // Components are clamped to 0..255 before packing: -4 becomes 0, 300 becomes 255 and 7 stays,
    // under a top byte of 0xFF.
    EXPECT_EQ(PackTrackColour(-4, 300, 7), 0xFF00FF07u);
}

TEST_F(WorldTest, TrackInfoRefusesABlockLengthThatMissesTheTexturesAndZeroesNonFiniteValues) {
    tools::TrackInfoDesc info;
    info.name = "Odd";
    info.description = "x";
    info.sunIntensity = 0.5f;
    info.sunDirection[0] = 1.0f, info.sunDirection[1] = 2.0f, info.sunDirection[2] = 3.0f;
    // Writes a 32-bit value low byte first at a byte offset, so single fields of a finished body
    // can be overwritten.
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    // The list skips the textures by the block length; the loader reads them: both must agree.
    for (uint32_t length : {0u, 8u, 0xFFFFFFF0u}) {
        auto body = tools::TrackInfoBody(info);
        // The word at offset 8 is the block length. A wrong value leaves the track info invalid,
        // but the load itself still succeeds.
        put(body, 8, length);
        ASSERT_EQ(LoadBytes(WorldWith({{"TINF", body}}), A()), 0);
        EXPECT_EQ(TrackInfo.valid, 0) << length;
        UnloadWorld();
    }
    // Text of 2 bytes: the sun intensity at 288 + 2 + 12, the direction 20 bytes on.
    auto body = tools::TrackInfoBody(info);
    put(body, 302, 0x7FC00000u);              // NaN
    put(body, 322, 0x7F800000u);              // infinity
    ASSERT_EQ(LoadBytes(WorldWith({{"TINF", body}}), A()), 0);
    ASSERT_EQ(TrackInfo.valid, 1);
    EXPECT_EQ(GetSunIntensity(), 0.0f);
    float dir[3] = {9, 9, 9};
    GetSunDirection(dir);
    // Only the infinite component is replaced by zero; its neighbour keeps 2.0, so the values are
    // checked one by one.
    EXPECT_EQ(dir[0], 0.0f);
    EXPECT_EQ(dir[1], 2.0f);
    // The flare takes the sun as a point.
    EXPECT_EQ(LensFlare.sunPoint.y, 2.0f);
    EXPECT_EQ(LensFlare.sunColour, GetSunColour());
}

// With a value-initialized object or a null one, the collision call must return 0 and not reach
// for a callback.
TEST_F(WorldTest, CollideLeavesObjectsWithoutCallbackAlone) {
    SceneObject object{};
    EXPECT_EQ(CollideObjectWithWorld(&object, 0), 0);
    EXPECT_EQ(CollideObjectWithWorld(nullptr, 17), 0);
    EXPECT_EQ(AnimateWorld(10), 0);
    EXPECT_EQ(GetWorldObjectTextureTable(), &WorldObjectTextures);
    EXPECT_EQ(WorldObjectTextures.Capacity(), 255);
    EXPECT_EQ(TerrainTextures.Capacity(), 511);
}

}  // namespace
