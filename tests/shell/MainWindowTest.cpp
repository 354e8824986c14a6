/*
 * Sends window events to the main window procedure and the message loop, and compares the calls
 * they cause with the log kept by the fakes. The fixture creates the fake window and puts it into
 * AppState before each test, since the code under test finds its window there. Focus and time are
 * set by hand, so the expected frame steps are exact.
 */
#include "ShellFakes.h"

#include "os/Window.h"
#include "frame/FrameLoop.h"
#include "shell/MainWindow.h"

#include <gtest/gtest.h>

namespace {

os::WindowEvent Event(os::WindowEventKind kind, int32_t x = 0, int32_t y = 0, uint8_t ch = 0) {
    os::WindowEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.ch = ch;
    return e;
}

struct MainWindow : ::testing::Test {
    ShellFakes f;
    void SetUp() override {
        ASSERT_TRUE(f.window.Create({}));
        AppState.window = &f.window;
    }
};

}  // namespace

TEST_F(MainWindow, FocusChangesMinimiseAndNoteTheTime) {
    f.window.focused = true;
    f.clock.Set(5000);
    MainWndProc(Event(os::WindowEventKind::FocusGained));
    EXPECT_EQ(AppState.active, 1);
    EXPECT_EQ(AppState.FrameClock, 5000u);
    // The same state again changes nothing.
    MainWndProc(Event(os::WindowEventKind::FocusGained));
    std::vector<std::string> expected = {"SetInputActive(1)", "ResumeMusic"};
    EXPECT_EQ(f.log, expected);

    f.window.focused = false;
    f.clock.Set(9000);
    MainWndProc(Event(os::WindowEventKind::FocusLost));
    EXPECT_EQ(AppState.active, 0);
    EXPECT_EQ(AppState.FrameClock, 9000u);
    expected = {"SetInputActive(1)", "ResumeMusic", "SetInputActive(0)", "PauseMusic"};
    EXPECT_EQ(f.log, expected);
    EXPECT_EQ(f.window.calls.back(), "Minimise");

    // Back again after a long absence: the first frame sees only the time since then.
    f.clock.Set(60000);
    f.window.focused = true;
    HandleActivation(0);
    f.clock.Advance(16);
    // Cleared so that the check below sees the steps of this one frame.
    f.steps.clear();
    RunFrame();
    // The 16 ms since the activation are cut into a step of 10 and the remaining 6. Counted from
    // the loss of focus at 9000, the frame would have had 51016 ms to make up.
    EXPECT_EQ(f.steps, (std::vector<uint32_t>{10, 6}));
}

TEST_F(MainWindow, CharactersMovesAndSuspendQueries) {
    // A character above 127 must arrive as an unsigned byte: 0xE9 is 233, and read as a signed
    // char it would be -23.
    MainWndProc(Event(os::WindowEventKind::Char, 0, 0, 0xE9));
    EXPECT_EQ(LastTypedChar, 0xE9);
    MainWndProc(Event(os::WindowEventKind::Char, 0, 0, 27));
    EXPECT_EQ(LastTypedChar, 27);
    EXPECT_EQ(MainWndProc(Event(os::WindowEventKind::Move, -20, 300)), 0);
    EXPECT_EQ(f.log.back(), "MoveDisplay(-20,300)");
    EXPECT_EQ(MainWndProc(Event(os::WindowEventKind::SuspendQuery)), BROADCAST_QUERY_DENY);
    EXPECT_EQ(MainWndProc(Event(os::WindowEventKind::Minimised)), 0);
}

TEST_F(MainWindow, ClosingDestroysTheWindowAndPostsAQuit) {
    AppState.active = 1;
    f.window.focused = true;
    f.window.PushKind(os::WindowEventKind::Close);
    AppState.loopExitCode = 0;
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(AppState.window, nullptr);
    EXPECT_FALSE(f.window.Exists());
    // The size is unsigned, so with fewer than three entries the index size - 3 below would wrap
    // round.
    ASSERT_GE(f.log.size(), 3u);
    EXPECT_EQ(f.log[0], "StopMusic");
    EXPECT_EQ(f.log[f.log.size() - 3], "DestroyMainWindow");
    EXPECT_EQ(f.log[f.log.size() - 2], "StopMusic");
    EXPECT_EQ(f.log.back(), "EndProcess(0)");
    EXPECT_EQ(MainWindowDestroyedInGame(), 1);
}
