/*
 * Imitates a window in memory. Calls that change the window put their name in calls and update
 * desc, exists_ or focused, so a test can check both the order of calls and the state they left.
 * Events run the other way: the test queues them, PollEvent takes them from the front, and
 * WaitEvent returns at once.
 */
#include "os/WindowScripted.h"

namespace os {

bool ScriptedWindow::Create(const WindowDesc& d) {
    calls.push_back("Create");
    // The call is already recorded here, but a failed Create leaves desc and exists_ as they were.
    if (failCreate) return false;
    desc = d;
    exists_ = true;
    return true;
}

void ScriptedWindow::Destroy() {
    calls.push_back("Destroy");
    exists_ = false;
    focused = false;
}

void ScriptedWindow::SetTitle(const std::string& title) {
    calls.push_back("SetTitle");
    desc.title = title;
}

void ScriptedWindow::SetSize(int width, int height) {
    calls.push_back("SetSize");
    desc.width = width;
    desc.height = height;
}

void ScriptedWindow::GetSize(int& width, int& height) const {
    width = desc.width;
    height = desc.height;
}

void ScriptedWindow::Show() {
    calls.push_back("Show");
    desc.shown = true;
}

void ScriptedWindow::Activate() {
    calls.push_back("Activate");
    if (exists_ && focusOnActivate) focused = true;
}

void ScriptedWindow::Minimise() {
    calls.push_back("Minimise");
    focused = false;
}

bool ScriptedWindow::PollEvent(WindowEvent& event) {
    if (events.empty()) return false;
    event = events.front();
    events.pop_front();
    // Focus events change what HasFocus reports, as a real window's would.
    if (event.kind == WindowEventKind::FocusGained) focused = true;
    if (event.kind == WindowEventKind::FocusLost) focused = false;
    return true;
}

void ScriptedWindow::WaitEvent(uint32_t) {
    ++waits;
    // A script that runs dry would wait forever: end it instead.
    if (events.empty()) PushKind(WindowEventKind::Quit);
}

void ScriptedWindow::PostQuit() { PushKind(WindowEventKind::Quit); }

}  // namespace os
