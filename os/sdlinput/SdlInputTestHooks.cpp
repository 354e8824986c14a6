/*
 * Turns a game key code, button index or window point into the matching SDL event or call. Key and
 * button events are only queued, so SDL's own keyboard and mouse state stays as it was and nothing
 * is noticed until the queue is pumped. The pointer functions act on the SDL window behind the
 * Window.
 */
#include "os/sdlinput/SdlInputTestHooks.h"

#include "os/sdl/SdlWindow.h"
#include "os/sdlinput/KeyCodeTable.h"

#include <SDL.h>

namespace os {

void PushSdlTestKeyCode(uint8_t code, bool down, bool repeat) {
    for (const KeyCodeEntry& k : KeyCodeTable()) {
        // The first entry with the code wins; a code missing from the table pushes nothing.
        if (k.code != code) continue;
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(k.scancode);
        e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
        SDL_PushEvent(&e);
        return;
    }
}

void PushSdlTestMouseButton(int index, bool down) {
    static constexpr Uint8 kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};
    // sizeof counts the entries because each is one byte; 0 to 3 pass.
    if (index < 0 || index >= static_cast<int>(sizeof kButtons)) return;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = kButtons[index];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
}

const char* SdlTestVideoDriver() {
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

bool PlaceSdlTestPointer(Window* window, int x, int y) {
    SDL_Window* w = GetSdlWindowHandle(window);
    if (!w) return false;
    int left = 0, top = 0;
    SDL_GetWindowPosition(w, &left, &top);
    // The warp takes screen coordinates: a window at 100, 50 and the point 10, 20 give 110, 70.
    return SDL_WarpMouseGlobal(left + x, top + y) == 0;
}

bool SdlTestPointerGrabbed(Window* window) {
    SDL_Window* w = GetSdlWindowHandle(window);
    return w && SDL_GetWindowGrab(w) == SDL_TRUE;
}

}  // namespace os
