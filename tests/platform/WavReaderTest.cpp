/*
 * Checks two ways of reading wave data: from a file, in one call with LoadWaveData or step by
 * step, and from a block in memory with FindWaveInBlock. Inputs are built in memory, whole or
 * damaged on purpose, and written to a temporary folder where the file reader needs them. The
 * step-by-step way has a fixed order: OpenWaveFile yields the outer chunk, FindWaveChunk searches
 * inside it, and ReadWaveData then takes the data in pieces.
 */
#include "platform/WavReader.h"

#include <gtest/gtest.h>

#include <string>

#include "os/PathsTempFolder.h"
#include "tools/ByteWriter.h"
#include "tools/WavWriter.h"

namespace {

class WavReader : public ::testing::Test {
protected:
    // Each call gets a file name of its own from the counter, so one test can write several
    // inputs. EXPECT is used because the ASSERT macros cannot return from a function with a
    // result.
    std::string Write(const std::vector<uint8_t>& bytes) {
        const std::string path = tmp_.Path() + "t" + std::to_string(n_++) + ".wav";
        EXPECT_TRUE(tools::WriteFileBytes(path, bytes));
        return path;
    }
    os::TempFolder tmp_;
    int n_ = 0;
};

std::vector<uint8_t> Riff(const char form[4], const std::vector<uint8_t>& chunks) {
    tools::ByteWriter w;
    w.Tag("RIFF");
    // The size counts the form tag and the chunks but not the 8 bytes of tag and size before them.
    // With a 24-byte fmt chunk and a 12-byte data chunk it is 4 + 36 = 40.
    w.U32(static_cast<uint32_t>(4 + chunks.size()));
    w.Tag(std::string_view(form, 4));
    w.Bytes(chunks);
    return w.Data();
}

// The first list is taken by value, so the caller's copy stays as it was and fmt16 and data4 can
// be used in many cases.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(WavReader, RoundTripWithChunksToSkip) {
    tools::WavLayout layout;
    layout.channels = 2;
    layout.rate = 44100;
    const std::vector<uint8_t> data = tools::ToneSamples(333, 44100, 1000, 16, 2);
    // An odd-sized chunk before the data: padded to even.
    const auto list = tools::BuildRiffChunk("LIST", {1, 2, 3});
    std::vector<uint8_t> out, format;
    // A reader that skipped only the 3 bytes of LIST and not the pad byte would look for the next
    // chunk one byte too early.
    ASSERT_EQ(LoadWaveData(Write(tools::BuildWav(layout, data, list)).c_str(), &out, &format), 0);
    EXPECT_EQ(out, data);
    ASSERT_EQ(format.size(), WAVE_FORMAT_RECORD_SIZE);
    const WaveFormat f = DecodeWaveFormat(format.data());
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 44100u);
    // 44100 frames a second of 2 channels with 2 bytes each: 44100 * 4 = 176400.
    EXPECT_EQ(f.avgBytesPerSec, 176400u);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.extraSize, 0);
}

TEST_F(WavReader, NonPcmFormatKeepsItsExtraBytes) {
    tools::WavLayout layout;
    layout.formatTag = 0x11;
    layout.bits = 4;
    layout.extra = {0xF9, 0x01};
    std::vector<uint8_t> out, format;
    ASSERT_EQ(LoadWaveData(Write(tools::BuildWav(layout, {1, 2, 3, 4})).c_str(), &out, &format), 0);
    // The fixed record takes 18 bytes, and the 2 extra bytes follow it from offset 18.
    ASSERT_EQ(format.size(), 20u);
    EXPECT_EQ(DecodeWaveFormat(format.data()).extraSize, 2);
    EXPECT_EQ(format[18], 0xF9);
    EXPECT_EQ(out.size(), 4u);
}

TEST_F(WavReader, DamagedFilesGiveTheirCodes) {
    const std::vector<uint8_t> fmt16 = tools::BuildRiffChunk("fmt ", std::vector<uint8_t>{1, 0, 1, 0, 0x22, 0x56, 0, 0,
                                                                                              0x44, 0xAC, 0, 0, 2, 0, 16, 0});
    const std::vector<uint8_t> data4 = tools::BuildRiffChunk("data", {1, 2, 3, 4});
    std::vector<uint8_t> longData = Riff("WAVE", Cat(fmt16, data4));
    // The file ends with the 4-byte size and the 4 data bytes, so the eighth byte from the end is
    // the low byte of the little-endian size. Only 4 of the 200 claimed bytes exist.
    longData[longData.size() - 8] = 200;  // the data chunk claims 200 bytes
    // A non-PCM format whose extra bytes run past its chunk.
    std::vector<uint8_t> badExtra = Riff("WAVE", Cat(tools::BuildRiffChunk("fmt ", {2, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44,
                                                                                     0xAC, 0, 0, 2, 0, 4, 0, 40, 0}),
                                                     data4));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;
    };
    // A format that is too short, cut off or overlong counts as "not wave". The chunk-not-found
    // code is kept for files where fmt or data is absent altogether.
    const Case cases[] = {
        {"empty", {}, WAVE_ERR_NOT_WAVE},
        {"not RIFF", Cat({'R', 'I', 'F', 'X', 4, 0, 0, 0}, {'W', 'A', 'V', 'E'}), WAVE_ERR_NOT_WAVE},
        {"RIFF but not WAVE", Riff("AVI ", Cat(fmt16, data4)), WAVE_ERR_NOT_WAVE},
        {"no fmt", Riff("WAVE", data4), WAVE_ERR_CHUNK_NOT_FOUND},
        {"short fmt", Riff("WAVE", Cat(tools::BuildRiffChunk("fmt ", {1, 0, 1, 0, 0, 0, 0, 0}), data4)),
         WAVE_ERR_NOT_WAVE},
        {"fmt cut by the end of the file", Riff("WAVE", std::vector<uint8_t>(fmt16.begin(), fmt16.begin() + 14)),
         WAVE_ERR_NOT_WAVE},
        {"extra bytes past the chunk", badExtra, WAVE_ERR_NOT_WAVE},
        {"no data", Riff("WAVE", fmt16), WAVE_ERR_CHUNK_NOT_FOUND},
        {"data ends early", longData, WAVE_ERR_DATA_ENDED},
    };
    for (const Case& c : cases) {
        // Both outputs start with a byte in them, which shows that a failed load empties them and
        // does not just leave them alone.
        std::vector<uint8_t> out = {9}, format = {9};
        EXPECT_EQ(LoadWaveData(Write(c.bytes).c_str(), &out, &format), c.code) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_TRUE(format.empty()) << c.what;
    }
    std::vector<uint8_t> out, format;
    EXPECT_EQ(LoadWaveData((tmp_.Path() + "missing.wav").c_str(), &out, &format), WAVE_ERR_CANNOT_OPEN);
    // A null path is reported in the same way as a file that does not exist.
    EXPECT_EQ(LoadWaveData(nullptr, &out, &format), WAVE_ERR_CANNOT_OPEN);
}

TEST_F(WavReader, ReadingInPiecesStopsAtTheEndOfTheData) {
    tools::WavLayout layout;
    const std::vector<uint8_t> data = tools::ToneSamples(50, 22050, 440, 16, 1);
    WaveFile file;
    WaveChunk riff, chunk;
    std::vector<uint8_t> format;
    ASSERT_EQ(OpenWaveFile(Write(tools::BuildWav(layout, data)).c_str(), &file, &format, &riff), 0);
    // The search is bounded by the outer chunk, and reading goes on from the start of the chunk it
    // finds.
    ASSERT_EQ(FindWaveChunk(&file, &riff, WaveFourCC('d', 'a', 't', 'a'), &chunk), 0);
    // The data has 100 bytes, but two requests ask for more than is left. 200 bytes give each of
    // them room: 100 at offset 60 and 100 at offset 100.
    std::vector<uint8_t> got(200);
    uint32_t n = 0;
    ASSERT_EQ(ReadWaveData(&file, 60, got.data(), &chunk, &n), 0);
    EXPECT_EQ(n, 60u);
    ASSERT_EQ(ReadWaveData(&file, 100, got.data() + 60, &chunk, &n), 0);
    EXPECT_EQ(n, 40u);  // cut to what is left
    // Asking again at the end is a success with 0 bytes, not an error.
    ASSERT_EQ(ReadWaveData(&file, 100, got.data() + 100, &chunk, &n), 0);
    EXPECT_EQ(n, 0u);
    got.resize(100);
    EXPECT_EQ(got, data);
    CloseWaveFile(&file);
}

TEST(WavInBlock, FindsFormatAndDataAndChecksTheirBounds) {
    tools::WavLayout layout;
    layout.channels = 2;
    const std::vector<uint8_t> samples = tools::ToneSamples(40, 22050, 440, 16, 2);
    const std::vector<uint8_t> wav = tools::BuildWav(layout, samples);
    WaveFormat f;
    const uint8_t* data = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(FindWaveInBlock(wav.data(), static_cast<uint32_t>(wav.size()), &f, &data, &n), 0);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(n, samples.size());
    // The result is a pointer and a length with no buffer handed in for the samples.
    EXPECT_EQ(std::vector<uint8_t>(data, data + n), samples);
    // Cut anywhere, the block is refused, never read past.
    for (uint32_t cut = 0; cut < wav.size(); ++cut) {
        // The prefix is copied into a vector of exactly that size, so that a read past the cut
        // leaves the allocation and a sanitizer can see it.
        std::vector<uint8_t> part(wav.begin(), wav.begin() + cut);
        EXPECT_NE(FindWaveInBlock(part.data(), cut, &f, &data, &n), 0) << cut;
    }
}

// Damaged copies of a good file, read by both readers: a code or a result
// that stays inside the input, never a crash (the sanitizers watch).
TEST_F(WavReader, CorruptedFilesNeverReadOutOfBounds) {
    tools::WavLayout layout;
    const std::vector<uint8_t> good =
        tools::BuildWav(layout, tools::ToneSamples(64, 22050, 440, 16, 1), tools::BuildRiffChunk("LIST", {1, 2, 3}));
    // A fixed seed gives the same damage on every run, so a failing round can be repeated. The low
    // 8 bits are dropped because they repeat quickly in this kind of generator.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const std::string path = tmp_.Path() + "fuzz.wav";
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = good;
        // Between 1 and 6 bytes are overwritten. A new value may happen to equal the old one, and
        // a round may even leave the file good.
        const int flips = 1 + static_cast<int>(next() % 6);
        for (int i = 0; i < flips; ++i) {
            // Hit the headers more often than the samples.
            const size_t at = (next() % 4 == 0) ? next() % bytes.size() : next() % 60;
            bytes[at] = static_cast<uint8_t>(next());
        }
        // About a third of the rounds also cut the file short, down to nothing at all in the
        // extreme.
        if (next() % 3 == 0) bytes.resize(next() % bytes.size());
        ASSERT_TRUE(tools::WriteFileBytes(path, bytes));
        std::vector<uint8_t> out, format;
        if (LoadWaveData(path.c_str(), &out, &format) == 0) {
            // Success still promises a complete format record and no more data than the file could
            // hold.
            EXPECT_GE(format.size(), WAVE_FORMAT_RECORD_SIZE);
            EXPECT_LE(out.size(), bytes.size());
        }
        WaveFormat f;
        const uint8_t* data = nullptr;
        uint32_t n = 0;
        if (FindWaveInBlock(bytes.data(), static_cast<uint32_t>(bytes.size()), &f, &data, &n) == 0) {
            EXPECT_GE(data, bytes.data());
            EXPECT_LE(data + n, bytes.data() + bytes.size());
        }
    }
}
