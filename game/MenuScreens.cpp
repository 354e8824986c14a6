// The screen table and going from screen to screen.
#include "game/Menu.h"

#include <cstring>

// Backgrounds: 0 the pause backdrop, 1-3 the menu pictures, 4 the tutorial
// menu, 5 and 6 the score screens. The screens' handlers come with the screens.
ScreenDef Screens[SCREEN_COUNT] = {
    {1, nullptr, nullptr, nullptr, nullptr, nullptr}, {3, nullptr, nullptr, nullptr, nullptr, nullptr},
    {3, nullptr, nullptr, nullptr, nullptr, nullptr}, {3, nullptr, nullptr, nullptr, nullptr, nullptr},
    {3, nullptr, nullptr, nullptr, nullptr, nullptr}, {3, nullptr, nullptr, nullptr, nullptr, nullptr},
    {3, nullptr, nullptr, nullptr, nullptr, nullptr}, {2, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr}, {2, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, nullptr, nullptr, nullptr, nullptr, nullptr}, {2, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, nullptr, nullptr, nullptr, nullptr, nullptr}, {2, nullptr, nullptr, nullptr, nullptr, nullptr},
    {4, nullptr, nullptr, nullptr, nullptr, nullptr}, {2, nullptr, nullptr, nullptr, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr, nullptr, nullptr}, {5, nullptr, nullptr, nullptr, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr, nullptr, nullptr}, {5, nullptr, nullptr, nullptr, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr, nullptr, nullptr}, {6, nullptr, nullptr, nullptr, nullptr, nullptr},
    {6, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Filled by LoadMenuResources and indexed by ScreenDef::background. A null entry means the screen
// has no picture to show.
SurfaceImage* BackgroundImages[BACKGROUND_COUNT] = {};
// Font and sheet numbers start at 1, hence the extra element; the loader does not use element 0. A
// value of 0 means no texture.
int32_t FontTextures[FONT_COUNT + 1] = {};
int32_t ButtonSheetTextures[BUTTON_SHEET_COUNT + 1] = {};
MenuSoundSet MenuSounds;

// The screen, its items and its background change together: GotoScreen sets all three and
// LeaveScreen clears them. All are null when no screen is open.
ScreenDef* CurrentScreen = nullptr;
MenuItem* CurrentItems = nullptr;
SurfaceImage* CurrentBackground = nullptr;
int32_t MenuInputMode = 1;
int32_t MenuCursorX = 320, MenuCursorY = 240;
MenuItem* ActiveItem = nullptr;
TextEntryState TextEntry = {};
int32_t MenuKeyFlags[MENU_KEY_COUNT] = {};

ScreenDef* GetScreen(int32_t screen) { return screen >= 0 && screen < SCREEN_COUNT ? &Screens[screen] : nullptr; }

void LeaveScreen() {
    if (!CurrentScreen) return;
    // The handler runs before the pointers are cleared, so it can still see the screen it is
    // leaving.
    if (CurrentScreen->leave) CurrentScreen->leave();
    CurrentBackground = nullptr;
    CurrentScreen = nullptr;
    CurrentItems = nullptr;
}

// An unknown number returns before anything is touched, so the present screen stays open.
// Otherwise the old screen's leave handler runs first and the new screen's enter handler last,
// when the new items are already in place.
void GotoScreen(int32_t screen) {
    ScreenDef* next = GetScreen(screen);
    if (!next) return;
    MenuInputMode = 1;
    LeaveScreen();
    CurrentScreen = next;
    CurrentItems = next->items;
    const int32_t b = next->background;
    // The pointer is taken once, on entry, so the backgrounds must be loaded before the screen is
    // opened. A number outside the table gives no background.
    CurrentBackground = b >= 0 && b < BACKGROUND_COUNT ? BackgroundImages[b] : nullptr;
    // Clears the activated bits left from the last visit; otherwise the item that closed a screen
    // would fire again when it reopens. The walk has no count, so an item list must end with a
    // MENU_ITEM_END entry.
    for (MenuItem* item = CurrentItems; item && item->type != MENU_ITEM_END; ++item) item->state = 0;
    // An item of the screen left behind must not keep the pointer.
    ActiveItem = nullptr;
    if (next->enter) next->enter();
}

// Drops the current screen without calling its leave handler, unlike LeaveScreen. The screen table
// and the loaded pictures and sounds are kept.
void ResetMenuFramework() {
    CurrentScreen = nullptr;
    CurrentItems = nullptr;
    CurrentBackground = nullptr;
    MenuInputMode = 1;
    MenuCursorX = 320;
    MenuCursorY = 240;
    ActiveItem = nullptr;
    std::memset(&TextEntry, 0, sizeof TextEntry);
    std::memset(MenuKeyFlags, 0, sizeof MenuKeyFlags);
    MenuPreviousMouse = 0;
}
