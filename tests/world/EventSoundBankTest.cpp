// The event sound bank: names to slots, where each slot's sound comes from
// (a loose file under the program folder, else the data file), and the bank
// without a sound system.
#include <gtest/gtest.h>

#include <string>

#include "platform/LoadCache.h"
#include "platform/SoundObject.h"
#include "tests/support/SoundRig.h"
#include "tools/ByteWriter.h"
#include "tools/PackWriter.h"
#include "tools/WavWriter.h"
#include "world/EventSounds.h"

namespace {

// A match needs the whole file name with its extension and without folder or trailing space; only
// the case of letters is free. Everything else, null and empty included, gives -1.
TEST(EventSoundBank, NamesFindTheirSlotsWithoutRegardToCase) {
    struct Case {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {
        {"score.wav", 45},      {"SCORE.WAV", 45},       {"ambulance.wav", 0}, {"beh5.wav", 51},
        {"Bangrail Small.WAV", 24}, {"none", -1},        {"NONE", -1},         {"None", -1},
        {"score", -1},          {"score.wav ", -1},      {"", -1},             {"ColSounds\\score.wav", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindEventSound(c.name), c.index) << c.name;
    EXPECT_EQ(FindEventSound(nullptr), -1);
    // Going from slot to name and back also shows that no two slots share a name, as the lookup
    // could return only one of them.
    for (int32_t i = 0; i < EVENT_SOUND_SLOTS; ++i) EXPECT_EQ(FindEventSound(GetEventSoundName(i)), i);
    EXPECT_EQ(GetEventSoundName(EVENT_SOUND_SLOTS), nullptr);
    EXPECT_EQ(GetEventSoundName(-1), nullptr);
}

TEST(EventSoundBank, IndicesOutsideTheBankGiveNull) {
    EventSounds = EventSoundBank{};
    // An address that is only compared and never followed, so the test needs no real sound. The
    // bank is emptied at the end so that nothing later tries to free it.
    SoundObject* marker = reinterpret_cast<SoundObject*>(&EventSounds);
    EventSounds.slots[EVENT_SOUND_SLOTS - 1] = marker;
    EXPECT_EQ(GetEventSound(EVENT_SOUND_SLOTS - 1), marker);
    EXPECT_EQ(GetEventSound(EVENT_SOUND_SLOTS), nullptr);
    EXPECT_EQ(GetEventSound(-1), nullptr);
    EXPECT_EQ(GetEventSound(INT32_MIN), nullptr);
    EXPECT_EQ(DuplicateEventSound(-1, 0), nullptr);
    EventSounds = EventSoundBank{};
}

TEST(EventSoundBank, WithSoundOffNothingLoads) {
    // The checks below do not end the test early, so the saved system is put back at the end. That
    // matters because the silent one is a local and goes with this function.
    SoundSystem* saved = GameSound;
    GameSound = nullptr;
    EXPECT_EQ(LoadEventSounds(), -1);
    EXPECT_EQ(FreeEventSounds(), -1);
    for (int32_t i = 0; i < EVENT_SOUND_SLOTS; ++i) EXPECT_EQ(GetEventSound(i), nullptr) << i;
    // A system that did not start is no sound system either.
    os::RecordingAudioDevice device;
    // The pointer to the system is set this time but its device fails to open, so loading has to
    // ask whether the system started and not just whether there is one.
    device.openResult = os::AUDIO_ERR_NO_DEVICE;
    SoundSystem silent(&device);
    silent.Start(nullptr, nullptr, SOUND_FORMAT_22K_16_STEREO, 1);
    GameSound = &silent;
    EXPECT_EQ(LoadEventSounds(), -1);
    EXPECT_EQ(GetEventSound(45), nullptr);
    GameSound = saved;
}

// Fixture sounds of distinct lengths say where each slot's sound came from.
class EventSoundSources : public ::testing::Test {
protected:
    // The frame count is the fingerprint: each file gets its own, and the loaded sound's length
    // tells which file it was read from.
    static std::vector<uint8_t> Pcm(uint32_t frames) {
        return tools::BuildWav(tools::WavLayout{}, tools::ToneSamples(frames, 22050, 300.0f, 16, 1));
    }
    // Format tag 2 with 4 bits is ADPCM. The data is all zeros, since the header alone has to get
    // the file refused.
    static std::vector<uint8_t> Adpcm(uint32_t frames) {
        tools::WavLayout l;
        l.formatTag = 2;
        l.bits = 4;
        l.extra = {0, 0};
        return tools::BuildWav(l, std::vector<uint8_t>(frames, 0));
    }
    void SetUp() override {
        ASSERT_TRUE(rig_.started);
        const std::string f = rig_.folder.Path();
        // "bangad": loose and member; "bangbig": member only; "bangcow": a
        // loose non-PCM file over a PCM member; "bangcar": a non-PCM member.
        ASSERT_TRUE(tools::WriteFileBytes(f + "ColSounds/bangad.wav", Pcm(100)));
        // Folder and file are spelled in another case than the bank's name, so the loose lookup
        // has to find them by ignoring case.
        ASSERT_TRUE(tools::WriteFileBytes(f + "colsounds/BANGCOW.WAV", Adpcm(64)));
        const std::string pack = f + "Trelk2000.dat";
        ASSERT_TRUE(tools::WriteFileBytes(pack, tools::WritePackArchive({
            {"ColSounds\\bangad.wav", Pcm(200), true},
            {"ColSounds\\bangbig.wav", Pcm(300), false},
            {"ColSounds\\bangcow.wav", Pcm(400), true},
            {"ColSounds\\bangcar.wav", Adpcm(500), false},
        })));
        ASSERT_EQ(MakeLoadCache(pack.c_str()), 1);
    }
    void TearDown() override {
        // The bank is emptied while the rig's sound system still runs; the rig is a member and
        // goes after this.
        FreeEventSounds();
        FreeLoadCache();
    }
    // Loads the bank and checks the order of sources by length: 100 and not 200 for a name found
    // in both places, 400 where the loose file is unusable and the member steps in. Shared by the
    // tests that differ only in the current folder.
    void ExpectSources() {
        ASSERT_EQ(LoadEventSounds(), 0);
        auto frames = [](int32_t slot) {
            const SoundObject* s = GetEventSound(slot);
            // Widened to a signed type so that -1 can stand for an empty slot beside any real
            // length.
            return s ? static_cast<int64_t>(s->sampleFrames) : -1;
        };
        EXPECT_EQ(frames(FindEventSound("bangad.wav")), 100) << "the loose file wins";
        EXPECT_EQ(frames(FindEventSound("bangbig.wav")), 300) << "then the member";
        EXPECT_EQ(frames(FindEventSound("bangcow.wav")), 400) << "a loose non-PCM file is refused";
        EXPECT_EQ(frames(FindEventSound("bangcar.wav")), -1) << "a non-PCM member is refused";
        EXPECT_EQ(frames(FindEventSound("score.wav")), -1) << "neither: an empty slot";
        EXPECT_STREQ(GetEventSound(FindEventSound("bangad.wav"))->name, "ColSounds\\bangad.wav");
        int32_t present = 0;
        for (int32_t i = 0; i < EVENT_SOUND_SLOTS; ++i) present += GetEventSound(i) != nullptr;
        // Only bangad, bangbig and bangcow have a usable source; every other slot must stay empty.
        EXPECT_EQ(present, 3);
    }
    testsupport::SoundRig rig_{false};
};

TEST_F(EventSoundSources, LooseFileThenMemberThenNothing) { ExpectSources(); }

TEST_F(EventSoundSources, TheSameAfterTheCurrentFolderMovesToTracks) {
    // Moved before the load, so a path taken from the current folder instead of the program folder
    // would miss the loose files.
    rig_.MoveCurrentFolder("Tracks");
    ExpectSources();
}

TEST_F(EventSoundSources, ALoadAgainFreesFirstAndFreeEmptiesEverySlot) {
    ASSERT_EQ(LoadEventSounds(), 0);
    const int32_t sounds = rig_.system->soundCount;
    ASSERT_EQ(LoadEventSounds(), 0);
    // An unchanged count shows that the second load let go of the first set instead of adding to
    // it.
    EXPECT_EQ(rig_.system->soundCount, sounds);
    ASSERT_EQ(FreeEventSounds(), 0);
    EXPECT_EQ(rig_.system->soundCount, 0);
    for (int32_t i = 0; i < EVENT_SOUND_SLOTS; ++i) EXPECT_EQ(GetEventSound(i), nullptr);
}

TEST_F(EventSoundSources, ALoopingUserGetsItsOwnCopyOfTheSample) {
    ASSERT_EQ(LoadEventSounds(), 0);
    SoundObject* shared = GetEventSound(FindEventSound("bangbig.wav"));
    ASSERT_NE(shared, nullptr);
    SoundObject* own = DuplicateEventSound(FindEventSound("bangbig.wav"), 3);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    // The copy shares the sample data but plays by itself, so one user can start or loop it
    // without touching the bank's sound.
    EXPECT_EQ(own->sample, shared->sample);
    own->Play(1);
    rig_.Update();
    EXPECT_TRUE(rig_.Heard(own));
    EXPECT_FALSE(rig_.Heard(shared)) << "the copy plays on its own";
    // The copy belongs to the caller and is not in any slot, so freeing the bank would not remove
    // it.
    delete own;
    EXPECT_EQ(DuplicateEventSound(FindEventSound("score.wav"), 0), nullptr);
}

}  // namespace
