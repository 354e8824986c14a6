// Demo files: damaged and foreign files refused with the buffer unchanged,
// values a file may hold mapped into range, slot names, and saves that fail
// half way keeping the old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/AppState.h"
#include "base/ByteOrder.h"
#include "base/ConfigRecord.h"
#include "game/DemoFile.h"
#include "game/RaceSession.h"
#include "game/ReplayBuffer.h"
#include "os/ChildProcess.h"
#include "os/FileSystemKiller.h"
#include "os/FileWrite.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/ServicesScope.h"
#include "sim/BikeBody.h"
#include "sim/RaceGlobals.h"
#include "tools/BikeRide.h"
#include "tools/DemoWriter.h"
#include "tools/gendemo/DemoTrack.h"
#include "world/World.h"
#include "world/WorldList.h"

namespace {

// Short name for the one global replay buffer that loading, playing and saving all work on, so a
// demo loaded in one step is what a later save writes out.
ReplayBufferRecord& R = ReplayBuffer;
constexpr uint32_t kWorld = 5;

// Gives each test its own temporary folder, a newly allocated replay buffer and an event for the
// session to point at. The loader compares a demo's world with that event's trackId, so a test can
// change which files are accepted just by changing event_.
class DemoFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        event_.trackId = kWorld;
        event_.name = "Mx Valley";
        RaceSession.event = &event_;
        folder_ = temp_.Path();
        ASSERT_EQ(AllocReplayBuffer(RACE_REPLAY_BUFFER_BYTES), 0);
    }
    void TearDown() override {
        FreeReplayBuffer();
        RaceSession.event = nullptr;
        // Some tests point this at a file system on their own stack. Clearing it here also covers
        // a test that an ASSERT ended early, which would otherwise leave the pointer dangling for
        // the next one.
        DemoFileSystem = nullptr;
        ReplayFolder[0] = 0;
        ReplayFolderOk = 0;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (folder_ / name).string();
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is handed to a loader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A file that can't be opened reads as an empty vector, so comparing it with a demo fails
    // rather than crashes.
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    WorldListEntry event_;
    os::TempFolder temp_;
    std::filesystem::path folder_;
};

TEST_F(DemoFileTest, ASampleLoadsAndItsIndexIsRebuilt) {
    const auto demo = tools::SampleDemo(kWorld, 4);
    ASSERT_EQ(LoadDemoFile(Write("a.dem", demo).c_str()), DEMO_LOADED);
    EXPECT_EQ(R.end, demo.size() - DEMO_HEADER_SIZE);
    EXPECT_EQ(R.keyframeTotal, 4);
    // Each keyframe with the records after it takes 291 bytes, so the fourth starts at 3 * 291 =
    // 873, counted from the end of the header.
    EXPECT_EQ(R.index[3], 3u * 291u);
    EXPECT_EQ(R.position, 0u);
    // Cut at each record's end the rest is still whole.
    for (size_t cut : {279u, 291u, 570u}) {
        // The cuts are 279 (the first keyframe alone), 291 (with the records that follow it) and
        // 570 = 291 + 279 (the second keyframe as well). The header is always kept whole.
        std::vector<uint8_t> d(demo.begin(), demo.begin() + DEMO_HEADER_SIZE + static_cast<long>(cut));
        EXPECT_EQ(LoadDemoFile(Write("cut.dem", d).c_str()), DEMO_LOADED) << cut;
        EXPECT_EQ(R.end, cut);
    }
}

TEST_F(DemoFileTest, DamagedFilesAreRefusedAndTheBufferStaysAsItWas) {
    ASSERT_EQ(LoadDemoFile(Write("good.dem", tools::SampleDemo(kWorld, 2)).c_str()), DEMO_LOADED);
    // A successful load rewinds to 0, so the position is moved to the second keyframe first. A
    // refused load that rewound anyway would then be noticed.
    R.position = 291;
    R.keyframePosition = 1;
    // The copy covers the whole allocation, not just the bytes up to end, so a write past the
    // loaded demo shows as well.
    const std::vector<uint8_t> before(R.bytes, R.bytes + R.size);
    const size_t end = R.end, position = R.position;
    using D = tools::DemoDamage;
    const D cases[] = {D::Short, D::OtherWorld, D::HeaderWord0, D::CutInKeyframe, D::CutInControls, D::UnknownTag,
                       D::RepeatZero, D::TooManyKeyframes, D::NoKeyframeFirst, D::NotFinite, D::Empty};
    int n = 0;
    for (D d : cases) {
        SCOPED_TRACE(n++);
        ASSERT_EQ(LoadDemoFile(Write("bad.dem", tools::DamagedDemo(d, kWorld)).c_str()), DEMO_REFUSED);
        ASSERT_EQ(std::vector<uint8_t>(R.bytes, R.bytes + R.size), before);
        EXPECT_EQ(R.end, end);
        EXPECT_EQ(R.position, position);
        EXPECT_EQ(R.keyframeTotal, 2);
        EXPECT_EQ(R.keyframePosition, 1);
    }
    EXPECT_EQ(LoadDemoFile(Write("big.dem", tools::OversizedDemo(kWorld, R.size)).c_str()), DEMO_REFUSED);
    // A demo of world 1001 on this track; accepted on its own.
    const auto other = tools::DamagedDemo(D::OtherWorld, kWorld);
    EXPECT_EQ(LoadDemoFile(Write("other.dem", other).c_str()), DEMO_REFUSED);
    event_.trackId = 1001;
    // The same bytes refused a moment ago now load, so the world number alone was the reason for
    // refusing them.
    EXPECT_EQ(LoadDemoFile(Write("other.dem", other).c_str()), DEMO_LOADED);
    // A missing file is a status of its own.
    EXPECT_EQ(LoadDemoFile((folder_ / "none.dem").string().c_str()), DEMO_NOT_OPENED);
    // A folder given as the file counts as not opened, not as a damaged demo.
    EXPECT_EQ(LoadDemoFile(folder_.string().c_str()), DEMO_NOT_OPENED);
}

TEST_F(DemoFileTest, LoadingWhileRecordingStopsTheRecordingFirst) {
    R.recording = 1;
    R.repeatCount = 5;
    ASSERT_EQ(LoadDemoFile(Write("a.dem", tools::SampleDemo(kWorld, 2)).c_str()), DEMO_LOADED);
    EXPECT_EQ(R.recording, 0);
    EXPECT_EQ(R.repeatCount, 0);
}

TEST_F(DemoFileTest, FileValuesAreMappedIntoRangeWhenPlayed) {
    ASSERT_EQ(tools::LoadRideWorld(tools::BuildDemoTrackWorld()), 0);
    EnterFastFpu();
    tools::Rider rider;
    tools::StartRider(&rider, 0, 0, {0, 1, 0}, tools::DefaultHandling());
    struct Case {
        int32_t riderSkin, bikeSkin;
        uint8_t stunt;
    };
    // Below zero, at both ends of the int32 range, and small plausible numbers. Even 3 and 7 must
    // become 0, as no skins are loaded.
    const Case cases[] = {{-1, -5, 99}, {INT32_MIN, INT32_MAX, 200}, {3, 7, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> d;
        tools::AppendDemoHeader(d, kWorld);
        tools::AppendDemoKeyframe(d, 0.0f, 0.0f, 20.0f, c.riderSkin, c.bikeSkin, c.stunt);
        // Handling words out of range.
        WriteU32LE(d.data() + DEMO_HEADER_SIZE + REPLAY_KEYFRAME_HANDLING, 77);
        ASSERT_EQ(LoadDemoFile(Write("v.dem", d).c_str()), DEMO_LOADED);
        rider.body.stuntNumber = 0;
        // 42 is in none of the cases and is not the expected 0, so the checks pass only if playing
        // the frame really wrote both skins.
        rider.model.skin = 42;
        rider.owner.bikeSkin = 42;
        R.playing = 1;
        PlayReplayFrame(&rider.body);
        // No skins are loaded here: every index maps to the first.
        EXPECT_EQ(rider.model.skin, 0);
        EXPECT_EQ(rider.owner.bikeSkin, 0);
        EXPECT_EQ(rider.body.stuntNumber, 0) << "stunt " << int(c.stunt);
        EXPECT_GE(rider.body.handling.controlScheme, 0);
        EXPECT_LE(rider.body.handling.controlScheme, 2);
    }
    tools::StopRider(&rider);
    LeaveFastFpu();
    UnloadWorld();
}

TEST_F(DemoFileTest, SlotNamesKeepToSafeCharacters) {
    struct Case {
        const char* track;
        int32_t slot;
        const char* name;
    };
    // Each character outside letters, digits, space, hyphen and underscore becomes one underscore:
    // "../../" gives six. The slot number follows directly, so "Quarry-Run_2" in slot 5 ends in
    // "_25".
    const Case cases[] = {{"Mx Valley", 1, "Mx Valley1.dem"},
                          {"../../etc/passwd", 2, "______etc_passwd2.dem"},
                          {"a/b\\c:d*e", 6, "a_b_c_d_e6.dem"},
                          {"Quarry-Run_2", 5, "Quarry-Run_25.dem"}};
    for (const Case& c : cases) EXPECT_EQ(DemoFileName(c.track, c.slot), c.name);
    const std::string longName(200, 'x');
    // The track name is cut to 64 characters before the slot number is added, so long names still
    // give a different file for each slot.
    EXPECT_EQ(DemoFileName(longName, 3), std::string(64, 'x') + "3.dem");
    ReplayFolderOk = 0;
    EXPECT_EQ(DemoSlotPath(1), "");
    std::snprintf(ReplayFolder, sizeof ReplayFolder, "%s", folder_.string().c_str());
    ReplayFolderOk = 1;
    EXPECT_EQ(DemoSlotPath(6), (folder_ / "Mx Valley6.dem").string());
}

TEST_F(DemoFileTest, SlotsSaveOneToFiveAndAFailedSaveKeepsTheOldFile) {
    std::snprintf(ReplayFolder, sizeof ReplayFolder, "%s", folder_.string().c_str());
    ReplayFolderOk = 1;
    const auto demo = tools::SampleDemo(kWorld, 3);
    ASSERT_EQ(LoadDemoFile(Write("src.dem", demo).c_str()), DEMO_LOADED);
    for (int32_t slot = 1; slot <= 5; ++slot) {
        ASSERT_EQ(SaveDemoSlot(slot), DemoStatus::Ok);
        EXPECT_EQ(Read(DemoSlotPath(slot)), demo);
    }
    // The buffer does hold a demo here; slot 6 is refused because it can only be loaded from.
    EXPECT_EQ(SaveDemoSlot(6), DemoStatus::NothingToSave);
    EXPECT_FALSE(std::filesystem::exists(DemoSlotPath(6)));
    // Slot 6 loads what another copy put there.
    Write("Mx Valley6.dem", tools::SampleDemo(kWorld, 1));
    EXPECT_EQ(LoadDemoSlot(6), DemoStatus::Ok);
    EXPECT_EQ(R.keyframeTotal, 1);
    // A save failing in the middle of its writes leaves slot 1 as it was.
    os::FaultyFileSystem faulty;
    // The buffer now holds slot 6's single keyframe, so a save that got through would visibly
    // change slot 1. At 100 bytes a write its 279 or more bytes need at least three writes, so the
    // failing third one is reached before the file is complete.
    faulty.shortWritesOf = 100;
    faulty.failWriteAt = 3;
    DemoFileSystem = &faulty;
    EXPECT_EQ(SaveDemoSlot(1), DemoStatus::WriteFailed);
    EXPECT_EQ(Read(DemoSlotPath(1)), demo);
    DemoFileSystem = nullptr;
    // Without a folder nothing is written.
    ReplayFolderOk = 0;
    EXPECT_EQ(SaveDemoSlot(2), DemoStatus::NoFolder);
}

}  // namespace

namespace {

// A slot saved over while the process is killed at each step of the write
// keeps a demo that loads: the old one, or (once the rename ran) the new one.
TEST_F(DemoFileTest, ASaveKilledAtAnyStepLeavesALoadableDemo) {
    std::snprintf(ReplayFolder, sizeof ReplayFolder, "%s", folder_.string().c_str());
    ReplayFolderOk = 1;
    const auto oldDemo = tools::SampleDemo(kWorld, 2);
    const auto newDemo = tools::SampleDemo(kWorld, 5);
    const std::string src = Write("new.dem", newDemo);
    // Step 0 never kills; this run only counts the steps of a full save. The child below does
    // nothing but save, so the loop relies on the count holding the save's steps alone.
    os::KillingFileSystem counter(0);
    DemoFileSystem = &counter;
    ASSERT_EQ(LoadDemoFile(src.c_str()), DEMO_LOADED);
    ASSERT_EQ(SaveDemoSlot(1), DemoStatus::Ok);
    DemoFileSystem = nullptr;
    ASSERT_GT(counter.Steps(), 5);
    // The extra round past the last step lets the child finish, which checks that an undisturbed
    // save does put the new demo in place.
    for (int step = 1; step <= counter.Steps() + 1; ++step) {
        SCOPED_TRACE(step);
        // An earlier round may already have replaced the slot, so the old demo is put back each
        // time.
        Write("Mx Valley1.dem", oldDemo);
        const os::ChildResult child = os::RunInChild([&] {
            os::KillingFileSystem killer(step);
            DemoFileSystem = &killer;
            return SaveDemoSlot(1) == DemoStatus::Ok ? 0 : 1;
        });
        EXPECT_EQ(child.killed, step <= counter.Steps());
        const std::vector<uint8_t> got = Read(DemoSlotPath(1));
        EXPECT_TRUE(got == oldDemo || got == newDemo);
        if (!child.killed) {
            EXPECT_EQ(got, newDemo);
        }
        ASSERT_EQ(LoadDemoSlot(1), DemoStatus::Ok);
        EXPECT_EQ(R.keyframeTotal, got == newDemo ? 5 : 2);
        // Checking the slot may have left the old demo in the buffer. Without this reload the next
        // child would save the old demo over itself and the round would test nothing.
        ASSERT_EQ(LoadDemoFile(src.c_str()), DEMO_LOADED);
    }
}

}  // namespace

namespace {

// The folder as start-up names it ("Replay\" under the program folder) and a
// name text with one name per language: the slot is the first name's file in
// the folder on disk, and it saves and loads.
TEST_F(DemoFileTest, SlotsLiveInTheReplayFolderOnDiskUnderTheFirstName) {
    std::filesystem::create_directory(folder_ / "Replay");
    // The name mixes both separators and ends in a backslash, yet the slot path must come out with
    // the host's own.
    std::snprintf(ReplayFolder, sizeof ReplayFolder, "%s/Replay\\", folder_.string().c_str());
    ReplayFolderOk = 1;
    // The length is given because the text holds zero bytes: 13 + 1 + 12 + 1 = 27. Without it the
    // string would end at the first zero and the second name would be lost.
    event_.name = std::string("Cinder Valley\0Valle Ceniza\0", 27);
    os::HostPathResolver paths;
    os::Services services;
    services.paths = &paths;
    os::ServicesScope scope(services);
    EXPECT_EQ(DemoSlotPath(2), (folder_ / "Replay" / "Cinder Valley2.dem").string());
    const auto demo = tools::SampleDemo(kWorld, 3);
    ASSERT_EQ(LoadDemoFile(Write("src.dem", demo).c_str()), DEMO_LOADED);
    ASSERT_EQ(SaveDemoSlot(2), DemoStatus::Ok);
    // Read through a path built here, not through DemoSlotPath, so the file is shown to be in the
    // real folder.
    EXPECT_EQ(Read((folder_ / "Replay" / "Cinder Valley2.dem").string()), demo);
    EXPECT_EQ(LoadDemoSlot(2), DemoStatus::Ok);
    EXPECT_EQ(R.keyframeTotal, 3);
}

}  // namespace
