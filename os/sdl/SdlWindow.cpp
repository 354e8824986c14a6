/*
 * Runs SDL's video subsystem and one window, and turns SDL's events into WindowEvents. PollEvent,
 * WaitEvent and PostQuit take events off SDL's queue and pass them to Translate, which shows each
 * to the observer and appends what it makes of it to pending_; PollEvent hands these out in order.
 * Under a driver without a window manager, Activate and Minimise keep the focus state and queue
 * the focus events themselves. Before Create succeeds, calls that act on the window do nothing.
 */
#include "os/sdl/SdlWindow.h"
#include "os/sdl/SdlLibraries.h"
#include "os/Log.h"

#include <cstdio>
#include <cstring>

namespace os {

namespace {

SdlEventObserver eventObserver = nullptr;
void* eventObserverUser = nullptr;

// Decodes one UTF-8 sequence; returns the bytes used (at least 1) and the
// code point, or 0xFFFFFFFF for a malformed sequence.
size_t DecodeUtf8(const unsigned char* s, size_t left, uint32_t& cp) {
    const unsigned char c = s[0];
    size_t n = 0;
    if (c < 0x80) { cp = c; return 1; }
    // The lead byte gives the length and the top bits, and each following byte adds six more. For
    // C3 A9: C3 & 1F = 3, then 3 << 6 | 29 = E9, with two bytes used.
    if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; n = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; n = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; n = 4; }
    else { cp = 0xFFFFFFFFu; return 1; }
    // A sequence cut off by the end of the text uses up the rest, which ends the caller's loop.
    if (n > left) { cp = 0xFFFFFFFFu; return left; }
    for (size_t i = 1; i < n; ++i) {
        // Only the bytes before the bad one are used, so decoding resumes at that byte, which may
        // start a valid character.
        if ((s[i] & 0xC0) != 0x80) { cp = 0xFFFFFFFFu; return i; }
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    return n;
}

WindowEvent MakeEvent(WindowEventKind kind) {
    WindowEvent e;
    e.kind = kind;
    return e;
}

}  // namespace

// One observer serves the whole process: setting another replaces it, and null turns it off.
void SetSdlEventObserver(SdlEventObserver observer, void* user) {
    eventObserver = observer;
    eventObserverUser = user;
}

SDL_Window* GetSdlWindowHandle(Window* window) {
    auto* sdl = dynamic_cast<SdlWindow*>(window);
    return sdl ? sdl->Handle() : nullptr;
}

SdlWindow::~SdlWindow() { Destroy(); }

// Succeeds at once when the window already exists, without applying desc to it.
bool SdlWindow::Create(const WindowDesc& desc) {
    if (window_) return true;
    if (!videoStarted_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            os::Log(os::LogLevel::Error, "window", "video start failed: %s", SDL_GetError());
            return false;
        }
        videoStarted_ = true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    noWindowManager_ = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);

    // Set ahead of SDL_CreateWindow, which chooses the window's GL format from the attributes in
    // force at that moment.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = desc.shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    // Full screen here is a borderless window on top at the size asked for; the display mode is
    // not changed.
    if (!desc.windowed) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
    window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, desc.width,
                               desc.height, flags | SDL_WINDOW_OPENGL);
    // Taken from the first attempt only, so it stays false for a window made by the fallback
    // below.
    hasGl_ = window_ != nullptr;
    if (!window_) {
        // Without GL the window still serves the game; the display then falls back.
        os::Log(os::LogLevel::Warning, "window", "no GL window (%s), trying without GL", SDL_GetError());
        window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, desc.width,
                                   desc.height, flags);
    }
    if (!window_) {
        os::Log(os::LogLevel::Error, "window", "creation failed: %s", SDL_GetError());
        KeepLoadedLibraries();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        // Lets a later Create start video again, and keeps Destroy from quitting it a second time.
        videoStarted_ = false;
        return false;
    }
    shown_ = desc.shown;
    minimised_ = false;
    focused_ = false;
    cursorShown_ = true;
    pending_.clear();
    SDL_StartTextInput();
    return true;
}

// Each step checks the state it undoes, so repeated calls do no harm. Events already in pending_
// stay and can still be polled; the next successful Create clears them.
void SdlWindow::Destroy() {
    if (window_) {
        SDL_StopTextInput();
        // The last GL window takes the GL library and its driver with it.
        KeepLoadedLibraries();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        hasGl_ = false;
    }
    // Has to happen while video is still running, so before the subsystem quits below.
    if (!cursorShown_ && videoStarted_) SDL_ShowCursor(SDL_ENABLE);
    cursorShown_ = true;
    focused_ = false;
    if (videoStarted_) {
        KeepLoadedLibraries();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        videoStarted_ = false;
    }
    shown_ = false;
}

void SdlWindow::SetTitle(const std::string& title) {
    if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void SdlWindow::SetSize(int width, int height) {
    if (window_) SDL_SetWindowSize(window_, width, height);
}

void SdlWindow::GetSize(int& width, int& height) const {
    width = height = 0;
    if (window_) SDL_GetWindowSize(window_, &width, &height);
}

// Does not give back the focus that Minimise took: without a window manager that needs Activate.
void SdlWindow::Show() {
    if (!window_) return;
    SDL_ShowWindow(window_);
    shown_ = true;
    minimised_ = false;
}

void SdlWindow::Activate() {
    if (!window_) return;
    // Read before the flags change, so that only a real change queues an event: two Activate calls
    // in a row give one FocusGained.
    const bool before = HasFocus();
    SDL_RaiseWindow(window_);
    if (noWindowManager_ && shown_) {
        minimised_ = false;
        focused_ = true;
        if (!before) pending_.push_back(MakeEvent(WindowEventKind::FocusGained));
    }
}

void SdlWindow::Minimise() {
    if (!window_) return;
    const bool before = HasFocus();
    SDL_MinimizeWindow(window_);
    if (noWindowManager_) {
        minimised_ = true;
        focused_ = false;
        if (before) pending_.push_back(MakeEvent(WindowEventKind::FocusLost));
    }
}

// With a window manager this asks SDL for its current state, which can be ahead of the focus
// events still waiting to be polled.
bool SdlWindow::HasFocus() const {
    if (!window_) return false;
    if (noWindowManager_) return focused_ && shown_ && !minimised_;
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void SdlWindow::ShowCursor(bool shown) {
    // Called every frame: only a change reaches SDL.
    if (!videoStarted_ || shown == cursorShown_) return;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    cursorShown_ = shown;
}

// One SDL event may add no WindowEvent, one, or several, as when a text event holds several
// characters.
void SdlWindow::Translate(const SDL_Event& e) {
    if (eventObserver) eventObserver(e, eventObserverUser);
    switch (e.type) {
    case SDL_QUIT:
        // The session or a signal asks the program to end: treat it as closing the window.
        pending_.push_back(MakeEvent(WindowEventKind::Close));
        break;
    case SDL_WINDOWEVENT: {
        if (!window_ || e.window.windowID != SDL_GetWindowID(window_)) break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Activate and Minimise have queued the focus events for these drivers; passing on
            // SDL's as well could report a change twice.
            if (!noWindowManager_) pending_.push_back(MakeEvent(WindowEventKind::FocusGained));
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (!noWindowManager_) pending_.push_back(MakeEvent(WindowEventKind::FocusLost));
            break;
        case SDL_WINDOWEVENT_CLOSE:
            pending_.push_back(MakeEvent(WindowEventKind::Close));
            break;
        case SDL_WINDOWEVENT_MOVED: {
            WindowEvent m = MakeEvent(WindowEventKind::Move);
            m.x = e.window.data1;
            m.y = e.window.data2;
            pending_.push_back(m);
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
            pending_.push_back(MakeEvent(WindowEventKind::Minimised));
            break;
        case SDL_WINDOWEVENT_RESTORED:
            pending_.push_back(MakeEvent(WindowEventKind::Restored));
            break;
        default:
            break;
        }
        break;
    }
    // These keys send no text event, so their control codes are made here; other keys are left to
    // SDL_TEXTINPUT, or a letter would arrive twice. Repeats are not filtered, so a held Backspace
    // keeps sending 8.
    case SDL_KEYDOWN: {
        int ch = -1;
        switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE: ch = 8; break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: ch = 13; break;
        case SDLK_ESCAPE: ch = 27; break;
        default: break;
        }
        if (ch >= 0) {
            WindowEvent c = MakeEvent(WindowEventKind::Char);
            c.ch = static_cast<uint8_t>(ch);
            pending_.push_back(c);
        }
        break;
    }
    case SDL_TEXTINPUT: {
        const auto* s = reinterpret_cast<const unsigned char*>(e.text.text);
        const size_t len = strnlen(e.text.text, sizeof(e.text.text));
        for (size_t i = 0; i < len;) {
            uint32_t cp = 0;
            i += DecodeUtf8(s + i, len - i, cp);
            const int b = CodePointToWindows1252(cp);
            if (b <= 0) continue;  // no Windows-1252 form: dropped
            WindowEvent c = MakeEvent(WindowEventKind::Char);
            c.ch = static_cast<uint8_t>(b);
            pending_.push_back(c);
        }
        break;
    }
    default:
        break;
    }
}

// SDL's queue is read only when pending_ is empty, and only until some event yields a WindowEvent.
// False therefore means that both queues ran dry.
bool SdlWindow::PollEvent(WindowEvent& event) {
    if (pending_.empty() && videoStarted_) {
        SDL_Event e;
        while (pending_.empty() && SDL_PollEvent(&e)) Translate(e);
    }
    if (pending_.empty()) return false;
    event = pending_.front();
    pending_.pop_front();
    return true;
}

// Handles at most one SDL event and leaves the result for PollEvent. It may return with nothing to
// poll, since not every event translates into something.
void SdlWindow::WaitEvent(uint32_t timeoutMs) {
    if (!pending_.empty() || !videoStarted_) return;
    SDL_Event e;
    // SDL takes a signed timeout: uncapped, 0xFFFFFFFF would turn into -1, which waits without
    // limit.
    if (SDL_WaitEventTimeout(&e, static_cast<int>(timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFFu : timeoutMs))) Translate(e);
}

void SdlWindow::PostQuit() {
    // Behind everything already waiting, SDL's queue included.
    if (videoStarted_) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Translate(e);
    }
    // PollEvent empties pending_ before it reads SDL again, so a key pressed before this call is
    // delivered ahead of Quit and one pressed after it follows.
    pending_.push_back(MakeEvent(WindowEventKind::Quit));
}

}  // namespace os
