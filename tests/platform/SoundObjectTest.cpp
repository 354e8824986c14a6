/*
 * Checks sound objects from creation to destruction: defaults, sample data, duplicates, play
 * position, and the loaders for world records, loose wave files and packed members. A rig supplies
 * a sound system on a recording device, so the tests can look at the voice and the sample that a
 * sound ended up with. Sample memory is shared and counted by reference, while the system keeps
 * lists and totals that must match the living sounds. A refused load returns null and must leave
 * those lists and totals untouched.
 */
#include "platform/SoundObject.h"

#include <gtest/gtest.h>

#include <string>

#include "os/PathsTempFolder.h"
#include "platform/DataStream.h"
#include "platform/LoadCache.h"
#include "tests/platform/SoundTestSupport.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "tools/WavWriter.h"

using soundtest::Description;
using soundtest::Rig;

TEST(SoundObject, NewSoundDefaults) {
    Rig rig;
    SoundObject s(&rig.system, 7);
    EXPECT_EQ(s.priority, 7);
    EXPECT_EQ(s.stopCounter, SOUND_INITIAL_STOP_COUNTER);
    EXPECT_EQ(s.minDistance, 20.0f);
    EXPECT_EQ(s.maxDistance, 200.0f);
    // A new sound joins two lists at once, that of all sounds and that of the idle ones, before it
    // has any sample data.
    EXPECT_EQ(rig.system.allSounds, &s);
    EXPECT_EQ(rig.system.idleSounds, &s);
    EXPECT_EQ(s.IsPlaying(0), 0);
}

TEST(SoundObject, SampleDataStartsAtItsOwnRate) {
    Rig rig;
    SoundObject s(&rig.system, 0);
    SoundDescription d = Description(2, 16, 11025, 50);
    std::snprintf(d.name, sizeof d.name, "crash.wav");
    std::vector<uint8_t> bytes(d.dataSize, 1);
    ASSERT_EQ(s.SetSampleData(d, bytes.data()), 0);
    // Two channels of 16 bits make 4 bytes a frame, so 50 frames are the 200 bytes counted below.
    EXPECT_EQ(s.bytesPerFrame, 4u);
    EXPECT_EQ(s.sampleFrames, 50u);
    EXPECT_EQ(s.frequency, 11025u);
    EXPECT_EQ(rig.VoiceOf(&s)->frequency, 11025u);
    EXPECT_STREQ(s.name, "crash.wav");
    EXPECT_EQ(rig.system.soundCount, 1);
    EXPECT_EQ(rig.system.sampleBytes, 200u);
    ASSERT_EQ(rig.device.samples.size(), 1u);
    EXPECT_EQ(rig.device.samples.begin()->second.bytes, bytes);
}

TEST(SoundObject, FormatsThatCannotPlayAreRefused) {
    struct Case {
        uint16_t tag, channels, bits;
        uint32_t rate;
    };
    // Zero bytes per frame (bits below 8, no channels), non-PCM, no rate.
    const Case cases[] = {{1, 1, 4, 22050}, {1, 0, 16, 22050}, {2, 1, 16, 22050}, {1, 1, 16, 0}, {1, 3, 16, 22050}};
    for (const Case& c : cases) {
        Rig rig;
        SoundObject s(&rig.system, 0);
        // Starts from a description that would be accepted and then overwrites the format, so the
        // refusal can come only from the changed fields.
        SoundDescription d = Description(1, 16, 22050, 10);
        d.format.formatTag = c.tag;
        d.format.channels = c.channels;
        d.format.bitsPerSample = c.bits;
        d.format.samplesPerSec = c.rate;
        std::vector<uint8_t> bytes(d.dataSize);
        EXPECT_NE(s.SetSampleData(d, bytes.data()), 0) << c.tag << " " << c.channels << " " << c.bits;
        EXPECT_EQ(rig.system.soundCount, 0);
    }
}

TEST(SoundObject, DuplicatesShareOneSampleFreedWithTheLast) {
    Rig rig;
    auto* first = rig.Make();
    first->SetPosition({1, 2, 3});
    first->SetVolume(-700);
    first->SetFrequency(16000);
    std::vector<SoundObject*> dups;
    // The test owns these raw pointers and deletes them by hand below, to control the order in
    // which the references go.
    for (int i = 0; i < 10; ++i) dups.push_back(first->Duplicate(i));
    for (SoundObject* d : dups) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->sample, first->sample);
        EXPECT_EQ(d->volume, -700);
        EXPECT_EQ(d->frequency, 16000u);
        EXPECT_EQ(d->position.z, 3.0f);
        EXPECT_EQ(rig.VoiceOf(d)->frequency, 16000u);
        EXPECT_NE(d->buffer, first->buffer);
    }
    // Ten duplicates and the original hold the sample. The byte total stays at 2000 because it
    // counts the shared sample once, while the sound count rises to 11.
    EXPECT_EQ(first->sample->refCount, 11);
    EXPECT_EQ(rig.device.samples.size(), 1u);
    EXPECT_EQ(rig.system.soundCount, 11);
    EXPECT_EQ(rig.system.sampleBytes, 2000u);

    // The sample must outlive the sound that created it. It is destroyed with the last reference,
    // whichever sound holds that.
    rig.sounds.clear();  // the original goes first
    for (int i = 0; i < 9; ++i) delete dups[i];
    EXPECT_EQ(dups[9]->sample->refCount, 1);
    EXPECT_EQ(rig.device.samplesDestroyed, 0);
    delete dups[9];
    EXPECT_EQ(rig.device.samplesDestroyed, 1);
    EXPECT_EQ(rig.system.sampleBytes, 0u);
    EXPECT_EQ(rig.system.soundCount, 0);
    EXPECT_EQ(rig.system.allSounds, nullptr);
}

TEST(SoundObject, PlayPositionInBytes) {
    Rig rig;
    SoundObject* stereo = rig.Make(0, 1000, 2);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(stereo->SetPlayPosition(100), 0);
    // Positions are given in frames and the voice's cursor in bytes: 100 frames of 4 bytes are
    // 400.
    EXPECT_EQ(rig.VoiceOf(stereo)->cursor, 400u);
    SoundObject* mono = rig.Make(0, 1000, 1);
    EXPECT_EQ(mono->SetPlayPosition(999), 0);
    EXPECT_EQ(rig.VoiceOf(mono)->cursor, 1998u);
    // Past the end (and beyond 32 bits once multiplied) is refused.
    EXPECT_EQ(mono->SetPlayPosition(1000), SOUND_ERR_INVALID);
    // Times 2 this is 0x100000002, which cut to 32 bits would be 2 and look like a valid offset.
    // The range has to be checked on frames, or in a wider type.
    EXPECT_EQ(mono->SetPlayPosition(0x80000001u), SOUND_ERR_INVALID);
    EXPECT_EQ(rig.VoiceOf(mono)->cursor, 1998u);
    SoundObject bare(&rig.system, 0);
    // A sound without sample data has nothing to move, and the call still reports success.
    EXPECT_EQ(bare.SetPlayPosition(5), 0);
}

namespace {

class SoundMakers : public ::testing::Test {
protected:
    // The load cache is shared beyond this fixture. It is freed in the destructor body, before
    // tmp_ and the archive in it go away.
    ~SoundMakers() override { FreeLoadCache(); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = tmp_.Path() + name;
        EXPECT_TRUE(tools::WriteFileBytes(path, bytes));
        return path;
    }
    // The stream closes on return, so a loaded sound must already have its own copy of the
    // samples. A refused record comes back as a null pointer.
    std::unique_ptr<SoundObject> FromStream(const std::vector<uint8_t>& bytes) {
        DataStream stream;
        EXPECT_EQ(stream.Open(Write("world.bin", bytes).c_str(), "rb", 0), 0);
        return std::unique_ptr<SoundObject>(rig_.system.LoadSoundFromStream(&stream, 0));
    }
    os::TempFolder tmp_;
    Rig rig_;
    tools::WavLayout mono16_;
};

}  // namespace

TEST_F(SoundMakers, WorldRecord) {
    const std::vector<uint8_t> data = tools::ToneSamples(300, 22050, 440, 16, 1);
    tools::ByteWriter file;
    file.Bytes(tools::BuildWorldSoundRecord("crowd", mono16_, data));
    file.U32(0xABCDEF01);  // what follows the record stays where it is
    DataStream stream;
    ASSERT_EQ(stream.Open(Write("world.bin", file.Data()).c_str(), "rb", 0), 0);
    std::unique_ptr<SoundObject> s(rig_.system.LoadSoundFromStream(&stream, 3));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "crowd");
    EXPECT_EQ(s->dataSize, 600u);
    EXPECT_EQ(s->priority, 3);
    EXPECT_EQ(s->sample->bytes, data);
    uint8_t next[4];
    ASSERT_EQ(stream.Read(next, 4), 0);
    // The marker is stored low byte first, so reading 01 next proves that the loader took exactly
    // the record and not a byte more.
    EXPECT_EQ(next[0], 0x01);
}

TEST_F(SoundMakers, WorldRecordWithAnIncompleteFormatPlaysAs22100Mono16) {
    tools::WavLayout stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.rate = 11025;
    // With this record the stated 8-bit stereo at 11025 is dropped as a whole, not mended field by
    // field. The fallback rate is 22100, not the common 22050.
    auto s = FromStream(tools::BuildWorldSoundRecord("x", stereo8, std::vector<uint8_t>(100, 0x80), 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format.samplesPerSec, 22100u);
    EXPECT_EQ(s->format.channels, 1);
    EXPECT_EQ(s->format.bitsPerSample, 16);
    EXPECT_EQ(s->bytesPerFrame, 2u);
    EXPECT_EQ(s->frequency, 22100u);
}

TEST_F(SoundMakers, DamagedWorldRecordsAreRefused) {
    const std::vector<uint8_t> good = tools::BuildWorldSoundRecord("x", mono16_, std::vector<uint8_t>(64, 0));
    // Short header, short data, a data size far beyond the stream.
    EXPECT_EQ(FromStream(std::vector<uint8_t>(good.begin(), good.begin() + 90)), nullptr);
    EXPECT_EQ(FromStream(std::vector<uint8_t>(good.begin(), good.end() - 1)), nullptr);
    std::vector<uint8_t> huge = good;
    // Bytes 72 to 75 hold the data size, low byte first, so this claims 0x7FFFFFFF bytes for a
    // record that carries 64.
    huge[72] = 0xFF, huge[73] = 0xFF, huge[74] = 0xFF, huge[75] = 0x7F;
    EXPECT_EQ(FromStream(huge), nullptr);
    EXPECT_EQ(rig_.system.allSounds, nullptr);  // nothing left behind
}

TEST_F(SoundMakers, LooseWaveFile) {
    const std::vector<uint8_t> data = tools::ToneSamples(100, 11025, 300, 8, 2);
    tools::WavLayout layout;
    layout.channels = 2;
    layout.bits = 8;
    layout.rate = 11025;
    const std::string path = Write("Boing.wav", tools::BuildWav(layout, data));
    std::unique_ptr<SoundObject> s(rig_.system.LoadWaveFile(path.c_str(), 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sample->bytes, data);
    EXPECT_EQ(s->frequency, 11025u);
    // The name is the path as it was passed in, cut to 63 characters.
    EXPECT_EQ(std::string(s->name), path.substr(0, 63));
    EXPECT_EQ(rig_.system.LoadWaveFile((tmp_.Path() + "missing.wav").c_str(), 0), nullptr);
}

TEST_F(SoundMakers, PackedMembers) {
    const std::vector<uint8_t> data = tools::ToneSamples(200, 22050, 440, 16, 1);
    tools::WavLayout adpcm;
    // The format tag makes this member something other than PCM; its data is complete, so the
    // refusal is about the format.
    adpcm.formatTag = 2;
    adpcm.bits = 4;
    adpcm.extra = {0, 0};
    std::vector<uint8_t> truncated = tools::BuildWav(mono16_, data);
    // The header still promises 400 bytes of samples, but 390 are left.
    truncated.resize(truncated.size() - 10);
    // The fmt chunk claims 16 bytes and the member ends after 2. The nodata member below is cut at
    // 36 bytes instead, 12 for the RIFF header and 24 for a whole fmt chunk, so no data chunk
    // follows.
    std::vector<uint8_t> fmtAtEnd = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
    const std::string path = Write("Trelk2000.dat", tools::WritePackArchive({
        {"ColSounds\\good.wav", tools::BuildWav(mono16_, data), true},
        {"ColSounds\\adpcm.wav", tools::BuildWav(adpcm, data), false},
        {"ColSounds\\short.wav", truncated, false},
        {"ColSounds\\fmtend.wav", fmtAtEnd, false},
        {"ColSounds\\nodata.wav", std::vector<uint8_t>(truncated.begin(), truncated.begin() + 36), false},
    }));
    // LoadSound finds its members through this cache, so it has to be made first.
    ASSERT_EQ(MakeLoadCache(path.c_str()), 1);
    // The lookup ignores case, yet the sound keeps the name as it was asked for, not as the
    // archive spells it.
    std::unique_ptr<SoundObject> s(rig_.system.LoadSound("colsounds\\GOOD.wav", 5));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sample->bytes, data);
    EXPECT_EQ(s->format.extraSize, 0);
    EXPECT_STREQ(s->name, "colsounds\\GOOD.wav");
    for (const char* refused : {"ColSounds\\adpcm.wav", "ColSounds\\short.wav", "ColSounds\\fmtend.wav",
                                "ColSounds\\nodata.wav", "ColSounds\\missing.wav"})
        EXPECT_EQ(rig_.system.LoadSound(refused, 0), nullptr) << refused;
    // One sound loaded and five were refused, so the count shows that no refusal left a sound
    // behind.
    EXPECT_EQ(rig_.system.soundCount, 1);
}
