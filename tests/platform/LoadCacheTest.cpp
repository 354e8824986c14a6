/*
 * Archives built in memory are written to a temporary file, opened with MakeLoadCache, and their
 * members read back through LoadFile, GetCachedFileSize and LoadCachedBitmap. The cache is shared
 * by these free functions, so a test opens it first and the fixture frees it last. Good members
 * are compared byte for byte, while damaged directories and bitmaps have to fail without spoiling
 * their neighbours.
 */
#include "platform/LoadCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "os/PathsTempFolder.h"
#include "platform/DataStream.h"
#include "platform/ImageBuffer.h"
#include "platform/PackDirectory.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"

namespace {

// The same seed gives the same bytes on each run. About two thirds follow a repeating "abcdefg"
// pattern and the rest are random, so the data can be compressed but is not trivial.
std::vector<uint8_t> Content(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = rng() % 3 ? static_cast<uint8_t>('a' + i % 7) : static_cast<uint8_t>(rng());
    return v;
}

// With a null buffer LoadFile allocates the block, and the caller releases it with free. A failed
// load returns the two marker bytes, so it cannot be mistaken for an empty member, which gives an
// empty vector.
std::vector<uint8_t> Loaded(const char* name, uint32_t* size = nullptr) {
    uint32_t got = 0xFFFFFFFF;
    auto* block = static_cast<uint8_t*>(LoadFile(name, nullptr, &got));
    if (size) *size = got;
    if (!block) return {0xDE, 0xAD};
    std::vector<uint8_t> out(block, block + got);
    std::free(block);
    return out;
}

class LoadCacheTest : public ::testing::Test {
protected:
    // The destructor body runs before tmp_ is destroyed, so the cache is released while its folder
    // still exists.
    ~LoadCacheTest() override { FreeLoadCache(); }

    std::string WriteArchive(const std::vector<uint8_t>& bytes) {
        const std::string path = tmp_.Path() + "Trelk2000.dat";
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(tools::WriteFileBytes(path, bytes));
        return path;
    }

    os::TempFolder tmp_;
};

TEST_F(LoadCacheTest, StoredAndPackedMembersByNameWithoutCase) {
    const std::vector<uint8_t> stored = Content(3000, 1), packed = Content(150000, 2);
    const std::string path = WriteArchive(tools::WritePackArchive({{"LOCALIZE\\ENGLISH.TXT", stored, false},
                                                                   {"Meshes\\Bike.msh", packed, true},
                                                                   {"empty.bin", {}, true},
                                                                   {"zero.bin", {}, false}}));
    ASSERT_EQ(MakeLoadCache(path.c_str()), 1);
    uint32_t size = 0;
    EXPECT_EQ(Loaded("localize\\english.txt", &size), stored);
    EXPECT_EQ(size, stored.size());
    EXPECT_EQ(Loaded("LOCALIZE\\English.TXT"), stored);
    EXPECT_TRUE(Loaded("MESHES\\BIKE.MSH", &size) == packed);
    EXPECT_EQ(size, packed.size());
    // An empty member still loads as a non-null block of size 0, whether packed or stored; null
    // would show up here as the marker bytes.
    EXPECT_EQ(Loaded("empty.bin", &size), std::vector<uint8_t>{});
    EXPECT_EQ(Loaded("zero.bin", &size), std::vector<uint8_t>{});
    // The size reported for a packed member is the unpacked one, and an unknown name gives 0.
    EXPECT_EQ(GetCachedFileSize("meshes\\bike.msh"), packed.size());
    EXPECT_EQ(GetCachedFileSize("nope"), 0u);
    EXPECT_EQ(LoadFile("nope", nullptr, &size), nullptr);
    // Case is ignored in names but separators are not: a forward slash does not match the
    // backslash in the directory.
    EXPECT_EQ(LoadFile("LOCALIZE/ENGLISH.TXT", nullptr, nullptr), nullptr);

    // Into a caller's buffer, which must hold the packed and the unpacked bytes.
    std::vector<uint8_t> buffer(packed.size() + 10, 0);
    EXPECT_EQ(LoadFile("Meshes\\Bike.msh", buffer.data(), &size, buffer.size()), buffer.data());
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), buffer.begin()));
    // A capacity of 100 is refused with null for a member of 150000 bytes.
    EXPECT_EQ(LoadFile("Meshes\\Bike.msh", buffer.data(), &size, 100), nullptr);
    // A stored member needs no spare room, so a capacity of exactly 3000 is enough.
    EXPECT_EQ(LoadFile("LOCALIZE\\ENGLISH.TXT", buffer.data(), &size, stored.size()), buffer.data());

    FreeLoadCache();
    EXPECT_EQ(LoadFile("LOCALIZE\\ENGLISH.TXT", nullptr, &size), nullptr);
    EXPECT_EQ(GetCachedFileSize("LOCALIZE\\ENGLISH.TXT"), 0u);
}

TEST_F(LoadCacheTest, EmptyDirectoryGivesAnEmptyCache) {
    ASSERT_EQ(MakeLoadCache(WriteArchive(tools::WritePackArchive({})).c_str()), 1);
    EXPECT_EQ(LoadFile("anything", nullptr, nullptr), nullptr);
}

TEST_F(LoadCacheTest, MissingFileFails) {
    EXPECT_EQ(MakeLoadCache((tmp_.Path() + "none.dat").c_str()), 0);
    EXPECT_EQ(LoadFile("anything", nullptr, nullptr), nullptr);
}

TEST_F(LoadCacheTest, DamagedMembersAreRejectedAlone) {
    const std::vector<uint8_t> a = Content(1000, 3), b = Content(70000, 4);
    std::vector<uint8_t> archive = tools::WritePackArchive({{"a", a, false}, {"b", b, true}, {"c", a, false}});
    // Member c claims more bytes than the file holds; b's image is cut short.
    const size_t dirSize = tools::PackDirectorySize({"a", "b", "c"});
    // What remains of the archive after the directory and the two stored copies of a (members a
    // and c, 1000 bytes each) is the packed image of b.
    const uint32_t bPacked = static_cast<uint32_t>(archive.size() - dirSize - 2 * a.size());
    // This first directory serves to measure its length with four entries. Each entry gives name,
    // offset, packed size (0 for a stored member) and unpacked size.
    std::vector<uint8_t> directory = tools::WritePackDirectory({
        {"a", static_cast<uint32_t>(dirSize), 0, static_cast<uint32_t>(a.size())},
        {"b", static_cast<uint32_t>(dirSize + a.size()), bPacked - 100, static_cast<uint32_t>(b.size())},
        {"c", static_cast<uint32_t>(dirSize + a.size() + bPacked), 0, static_cast<uint32_t>(a.size() + 1)},
        {"d", static_cast<uint32_t>(dirSize + a.size()), bPacked, static_cast<uint32_t>(b.size() + 1)},
    });
    std::vector<uint8_t> file = directory;
    // The member data follows unchanged; the old three-entry directory is left out.
    file.insert(file.end(), archive.begin() + static_cast<long>(dirSize), archive.end());
    // The directory grew by one entry: move the offsets along with it.
    const uint32_t shift = static_cast<uint32_t>(directory.size() - dirSize);
    // The same names give a directory of the same length, so it can be copied over the first one
    // without moving the data. Member c claims 1001 bytes where the last 1000 of the file begin.
    // Member d points at b's complete image but records 70001 bytes instead of 70000.
    directory = tools::WritePackDirectory({
        {"a", static_cast<uint32_t>(dirSize) + shift, 0, static_cast<uint32_t>(a.size())},
        {"b", static_cast<uint32_t>(dirSize + a.size()) + shift, bPacked - 100, static_cast<uint32_t>(b.size())},
        {"c", static_cast<uint32_t>(dirSize + a.size() + bPacked) + shift, 0, static_cast<uint32_t>(a.size() + 1)},
        {"d", static_cast<uint32_t>(dirSize + a.size()) + shift, bPacked, static_cast<uint32_t>(b.size() + 1)},
    });
    std::copy(directory.begin(), directory.end(), file.begin());
    ASSERT_EQ(MakeLoadCache(WriteArchive(file).c_str()), 1);
    EXPECT_EQ(Loaded("a"), a);
    uint32_t size = 0;
    EXPECT_EQ(LoadFile("b", nullptr, &size), nullptr);   // packed image cut short
    EXPECT_EQ(LoadFile("c", nullptr, &size), nullptr);   // runs past the end of the file
    EXPECT_EQ(LoadFile("d", nullptr, &size), nullptr);   // unpacks to another size than recorded
    // Loading a once more shows that the three failures left the cache usable.
    EXPECT_EQ(Loaded("a"), a);
}

TEST_F(LoadCacheTest, AMemberLargerThanTheFileFailsAlone) {
    const std::vector<uint8_t> a = Content(100, 5);
    // Built twice: the first pass, with zero offsets, gives the directory length, which is then
    // the offset of the data in the second. The size 0xFFFFFFF0 added to an offset of 16 or more
    // no longer fits in 32 bits, so a wrapped sum would make the member look as if it lay inside
    // the file.
    std::vector<uint8_t> file = tools::WritePackDirectory({{"huge", 0, 0, 0xFFFFFFF0u}, {"a", 0, 0, 100}});
    const uint32_t at = static_cast<uint32_t>(file.size());
    file = tools::WritePackDirectory({{"huge", at, 0, 0xFFFFFFF0u}, {"a", at, 0, 100}});
    file.insert(file.end(), a.begin(), a.end());
    ASSERT_EQ(MakeLoadCache(WriteArchive(file).c_str()), 1);
    EXPECT_EQ(LoadFile("huge", nullptr, nullptr), nullptr);
    EXPECT_EQ(Loaded("a"), a);
}

TEST_F(LoadCacheTest, Bitmaps) {
    // Bitmaps need the image heap, so it is created before any is loaded and destroyed after the
    // image has been given back.
    ASSERT_EQ(CreateImageHeap(), 0);
    std::vector<uint8_t> rgb(4 * 3 * 3, 0x40);
    std::vector<uint8_t> bmp = tools::WriteBmp(tools::BmpFromRgb24(4, 3, rgb));
    std::vector<uint8_t> badOffset = bmp;
    // Bytes 10 and 11 are the low half of the pixel data offset in a BMP header. Setting both to
    // 0xFF puts the pixels at 65535 or beyond, far past the end of this 4 by 3 image.
    badOffset[10] = 0xFF;
    badOffset[11] = 0xFF;
    std::vector<uint8_t> notBmp = bmp;
    // Breaks the "BM" signature; tiny.bmp below has the signature but nothing after it.
    notBmp[0] = 'X';
    ASSERT_EQ(MakeLoadCache(WriteArchive(tools::WritePackArchive({{"ok.bmp", bmp, true},
                                                                   {"bad.bmp", notBmp, false},
                                                                   {"off.bmp", badOffset, false},
                                                                   {"tiny.bmp", {'B', 'M'}, false}}))
                                .c_str()),
              1);
    ImageBuffer* image = LoadCachedBitmap("OK.BMP");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    DestroyImage(image);
    EXPECT_EQ(LoadCachedBitmap("bad.bmp"), nullptr);
    EXPECT_EQ(LoadCachedBitmap("off.bmp"), nullptr);
    EXPECT_EQ(LoadCachedBitmap("tiny.bmp"), nullptr);
    EXPECT_EQ(LoadCachedBitmap("missing.bmp"), nullptr);
    FreeLoadCache();
    // A result of 0 is expected once the loaded image has been destroyed.
    EXPECT_EQ(DestroyImageHeap(), 0);
}

}  // namespace
