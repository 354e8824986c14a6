/*
 * Checks the surface and colour lookups over the world box: how coordinates map to pixels, and
 * what remains after damaged input. Load wraps a chunk body in a WatchedStream, adds filler behind
 * it and calls LoadGroundMaps, so a test can tell how far the reader went. The maps and the wrap
 * setting are global and are freed before and after each test. Without a map, surface lookups give
 * 1 and colour lookups 0, which is also how the tests recognise a refused map.
 */
#include "world/GroundMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tools/ByteWriter.h"
#include "tools/PhysWriter.h"
#include "tools/WorldWriter.h"
#include "platform/DataStream.h"

namespace {

// Bytes in memory; remembers the furthest byte any read touched.
class WatchedStream : public DataStream {
public:
    explicit WatchedStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int32_t IsOpen() override { return 1; }
    int32_t Read(void* buffer, uint32_t count) override {
        // A read longer than what is left copies nothing, moves to the end and marks the whole
        // buffer as touched, so an oversized request also shows up in furthest().
        if (count > bytes_.size() - pos_) {
            furthest_ = bytes_.size();
            pos_ = bytes_.size();
            return kStreamReadError;
        }
        std::memcpy(buffer, bytes_.data() + pos_, count);
        pos_ += count;
        // Only reads raise the mark, and seeking back does not lower it.
        if (pos_ > furthest_) furthest_ = pos_;
        return kStreamOk;
    }
    int32_t Size() override { return static_cast<int32_t>(bytes_.size()); }
    int32_t Tell() override { return static_cast<int32_t>(pos_); }
    int32_t Seek(int32_t offset, int32_t whence) override {
        const size_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? pos_ : bytes_.size();
        // A negative offset becomes a huge unsigned value, but the addition wraps round to the
        // intended position: 10 plus -4 gives 6.
        pos_ = base + static_cast<size_t>(offset);
        return kStreamOk;
    }
    int32_t Close() override { return kStreamOk; }
    size_t furthest() const { return furthest_; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    size_t furthest_ = 0;
};

// With 256 columns across 4500 units, one column is about 17.58 units wide. The expected values
// below follow from this.
const WorldBoundsRecord kBox4500 = {0.0f, 0.0f, -100.0f, 4500.0f, 4500.0f, 500.0f};

// A 256 x 256 surface map whose value is the column (or the row).
tools::PhysDesc Columns(uint32_t wrap, bool byRow = false) {
    tools::PhysDesc d;
    d.wrap = wrap;
    // 256 is the largest size at which every column number still fits in one byte.
    d.surfaceWidth = d.surfaceHeight = 256;
    d.surface.resize(256 * 256);
    for (uint32_t j = 0; j < 256; ++j)
        for (uint32_t i = 0; i < 256; ++i) d.surface[j * 256 + i] = static_cast<uint8_t>(byRow ? j : i);
    return d;
}

int32_t Load(const std::vector<uint8_t>& body, const WorldBoundsRecord& box = kBox4500, size_t* furthest = nullptr,
             uint32_t chunkSize = 0) {
    std::vector<uint8_t> padded = body;
    // The filler makes a read past the chunk succeed, so it is caught through furthest() and not
    // hidden behind a stream error.
    padded.resize(body.size() + 64, 0xEE);  // what follows the chunk
    WatchedStream s(padded);
    // A chunkSize of 0 means the body's own length. Another value lets a test announce less than
    // is there.
    const int32_t r = LoadGroundMaps(&s, chunkSize ? chunkSize : static_cast<uint32_t>(body.size()), &box);
    if (furthest) *furthest = s.furthest();
    return r;
}

class GroundMapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildMathTables();
        FreeGroundMaps();
    }
    void TearDown() override { FreeGroundMaps(); }
};

TEST_F(GroundMapsTest, NoMapsReadSurfaceOneAndColourZero) {
    EXPECT_EQ(GetGroundSurfaceAt(10.0f, 10.0f), 1);
    EXPECT_EQ(GetGroundColourAt(10.0f, 10.0f), 0u);
}

TEST_F(GroundMapsTest, LookupsClampAndWrap) {
    struct Case {
        uint32_t wrap;
        float x;
        int32_t column;
    };
    // 2250 is half the width, so column 128. With wrapping, -20 is 1.14 columns below the box and
    // gives 255, while -1 is only 0.06 below and gives 0: the fraction is dropped towards zero
    // before the wrap, where rounding down would give 255 for both.
    const Case cases[] = {
        {0, -100.0f, 0},   {0, 4600.0f, 255},        {0, 2250.0f, 128},      {0, NAN, 0},
        {0, 1e30f, 0} /* beyond any integer: indefinite, so column 0 */, {0, -1e30f, 0},           {1, -20.0f, 255},       {1, -1.0f, 0},
        {1, 4510.0f, 0},   {1, -4500.0f * 10.5f, 0}, {1, 4500.0f * 11.0f, 0}, {1, NAN, 0},
        {1, 1e30f, 0},     {1, -4500.0f * 3.0f - 20.0f, 255},
    };
    for (uint32_t wrap : {0u, 1u}) {
        ASSERT_EQ(Load(tools::PhysBody(Columns(wrap))), 0);
        for (const Case& c : cases) {
            // The wrap setting belongs to the loaded map, so only the cases for the current one
            // apply.
            if (c.wrap != wrap) continue;
            SCOPED_TRACE(testing::Message() << "wrap " << wrap << " x " << c.x);
            EXPECT_EQ(GetGroundSurfaceAt(c.x, 100.0f), c.column);
        }
    }
    // The same lookup along y, on a map that holds row numbers: 20 / 17.58 is 1.14, so row 1.
    ASSERT_EQ(Load(tools::PhysBody(Columns(0, true))), 0);
    EXPECT_EQ(GetGroundSurfaceAt(100.0f, -100.0f), 0);
    EXPECT_EQ(GetGroundSurfaceAt(100.0f, 4600.0f), 255);
    EXPECT_EQ(GetGroundSurfaceAt(100.0f, 20.0f), 1);
}

TEST_F(GroundMapsTest, ColourMapsWidenAndKeepTheirBytes) {
    for (uint16_t bits : {uint16_t{24}, uint16_t{32}}) {
        tools::PhysDesc d;
        d.hasSurface = false;
        d.hasColour = true;
        d.colourBits = bits;
        d.colourWidth = 3;  // odd: 24-bit rows carry padding
        d.colourHeight = 2;
        // Pixels are 1500 by 2250 units, so (4000, 4000) falls in column 2 of row 1, the sixth
        // value. Its top byte 0xAB survives only at 32 bits; 24-bit pixels are widened with a zero
        // there.
        d.colour = {0x302010u, 0x0000FFu, 0x00FF00u, 0xFF0000u, 0x123456u, bits == 32 ? 0xAB654321u : 0x654321u};
        ASSERT_EQ(Load(tools::PhysBody(d)), 0);
        EXPECT_EQ(GetGroundColourAt(100.0f, 100.0f), 0x302010u);
        EXPECT_EQ(GetGroundColourAt(4000.0f, 4000.0f), bits == 32 ? 0xAB654321u : 0x654321u);
        EXPECT_EQ(GetGroundColourAt(100.0f, 4000.0f), 0xFF0000u);
        EXPECT_EQ(GetGroundSurfaceAt(100.0f, 100.0f), 1);
    }
}

TEST_F(GroundMapsTest, OddWidthSurfaceRowsUseTheStoredStride) {
    tools::PhysDesc d;
    d.surfaceWidth = 5;
    d.surfaceHeight = 3;
    for (uint8_t v = 0; v < 15; ++v) d.surface.push_back(v);
    ASSERT_EQ(Load(tools::PhysBody(d)), 0);
    // Columns are 900 units wide and rows 1500 high. 4400 gives column 4, y = 2000 gives row 1 and
    // so value 5, and both at 4400 give 2 * 5 + 4 = 14.
    EXPECT_EQ(GetGroundSurfaceAt(4400.0f, 0.0f), 4);
    EXPECT_EQ(GetGroundSurfaceAt(0.0f, 2000.0f), 5);
    EXPECT_EQ(GetGroundSurfaceAt(4400.0f, 4400.0f), 14);
}

// Damaged bitmaps are refused and nothing past the chunk is read.
TEST_F(GroundMapsTest, DamagedBitmapsAreRefused) {
    const std::vector<uint8_t> good = tools::WriteGroundMapBitmap(4, 4, 8, std::vector<uint8_t>(16, 7));
    auto patched = [&](size_t at, uint32_t value, int bytes = 4) {
        std::vector<uint8_t> b = good;
        // Writes the value low byte first at an offset from the start of the bitmap. It works on a
        // fresh copy, so the good bitmap stays intact for the other cases.
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bitmap;
        WorldBoundsRecord box;
    };
    const Case cases[] = {
        {"info size 41", patched(0, 41), kBox4500},
        {"width 0", patched(4, 0), kBox4500},
        {"negative width", patched(4, 0xFFFFFFFFu), kBox4500},
        {"height 0", patched(8, 0), kBox4500},
        {"negative height", patched(8, static_cast<uint32_t>(-4)), kBox4500},
        {"4 bits", patched(14, 4, 2), kBox4500},
        {"24 bits for a surface", patched(14, 24, 2), kBox4500},
        {"40 bits", patched(14, 40, 2), kBox4500},
        {"0 bits", patched(14, 0, 2), kBox4500},
        {"rows past the chunk", patched(8, 100), kBox4500},
        {"overflowing size", patched(4, 0x7FFFFFFF), kBox4500},
        {"overflowing row bytes times height", [&] {
             auto b = patched(4, 0x7FFFFFFF);
             // The height is written by hand because patched starts from the good bitmap again and
             // would lose the width already changed.
             for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(0x60201020u >> (8 * i));
             return b;
         }(), kBox4500},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30), kBox4500},
        {"zero-extent box", good, {5, 5, 0, 5, 100, 0}},
        {"NaN box", good, {0, 0, 0, NAN, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The newer form: version, wrap word, surface flag, bitmap, then the colour flag.
        tools::ByteWriter w;
        w.U32(1000);
        w.U32(0);
        w.U32(1);
        w.Bytes(c.bitmap);
        w.U32(1);  // a colour flag the reader must not reach
        const std::vector<uint8_t> body = w.Data();
        size_t furthest = 0;
        // In this form a refused bitmap is not an error for the whole chunk: the status is 0 and
        // the lookups fall back to their defaults.
        EXPECT_EQ(Load(body, c.box, &furthest), 0);
        EXPECT_LE(furthest, body.size());
        EXPECT_EQ(GetGroundSurfaceAt(1.0f, 1.0f), 1);
        EXPECT_EQ(GetGroundColourAt(1.0f, 1.0f), 0u);
        // The old form returns the failure.
        EXPECT_EQ(Load(c.bitmap, c.box, &furthest), 1);
        EXPECT_LE(furthest, c.bitmap.size());
    }
    // A chunk size smaller than the bitmap it holds.
    size_t furthest = 0;
    // The missing byte is present in the stream, so only respect for the announced size can make
    // this fail.
    EXPECT_EQ(Load(good, kBox4500, &furthest, static_cast<uint32_t>(good.size() - 1)), 1);
    EXPECT_LE(furthest, good.size() - 1);
    // The unpatched bitmap loads, which shows that the refusals above come from the patches.
    EXPECT_EQ(Load(good), 0);
    EXPECT_EQ(GetGroundSurfaceAt(1.0f, 1.0f), 7);
}

TEST_F(GroundMapsTest, AFailedColourMapKeepsTheSurfaceMap) {
    tools::PhysDesc d = Columns(0);
    d.hasColour = true;
    d.colourWidth = d.colourHeight = 2;
    d.colour = {1, 2, 3, 4};
    std::vector<uint8_t> body = tools::PhysBody(d);
    body.resize(body.size() - 4);  // the colour rows run past the chunk
    EXPECT_EQ(Load(body), 0);
    // 4000 / 17.58 is 227.6, so column 227: the surface map was read before the colour map failed,
    // and it stays.
    EXPECT_EQ(GetGroundSurfaceAt(4000.0f, 0.0f), 227);
    EXPECT_EQ(GetGroundColourAt(0.0f, 0.0f), 0u);
}

TEST_F(GroundMapsTest, AHugeColourMapIsRefusedWithoutOverflow) {
    std::vector<uint8_t> bitmap = tools::WriteGroundMapBitmap(1, 1, 32, {1, 2, 3, 4});
    for (int i = 0; i < 4; ++i) {
        // At 4 bytes per pixel these dimensions need just under 2^64 bytes, beyond a signed 64-bit
        // number, so the size check must not rely on a plain product.
        bitmap[4 + i] = static_cast<uint8_t>(0x7FFFFFFFu >> (8 * i));
        bitmap[8 + i] = static_cast<uint8_t>(0x7FFFFFFFu >> (8 * i));
    }
    tools::ByteWriter w;
    w.U32(1000);
    w.U32(0);
    w.U32(0);
    w.U32(1);
    w.Bytes(bitmap);
    EXPECT_EQ(Load(w.Data()), 0);
    EXPECT_EQ(GetGroundColourAt(1.0f, 1.0f), 0u);
}

TEST_F(GroundMapsTest, OldFormAfterAWrappingWorldDoesNotWrap) {
    ASSERT_EQ(Load(tools::PhysBody(Columns(1))), 0);
    EXPECT_EQ(GetGroundSurfaceAt(-20.0f, 0.0f), 255);
    FreeGroundMaps();  // the world's unload
    tools::PhysDesc old = Columns(0);
    old.oldForm = true;
    // The old form has no wrap word of its own, so it takes whatever the global holds. Freeing has
    // reset that to no wrapping, and -20 clamps to column 0.
    ASSERT_EQ(Load(tools::PhysBody(old)), 0);
    EXPECT_EQ(GetGroundSurfaceAt(-20.0f, 0.0f), 0);
    // Without an unload between, the old form keeps the wrap word it finds.
    ASSERT_EQ(Load(tools::PhysBody(Columns(1))), 0);
    ASSERT_EQ(Load(tools::PhysBody(old)), 0);
    EXPECT_EQ(GetGroundSurfaceAt(-20.0f, 0.0f), 255);
}

TEST_F(GroundMapsTest, TheWorldReaderLoadsAndUnloadsTheChunk) {
    const std::vector<uint8_t> file = tools::WriteWorldFile({
        {"XZED", tools::WorldBoundsBody({0, 0, -100, 4500, 4500, 500})},
        {"PHYS", tools::PhysBody(Columns(0))},
    });
    WatchedStream s(file);
    // The box comes from the XZED chunk here and not from a caller: 2250 of 4500 again gives
    // column 128.
    ASSERT_EQ(LoadWorldFromStream(&s, nullptr, nullptr), 0);
    EXPECT_EQ(GetGroundSurfaceAt(2250.0f, 10.0f), 128);
    UnloadWorld();
    EXPECT_EQ(GetGroundSurfaceAt(2250.0f, 10.0f), 1);
}

}  // namespace
