/*
 * Checks the window layer in three parts: the mapping from code points to Windows-1252 bytes, the
 * scripted window that plays back queued events, and the SDL window on an offscreen driver. The
 * SDL test pushes native events, drains the translated ones and compares them, so its steps depend
 * on each other and on what earlier drains removed.
 */
#include "os/Window.h"
#include "os/WindowScripted.h"
#include "os/sdl/SdlTestHooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

TEST(Window, Windows1252Mapping) {
    struct Case {
        uint32_t cp;
        int byte;
    } cases[] = {{'A', 'A'}, {0xE9, 0xE9}, {0x20AC, 0x80}, {0x2122, 0x99}, {0x0178, 0x9F},
                 {0x0081, -1}, {0x4E2D, -1}, {0x1F600, -1}};
    // Characters without a byte give -1, among them 0x81, which the code page leaves unassigned.
    // The euro sign, 0x20AC, moves down to 0x80, while 0xE9 keeps its value.
    for (const Case& c : cases) EXPECT_EQ(os::CodePointToWindows1252(c.cp), c.byte) << c.cp;
}

TEST(Window, ScriptedWindowFollowsItsScript) {
    os::ScriptedWindow w;
    w.failCreate = true;
    EXPECT_FALSE(w.Create({}));
    // The same object can be created after a failed attempt.
    w.failCreate = false;
    ASSERT_TRUE(w.Create({}));
    EXPECT_FALSE(w.HasFocus());
    w.PushKind(os::WindowEventKind::FocusGained);
    os::WindowEvent e;
    ASSERT_TRUE(w.PollEvent(e));
    EXPECT_TRUE(w.HasFocus());
    EXPECT_FALSE(w.PollEvent(e));
    w.WaitEvent(100);  // a dry script ends with Quit rather than hanging
    ASSERT_TRUE(w.PollEvent(e));
    EXPECT_EQ(e.kind, os::WindowEventKind::Quit);
}

namespace {

// Empties the queue and returns what it held, so the next call sees only newer events.
std::vector<os::WindowEvent> Drain(os::Window& w) {
    std::vector<os::WindowEvent> out;
    os::WindowEvent e;
    while (w.PollEvent(e)) out.push_back(e);
    return out;
}

}  // namespace

TEST(Window, SdlWindowOffscreenTranslatesEvents) {
    // Must come before SDL starts its video system, which reads the variable. The final 0 keeps a
    // driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<os::Window> window = os::CreateSdlWindow();
    os::Window& w = *window;
    os::WindowDesc d;
    d.title = "Trelk";
    d.windowed = true;
    ASSERT_TRUE(w.Create(d));
    EXPECT_TRUE(os::HasSdlHandle(&w));
    int width = 0, height = 0;
    w.GetSize(width, height);
    EXPECT_EQ(width, 648);
    EXPECT_EQ(height, 506);
    // Discards the events of creation, so that the focus gain found below comes from Show or
    // Activate.
    Drain(w);
    EXPECT_FALSE(w.HasFocus());  // created hidden
    w.Show();
    EXPECT_FALSE(w.HasFocus());  // shown without taking the focus
    w.Activate();
    EXPECT_TRUE(w.HasFocus());
    bool gained = false;
    for (const os::WindowEvent& e : Drain(w)) gained |= e.kind == os::WindowEventKind::FocusGained;
    EXPECT_TRUE(gained);

    os::PushSdlTestKey(os::TestKey::Backspace);
    os::PushSdlTestKey(os::TestKey::Return);
    os::PushSdlTestKey(os::TestKey::KeypadEnter);
    os::PushSdlTestKey(os::TestKey::Escape);
    os::PushSdlTestKey(os::TestKey::LetterA);  // no character of its own: the text event brings it
    os::PushSdlTestText("a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD");  // a, e acute, euro, a CJK sign
    os::PushSdlTestMove(&w, 30, 40);
    os::PushSdlTestClose(&w);

    std::vector<uint8_t> chars;
    bool closed = false, moved = false;
    for (const os::WindowEvent& e : Drain(w)) {
        if (e.kind == os::WindowEventKind::Char) chars.push_back(e.ch);
        if (e.kind == os::WindowEventKind::Close) closed = true;
        if (e.kind == os::WindowEventKind::Move) moved = e.x == 30 && e.y == 40;
    }
    // Backspace gives 8, both enter keys 13 and Escape 27. The text is UTF-8 and yields one byte
    // for each character that Windows-1252 has; the CJK sign has none and is dropped.
    EXPECT_EQ(chars, (std::vector<uint8_t>{8, 13, 13, 27, 'a', 0xE9, 0x80}));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(moved);

    w.Minimise();
    EXPECT_FALSE(w.HasFocus());
    bool lost = false;
    for (const os::WindowEvent& e : Drain(w)) lost |= e.kind == os::WindowEventKind::FocusLost;
    EXPECT_TRUE(lost);

    os::PushSdlTestQuit();  // a session end or a signal: closes like the window's button
    w.PostQuit();
    const auto rest = Drain(w);
    // Only the last two events are fixed, as others may come before them. Their order is that of
    // the two calls: the SDL quit arrives as Close, PostQuit as Quit.
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest[rest.size() - 2].kind, os::WindowEventKind::Close);
    EXPECT_EQ(rest.back().kind, os::WindowEventKind::Quit);
    w.Destroy();
    EXPECT_FALSE(w.Exists());
    EXPECT_FALSE(os::HasSdlHandle(&w));
}
