// A window for tests: events come from a script, calls are recorded.
#pragma once

#include "os/Window.h"

#include <deque>
#include <string>
#include <vector>

namespace os {

// Tests fill the settings and the event queue through public members, run the code that uses the
// window, then read calls, desc and waits.
class ScriptedWindow final : public Window {
public:
    bool Create(const WindowDesc& desc) override;
    void Destroy() override;
    bool Exists() const override { return exists_; }
    void SetTitle(const std::string& title) override;
    void SetSize(int width, int height) override;
    void GetSize(int& width, int& height) const override;
    void Show() override;
    void Activate() override;
    void Minimise() override;
    // Both conditions are needed: a FocusGained event sets focused even when no window has been
    // created.
    bool HasFocus() const override { return exists_ && focused; }
    void ShowCursor(bool shown) override { cursorShown = shown; }
    bool PollEvent(WindowEvent& event) override;
    void WaitEvent(uint32_t timeoutMs) override;
    void PostQuit() override;

    void Push(const WindowEvent& event) { events.push_back(event); }
    void PushKind(WindowEventKind kind) { WindowEvent e; e.kind = kind; events.push_back(e); }

    // Settings of the script.
    bool failCreate = false;
    bool focusOnActivate = true;
    bool focused = false;

    // What happened.
    std::deque<WindowEvent> events;
    std::vector<std::string> calls;
    // Holds the live state, not just what Create was given: SetTitle, SetSize and Show edit it,
    // and GetSize reads it back.
    WindowDesc desc;
    bool cursorShown = true;
    int waits = 0;

private:
    bool exists_ = false;
};

}  // namespace os
