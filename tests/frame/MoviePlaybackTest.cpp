/*
 * Plays movies through PlayMovie against a fake player, a recording display and a clock that moves
 * only when told to, so frame times can be checked exactly and without real waiting. Each test
 * scripts window events at clock times and then calls PlayMovie; its waits advance the clock,
 * which releases the events that have come due. The results are read from the player's log, the
 * display's counters and the list of waits. The fixture swaps its own window and calls into the
 * global AppState and Frame, and puts the old ones back afterwards.
 */
#include "os/ClockManual.h"
#include "os/MoviePlayerFake.h"
#include "os/Paths.h"
#include "os/PathsTempFolder.h"
#include "os/RecordingRenderDevice.h"
#include "os/WindowScripted.h"
#include "platform/MovieArchive.h"
#include "base/AppState.h"
#include "base/ConfigRecord.h"
#include "frame/MoviePlayback.h"
#include "frame/FrameCalls.h"
#include "os/Window.h"
#include "tests/support/DisplayScope.h"
#include "tools/ByteWriter.h"
#include "tools/gendemo/DemoMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Events due at given times of the manual clock; waiting moves the clock on.
class TimedWindow final : public os::Window {
public:
    explicit TimedWindow(os::ManualClock& clock) : clock_(clock) { inner.focused = true; }
    bool Create(const os::WindowDesc& d) override { return inner.Create(d); }
    void Destroy() override { inner.Destroy(); }
    bool Exists() const override { return true; }
    void SetTitle(const std::string& t) override { inner.SetTitle(t); }
    void SetSize(int w, int h) override { inner.SetSize(w, h); }
    void GetSize(int& w, int& h) const override { inner.GetSize(w, h); }
    void Show() override {}
    void Activate() override {}
    void Minimise() override {}
    bool HasFocus() const override { return inner.focused; }
    void ShowCursor(bool shown) override { inner.ShowCursor(shown); }
    // Releases first, so an event whose time has come is seen even if no wait came before this
    // poll.
    bool PollEvent(os::WindowEvent& e) override {
        Release();
        return inner.PollEvent(e);
    }
    void PostQuit() override { inner.PostQuit(); }
    // Moves the clock by the whole wait, even when an event falls due inside it: a 100 ms wait
    // begun at 10100 delivers an event set for 10150 at 10200.
    void WaitEvent(uint32_t ms) override {
        waits.push_back(ms);
        clock_.Advance(ms);
        Release();
    }
    // Takes absolute clock times, and the clock starts at 10000, so 10150 is 150 ms into a test.
    // Calls must come in rising time order, because Release looks only at the front entry.
    void At(uint32_t ms, os::WindowEventKind kind, uint8_t ch = 0) {
        os::WindowEvent e;
        e.kind = kind;
        e.ch = ch;
        script.push_back({ms, e});
    }

    os::ScriptedWindow inner;
    std::vector<uint32_t> waits;
    std::vector<std::pair<uint32_t, os::WindowEvent>> script;

private:
    // Hands over every leading event that is due, in script order, and stops at the first that is
    // not; a later entry with an earlier time would be held up behind it.
    void Release() {
        while (!script.empty() && script.front().first <= clock_.NowMs()) {
            inner.Push(script.front().second);
            script.erase(script.begin());
        }
    }
    os::ManualClock& clock_;
};

class MoviePlayback : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so clock_, device_, paths_ and player_
    // must stay above display_, and clock_ above window_.
    MoviePlayback() : window_(clock_), display_(&device_, Services()) {}

    os::Services Services() {
        os::Services s;
        s.clock = &clock_;
        s.paths = &paths_;
        s.movies = &player_;
        return s;
    }

    void SetUp() override {
        ASSERT_EQ(display_.Start(), 0);
        const auto archive = tools::BuildMovieArchive(
            {{"Intro.bik", std::vector<uint8_t>(100, 1)}, {"Tutorial\\help.bik", std::vector<uint8_t>(100, 2)}});
        ASSERT_TRUE(tools::WriteFileBytes(folder_.Path() + "Movies.dat", archive));
        ASSERT_EQ(OpenMovieArchive((folder_.Path() + "Movies.dat").c_str()), 0);
        // The fake player finds its movies by archive offset, so the offsets can be looked up only
        // once the archive is open. The intro is described as five frames 100 ms apart, the
        // tutorial as three 50 ms apart.
        introOffset_ = FindMovieEntry("Intro.bik")->offset;
        tutorialOffset_ = FindMovieEntry("Tutorial\\help.bik")->offset;
        player_.movies[introOffset_] = os::FakeMovieDesc{64, 48, 5, 100, 0};
        player_.movies[tutorialOffset_] = os::FakeMovieDesc{32, 32, 3, 50, 0};
        savedFrame_ = Frame;
        // The window procedure's part in this: the focus makes the game active.
        Frame.handleWindowEvent = [](const os::WindowEvent& e) {
            if (e.kind == os::WindowEventKind::FocusLost || e.kind == os::WindowEventKind::FocusGained)
                AppState.active = AppState.window->HasFocus() ? 1 : 0;
            return 0;
        };
        // Reports no quit message, so a quit can reach the movie only as a window event.
        Frame.takeQuitMessage = [] { return 0; };
        savedWindow_ = AppState.window;
        savedActive_ = AppState.active;
        AppState.window = &window_;
        AppState.active = 1;
        AppState.sound = nullptr;
    }
    // Runs before the members are destroyed: the archive is closed while its folder still exists,
    // and AppState lets go of window_ before it dies.
    void TearDown() override {
        CloseMovieArchive();
        AppState.window = savedWindow_;
        AppState.active = savedActive_;
        Frame = savedFrame_;
    }

    // Keeps the log entries that start with "Decode", in order, leaving out others such as Pause
    // and Resume. The number after @ is movie time, not clock time: it starts at 0 and does not
    // count a pause.
    std::vector<std::string> Decodes() const {
        std::vector<std::string> out;
        for (const std::string& l : *player_.log)
            if (l.rfind("Decode", 0) == 0) out.push_back(l);
        return out;
    }
    // Start of the middle row plus 320 pixels. On a 640 by 480 front that is 153600 + 320, row 240
    // and column 320.
    uint32_t FrontCentre() const { return device_.front[device_.frontWidth * device_.frontHeight / 2 + 320]; }

    os::ManualClock clock_{10000};
    TimedWindow window_;
    os::RecordingRenderDevice device_;
    os::HostPathResolver paths_;
    os::RecordingMoviePlayer player_;
    testsupport::DisplayScope display_;
    os::TempFolder folder_;
    uint64_t introOffset_ = 0, tutorialOffset_ = 0;
    FrameCalls savedFrame_;
    os::Window* savedWindow_ = nullptr;
    int32_t savedActive_ = 0;
};

TEST_F(MoviePlayback, ShowsEachFrameOnceWhenItIsDueAndWaitsBetween) {
    // Counted as a difference, since starting the display may already have presented frames.
    const uint32_t presentsBefore = device_.framesPresented;
    PlayMovie("INTRO.BIK");
    EXPECT_EQ(Decodes(), (std::vector<std::string>{"Decode(1)@0", "Decode(2)@100", "Decode(3)@200", "Decode(4)@300",
                                                   "Decode(5)@400"}));
    EXPECT_EQ(MovieStats.framesShown, 5u);
    EXPECT_EQ(device_.framesPresented - presentsBefore, 2u + 5u);  // two black frames first
    // The last frame is still on the front when the movie is over. The mask leaves the top byte
    // out of the comparison.
    EXPECT_EQ(FrontCentre() & 0xFFFFFF, os::RecordingMoviePlayer::FrameColour(5) & 0xFFFFFF);
    EXPECT_FALSE(window_.waits.empty());
    EXPECT_LE(*std::max_element(window_.waits.begin(), window_.waits.end()), 100u);
    EXPECT_LE(window_.waits.size(), 8u) << "it must wait for the frame, not spin";
    EXPECT_TRUE(device_.surfaces.empty()) << "the movie surface is released";
    EXPECT_FALSE(window_.inner.cursorShown);
}

TEST_F(MoviePlayback, EscEndsTheMovieAndOtherKeysDoNot) {
    window_.At(10150, os::WindowEventKind::Char, 'a');
    // 27 is Esc. Frames at 0, 100 and 200 ms come before it and the fourth is due at 300, so three
    // are decoded; the 'a' at 150 changes nothing.
    window_.At(10250, os::WindowEventKind::Char, 27);
    PlayMovie("Intro.bik");
    EXPECT_EQ(Decodes().size(), 3u);
    os::WindowEvent left;
    EXPECT_FALSE(window_.inner.PollEvent(left)) << "Esc is taken by the movie";
}

TEST_F(MoviePlayback, AQuitEndsTheMovieAndIsHandedOnToTheMessageLoop) {
    window_.At(10150, os::WindowEventKind::Quit);
    PlayMovie("Intro.bik");
    EXPECT_EQ(Decodes().size(), 2u);
    // Polls the inner window directly, so that only what PlayMovie left in the queue is seen.
    os::WindowEvent left;
    ASSERT_TRUE(window_.inner.PollEvent(left));
    EXPECT_EQ(left.kind, os::WindowEventKind::Quit);
}

TEST_F(MoviePlayback, LosingTheFocusPausesTheMovieUntilItComesBack) {
    window_.At(10150, os::WindowEventKind::FocusLost);
    window_.At(15150, os::WindowEventKind::FocusGained);
    PlayMovie("Intro.bik");
    EXPECT_EQ(Decodes(), (std::vector<std::string>{"Decode(1)@0", "Decode(2)@100", "Decode(3)@200", "Decode(4)@300",
                                                   "Decode(5)@400"}));
    const auto& log = *player_.log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "Pause"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Resume"), 1);
    // The focus returns at 15150 with 150 ms of the movie played; the fifth frame, due at 400,
    // needs another 250, which makes 15400.
    EXPECT_GE(clock_.NowMs(), 15400u);
    EXPECT_LE(*std::max_element(window_.waits.begin(), window_.waits.end()), 1000u);
}

TEST_F(MoviePlayback, AMovieNotInTheArchiveDrawsNothing) {
    const uint32_t presentsBefore = device_.framesPresented;
    PlayMovie("outro.bik");
    PlayMovie(nullptr);
    EXPECT_TRUE(player_.log->empty());
    EXPECT_EQ(device_.framesPresented, presentsBefore);
}

TEST_F(MoviePlayback, TutorialsTakeTheLanguagesTrackAndPlaySilentWithoutSound) {
    const struct {
        const char* name;
        // Languages 2 and 3 take tracks 3 and 2. The lower-case folder name still plays but gets
        // track 0, as does a movie outside the folder.
        int32_t language;
        uint32_t track;
    } cases[] = {{"Tutorial\\help.bik", 3, 2}, {"Tutorial\\help.bik", 2, 3}, {"tutorial\\help.bik", 3, 0},
                 {"Intro.bik", 1, 0}};
    for (const auto& c : cases) {
        Config.language = c.language;
        PlayMovie(c.name);
        EXPECT_EQ(player_.lastSoundTrack, c.track) << c.name << " " << c.language;
        EXPECT_EQ(player_.lastAudio, nullptr);
    }
}

TEST_F(MoviePlayback, ALostDisplaySkipsFramesAndABadFrameEndsTheMovie) {
    device_.SetLostSwitch(true);
    PlayMovie("Intro.bik");
    EXPECT_EQ(MovieStats.framesShown, 0u);
    // Frames are still decoded while the display is lost, so the movie runs to its end with all
    // five skipped.
    EXPECT_EQ(MovieStats.framesSkipped, 5u);
    EXPECT_EQ(Decodes().size(), 5u);
    device_.SetLostSwitch(false);

    player_.log->clear();
    // The third decode is logged before it fails, hence three decodes but two frames shown.
    player_.movies[introOffset_].badFrame = 3;
    PlayMovie("Intro.bik");
    EXPECT_EQ(Decodes().size(), 3u);
    EXPECT_EQ(MovieStats.framesShown, 2u);

    // Sizes the player refuses open nothing.
    for (const os::FakeMovieDesc bad : {os::FakeMovieDesc{0, 48, 5, 100, 0}, os::FakeMovieDesc{4096, 48, 5, 100, 0},
                                        os::FakeMovieDesc{64, 48, 0, 100, 0}}) {
        player_.movies[introOffset_] = bad;
        player_.log->clear();
        PlayMovie("Intro.bik");
        EXPECT_TRUE(Decodes().empty());
    }
}

}  // namespace
