// The main window and its event queue, as game-level events: nothing past
// this header sees an SDL type.
#pragma once

#include <cstdint>
#include <string>

namespace os {

enum class WindowEventKind {
    FocusGained,
    FocusLost,
    Close,      // the user asked the window to close
    Move,       // x, y: the new position of the client area
    Minimised,
    Restored,
    Char,       // ch: one typed character as a Windows-1252 byte
    Quit,       // the session is ending (or PostQuit was called)
    SuspendQuery,  // the system asks whether it may suspend; see AnswerSuspendQuery
};

struct WindowEvent {
    WindowEventKind kind = WindowEventKind::Quit;
    int32_t x = 0;
    int32_t y = 0;
    uint8_t ch = 0;
};

struct WindowDesc {
    std::string title;
    int width = 648;
    int height = 506;
    bool windowed = false;  // false: borderless and kept on top
    bool shown = false;     // false: created hidden
};

class Window {
public:
    virtual ~Window() = default;

    virtual bool Create(const WindowDesc& desc) = 0;
    virtual void Destroy() = 0;
    virtual bool Exists() const = 0;

    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void GetSize(int& width, int& height) const = 0;
    // Shows the window without taking the focus.
    virtual void Show() = 0;
    // Raises the window and asks for the keyboard focus.
    virtual void Activate() = 0;
    virtual void Minimise() = 0;
    virtual bool HasFocus() const = 0;
    virtual void ShowCursor(bool shown) = 0;

    // Takes the next waiting event; false when none waits.
    virtual bool PollEvent(WindowEvent& event) = 0;
    // Blocks until an event waits or the timeout passes.
    virtual void WaitEvent(uint32_t timeoutMs) = 0;
    // Queues a Quit event behind the waiting ones.
    virtual void PostQuit() = 0;
};

// Windows-1252 byte for a Unicode code point, or -1 when it has none.
int CodePointToWindows1252(uint32_t codePoint);

}  // namespace os
