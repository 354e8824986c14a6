/*
 * Drives the music thread and the two-line volume mixer against recording fakes and checks the
 * calls and values that come out. Requests are posted to a separate thread, so the tests wait for
 * it to go idle before they read the fake disc's call list or a snapshot. The timer is switched to
 * manual and ticks are posted by hand, which keeps the looping tests free of real time. Fakes are
 * installed through a services scope and must outlive the thread that uses them. Mixer state lives
 * outside the fixtures and is reset around the tests that touch it.
 */
#include "os/AudioFake.h"
#include "os/MusicDiscFake.h"
#include "os/Rand.h"
#include "os/ServicesScope.h"
#include "platform/Music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using Track = os::RecordingMusicDisc::Track;

// A data track 1 and audio tracks 2-9, each 3:05:10 long.
std::vector<Track> DataThenEightAudio() {
    // The 30 second data track sets where audio begins: the scan test expects 0:32:00, which is
    // these 30 seconds plus a 2 second lead-in.
    std::vector<Track> t{{false, os::Msf(0, 30, 0)}};
    for (int i = 0; i < 8; ++i) t.push_back({true, os::Msf(3, 5, 10)});
    return t;
}

class MusicThread : public ::testing::Test {
protected:
    // disc_ is declared before scope_, so it already exists when Services() takes its address in
    // the initializer list.
    explicit MusicThread(std::vector<Track> tracks = DataThenEightAudio()) : disc_(std::move(tracks)), scope_(Services()) {
        SetMusicTimerManual(true);
    }
    // The thread has to end here, in the destructor body, because scope_ and disc_ are destroyed
    // right after it and the thread still calls the disc.
    ~MusicThread() override {
        StopMusicThread();
        SetMusicTimerManual(false);
    }
    os::Services Services() {
        os::Services s;
        s.music = &disc_;
        return s;
    }
    // Waits until the open and the scan are done and then drops their calls, so a test sees just
    // what its own requests caused.
    void Start() {
        ASSERT_EQ(StartMusicThread("/disc/"), 0);
        WaitForMusicIdle();
        disc_.ClearCalls();
    }
    std::vector<std::string> Calls() {
        WaitForMusicIdle();
        return disc_.Calls();
    }
    // The timer finds the track ended.
    std::vector<std::string> TickAfterEnd() {
        // The order matters: the mode is set before the tick is posted, and the list is cleared in
        // between, so the result holds only what the tick caused.
        disc_.SetMode(os::MusicMode::Stopped);
        disc_.ClearCalls();
        PostMusicTimerTick();
        return Calls();
    }
    os::RecordingMusicDisc disc_;
    os::ServicesScope scope_;
};

TEST(MusicPositions, AddAndMeasureInMinutesSecondsAndFrames) {
    // 70 + 10 frames are 80, which is 1 second and 5 frames at 75 a second; 58 + 5 + 1 seconds are
    // 64, which carries a minute and gives 6:04:05.
    EXPECT_EQ(AddMsf(os::Msf(2, 58, 70), os::Msf(3, 5, 10)), os::Msf(6, 4, 5));
    EXPECT_EQ(AddMsf(os::Msf(0, 2, 0), os::Msf(0, 0, 0)), os::Msf(0, 2, 0));
    EXPECT_EQ(AddMsf(os::Msf(0, 59, 74), os::Msf(0, 0, 1)), os::Msf(1, 0, 0));
    // 185 seconds are 185000 ms and 10 frames are 133.3 ms. Fractions are dropped, as the 74
    // frames below show: 986.67 becomes 986.
    EXPECT_EQ(MsfToMilliseconds(os::Msf(3, 5, 10)), 185133u);
    EXPECT_EQ(MsfToMilliseconds(os::Msf(0, 0, 74)), 986u);
    EXPECT_EQ(os::MsfFromFrames(os::FramesFromMsf(os::Msf(12, 34, 56))), os::Msf(12, 34, 56));
}

TEST_F(MusicThread, TheScanKeepsOnlyAudioTracksInDiscOrder) {
    Start();
    const MusicSnapshot s = GetMusicSnapshot();
    ASSERT_EQ(s.count, 8u);
    EXPECT_EQ(GetAudioTrackCount(), 8u);
    EXPECT_EQ(s.tracks[0].track, 2u);
    EXPECT_EQ(s.tracks[0].position, os::Msf(0, 32, 0));
    EXPECT_EQ(s.tracks[1].position, AddMsf(os::Msf(0, 32, 0), os::Msf(3, 5, 10)));
    EXPECT_EQ(s.tracks[7].track, 9u);
    // Track 1 of a request is the first audio track, disc track 2.
    PlayMusicTrack(1, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"Play(0:32:00-3:37:10)"});
}

TEST_F(MusicThread, RequestsForNoTrackDoNothingAndClearNothing) {
    Start();
    PlayMusicTrack(3, 1);
    WaitForMusicIdle();
    // Requests count audio tracks from 1 to 8, so 9 is out of range although the disc does have a
    // track numbered 9. A refused request must leave loop track 3 as it was.
    for (uint32_t track : {0u, 9u, 100u}) {
        disc_.ClearCalls();
        PlayMusicTrack(track, 0);
        EXPECT_TRUE(Calls().empty()) << track;
        EXPECT_EQ(GetMusicSnapshot().loopTrack, 3u) << track;
    }
}

TEST_F(MusicThread, TheTimerLoopsTrackOneAndFollowsOthersWithTheThreadsOwnRandomTracks) {
    Start();
    PlayMusicTrack(1, 1);
    WaitForMusicIdle();
    disc_.ClearCalls();
    PostMusicTimerTick();
    EXPECT_TRUE(Calls().empty()) << "still playing";
    // A finished track 1 is played again from its own start to its own end; the tick before, with
    // the disc still playing, must cause no call.
    EXPECT_EQ(TickAfterEnd(), std::vector<std::string>{"Play(0:32:00-3:37:10)"});
    EXPECT_EQ(GetMusicSnapshot().loopTrack, 1u);

    // Track 3 ends: the next tracks come from a sequence of seed 1 of the
    // thread's own, whatever the main thread draws meanwhile.
    std::vector<uint32_t> expected;
    // A fresh thread draws from a fresh sequence, which is what the music thread should have too.
    // Looping track 1 must not have drawn a number, or the two would be out of step. A draw of 0
    // to 32767 times 7, shifted right by 15, gives 0 to 6, so tracks 2 to 8 come out and track 1
    // is not picked.
    std::thread reference([&] {
        for (int i = 0; i < 6; ++i) expected.push_back(2 + static_cast<uint32_t>((os::Rand() * 7) >> 15));
    });
    reference.join();
    PlayMusicTrack(3, 1);
    WaitForMusicIdle();
    std::vector<uint32_t> played;
    for (int i = 0; i < 6; ++i) {
        // These draws on the main thread would shift the played tracks if both threads shared one
        // sequence.
        for (int j = 0; j < 5; ++j) os::Rand();
        TickAfterEnd();
        played.push_back(GetMusicSnapshot().loopTrack);
    }
    EXPECT_EQ(played, expected);
    for (uint32_t t : played) {
        EXPECT_GE(t, 2u);
        EXPECT_LE(t, 8u);
    }
}

TEST_F(MusicThread, WhilePausedOrStoppedTheTimerStartsNothing) {
    Start();
    PlayMusicTrack(1, 1);
    PauseMusic();
    WaitForMusicIdle();
    EXPECT_TRUE(GetMusicSnapshot().paused);
    EXPECT_TRUE(TickAfterEnd().empty());
    ResumeMusic();
    WaitForMusicIdle();
    // The pause kept the track, so after the resume a tick starts track 1 again. The stop below
    // forgets it, which is why the loop track ends as 0.
    EXPECT_EQ(TickAfterEnd(), std::vector<std::string>{"Play(0:32:00-3:37:10)"});
    EXPECT_EQ(StopMusic(), 0);
    WaitForMusicIdle();
    EXPECT_TRUE(TickAfterEnd().empty());
    EXPECT_EQ(GetMusicSnapshot().loopTrack, 0u);
}

TEST_F(MusicThread, AStopPostedRightAfterTheStartArrives) {
    ASSERT_EQ(StartMusicThread("/disc/"), 0);
    // No wait comes before this stop, so it may be posted while the disc is still being opened and
    // scanned. It must be neither lost nor run ahead of the open.
    EXPECT_EQ(StopMusic(), 0);
    const std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Open(/disc/)");
    EXPECT_EQ(calls.back(), "Stop");
}

TEST_F(MusicThread, StoppingTheThreadClosesTheDiscPromptly) {
    Start();
    const auto before = std::chrono::steady_clock::now();
    StopMusicThread();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    // Reads the fake directly, since the thread has ended and there is nothing left to wait for.
    EXPECT_EQ(disc_.Calls().back(), "Close");
    EXPECT_EQ(StopMusic(), MUSIC_E_NO_DEVICE);
    EXPECT_EQ(GetAudioTrackCount(), 0u);
    StopMusicThread();  // nothing when none runs
}

TEST_F(MusicThread, AFailingTrackQueryEmptiesTheTable) {
    // One failed query, for disc track 5, drops the whole table; tracks 2 to 4 are not kept as a
    // partial result. Disc tracks count from 1, so setting 0 below makes none fail.
    disc_.SetFailTrack(5);
    Start();
    EXPECT_EQ(GetAudioTrackCount(), 0u);
    disc_.SetFailTrack(0);
    RescanMusic();
    WaitForMusicIdle();
    EXPECT_EQ(GetAudioTrackCount(), 8u);
    disc_.SetMediaPresent(0);
    RescanMusic();
    WaitForMusicIdle();
    EXPECT_EQ(GetAudioTrackCount(), 0u);
}

TEST(MusicWithoutADrive, EveryRequestDoesNothing) {
    os::RecordingMusicDisc disc(DataThenEightAudio());
    disc.SetOpenFails(true);
    os::Services s;
    s.music = &disc;
    os::ServicesScope scope(s);
    ASSERT_EQ(StartMusicThread("/disc/"), 0);
    // The start returns 0 even though the open fails; the failure shows in the result of the next
    // request. There is no wait in between, so it has to be known by the time the start returns.
    EXPECT_EQ(StopMusic(), MUSIC_E_NO_DEVICE);
    PlayMusicTrack(1, 1);
    WaitForMusicIdle();
    EXPECT_EQ(GetAudioTrackCount(), 0u);
    EXPECT_EQ(disc.Calls(), std::vector<std::string>{"Open(/disc/)"});
    StopMusicThread();
}

class Mixer : public ::testing::Test {
protected:
    // Resetting on both sides keeps looked-up controls and saved volumes from passing between
    // tests, and the destructor body does it while the fakes still exist.
    Mixer() : scope_(Services()) { ResetMixer(); }
    ~Mixer() override { ResetMixer(); }
    os::Services Services() {
        os::Services s;
        s.music = &disc_;
        s.audio = &audio_;
        return s;
    }
    os::RecordingMusicDisc disc_;
    os::RecordingAudioDevice audio_;
    os::ServicesScope scope_;
};

TEST_F(Mixer, SaveSetSetRestoreKeepsTheUsersVolumes) {
    SetMixerVolume(0, 0.5f);  // nothing looked up yet: nothing set
    EXPECT_FLOAT_EQ(disc_.Gain(), 1.0f);
    // Saving also looks up the controls, so the same call that did nothing above takes effect from
    // here on.
    SaveMixerVolumes();
    SetMixerVolume(0, 0.25f);
    SetMixerVolume(1, 0.75f);
    // The tolerance is there because a control holds a whole number, and a fraction need not come
    // back exactly.
    EXPECT_NEAR(disc_.Gain(), 0.25f, 1e-4f);
    EXPECT_NEAR(audio_.masterGain, 0.75f, 1e-4f);
    SetMixerVolume(0, 0.5f);
    SetMixerVolume(1, 0.1f);
    // The saved values date from the save and do not follow later sets; otherwise the restore
    // would bring back 0.5 and 0.1.
    EXPECT_FLOAT_EQ(SavedMixerVolume(0), 1.0f);
    EXPECT_FLOAT_EQ(SavedMixerVolume(1), 1.0f);
    RestoreMixerVolumes();
    EXPECT_FLOAT_EQ(disc_.Gain(), 1.0f);
    EXPECT_FLOAT_EQ(audio_.masterGain, 1.0f);
    // A second front end remembers what the first left.
    SetMixerVolume(0, 0.4f);
    SaveMixerVolumes();
    EXPECT_NEAR(SavedMixerVolume(0), 0.4f, 1e-4f);
}

TEST_F(Mixer, FractionsAreClampedAndNotANumberIsSilence) {
    SaveMixerVolumes();
    // Out-of-range numbers go to the nearest end, but infinity gives 0 and not the maximum that
    // 7.0 gives. Not-a-number fails ordinary comparisons, so a plain clamp could let it through.
    const struct {
        float fraction;
        int32_t value;
    } cases[] = {{0.0f, 0},
                 {1.0f, kMixerControlMax},
                 {0.5f, 32768},
                 {-3.0f, 0},
                 {7.0f, kMixerControlMax},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 0}};
    for (const auto& c : cases) {
        SetMixerVolume(0, c.fraction);
        SetMixerVolume(1, c.fraction);
        EXPECT_EQ(MixerControlValue(0), c.value) << c.fraction;
        EXPECT_EQ(MixerControlValue(1), c.value) << c.fraction;
        EXPECT_GE(disc_.Gain(), 0.0f);
        EXPECT_LE(disc_.Gain(), 1.0f);
    }
    SetMixerVolume(2, 0.5f);
    SetMixerVolume(-1, 0.5f);
}

TEST(MixerLines, EachLineIsFoundOnItsOwn) {
    ResetMixer();
    os::RecordingAudioDevice audio;
    os::Services s;
    s.audio = &audio;  // no music disc: line 0 has no control
    os::ServicesScope scope(s);
    SaveMixerVolumes();
    SetMixerVolume(0, 0.3f);
    SetMixerVolume(1, 0.3f);
    EXPECT_EQ(MixerControlValue(0), kMixerControlMax);
    EXPECT_NEAR(audio.masterGain, 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(SavedMixerVolume(0), 0.0f);
    ResetMixer();
}

}  // namespace
