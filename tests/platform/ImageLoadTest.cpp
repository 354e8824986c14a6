/*
 * Follows bitmaps from bytes to image buffers along three routes: a BMP file decoded to a bitmap
 * handle and then turned into an image, a header with its rows in memory, and a bitmap read from a
 * stream. Small pictures are built with a known byte pattern, written by the bitmap writers,
 * loaded back and compared byte by byte. The routes differ in row padding, in where the row offset
 * counts from and in how grey palettes are treated. Damaged input has to give null or an error
 * code.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/ImageTestSupport.h"
#include "platform/DataStream.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"

namespace {

using tools::BmpColour;
using tools::BmpOptions;
using tools::BmpPicture;

using ImageLoadTest = ImageHeapTest;

// The first value wraps past 255, but the second keeps the entries distinct. No entry has three
// equal channels, since that would need i and i * 3 both to be 9, so these tables never pass as
// grey ramps and 8-bit pictures stay IMAGE_PAL8.
std::vector<uint32_t> ColourTable(uint32_t count) {
    std::vector<uint32_t> t(count);
    for (uint32_t i = 0; i < count; i++) t[i] = BmpColour(static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i), 9);
    return t;
}

// Pixels are held top row first without padding, and the writers add what their format needs.
// Depths that are not stored as such are rounded up by BmpStoredPixelBits. The byte pattern i * 7
// + 1 runs through all 256 values before it repeats, so a swapped byte or row shows up in a
// comparison.
BmpPicture Picture(uint32_t width, uint32_t height, uint16_t bits) {
    BmpPicture p;
    p.width = width;
    p.height = height;
    p.bitCount = bits;
    const uint32_t row = (width * tools::BmpStoredPixelBits(bits) + 7) / 8;
    p.pixels.resize(static_cast<size_t>(row) * height);
    for (size_t i = 0; i < p.pixels.size(); i++) p.pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    if (bits <= 8) p.colours = ColourTable(1u << bits);
    return p;
}

// The handle comes back null when decoding fails. The error code is optional, for callers that
// only look at the handle.
BitmapHandle Decode(const std::vector<uint8_t>& file, int32_t* rc = nullptr) {
    BitmapHandle dib;
    const int32_t r = DecodeBmpFile(file.data(), file.size(), &dib);
    if (rc) *rc = r;
    return dib;
}

// The decoded bits hold the file's rows in the file's order, each at the stride.
TEST(BmpDecode, EveryDepthKeepsItsRows) {
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        for (bool topDown : {false, true}) {
            const BmpPicture p = Picture(5, 3, bits);
            BmpOptions options;
            options.topDown = topDown;
            int32_t rc = 0;
            BitmapHandle dib = Decode(tools::WriteBmp(p, options), &rc);
            ASSERT_EQ(rc, BMP_OK) << bits;
            ASSERT_TRUE(dib);
            EXPECT_EQ(dib->bitCount, bits);
            EXPECT_EQ(dib->width, 5u);
            EXPECT_EQ(dib->height, 3u);
            EXPECT_EQ(dib->topDown, topDown);
            EXPECT_EQ(dib->stride % 4, 0u);
            EXPECT_EQ(dib->colours.size(), bits <= 8 ? (1u << bits) : 0u);
            // Only the bytes that hold pixels are compared: five pixels take 1 byte at 1 bit, 3 at
            // 4 bits and 15 at 24 bits. The rest of the stride is padding.
            const uint32_t row = (5 * bits + 7) / 8;
            for (uint32_t y = 0; y < 3; y++) {
                // A bottom-up bitmap keeps picture row 0 last, so with three rows y = 0 is found
                // at memory row 2. A top-down one needs no turning.
                const uint32_t memoryRow = topDown ? y : 2 - y;
                EXPECT_EQ(0, std::memcmp(dib->bits.data() + memoryRow * dib->stride, p.pixels.data() + y * row, row))
                    << bits << " row " << y;
            }
        }
    }
}

TEST(BmpDecode, ColourTableHasOnlyTheEntriesTheFileHas) {
    BmpPicture p = Picture(4, 2, 8);
    p.colours.resize(12);
    // With the table cut to 12 entries the pixels are reduced as well, so that none refers to a
    // colour the file does not have.
    for (auto& px : p.pixels) px %= 12;
    BitmapHandle dib = Decode(tools::WriteBmp(p));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->colours.size(), 12u);
    EXPECT_EQ(dib->colours[11], p.colours[11]);
}

TEST(BmpDecode, Rle8ExpandsLikeTheUncompressedFile) {
    BmpPicture p = Picture(13, 6, 8);
    // Runs, lone bytes and stretches of differing bytes.
    for (uint32_t y = 0; y < 6; y++)
        for (uint32_t x = 0; x < 13; x++) p.pixels[y * 13 + x] = static_cast<uint8_t>(x < 5 ? y : x * (y + 1));
    // The same picture is written packed and plain, and the decoded bits must agree as a whole,
    // row padding included. At 13 pixels a row the stride is 16, so there are three such bytes per
    // row.
    BmpOptions rle;
    rle.rle8 = true;
    BitmapHandle packed = Decode(tools::WriteBmp(p, rle));
    BitmapHandle plain = Decode(tools::WriteBmp(p));
    ASSERT_TRUE(packed);
    ASSERT_TRUE(plain);
    EXPECT_EQ(packed->bits, plain->bits);
    EXPECT_EQ(packed->bitCount, 8);
}

TEST(BmpDecode, Rle8DeltaAndClipping) {
    const BmpPicture p = Picture(4, 3, 8);
    std::vector<uint8_t> file = tools::WriteBmp(p);
    // File header, info header and a full colour table put the pixel data at 14 + 40 + 1024 =
    // 1078. The plain rows are cut off there and hand-written codes take their place.
    const uint32_t offset = 14 + 40 + 256 * 4;
    file.resize(offset);
    file[14 + 16] = 1;  // compression RLE8
    // Row 0: 6 x 0xAA (cut at 4), end of line; delta (1, 1); 2 x 0xBB; end.
    const uint8_t codes[] = {6, 0xAA, 0, 0, 0, 2, 1, 1, 2, 0xBB, 0, 1};
    file.insert(file.end(), codes, codes + sizeof(codes));
    BitmapHandle dib = Decode(file);
    ASSERT_TRUE(dib);
    // After the end of line the position is column 0 of row 1, and the delta moves it to column 1
    // of row 2. The two 0xBB pixels land there, and everything skipped stays 0. The two pixels cut
    // from the first run must not spill into the next row.
    const std::vector<uint8_t> expected = {0xAA, 0xAA, 0xAA, 0xAA, 0, 0, 0, 0, 0, 0xBB, 0xBB, 0};
    EXPECT_EQ(dib->bits, expected);
}

TEST(BmpDecode, MalformedFilesAreRejected) {
    const std::vector<uint8_t> good = tools::WriteBmp(Picture(4, 4, 8));
    // Each case starts from a fresh copy of the good file with a few bytes overwritten, so one
    // fault cannot hide another. Offsets count from the start of the file, whose info header
    // begins at 14.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = good;
        for (size_t i = 0; i < bytes.size(); i++) f[at + i] = bytes[i];
        return f;
    };
    auto u32 = [](uint32_t v) {
        return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t rc;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    // One byte is left after the colour table: a run count whose value byte is missing.
    std::vector<uint8_t> rleCut = patched(14 + 16, u32(1));
    rleCut.resize(14 + 40 + 1024 + 1);
    // A negative height is legal and means top-down, so the height cases test the limit on both
    // sides of zero. The width has no such meaning and any negative value is refused. A width of
    // 65535 is within the limit, so that file fails later, when its four rows turn out to need far
    // more bytes than it holds.
    const Case cases[] = {
        {"empty", {}, BMP_E_TRUNCATED},
        {"signature", patched(0, {'B', 'X'}), BMP_E_SIGNATURE},
        {"info size", patched(14, u32(20)), BMP_E_HEADER},
        {"width 0", patched(18, u32(0)), BMP_E_SIZE},
        {"width negative", patched(18, u32(0xFFFFFFFF)), BMP_E_SIZE},
        {"width 65536", patched(18, u32(65536)), BMP_E_SIZE},
        {"height 0", patched(22, u32(0)), BMP_E_SIZE},
        {"height -65536", patched(22, u32(static_cast<uint32_t>(-65536))), BMP_E_SIZE},
        {"height min", patched(22, u32(0x80000000u)), BMP_E_SIZE},
        {"huge product", patched(18, u32(65535)), BMP_E_TRUNCATED},
        {"planes", patched(26, {2, 0}), BMP_E_HEADER},
        {"bit count 15", patched(28, {15, 0}), BMP_E_BITCOUNT},
        {"bit count 2", patched(28, {2, 0}), BMP_E_BITCOUNT},
        {"bit count 0", patched(28, {0, 0}), BMP_E_BITCOUNT},
        {"compression RLE4", patched(30, u32(2)), BMP_E_COMPRESSION},
        {"pixels inside table", patched(10, u32(14 + 40 + 100)), BMP_E_OFFSET},
        {"pixels past end", patched(10, u32(0x7FFFFFFF)), BMP_E_OFFSET},
        {"table past end", patched(46, u32(256)), BMP_OK},  // 256 is the whole table: fine
        {"rows cut", truncated, BMP_E_TRUNCATED},
        {"rle cut in a code", rleCut, BMP_E_RLE},
    };
    for (const Case& c : cases) {
        int32_t rc = 0;
        BitmapHandle dib = Decode(c.file, &rc);
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(dib != nullptr, c.rc == BMP_OK) << c.what;
    }
    // A 65535 x 65535 RLE picture would expand to gigabytes from a few bytes.
    std::vector<uint8_t> bomb = patched(14 + 16, u32(1));
    // Width and height are both set to 65535. For plain rows the file's length would give the lie
    // away, but packed data may expand freely, so the decoder has to refuse by the size of the
    // result before it allocates.
    bomb = [&] {
        std::vector<uint8_t> f = bomb;
        for (size_t i = 0; i < 4; i++) f[18 + i] = u32(65535)[i], f[22 + i] = u32(65535)[i];
        return f;
    }();
    int32_t rc = 0;
    EXPECT_EQ(Decode(bomb, &rc), nullptr);
    EXPECT_EQ(rc, BMP_E_SIZE);
}

// From a bitmap handle: top row first, RGB24 swapped to red-green-blue, the
// other depths copied, grey palettes turned into grey levels.
TEST_F(ImageLoadTest, BitmapHandleFormats) {
    struct Case {
        uint16_t bits;
        uint32_t format;
    };
    for (const Case c : {Case{16, IMAGE_RGB16}, Case{24, IMAGE_RGB24}, Case{32, IMAGE_RGB32}, Case{8, IMAGE_PAL8}}) {
        for (bool topDown : {false, true}) {
            const BmpPicture p = Picture(3, 2, c.bits);
            BmpOptions options;
            options.topDown = topDown;
            // The handle is passed on as a temporary and the image is built from it. Unlike
            // CreateImage, which leaves the checksum at 0, this route fills it in.
            ImagePtr image(CreateImageFromBitmapHandle(Decode(tools::WriteBmp(p, options))));
            ASSERT_TRUE(image) << c.bits;
            EXPECT_EQ(image->format, c.format);
            EXPECT_EQ(image->checksum, ComputeImageChecksum(*image));
            EXPECT_NE(image->checksum, 0u);
            const uint32_t row = 3 * c.bits / 8;
            for (uint32_t y = 0; y < 2; y++)
                for (uint32_t i = 0; i < row; i++) {
                    uint32_t src = y * row + i;
                    // Source bytes are mirrored inside each group of three: image byte 0 comes
                    // from 2, byte 4 stays at 4, and byte 5 comes from 3.
                    if (c.bits == 24) src = y * row + (i / 3) * 3 + (2 - i % 3);
                    EXPECT_EQ(image->pixels[y * row + i], p.pixels[src]) << c.bits << " " << y << " " << i;
                }
            if (c.bits == 8) {
                EXPECT_EQ(image->palette[5], p.colours[5]);
            }
        }
    }
}

// Depths 1 and 4 decode without trouble but have no image format, so the refusal comes from the
// second step. The last two handles are damaged after decoding, one losing its colour table and
// the other keeping 3 of its 16 bytes.
TEST_F(ImageLoadTest, BitmapHandleRejects) {
    EXPECT_EQ(CreateImageFromBitmapHandle(nullptr), nullptr);
    EXPECT_EQ(CreateImageFromBitmapHandle(Decode(tools::WriteBmp(Picture(8, 2, 4)))), nullptr);
    EXPECT_EQ(CreateImageFromBitmapHandle(Decode(tools::WriteBmp(Picture(8, 2, 1)))), nullptr);
    BitmapHandle noTable = Decode(tools::WriteBmp(Picture(2, 2, 8)));
    noTable->colours.clear();
    EXPECT_EQ(CreateImageFromBitmapHandle(std::move(noTable)), nullptr);
    BitmapHandle shortBits = Decode(tools::WriteBmp(Picture(2, 2, 24)));
    shortBits->bits.resize(3);
    EXPECT_EQ(CreateImageFromBitmapHandle(std::move(shortBits)), nullptr);
}

// A descending ramp counts as grey; from a bitmap handle the pixels become the
// grey levels, from stream or memory the indices stay.
TEST_F(ImageLoadTest, DescendingGreyRamp) {
    BmpPicture p = Picture(4, 1, 8);
    for (uint32_t i = 0; i < 256; i++) p.colours[i] = GreyEntry(255 - i);
    // Both ends of the ramp are used, so kept indices and converted levels cannot be confused:
    // index 0 means level 255 and index 254 means level 1.
    p.pixels = {0, 1, 254, 255};
    ImagePtr handle(CreateImageFromBitmapHandle(Decode(tools::WriteBmp(p))));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->format, IMAGE_GREY8);
    EXPECT_EQ(handle->palette, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(handle->pixels, handle->pixels + 4), (std::vector<uint8_t>{255, 254, 1, 0}));

    const std::vector<uint8_t> stream = tools::WriteStreamBitmap(p);
    ImagePtr fromStream(CreateImageFromStreamBytes(stream.data(), stream.size(), 0));
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(fromStream->format, IMAGE_GREY8);
    EXPECT_EQ(std::vector<uint8_t>(fromStream->pixels, fromStream->pixels + 4), p.pixels);

    const std::vector<uint8_t> file = tools::WriteBmp(p);
    // The memory route takes no file header, so the pointer moves past those 14 bytes and the row
    // offset counts from the info header.
    ImagePtr fromMemory(CreateImageFromBmpBytes(file.data() + 14, file.size() - 14, 40 + 1024));
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(fromMemory->format, IMAGE_GREY8);
    EXPECT_EQ(std::vector<uint8_t>(fromMemory->pixels, fromMemory->pixels + 4), p.pixels);
}

TEST_F(ImageLoadTest, StreamBitmapDepthsAndPadding) {
    struct Case {
        uint16_t bits;
        uint32_t width;
        uint32_t format;  // 0: rejected
        uint32_t storedRow;
    };
    // Stream rows are padded to 2 bytes, not to 4 as in a BMP file. Three RGB24 pixels take 9
    // bytes and are stored as 10, where a file would use 12. Two such pixels take 6 and need no
    // padding.
    const Case cases[] = {
        {4, 4, 0, 2},  {1, 16, 0, 2},          {8, 3, IMAGE_PAL8, 4},   {8, 4, IMAGE_PAL8, 4},
        {16, 3, IMAGE_RGB16, 6}, {24, 3, IMAGE_RGB24, 10}, {32, 3, IMAGE_RGB32, 12}, {24, 2, IMAGE_RGB24, 6},
    };
    for (const Case& c : cases) {
        const BmpPicture p = Picture(c.width, 3, c.bits);
        const std::vector<uint8_t> bytes = tools::WriteStreamBitmap(p);
        // A stream bitmap of 8 bits or fewer carries a full table of 256 entries, 1024 bytes, even
        // at depths that could use only 2 or 16 of them.
        const size_t header = 40 + (c.bits <= 8 ? 1024 : 0);
        ASSERT_EQ(bytes.size(), header + 3 * c.storedRow) << c.bits << "x" << c.width;
        size_t consumed = 0;
        ImagePtr image(CreateImageFromStreamBytes(bytes.data(), bytes.size(), 0, &consumed));
        if (c.format == 0) {
            EXPECT_EQ(image, nullptr) << c.bits;
            continue;
        }
        ASSERT_TRUE(image) << c.bits << "x" << c.width;
        EXPECT_EQ(image->format, c.format);
        // The reader reports what it used, trailing row padding included, so a caller can find
        // whatever follows the bitmap.
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_EQ(image->rowBytes, c.width * (c.bits / 8));
        // Top image row = last stored row.
        const uint8_t* lastStored = bytes.data() + header + 2 * c.storedRow;
        if (c.bits == 24) {
            EXPECT_EQ(image->pixels[0], lastStored[2]);
            EXPECT_EQ(image->pixels[2], lastStored[0]);
        } else {
            EXPECT_EQ(0, std::memcmp(image->pixels, lastStored, image->rowBytes));
        }
        // One byte short is refused.
        EXPECT_EQ(CreateImageFromStreamBytes(bytes.data(), bytes.size() - 1, 0), nullptr);
    }
}

// Depths other programs write: 5-8 bits are one byte a pixel with a palette,
// 9-16 one 16-bit word (a 15-bit pixel is 5-5-5), 17-24 three bytes, 25-32 four.
TEST_F(ImageLoadTest, StreamAndMemoryBitmapsOfEveryDepth) {
    struct Case {
        uint16_t bits;
        uint32_t format;       // 0: refused
        uint32_t pixelBytes;
    };
    const Case cases[] = {
        {3, 0, 0},            {4, 0, 0},            {5, IMAGE_PAL8, 1},   {7, IMAGE_PAL8, 1},
        {8, IMAGE_PAL8, 1},   {9, IMAGE_RGB16, 2},  {12, IMAGE_RGB16, 2}, {15, IMAGE_RGB16, 2},
        {16, IMAGE_RGB16, 2}, {17, IMAGE_RGB24, 3}, {24, IMAGE_RGB24, 3}, {25, IMAGE_RGB32, 4},
        {31, IMAGE_RGB32, 4}, {32, IMAGE_RGB32, 4}, {33, 0, 0},           {48, 0, 0},
    };
    // 17 pixels wide: a row length that counting the raw depth would get wrong.
    for (const uint32_t width : {3u, 17u}) {
        // At 15 bits a row of 17 pixels holds 17 x 2 = 34 bytes, while 17 x 15 bits rounded up
        // would give 32. At 3 pixels both ways of counting give 6, so the narrow picture alone
        // would not tell them apart.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits, " << width << " wide");
            BmpPicture p = Picture(width, 3, c.bits);
            if (c.bits == 15)  // 5-5-5 words with the top bit clear, as such files hold
                for (size_t i = 1; i < p.pixels.size(); i += 2) p.pixels[i] &= 0x7F;
            const std::vector<uint8_t> stream = tools::WriteStreamBitmap(p);
            const std::vector<uint8_t> file = tools::WriteBmp(p);
            // The offset follows the colours the picture really has. At 5 bits that is 40 + 32 x 4
            // = 168, and at 16 bits, with no table, it is 40.
            const uint32_t bitsOffset = static_cast<uint32_t>(40 + p.colours.size() * 4);
            size_t consumed = 0;
            ImagePtr fromStream(CreateImageFromStreamBytes(stream.data(), stream.size(), 0, &consumed));
            ImagePtr fromMemory(CreateImageFromBmpBytes(file.data() + 14, file.size() - 14, bitsOffset));
            const std::string path = ::testing::TempDir() + "image_depth_test.bin";
            ASSERT_TRUE(tools::WriteFileBytes(path, stream));
            DataStream ds;
            ASSERT_EQ(ds.Open(path.c_str(), "rb", 0), kStreamOk);
            ImagePtr fromDataStream(ReadImageFromStream(&ds, 0));
            // The position is taken before Close and compared later with the length of the data,
            // which shows that the reader stopped exactly at the bitmap's end.
            const int32_t streamEnd = ds.Tell();
            ds.Close();
            std::remove(path.c_str());
            // All three readers have to agree on a refusal. The temporary file is already closed
            // and removed, so leaving the loop early here leaves nothing behind.
            if (c.format == 0) {
                EXPECT_EQ(fromStream, nullptr);
                EXPECT_EQ(fromMemory, nullptr);
                EXPECT_EQ(fromDataStream, nullptr);
                continue;
            }
            // One set of checks serves the three routes, because the same picture must give the
            // same image whether its rows were padded for a stream or for a file.
            for (const ImageBuffer* image : {fromStream.get(), fromMemory.get(), fromDataStream.get()}) {
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(image->format, c.format);
                EXPECT_EQ(image->width, width);
                EXPECT_EQ(image->height, 3);
                EXPECT_EQ(image->rowBytes, width * c.pixelBytes);
                for (uint32_t y = 0; y < 3; y++) {
                    for (uint32_t i = 0; i < image->rowBytes; i++) {
                        // The picture's rows are stored blue-green-red; the image keeps red first.
                        const uint32_t src = c.pixelBytes == 3 ? (i / 3) * 3 + (2 - i % 3) : i;
                        ASSERT_EQ(image->pixels[y * image->rowBytes + i], p.pixels[y * image->rowBytes + src])
                            << "row " << y << " byte " << i;
                    }
                }
                if (c.format == IMAGE_PAL8) {
                    EXPECT_EQ(image->palette[5], p.colours[5]);
                }
            }
            EXPECT_EQ(consumed, stream.size());
            EXPECT_EQ(streamEnd, static_cast<int32_t>(stream.size()));
            // Both containers are cut by one byte. The 15 taken from the file is its 14-byte
            // header plus that one, and even a missing padding byte is enough for a refusal.
            EXPECT_EQ(CreateImageFromStreamBytes(stream.data(), stream.size() - 1, 0), nullptr);
            EXPECT_EQ(CreateImageFromBmpBytes(file.data() + 14, file.size() - 15, bitsOffset), nullptr);
        }
    }
}

TEST_F(ImageLoadTest, FiveToEightBitGreyRampsAreGrey) {
    for (const uint16_t bits : {5, 6, 8}) {
        BmpPicture p = Picture(4, 1, bits);
        // Picture made only 32 or 64 colours for the lower depths, while the ramp written here
        // runs over 256 entries. The pixels stay below 32 so that they fit the smallest depth, and
        // they come back as indices, not as grey levels.
        p.colours.resize(256);
        for (uint32_t i = 0; i < 256; i++) p.colours[i] = GreyEntry(255 - i);
        p.pixels = {0, 9, 30, 31};
        const std::vector<uint8_t> bytes = tools::WriteStreamBitmap(p);
        ImagePtr image(CreateImageFromStreamBytes(bytes.data(), bytes.size(), 0));
        ASSERT_TRUE(image) << bits;
        EXPECT_EQ(image->format, IMAGE_GREY8) << bits;
        EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + 4), p.pixels) << bits;
    }
}

TEST_F(ImageLoadTest, StreamBitmapNegativeHeightStillBottomFirst) {
    BmpPicture p = Picture(2, 2, 8);
    std::vector<uint8_t> bytes = tools::WriteStreamBitmap(p);
    // The height starts at byte 8 of the info header, and 0xFFFFFFFE is -2. The stored rows are
    // not touched, so finding the picture's first pixel at the top shows that the sign is dropped
    // and does not turn the row order as it would in a BMP file.
    bytes[8] = 0xFE;  // height -2
    bytes[9] = bytes[10] = bytes[11] = 0xFF;
    ImagePtr image(CreateImageFromStreamBytes(bytes.data(), bytes.size(), 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels[0], p.pixels[0]);
}

TEST_F(ImageLoadTest, StreamBitsOffset) {
    const BmpPicture p = Picture(2, 2, 24);
    std::vector<uint8_t> bytes = tools::WriteStreamBitmap(p);
    // The header ends at 40, so six filler bytes move the rows to 46. An offset of 0, as other
    // calls pass, means that the rows follow directly. The value 20 is refused because it points
    // back into the header.
    bytes.insert(bytes.begin() + 40, 6, 0xEE);  // a gap before the rows
    ImagePtr image(CreateImageFromStreamBytes(bytes.data(), bytes.size(), 46));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels[0], p.pixels[2]);
    EXPECT_EQ(CreateImageFromStreamBytes(bytes.data(), bytes.size(), 20), nullptr);  // inside the header
}

TEST_F(ImageLoadTest, MemoryBitmapChecksOffsetsAgainstTheMember) {
    const BmpPicture p = Picture(3, 2, 8);
    const std::vector<uint8_t> file = tools::WriteBmp(p);
    const uint8_t* info = file.data() + 14;
    const size_t size = file.size() - 14;
    // The offset counts from the info header and has to be a real one. Unlike the stream reader,
    // this route does not accept 0 as meaning that the rows follow.
    ImagePtr good(CreateImageFromBmpBytes(info, size, 40 + 1024));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->format, IMAGE_PAL8);
    EXPECT_EQ(good->pixels[0], p.pixels[0]);
    EXPECT_EQ(good->palette[7], p.colours[7]);
    EXPECT_EQ(CreateImageFromBmpBytes(info, size, 0), nullptr);
    EXPECT_EQ(CreateImageFromBmpBytes(info, size, 100), nullptr);                 // rows inside the table
    EXPECT_EQ(CreateImageFromBmpBytes(info, size, 40 + 1024 + 1), nullptr);       // rows run past the end
    EXPECT_EQ(CreateImageFromBmpBytes(info, size - 1, 40 + 1024), nullptr);       // member one byte short
    EXPECT_EQ(CreateImageFromBmpBytes(info, 30, 40 + 1024), nullptr);             // header cut

    // A short colour table: the rows start right after its entries.
    BmpPicture small = Picture(4, 1, 8);
    // Four entries take 16 bytes, so the rows begin at 40 + 16 = 56. The reader has to take the
    // table's length into account, or pixel bytes would be read as colours. Entries beyond the
    // fourth are left at 0.
    small.colours.resize(4);
    small.pixels = {0, 1, 2, 3};
    const std::vector<uint8_t> f2 = tools::WriteBmp(small);
    ImagePtr shortTable(CreateImageFromBmpBytes(f2.data() + 14, f2.size() - 14, 40 + 16));
    ASSERT_TRUE(shortTable);
    EXPECT_EQ(shortTable->palette[3], small.colours[3]);
    EXPECT_EQ(shortTable->palette[4], 0u);
}

TEST_F(ImageLoadTest, DibSectionRoundTrip) {
    for (uint16_t bits : {8, 16, 24, 32}) {
        const BmpPicture p = Picture(3, 3, bits);
        ImagePtr image(CreateImageFromBitmapHandle(Decode(tools::WriteBmp(p))));
        ASSERT_TRUE(image);
        // The section is made bottom-up with a full 256-entry table at 8 bits, whatever the source
        // looked like. Turning it back into an image must undo both the row order and the channel
        // swap, so comparing pixels with the first image covers the two directions at once.
        BitmapHandle dib = CreateDibSectionFromImage(image.get());
        ASSERT_TRUE(dib);
        EXPECT_FALSE(dib->topDown);
        EXPECT_EQ(dib->bitCount, bits);
        EXPECT_EQ(dib->colours.size(), bits == 8 ? 256u : 0u);
        ImagePtr again(CreateImageFromBitmapHandle(std::move(dib)));
        ASSERT_TRUE(again);
        EXPECT_EQ(0, std::memcmp(again->pixels, image->pixels, image->rowBytes * image->height)) << bits;
    }
    // A grey image has no palette to write into a section, and the function refuses it instead of
    // building one.
    ImagePtr grey(CreateImage(2, 2, IMAGE_GREY8));
    EXPECT_EQ(CreateDibSectionFromImage(grey.get()), nullptr);
}

TEST_F(ImageLoadTest, LoadImageFileFromDisk) {
    const std::string path = ::testing::TempDir() + "image_load_test.bmp";
    // The bytes are given as red, green, blue, stored the other way round in the file and swapped
    // again on loading, so the same six values must come back. A path that does not exist gives
    // null.
    BmpPicture p = tools::BmpFromRgb24(2, 1, {10, 20, 30, 40, 50, 60});
    ASSERT_TRUE(tools::WriteBmpFile(path, p));
    ImagePtr image(LoadImageFile(path.c_str()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, IMAGE_RGB24);
    EXPECT_EQ(std::vector<uint8_t>(image->pixels, image->pixels + 6), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(LoadImageFile((path + ".missing").c_str()), nullptr);
    std::remove(path.c_str());
}

}  // namespace

namespace {

// Two bitmaps of different depth lie back to back. The second can be read only if the first call
// consumed its table, rows and padding exactly, since one byte too many or too few would shift the
// next header.
TEST_F(ImageLoadTest, ReadImageFromStreamReadsOneBitmapAndStopsAfterIt) {
    const BmpPicture a = Picture(3, 2, 8);
    const BmpPicture b = Picture(2, 2, 24);
    std::vector<uint8_t> bytes = tools::WriteStreamBitmap(a);
    const std::vector<uint8_t> second = tools::WriteStreamBitmap(b);
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::string path = ::testing::TempDir() + "image_stream_test.bin";
    ASSERT_TRUE(tools::WriteFileBytes(path, bytes));
    DataStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), "rb", 0), kStreamOk);
    ImagePtr first(ReadImageFromStream(&stream, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->format, IMAGE_PAL8);
    EXPECT_EQ(first->width, 3);
    EXPECT_EQ(first->pixels[0], a.pixels[0]);
    ImagePtr next(ReadImageFromStream(&stream, 0));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->format, IMAGE_RGB24);
    // The second picture is RGB24, so its first image byte is red, the third byte stored. The
    // 8-bit picture before it needs no such swap.
    EXPECT_EQ(next->pixels[0], b.pixels[2]);
    // A stream at its end and a missing stream both give null, so a caller can read bitmaps in a
    // loop until none is left.
    EXPECT_EQ(ReadImageFromStream(&stream, 0), nullptr);  // nothing left
    EXPECT_EQ(ReadImageFromStream(nullptr, 0), nullptr);
    stream.Close();
    std::remove(path.c_str());
}

TEST_F(ImageLoadTest, ReadImageFromStreamRefusesRowsBeyondTheStream) {
    std::vector<uint8_t> bytes = tools::WriteStreamBitmap(Picture(2, 2, 24));
    // At 6 bytes a row this height asks for 393210 bytes, while the stream holds a 40-byte header
    // and 12 bytes of rows. The claimed size has to be measured against what is left in the
    // stream.
    bytes[8] = 0xFF;  // height 65535: far more rows than the file holds
    bytes[9] = 0xFF;
    const std::string path = ::testing::TempDir() + "image_stream_short.bin";
    ASSERT_TRUE(tools::WriteFileBytes(path, bytes));
    DataStream stream;
    ASSERT_EQ(stream.Open(path.c_str(), "rb", 0), kStreamOk);
    EXPECT_EQ(ReadImageFromStream(&stream, 0), nullptr);
    stream.Close();
    std::remove(path.c_str());
}

}  // namespace
