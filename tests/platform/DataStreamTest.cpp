/*
 * Checks DataStream, which reads a file either raw or, when a valid header stands at the base
 * offset, as a stream of compressed 65536-byte chunks. Most tests build an image with
 * tools::WriteCbed, patch single header, table or chunk fields, write it to a temporary folder and
 * compare what Seek, Tell and Read give with the source bytes. Offsets used in the patches: total
 * size at 4, magic from 8, chunk count at 12, chunk size at 16, and from 24 one four-byte position
 * per chunk. Warnings go to a recording message box in the fixture, so tests can count and read
 * them.
 */
#include "platform/DataStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "os/MessageBox.h"
#include "platform/ChunkDecoder.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/ServicesScope.h"
#include "tools/ByteWriter.h"
#include "tools/CbedWriter.h"

namespace {

// Byte by byte rather than vector::insert: GCC 12 at -O3 reports false
// out-of-bounds moves for an insert at the end of a fresh vector.
void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.reserve(to.size() + bytes.size());
    for (uint8_t b : bytes) to.push_back(b);
}

// mt19937 gives the same sequence with every standard library, and its values are used without a
// distribution, so a seed stands for the same bytes everywhere.
std::vector<uint8_t> Content(size_t n, uint32_t seed = 4) {
    // Compressible but not trivial: short words with random bytes between.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("rider"[i % 5]);
    return v;
}

// Overwrites in place without growing b, so all four bytes must already exist.
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before the shift because uint8_t promotes to int, where a value of
    // 0x80 or more shifted by 24 would reach the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class DataStreamTest : public ::testing::Test {
protected:
    DataStreamTest() : scope_(Installed()) {}

    os::Services Installed() {
        os::Services s;
        s.messageBoxes = &boxes_;
        return s;
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The name is appended directly, so Path() has to end with a separator.
        const std::string path = tmp_.Path() + name;
        EXPECT_TRUE(tools::WriteFileBytes(path, bytes));
        return path;
    }

    // Returns the texts in the order shown and checks on the way that each box came from Winprintf
    // with a Cancel button.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> t;
        for (const auto& b : boxes_.shown) {
            EXPECT_TRUE(b.okCancel);
            EXPECT_EQ(b.caption, "Winprintf");
            t.push_back(b.text);
        }
        return t;
    }

    os::TempFolder tmp_;
    os::RecordingMessageBoxes boxes_;
    // Must stay below boxes_: members are built in declaration order, and Installed() stores the
    // address of boxes_. In reverse order the scope is also torn down first, while the boxes still
    // exist.
    os::ServicesScope scope_;
};

// Returns n bytes even when the read fails, so a caller that does not ask for status notices a
// failure only through the content.
std::vector<uint8_t> ReadAll(DataStream& s, uint32_t n, int32_t* status = nullptr) {
    std::vector<uint8_t> out(n);
    const int32_t r = s.Read(out.data(), n);
    if (status) *status = r;
    return out;
}

TEST_F(DataStreamTest, FilesThatAreNotCompressedAreReadRaw) {
    const std::vector<uint8_t> body = Content(5000);
    std::vector<uint8_t> image = tools::WriteCbed(body);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> badMagic = image, badChunkSize = image;
    // Either the magic or the chunk size being off is enough to make the file count as
    // uncompressed; no error is reported for it.
    badMagic[11] = 'X';
    PutLe32(badChunkSize, 16, 32768);
    const Case cases[] = {{"plain bytes", body}, {"wrong magic", badMagic}, {"wrong chunk size", badChunkSize},
                          {"shorter than a header", std::vector<uint8_t>(body.begin(), body.begin() + 10)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file(100, 0x55);
        // The 100 filler bytes put the data at the base offset given to Open. Tell and Seek count
        // from that base, while Size includes the filler.
        Append(file, c.bytes);
        DataStream s;
        ASSERT_EQ(s.Open(Write("raw.bin", file).c_str(), "rb", 1, 100, -1), 0);
        EXPECT_EQ(s.IsCompressed(), 0);
        EXPECT_EQ(s.Tell(), 0);
        EXPECT_EQ(s.Size(), static_cast<int32_t>(file.size()));   // the whole file
        EXPECT_EQ(s.RawSize(), 0);
        int32_t status;
        EXPECT_EQ(ReadAll(s, static_cast<uint32_t>(c.bytes.size()), &status), c.bytes);
        EXPECT_EQ(status, 0);
        uint8_t b;
        EXPECT_EQ(s.Read(&b, 1), kStreamReadError);
        EXPECT_EQ(s.Seek(3, 0), 0);
        EXPECT_EQ(s.Tell(), 3);
        EXPECT_EQ(s.Seek(-1, 2), 0);
        // In a raw stream whence 2 adds the offset to the end, as fseek does: the data ends at
        // file size - 100, and -1 leads to file size - 101. Compressed streams count the other
        // way.
        EXPECT_EQ(s.Tell(), static_cast<int32_t>(file.size()) - 101);
        EXPECT_EQ(s.Seek(0, 7), kStreamSeekError);
    }
}

TEST_F(DataStreamTest, CompressedStreamAtABaseOffset) {
    const std::vector<uint8_t> body = Content(200000);
    // The image is built for position 0 and then placed at 777 unchanged, so the positions in its
    // table count from the base and not from the file start. The 50 bytes behind it must not
    // disturb anything.
    const std::vector<uint8_t> image = tools::WriteCbed(body);
    std::vector<uint8_t> file(777, 0xAA);
    Append(file, image);
    Append(file, std::vector<uint8_t>(50, 0xBB));
    DataStream s;
    ASSERT_EQ(s.Open(Write("box.bin", file).c_str(), "rb", 0, 777, -1), 0);
    EXPECT_EQ(s.IsCompressed(), 1);
    EXPECT_EQ(s.Size(), 200000);
    EXPECT_EQ(s.RawSize(), static_cast<int32_t>(file.size()));
    EXPECT_EQ(ReadAll(s, 200000), body);
    EXPECT_EQ(s.Seek(70000, 0), 0);
    EXPECT_TRUE(ReadAll(s, 100) == std::vector<uint8_t>(body.begin() + 70000, body.begin() + 70100));
    EXPECT_EQ(s.CheckIntegrity(), 0);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(DataStreamTest, EdgesOfACompressedStream) {
    const std::vector<uint8_t> body = Content(3 * 65536 + 1234);
    const int32_t size = static_cast<int32_t>(body.size());
    DataStream s;
    ASSERT_EQ(s.Open(Write("c.bin", tools::WriteCbed(body)).c_str(), "rb", 0), 0);

    // The size itself is a valid position, although nothing can be read there; one further is
    // refused.
    EXPECT_EQ(s.Seek(0, 2), 0);   // to the very end
    EXPECT_EQ(s.Tell(), size);
    uint8_t b;
    EXPECT_EQ(s.Read(&b, 1), kStreamReadError);
    EXPECT_EQ(s.Seek(size + 1, 0), kStreamSeekError);
    EXPECT_EQ(s.Seek(-1, 0), kStreamSeekError);
    EXPECT_EQ(s.Seek(0, 3), kStreamSeekError);

    // In a compressed stream whence 2 subtracts the offset, so a positive 10 means ten bytes
    // before the end.
    EXPECT_EQ(s.Seek(10, 2), 0);
    EXPECT_EQ(s.Tell(), size - 10);
    EXPECT_TRUE(ReadAll(s, 10) == std::vector<uint8_t>(body.end() - 10, body.end()));

    EXPECT_EQ(s.Seek(65530, 0), 0);
    EXPECT_EQ(s.Seek(2, 1), 0);
    EXPECT_EQ(s.Tell(), 65532);
    // Starts 4 bytes before the end of chunk 0 and runs to 135532, past 131072, so one read joins
    // pieces of three chunks.
    EXPECT_TRUE(ReadAll(s, 70000) == std::vector<uint8_t>(body.begin() + 65532, body.begin() + 135532));
    // The current position is 135532, so this relative step lands on 5, back in chunk 0.
    EXPECT_EQ(s.Seek(-(135532 - 5), 1), 0);
    EXPECT_EQ(ReadAll(s, 1)[0], body[5]);
    EXPECT_EQ(s.Seek(0, 0), 0);
    EXPECT_EQ(s.Read(nullptr, 0), 0);
    EXPECT_TRUE(boxes_.shown.empty());
}

// The edge cases of the format, one row each: a file, where the stream starts
// in it, and steps with the status (and position) each must give. Reads are
// checked against what the stream should hold.
TEST_F(DataStreamTest, EdgeCaseTable) {
    enum Op { kRead, kSeek, kCompressed, kBoxes };
    struct Step {
        Op op;
        int32_t a, b;       // read: count; seek: offset, whence; compressed: flag; boxes: count
        int32_t status;
        int32_t tell;       // -1: not checked
    };
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t base;
        std::vector<uint8_t> holds;   // what the stream reads as
        std::vector<Step> steps;
    };
    const std::vector<uint8_t> body = Content(3 * 65536 + 1234, 31);
    const int32_t size = static_cast<int32_t>(body.size());
    const std::vector<uint8_t> image = tools::WriteCbed(body);
    auto prefixed = [](size_t junk, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> f(junk, 0x5A);
        Append(f, bytes);
        return f;
    };
    std::vector<uint8_t> badMagic = image, badChunkSize = image, falling = image, damaged1 = image,
                         unrecorded = image;
    badMagic[9] = 'X';
    PutLe32(badChunkSize, 16, 0x8000);
    // Puts chunk 2 four bytes before chunk 1; positions in the table must not fall.
    PutLe32(falling, 24 + 8, Le32(image, 24 + 4) - 4);
    damaged1[Le32(image, 24 + 4) + 16] ^= 1;   // chunk 1's repeated packed size
    // A zero entry means the position was not recorded. Entry 0 stays, so there is a known place
    // to start walking from.
    for (int k = 1; k < 4; ++k) PutLe32(unrecorded, 24 + 4 * k, 0);
    const int32_t rawSize = static_cast<int32_t>(image.size());

    // Several rows also fix what a failure leaves behind: a refused seek or a read at the end
    // keeps the position, and after a damaged chunk a seek back to a good one works. With the
    // falling table every seek fails and shows a box, yet reading on from the start still works.
    // With unrecorded positions the first seek shows one box, and the seek back to chunk 1 shows
    // none, because the walk has recorded it.
    const Row rows[] = {
        {"wrong magic reads raw from the base", prefixed(100, badMagic), 100, badMagic,
         {{kCompressed, 0, 0, 0, -1}, {kRead, 40, 0, 0, 40}, {kSeek, 8, 0, 0, 8}, {kRead, 4, 0, 0, 12},
          {kSeek, -4, 1, 0, 8}, {kSeek, -(rawSize - 8), 2, 0, 8}}},
        {"wrong chunk size reads raw", badChunkSize, 0, badChunkSize,
         {{kCompressed, 0, 0, 0, -1}, {kRead, 24, 0, 0, 24}, {kSeek, 3, 7, kStreamSeekError, -1}}},
        {"header and table at the base offset", prefixed(333, image), 333, body,
         {{kCompressed, 1, 0, 0, -1}, {kRead, 10, 0, 0, 10}, {kSeek, 2 * 65536 + 7, 0, 0, 2 * 65536 + 7},
          {kRead, 60000, 0, 0, 2 * 65536 + 60007}, {kSeek, 5, 0, 0, 5}, {kRead, 1, 0, 0, 6}}},
        {"a read ending on a chunk end leaves the next chunk alone", damaged1, 0, body,
         {{kRead, 65536, 0, 0, 65536}, {kRead, 1, 0, kStreamReadError, -1}, {kSeek, 3, 0, 0, 3}, {kRead, 2, 0, 0, 5}}},
        {"seek to the size, past it, and read at the end", image, 0, body,
         {{kSeek, size, 0, 0, size}, {kRead, 1, 0, kStreamReadError, size}, {kSeek, size + 1, 0, kStreamSeekError, size},
          {kSeek, 0, 2, 0, size}, {kSeek, -1, 0, kStreamSeekError, size}, {kSeek, 0, 0, 0, 0}, {kRead, 8, 0, 0, 8}}},
        {"whence 2 counts back from the end", image, 0, body,
         {{kSeek, 10, 2, 0, size - 10}, {kRead, 10, 0, 0, size}, {kSeek, size, 2, 0, 0}, {kSeek, size + 1, 2, kStreamSeekError, 0}}},
        {"a falling offset table fails every seek", falling, 0, body,
         {{kSeek, 0, 0, kStreamSeekError, -1}, {kSeek, 100, 1, kStreamSeekError, -1}, {kBoxes, 2, 0, 0, -1},
          {kRead, 16, 0, 0, 16}}},
        {"unrecorded offsets are walked", unrecorded, 0, body,
         {{kSeek, 3 * 65536 + 5, 0, 0, 3 * 65536 + 5}, {kBoxes, 1, 0, 0, -1}, {kRead, 100, 0, 0, 3 * 65536 + 105},
          {kSeek, 65536, 0, 0, 65536}, {kBoxes, 1, 0, 0, -1}, {kRead, 65536, 0, 0, 2 * 65536}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder belongs to the fixture and would otherwise carry boxes from one row into
        // the counts of the next.
        boxes_.shown.clear();
        DataStream s;
        ASSERT_EQ(s.Open(Write("edge.bin", row.file).c_str(), "rb", 0, row.base, -1), 0);
        for (size_t n = 0; n < row.steps.size(); ++n) {
            const Step& st = row.steps[n];
            SCOPED_TRACE(n);
            switch (st.op) {
                case kCompressed: EXPECT_EQ(s.IsCompressed(), st.a); break;
                case kBoxes: EXPECT_EQ(static_cast<int32_t>(boxes_.shown.size()), st.a); break;
                case kSeek: EXPECT_EQ(s.Seek(st.a, st.b), st.status); break;
                case kRead: {
                    // Taken before the read moves the position, since this is where the expected
                    // bytes begin in holds.
                    const int32_t at = s.Tell();
                    std::vector<uint8_t> got(static_cast<size_t>(st.a));
                    EXPECT_EQ(s.Read(got.data(), static_cast<uint32_t>(st.a)), st.status);
                    if (st.status == 0) {
                        // Guards the comparison below: a wrong Tell could otherwise run the
                        // iterator past the end of holds.
                        ASSERT_LE(static_cast<size_t>(at) + got.size(), row.holds.size());
                        EXPECT_TRUE(std::equal(got.begin(), got.end(), row.holds.begin() + at));
                    }
                    break;
                }
            }
            if (st.tell >= 0) {
                EXPECT_EQ(s.Tell(), st.tell);
            }
        }
    }
}

TEST_F(DataStreamTest, RandomSeeksAndReadsMatchTheSource) {
    const std::vector<uint8_t> body = Content(5 * 65536 + 999, 8);
    DataStream s;
    ASSERT_EQ(s.Open(Write("r.bin", tools::WriteCbed(body)).c_str(), "rb", 0), 0);
    std::mt19937 rng(12);
    const uint32_t size = static_cast<uint32_t>(body.size());
    for (int n = 0; n < 150; ++n) {
        const uint32_t at = rng() % size;
        // Capped at what is left, so each read must succeed. One in three may be up to 139999
        // bytes long and cross several chunk borders; the rest stay below 64.
        const uint32_t count = std::min<uint32_t>(size - at, rng() % 3 == 0 ? rng() % 140000 : rng() % 64);
        const int whence = static_cast<int>(rng() % 3);
        // The same target is expressed for each whence: absolute, relative to Tell, or as a
        // distance back from the end.
        const int32_t offset = whence == 0   ? static_cast<int32_t>(at)
                               : whence == 1 ? static_cast<int32_t>(at) - s.Tell()
                                             : static_cast<int32_t>(size - at);
        ASSERT_EQ(s.Seek(offset, whence), 0);
        ASSERT_EQ(s.Tell(), static_cast<int32_t>(at));
        std::vector<uint8_t> got(count);
        ASSERT_EQ(s.Read(got.data(), count), 0);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), body.begin() + at));
    }
}

TEST_F(DataStreamTest, AReadEndingOnAChunkEndLeavesTheNextChunkAlone) {
    const std::vector<uint8_t> body = Content(3 * 65536);
    std::vector<uint8_t> image = tools::WriteCbed(body);
    const uint32_t chunk1 = Le32(image, 24 + 4);
    // A chunk record starts with its unpacked and packed sizes, and both are repeated at +12 and
    // +16. The copies must agree, so one flipped bit spoils this chunk and no other.
    image[chunk1 + 12] ^= 1;   // the repeated U of chunk 1 no longer agrees
    DataStream s;
    ASSERT_EQ(s.Open(Write("d.bin", image).c_str(), "rb", 0), 0);
    EXPECT_EQ(ReadAll(s, 65536), std::vector<uint8_t>(body.begin(), body.begin() + 65536));
    uint8_t b;
    EXPECT_EQ(s.Read(&b, 1), kStreamReadError);
    // The stream stays at the last good chunk.
    EXPECT_EQ(s.Seek(100, 0), 0);
    EXPECT_EQ(ReadAll(s, 1)[0], body[100]);
    EXPECT_EQ(s.Seek(65536 + 5, 0), kStreamSeekError);
    // Chunk 2 is reached through its table entry, so the damaged chunk 1 in front of it does not
    // matter.
    EXPECT_EQ(s.Seek(2 * 65536 + 5, 0), 0);
    EXPECT_EQ(ReadAll(s, 1)[0], body[2 * 65536 + 5]);
    EXPECT_EQ(s.Seek(7, 0), 0);
    EXPECT_EQ(ReadAll(s, 1)[0], body[7]);
}

TEST_F(DataStreamTest, AFallingOffsetTableFailsEverySeek) {
    std::vector<uint8_t> image = tools::WriteCbed(Content(3 * 65536 + 10));
    PutLe32(image, 24 + 8, Le32(image, 24 + 4) - 1);
    DataStream s;
    ASSERT_EQ(s.Open(Write("f.bin", image).c_str(), "rb", 0), 0);
    // The target is chunk 0, whose own entry is fine; the seek fails because the table as a whole
    // is checked.
    EXPECT_EQ(s.Seek(0, 0), kStreamSeekError);
    EXPECT_EQ(s.Seek(5, 1), kStreamSeekError);
    EXPECT_EQ(s.CheckIntegrity(), kStreamSeekError);
    // One box per call: each seek reports the table, and CheckIntegrity shows its own message
    // instead of theirs.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Bad position buffer\n", "Bad position buffer\n",
                                                     "File Integrity Lost\n"}));
}

TEST_F(DataStreamTest, CancelInTheBoxEndsTheProgram) {
    std::vector<uint8_t> image = tools::WriteCbed(Content(3 * 65536));
    PutLe32(image, 24 + 8, 1);
    const std::string path = Write("g.bin", image);
    // The block runs in a child process, so the queued Cancel and the exit do not touch this one.
    // Cancel has to end the program with code 0 inside Seek; exit code 3 would mean that Seek had
    // returned.
    EXPECT_EXIT(
        {
            boxes_.answers.push_back(os::MessageBoxAnswer::Cancel);
            DataStream s;
            s.Open(path.c_str(), "rb", 0);
            s.Seek(0, 0);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DataStreamTest, UnrecordedOffsetsAreFoundByWalking) {
    const std::vector<uint8_t> body = Content(6 * 65536 + 77);
    std::vector<uint8_t> image = tools::WriteCbed(body);
    // Chunks 1 and 2 unrecorded, the others known.
    PutLe32(image, 24 + 4, 0);
    PutLe32(image, 24 + 8, 0);
    DataStream s;
    ASSERT_EQ(s.Open(Write("u.bin", image).c_str(), "rb", 0), 0);
    // Entry 4 is recorded, so the stream jumps straight there without passing chunks 1 and 2, and
    // no box appears. That is why chunk 2 is still unknown in the next seek.
    EXPECT_EQ(s.Seek(4 * 65536 + 3, 0), 0);
    EXPECT_EQ(ReadAll(s, 1)[0], body[4 * 65536 + 3]);
    EXPECT_TRUE(boxes_.shown.empty());
    // Back to a chunk whose place nobody has seen yet.
    EXPECT_EQ(s.Seek(2 * 65536 + 9, 0), 0);
    EXPECT_EQ(ReadAll(s, 1)[0], body[2 * 65536 + 9]);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Shouldn't execute\n"});
    EXPECT_EQ(s.Seek(65536 + 1, 0), 0);   // recorded on the way
    EXPECT_EQ(ReadAll(s, 1)[0], body[65536 + 1]);
    EXPECT_EQ(boxes_.shown.size(), 1u);

    DataStream none;
    // Here no position is recorded at all, so the seek to the last chunk has to walk the whole
    // file.
    ASSERT_EQ(none.Open(Write("n.bin", tools::WriteCbed(body, {.recordOffsets = false})).c_str(), "rb", 0), 0);
    EXPECT_EQ(none.Seek(6 * 65536, 0), 0);
    EXPECT_EQ(ReadAll(none, 77), std::vector<uint8_t>(body.end() - 77, body.end()));
    EXPECT_EQ(none.Seek(0, 2), 0);
    EXPECT_EQ(none.Seek(3 * 65536, 0), 0);
    EXPECT_EQ(ReadAll(none, 1)[0], body[3 * 65536]);
    EXPECT_EQ(none.CheckIntegrity(), 0);
}

TEST_F(DataStreamTest, AWrongRecordedOffsetIsReported) {
    const std::vector<uint8_t> body = Content(2 * 65536 + 5);
    std::vector<uint8_t> image = tools::WriteCbed(body);
    const uint32_t real = Le32(image, 24 + 4);
    // Only the table entry is wrong. Reading on from chunk 0 finds chunk 1 directly behind it, so
    // the read succeeds and the mismatch is merely reported, with the table's value first and the
    // real position second.
    PutLe32(image, 24 + 4, real + 8);
    DataStream s;
    ASSERT_EQ(s.Open(Write("w.bin", image).c_str(), "rb", 0), 0);
    EXPECT_EQ(ReadAll(s, 65536 + 1).back(), body[65536]);
    char expected[64];
    std::snprintf(expected, sizeof expected, "pos was %X now %X", real + 8, real);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{expected});
}

TEST_F(DataStreamTest, DamagedHeadersAndChunksAreRejected) {
    const std::vector<uint8_t> body = Content(2 * 65536 + 100);
    const std::vector<uint8_t> good = tools::WriteCbed(body);
    // Table entries 0 and 1 give the places of the first two chunks, which the cases below patch.
    const uint32_t c0 = Le32(good, 24), c1 = Le32(good, 28);
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int32_t openStatus;
        uint32_t readable;   // bytes readable from the start
    };
    // Three chunks can hold from 2 * 65536 + 1 = 131073 to 3 * 65536 = 196608 bytes, and the two
    // totals lie one outside that range. Only the last chunk may be shorter than 65536, and a
    // packed size counts its own eight size bytes, so 7 is impossible. Header damage fails Open;
    // chunk damage shows only when that chunk is read.
    const Case cases[] = {
        {"chunk count beyond the file", 12, 0x40000000, kStreamReadError, 0},
        {"total too large for the chunks", 4, 3 * 65536 + 1, kStreamReadError, 0},
        {"total too small for the chunks", 4, 2 * 65536, kStreamReadError, 0},
        {"short first chunk", c0, 65535, 0, 0},
        {"packed size below 8", c0 + 4, 7, 0, 0},
        {"packed size above the limit", c0 + 4, kMaxPackedChunk + 1, 0, 0},
        {"middle chunk short", c1, 1000, 0, 65536},
        {"repeated packed size differs", c1 + 16, 9, 0, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = good;
        PutLe32(image, c.at, c.value);
        DataStream s;
        ASSERT_EQ(s.Open(Write("x.bin", image).c_str(), "rb", 0), c.openStatus);
        if (c.openStatus != 0) {
            EXPECT_EQ(s.IsOpen(), 0);
            continue;
        }
        std::vector<uint8_t> got(body.size());
        // Reads exactly up to the damaged chunk, so that the single byte asked for next is its
        // first.
        if (c.readable > 0) {
            EXPECT_EQ(s.Read(got.data(), c.readable), 0);
        }
        EXPECT_EQ(s.Read(got.data(), 1), kStreamReadError);
    }
    // The loss of 10 bytes hits the last chunk. Open does not notice, but a seek to the end and a
    // read of everything both need that chunk, each failing with its own status.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    DataStream s;
    ASSERT_EQ(s.Open(Write("t.bin", truncated).c_str(), "rb", 0), 0);
    EXPECT_EQ(s.Seek(0, 2), kStreamSeekError);
    std::vector<uint8_t> got(body.size());
    EXPECT_EQ(s.Read(got.data(), static_cast<uint32_t>(body.size())), kStreamReadError);
}

TEST_F(DataStreamTest, CorruptedFilesOnlyGiveStatusCodes) {
    const std::vector<uint8_t> good = tools::WriteCbed(Content(3 * 65536 + 500, 21));
    std::mt19937 rng(77);
    const std::string path = tmp_.Path() + "bad.bin";
    for (int n = 0; n < 60; ++n) {
        std::vector<uint8_t> image = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            // Mostly the header and the table, sometimes the chunks.
            const size_t at = rng() % 2 ? rng() % 40 : rng() % image.size();
            image[at] = static_cast<uint8_t>(rng());
        }
        // The new length can be 0, so an empty file is among the inputs.
        if (rng() % 5 == 0) image.resize(rng() % image.size());
        ASSERT_TRUE(tools::WriteFileBytes(path, image));
        DataStream s;
        // A refused Open is a fine outcome here; only streams that did open are exercised further.
        if (s.Open(path.c_str(), "rb", 0) != 0) continue;
        std::vector<uint8_t> buffer(70000);
        for (int op = 0; op < 12; ++op) {
            // Offsets go up to 262143 while the intact stream holds 197108 bytes, so some seeks
            // aim past the end.
            const int32_t status = rng() % 2 ? s.Seek(static_cast<int32_t>(rng() % (4 * 65536)), static_cast<int32_t>(rng() % 3))
                                             : s.Read(buffer.data(), rng() % 70000);
            EXPECT_TRUE(status == 0 || status == kStreamReadError || status == kStreamSeekError) << status;
        }
        // The result is left unchecked because either answer may be right for a random change; the
        // call just has to return.
        s.CheckIntegrity();
    }
}

TEST_F(DataStreamTest, OpenCloseAndWrite) {
    DataStream s;
    uint8_t b = 0;
    EXPECT_EQ(s.IsOpen(), 0);
    EXPECT_EQ(s.Read(&b, 1), kStreamNotOpen);
    EXPECT_EQ(s.Write(&b, 1), kStreamNotOpen);
    EXPECT_EQ(s.Seek(0, 0), kStreamNotOpen);
    EXPECT_EQ(s.Close(), kStreamNotOpen);
    // Without a file, Size and Tell give 0 and not an error code, so they cannot tell a closed
    // stream from an empty one.
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Tell(), 0);
    EXPECT_EQ(s.GetFileDescriptor(), -1);
    EXPECT_EQ(s.Open((tmp_.Path() + "missing").c_str(), "rb", 0), kStreamCannotOpen);

    const std::string path = tmp_.Path() + "out.bin";
    ASSERT_EQ(s.Open(path.c_str(), "wb", 0), 0);
    // A second Open is refused and leaves the first file in place, as the writes below show.
    EXPECT_EQ(s.Open(path.c_str(), "wb", 0), kStreamAlreadyOpen);
    EXPECT_GE(s.GetFileDescriptor(), 0);
    EXPECT_EQ(s.Write("abcd", 4), 0);
    EXPECT_EQ(s.Size(), 4);
    EXPECT_EQ(s.Write("ef", 2), 0);
    EXPECT_EQ(s.Size(), 6);   // the cached size was forgotten
    EXPECT_EQ(s.Close(), 0);

    DataStream r(path.c_str(), "rb", 0);
    EXPECT_EQ(r.IsOpen(), 1);
    EXPECT_EQ(ReadAll(r, 6), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(r.Close(), 0);
    // Reopened on a compressed file, with a size given at open.
    const std::vector<uint8_t> body = Content(1000);
    // The size passed to Open is what Size reports, but it does not limit reading: all 1000 bytes
    // still come out.
    ASSERT_EQ(r.Open(Write("c.bin", tools::WriteCbed(body)).c_str(), "rb", 0, 0, 600), 0);
    EXPECT_EQ(r.Size(), 600);
    EXPECT_EQ(ReadAll(r, 1000), body);
}

TEST_F(DataStreamTest, GameNamesGoThroughThePathResolver) {
    ASSERT_TRUE(tools::WriteFileBytes(tmp_.Path() + "Sub/File.Bin", {1, 2, 3}));
    os::HostPathResolver paths;
    ASSERT_TRUE(paths.SetCurrentFolder(tmp_.Path()));
    os::Services services;
    services.paths = &paths;
    // Replaces the fixture's services until the end of the test. The resolver and the services are
    // declared before it and so outlive it. The name below differs from the file in case and uses
    // a backslash, which only the resolver can match on a case-sensitive system.
    os::ServicesScope scope(services);
    DataStream s;
    ASSERT_EQ(s.Open("SUB\\FILE.BIN", "rb", 0), 0);
    EXPECT_EQ(ReadAll(s, 3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(DataStreamTest, MemoryImages) {
    const std::vector<uint8_t> body = Content(140000);
    std::vector<uint8_t> image = tools::WriteCbed(body);
    uint32_t size = 0;
    // The buffer belongs to the caller and is released with std::free, not delete.
    uint8_t* out = UnpackMemoryImage(image.data(), static_cast<uint32_t>(image.size()), &size);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, body.size());
    EXPECT_TRUE(std::equal(body.begin(), body.end(), out));
    std::free(out);

    const std::vector<uint8_t> empty = tools::WriteCbed(std::vector<uint8_t>{});
    out = UnpackMemoryImage(empty.data(), static_cast<uint32_t>(empty.size()), &size);
    // An empty image still gives a buffer, so null stands for failure alone.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(out);

    // The cuts fall at nothing, one byte short of the header, inside the table (three chunks,
    // bytes 24 to 35), in the middle, and one byte before the end. A failure also sets the size to
    // 0.
    for (size_t cut : {size_t{0}, size_t{23}, size_t{30}, image.size() / 2, image.size() - 1}) {
        EXPECT_EQ(UnpackMemoryImage(image.data(), static_cast<uint32_t>(cut), &size), nullptr) << cut;
        EXPECT_EQ(size, 0u);
    }
    std::vector<uint8_t> huge = image;
    // Three chunks hold at most 196608 bytes, so this total cannot be right. The size pointer may
    // be null.
    PutLe32(huge, 4, 0x7FFFFFFF);
    EXPECT_EQ(UnpackMemoryImage(huge.data(), static_cast<uint32_t>(huge.size()), nullptr), nullptr);
}

TEST_F(DataStreamTest, WinprintfBoundsItsText) {
    const std::string longText(5000, 'x');
    Winprintf("%s", longText.c_str());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    // Text that is too long is cut to 2079 characters and still shown.
    EXPECT_EQ(boxes_.shown[0].text, std::string(2079, 'x'));
}

}  // namespace
