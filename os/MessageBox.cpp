/*
 * Shows error boxes and OK/Cancel questions through SDL where a display is available, and prints
 * them to standard error elsewhere. Both public calls test the environment first, then go through
 * ShowBox, and fall back to PrintBox when SDL reports a failure. A question that ends up printed
 * is answered OK at once.
 */
#include "os/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

// The driver setting is tested first, so "dummy" or "offscreen" rules out boxes even with DISPLAY
// set. A display variable that is set but empty counts as absent.
bool MessageBoxesHaveDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) return false;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

namespace {

void PrintBox(const char* kind, const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "[%s] %s: %s\n", kind, caption.c_str(), text.c_str());
}

// Shows a box; returns the chosen button id (-1: closed without one), or -2
// when no box could be shown.
int ShowBox(Uint32 flags, const std::string& caption, const std::string& text, bool okCancel) {
    SDL_MessageBoxButtonData buttons[2] = {};
    buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[0].buttonid = 0;
    buttons[0].text = "OK";
    buttons[1].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[1].buttonid = 1;
    buttons[1].text = "Cancel";
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    // Both buttons are filled in every time; with a count of 1 SDL sees only OK.
    data.numbuttons = okCancel ? 2 : 1;
    data.buttons = buttons;
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) return -2;
    return chosen;
}

}  // namespace

void SystemMessageBoxes::ShowError(const std::string& caption, const std::string& text) {
    if (!MessageBoxesHaveDisplay() || ShowBox(SDL_MESSAGEBOX_ERROR, caption, text, false) == -2)
        PrintBox("error", caption, text);
}

MessageBoxAnswer SystemMessageBoxes::AskOkCancel(const std::string& caption, const std::string& text) {
    if (MessageBoxesHaveDisplay()) {
        const int chosen = ShowBox(SDL_MESSAGEBOX_INFORMATION, caption, text, true);
        // Closing the box without a button counts as Cancel, as the escape key does.
        if (chosen == 0) return MessageBoxAnswer::Ok;
        // Only -2 falls through to the printed answer; 1 and -1 both end here.
        if (chosen != -2) return MessageBoxAnswer::Cancel;
    }
    PrintBox("ok/cancel, answered OK", caption, text);
    return MessageBoxAnswer::Ok;
}

}  // namespace os
