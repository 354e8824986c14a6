/*
 * Movie archives, well formed or damaged on purpose, are written to a temporary file, opened with
 * OpenMovieArchive and queried for entries by name. The fixture installs a path resolver as a
 * service for the time of each test and closes the archive at the end. Opening checks the
 * directory, whereas whether a movie's data lies inside the file is a separate question put to
 * MovieEntryFits. The last test covers the choice of sound track by movie name and language and
 * needs no archive.
 */
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/ServicesScope.h"
#include "platform/MovieArchive.h"
#include "platform/PackDirectory.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoMedia.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MovieArchiveFile : public ::testing::Test {
protected:
    MovieArchiveFile() : scope_(Services()) {}
    ~MovieArchiveFile() override { CloseMovieArchive(); }
    os::Services Services() {
        os::Services s;
        // Hands out the address of paths_, so paths_ has to stay declared before scope_: members
        // are built in that order and destroyed in reverse.
        s.paths = &paths_;
        return s;
    }
    // Writes the same Movies.dat each time. Tests call this repeatedly without closing, so
    // OpenMovieArchive also has to cope with an archive that is already open.
    int32_t OpenBytes(const std::vector<uint8_t>& bytes) {
        const std::string path = folder_.Path() + "Movies.dat";
        EXPECT_TRUE(tools::WriteFileBytes(path, bytes));
        return OpenMovieArchive(path.c_str());
    }
    os::TempFolder folder_;
    os::HostPathResolver paths_;
    os::ServicesScope scope_;
};

// XOR undoes itself, so the same operation masks a value and unmasks it.
uint32_t Masked(uint32_t v) { return v ^ kPackArchiveMask; }

// A directory of one entry written field by field, so each can be damaged.
std::vector<uint8_t> OneEntry(uint32_t count, uint32_t length, const std::string& nameBytes, uint32_t offset,
                              uint32_t size, size_t tail) {
    tools::ByteWriter w;
    // The count is written plain; the other fields are masked, the name with the low byte of the
    // mask. The length is passed apart from the name so that the two can disagree.
    w.U32(count);
    w.U32(Masked(length));
    for (char c : nameBytes) w.U8(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(kPackArchiveMask));
    w.U32(Masked(offset));
    w.U32(Masked(0));
    w.U32(Masked(size));
    w.Pad(tail, 0x11);
    return std::move(w.Data());
}

TEST_F(MovieArchiveFile, FindsMoviesByNameInAnyCase) {
    const auto archive = tools::BuildMovieArchive({{"Intro.bik", std::vector<uint8_t>(300, 1)},
                                                   {"Tutorial\\basiccntrl.bik", std::vector<uint8_t>(200, 2)}});
    ASSERT_EQ(OpenBytes(archive), 0);
    EXPECT_EQ(MovieArchiveCount(), 2u);
    const MovieEntry* intro = FindMovieEntry("INTRO.BIK");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->size, 300u);
    const MovieEntry* tutorial = FindMovieEntry("tutorial\\BASICCNTRL.bik");
    ASSERT_NE(tutorial, nullptr);
    // Movies lie back to back in the order given, so the second starts 300 bytes after the first.
    EXPECT_EQ(tutorial->offset, intro->offset + 300);
    EXPECT_TRUE(MovieEntryFits(*tutorial));
    EXPECT_EQ(FindMovieEntry("outro.bik"), nullptr);
    EXPECT_EQ(CloseMovieArchive(), 0);
    EXPECT_FALSE(IsMovieArchiveOpen());
    EXPECT_EQ(FindMovieEntry("Intro.bik"), nullptr);
}

TEST_F(MovieArchiveFile, DamagedDirectoriesFailAndLeaveNoEntries) {
    // The NUL is appended as a char and counts towards the length: 255 letters make 256 bytes, the
    // longest name accepted, and 256 letters make 257, one too many.
    const std::string name256 = std::string(255, 'a') + '\0';
    const std::string name257 = std::string(256, 'a') + '\0';
    // In the overflow case 0x01000001 entries of 264 bytes need 4429185288 bytes, which wraps to
    // 134217992 in 32 bits, so a size check has to be done in wider arithmetic or by division. In
    // "second entry missing" the file ends right after the first entry.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
    } cases[] = {
        {"sound", OneEntry(1, 6, std::string("a.bik") + '\0', 0, 4, 16), 0},
        {"name of 256 bytes", OneEntry(1, 256, name256, 0, 4, 16), 0},
        {"name of 257 bytes", OneEntry(1, 257, name257, 0, 4, 16), -1},
        {"name without its NUL", OneEntry(1, 5, "a.bik", 0, 4, 16), -1},
        {"name length 0", OneEntry(1, 0, "", 0, 4, 16), -1},
        {"count beyond the file", OneEntry(0x10000000u, 6, std::string("a.bik") + '\0', 0, 4, 16), -1},
        {"count whose 264-byte entries overflow 32 bits", OneEntry(0x01000001u, 6, std::string("a.bik") + '\0', 0, 4, 16), -1},
        {"second entry missing", OneEntry(2, 6, std::string("a.bik") + '\0', 0, 4, 0), -1},
        {"empty file", {}, -1},
        {"count cut short", {1, 0}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenBytes(c.bytes), c.result) << c.what;
        // A failed open must also leave the archive closed, even when the case before it opened
        // one.
        EXPECT_EQ(IsMovieArchiveOpen() != 0, c.result == 0) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(MovieArchiveCount(), 0u) << c.what;
        }
    }
    EXPECT_EQ(OpenMovieArchive((folder_.Path() + "none.dat").c_str()), -1);
}

TEST_F(MovieArchiveFile, AMovieReachingPastTheFileDoesNotFit) {
    // Two entries are announced and one is there, so the open itself fails before any fit can be
    // asked about.
    ASSERT_EQ(OpenBytes(OneEntry(2, 6, std::string("a.bik") + '\0', 40, 1000, 0)), -1);
    // The directory takes 4 + 4 + 6 + 12 = 26 bytes, so 10 bytes at offset 26 end exactly at 36.
    // The next archive asks for 11 and misses by one byte.
    const auto bytes = OneEntry(1, 6, std::string("a.bik") + '\0', 26, 10, 10);  // 36 bytes in all
    ASSERT_EQ(OpenBytes(bytes), 0);
    EXPECT_TRUE(MovieEntryFits(*FindMovieEntry("a.bik")));
    ASSERT_EQ(OpenBytes(OneEntry(1, 6, std::string("a.bik") + '\0', 26, 11, 10)), 0);
    EXPECT_FALSE(MovieEntryFits(*FindMovieEntry("a.bik")));
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would seem to lie inside the file; the sum
    // must not wrap.
    ASSERT_EQ(OpenBytes(OneEntry(1, 6, std::string("a.bik") + '\0', 0xFFFFFFF0u, 0x20, 10)), 0);
    EXPECT_FALSE(MovieEntryFits(*FindMovieEntry("a.bik")));
}

TEST(MovieSoundTrack, TutorialsFollowTheLanguage) {
    // Languages 2 and 3 map to tracks 3 and 2, crosswise, and an unknown language gets track 0.
    // The "Tutorial" prefix is matched with case, unlike names in FindMovieEntry, so
    // "tutorial\\help.bik" gives 0, as do a name shorter than the prefix and a null one.
    const struct {
        const char* name;
        int32_t language;
        uint32_t track;
    } cases[] = {
        {"Tutorial\\help.bik", 0, 0}, {"Tutorial\\help.bik", 1, 1}, {"Tutorial\\help.bik", 2, 3},
        {"Tutorial\\help.bik", 3, 2}, {"Tutorial\\help.bik", 7, 0}, {"tutorial\\help.bik", 3, 0},
        {"outro.bik", 0, 0},          {"outro.bik", 1, 0},          {"outro.bik", 2, 0},
        {"outro.bik", 3, 0},          {"Tut", 3, 0},                {nullptr, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovieSoundTrack(c.name, c.language), c.track) << (c.name ? c.name : "(none)") << " " << c.language;
}

}  // namespace
