/*
 * Writes pack directories with the tool writer, sometimes damages their bytes, and reads them back
 * through a real file and stream. A directory starts with an unmasked 32-bit count, followed by
 * entries whose name length and name are masked. The rule under test is all or nothing: a damaged
 * directory gives an error and an empty entry list, whatever was read before the damage.
 */
#include "platform/PackDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/PathsTempFolder.h"
#include "platform/DataStream.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"

namespace {

class PackDirectoryTest : public ::testing::Test {
protected:
    // Checks with EXPECT because ASSERT needs a function that returns void. Calls reuse the same
    // file name, so one directory replaces the last.
    int32_t Read(const std::vector<uint8_t>& bytes, uint32_t maxName, std::vector<PackEntry>& entries) {
        const std::string path = tmp_.Path() + "a.dat";
        EXPECT_TRUE(tools::WriteFileBytes(path, bytes));
        DataStream s;
        EXPECT_EQ(s.Open(path.c_str(), "rb", 0), 0);
        return ReadPackDirectory(s, maxName, entries);
    }
    os::TempFolder tmp_;
};

// Stores the low byte first: 261, which is 0x105, becomes 05 01 00 00.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(PackDirectoryTest, ReadsWhatTheWriterWrote) {
    // 259 characters and the NUL make 260, the longest name the data archive takes.
    const std::string longName(259, 'n');
    const std::vector<uint8_t> dir =
        tools::WritePackDirectory({{"Tracks\\Mud.wld", 100, 0, 5}, {longName, 7, 9, 11}});
    std::vector<PackEntry> e;
    ASSERT_EQ(Read(dir, kPackMaxNameData, e), 0);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "Tracks\\Mud.wld");
    EXPECT_EQ(e[0].offset, 100u);
    EXPECT_EQ(e[0].packedSize, 0u);
    EXPECT_EQ(e[0].size, 5u);
    EXPECT_EQ(e[1].name, longName);
    EXPECT_EQ(e[1].packedSize, 9u);
    // Fields and names are masked on disk.
    EXPECT_EQ(dir[4] ^ (kPackArchiveMask & 0xFF), 15u);
    // Offset 4 holds the low byte of the first name length, 14 characters plus the NUL, and the
    // name itself begins at offset 8.
    EXPECT_NE(dir[8], 'T');
    // A 260-byte name (with its NUL) is too long for the movie archive.
    EXPECT_EQ(Read(dir, kPackMaxNameMovies, e), kStreamReadError);
    EXPECT_TRUE(e.empty());
}

TEST_F(PackDirectoryTest, DamagedDirectoriesAreRejected) {
    const std::vector<uint8_t> good = tools::WritePackDirectory({{"abc", 1, 2, 3}, {"de", 4, 5, 6}});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        PutLe32(b, at, v);
        return b;
    };
    cases.push_back({"count beyond the file", patched(0, 1000000)});
    cases.push_back({"huge count", patched(0, 0xFFFFFFFF)});
    // The mask XORed with itself is 0, so storing the bare mask yields a length of 0. The next two
    // store 261, one over the limit, and 200, which is allowed but runs past these two short
    // names.
    cases.push_back({"name length 0", patched(4, kPackArchiveMask)});
    cases.push_back({"name length 261", patched(4, 261 ^ kPackArchiveMask)});
    cases.push_back({"name length past the file", patched(4, 200 ^ kPackArchiveMask)});
    std::vector<uint8_t> noNul = good;
    // The name starts at offset 8, so its three letters fill 8 to 10 and the NUL sits at 11.
    noNul[8 + 3] ^= 0x20;   // the NUL of "abc" is no longer a NUL
    cases.push_back({"name without its NUL", noNul});
    cases.push_back({"truncated entry", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"no count", {1, 0}});
    std::vector<uint8_t> big = tools::WritePackDirectory({{std::string(300, 'x'), 0, 0, 0}});
    cases.push_back({"long name", big});
    for (const Case& c : cases) {
        std::vector<PackEntry> e;
        EXPECT_EQ(Read(c.bytes, kPackMaxNameData, e), kStreamReadError) << c.name;
        EXPECT_TRUE(e.empty()) << c.name;
    }
    std::vector<PackEntry> e;
    EXPECT_EQ(Read(good, kPackMaxNameData, e), 0);
    // A count of 0 is a valid, empty directory, and reading it must clear the two entries left by
    // the read before.
    EXPECT_EQ(Read({0, 0, 0, 0}, kPackMaxNameData, e), 0);
    EXPECT_TRUE(e.empty());
}

TEST(PackNames, CompareWithoutCase) {
    EXPECT_TRUE(PackNamesEqual("LOCALIZE\\ENGLISH.TXT", "localize\\English.txt"));
    EXPECT_FALSE(PackNamesEqual("abc", "abcd"));
    // Only letter case is ignored; a slash and a backslash stay different characters.
    EXPECT_FALSE(PackNamesEqual("a/b", "a\\b"));
    EXPECT_FALSE(PackNamesEqual(nullptr, "a"));
}

}  // namespace
