/*
 * Builds SDL events by hand and pushes them onto SDL's own queue, so test input reaches the window
 * by the same polling and translation as real input. Close and move events are addressed to one
 * window and are not sent when it has no SDL handle.
 */
#include "os/sdl/SdlTestHooks.h"

#include "os/sdl/SdlWindow.h"

namespace os {

std::unique_ptr<Window> CreateSdlWindow() { return std::make_unique<SdlWindow>(); }

bool HasSdlHandle(Window* window) { return GetSdlWindowHandle(window) != nullptr; }

void PushSdlTestKey(TestKey key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    switch (key) {
    case TestKey::Backspace: e.key.keysym.sym = SDLK_BACKSPACE; break;
    case TestKey::Return: e.key.keysym.sym = SDLK_RETURN; break;
    case TestKey::KeypadEnter: e.key.keysym.sym = SDLK_KP_ENTER; break;
    case TestKey::Escape: e.key.keysym.sym = SDLK_ESCAPE; break;
    // The window makes no character from a letter's key press; that takes a text event as well.
    case TestKey::LetterA: e.key.keysym.sym = SDLK_a; break;
    }
    SDL_PushEvent(&e);
}

void PushSdlTestText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Text too long for the event's fixed buffer is cut, still ending in a zero.
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

namespace {
void PushWindowEvent(Window* window, Uint8 kind, int x, int y) {
    SDL_Window* w = GetSdlWindowHandle(window);
    if (!w) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    // The window drops window events that carry another id.
    e.window.windowID = SDL_GetWindowID(w);
    e.window.data1 = x;
    e.window.data2 = y;
    SDL_PushEvent(&e);
}
}  // namespace

void PushSdlTestClose(Window* window) { PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE, 0, 0); }
void PushSdlTestMove(Window* window, int x, int y) { PushWindowEvent(window, SDL_WINDOWEVENT_MOVED, x, y); }

void PushSdlTestQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace os
