/*
 * Drives the main menu and the tutorial menu. A click on the main menu is looked up in a route
 * table that gives the game type, the network kind and the next screen. While ScreenAfterProfile
 * is 0 the route goes by way of the profile screen, and otherwise straight to its target. Entering
 * the main menu clears the game type and closes an open network session, so other screens can
 * return here without doing so themselves.
 */
#include "game/MainMenu.h"

#include "frame/FrameLoop.h"
#include "frame/MoviePlayback.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "net/NetSession.h"
#include "platform/Music.h"

int32_t NetworkKind = 0;
// The screen wanted once the profile screen is done; 0 means that none has been noted yet.
int32_t ScreenAfterProfile = 0;
void (*PlayTutorialMovie)(const char* name) = PlayMovie;

// The order follows TutorialItems: item k plays entry k - 1.
const char* const TutorialMovies[TUTORIAL_LESSONS] = {
    "Tutorial\\basiccntrl.bik", "Tutorial\\bkclass.bik", "Tutorial\\skill_lvl.bik", "Tutorial\\cntrlbk.bik",
    "Tutorial\\perfstnt.bik",   "Tutorial\\wchstunt.bik", "Tutorial\\scoring.bik",  "Tutorial\\custom.bik",
    "Tutorial\\camera.bik",     "Tutorial\\help.bik",
};

namespace {

MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    return m;
}

MenuItem MainItems[12] = {
    Item(1, 69, 137, 1),   Item(1, 322, 137, 2),  Item(6, 109, 210, 4),  Item(6, 109, 249, 5),
    Item(6, 109, 289, 6),  Item(6, 109, 329, 7),  Item(6, 364, 210, 8),  Item(6, 364, 249, 9),
    Item(6, 364, 329, 10), Item(5, 269, 424, 3),  Item(6, 364, 289, 147), MenuItem{},
};

MenuItem TutorialItems[12] = {
    Item(5, 527, 433, 43), Item(25, 167, 119, 0), Item(25, 130, 192, 0), Item(25, 136, 263, 0),
    Item(25, 188, 321, 0), Item(25, 281, 339, 0), Item(25, 365, 323, 0), Item(25, 439, 279, 0),
    Item(25, 448, 203, 0), Item(25, 405, 140, 0), Item(25, 330, 109, 0), MenuItem{},
};

struct Route {
    int32_t item, gameType, networkKind, screen;
};
// In the order the items are looked at; -1: left as it is.
constexpr Route kRoutes[] = {
    {8, -1, -1, 1}, {2, 1, -1, 7}, {3, 2, -1, 7}, {4, 3, -1, 7},
    {5, GAME_TYPE_CHAMPIONSHIP, -1, 12}, {6, GAME_TYPE_CHAMPIONSHIP, NETWORK_KIND_LAN, 9},
    {7, GAME_TYPE_CHAMPIONSHIP, NETWORK_KIND_INTERNET, 15},
};
constexpr int32_t kProfileScreen = 5;

}  // namespace

void MainMenuEnter() {
    GameType = 0;
    // Back at the main menu is always out of network play.
    if (IsNetSessionInitialised()) ShutdownNetSession();
}

void MainMenuUpdate(int32_t) {
    // Set on every update, so a text entry left open by another screen cannot hold the menu's
    // input.
    MenuInputMode = 1;
    if (Activated(MainItems[9])) {
        RequestLoopExit(1);
        return;
    }
    for (const Route& r : kRoutes) {
        if (!Activated(MainItems[r.item])) continue;
        if (r.gameType >= 0) GameType = r.gameType;
        if (r.networkKind >= 0) NetworkKind = r.networkKind;
        // With nothing noted, a click on item 2 sets GameType to 1, stores screen 7 and opens
        // screen 5. A later click on item 2 opens screen 7 directly.
        if (ScreenAfterProfile == 0) {
            ScreenAfterProfile = r.screen;
            GotoScreen(kProfileScreen);
        } else {
            GotoScreen(r.screen);
        }
        return;
    }
    // The tutorial needs no profile, so it stays outside the routes.
    if (Activated(MainItems[10])) GotoScreen(14);
}

void TutorialMenuUpdate(int32_t) {
    if (Activated(TutorialItems[0]) || MenuKeyFlags[MENU_KEY_ESC]) {
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        MenuInputMode = 1;
        GotoScreen(0);
        return;
    }
    for (int32_t k = 1; k <= TUTORIAL_LESSONS; ++k) {
        if (!Activated(TutorialItems[k])) continue;
        StopMusic();
        StopMusic();
        // The call must return only when the movie is over, because the music starts again right
        // after it.
        PlayTutorialMovie(TutorialMovies[k - 1]);
        // The key that cut the movie short must not leave the screen too.
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        PlayMusicTrack(1, 1);
        return;
    }
}

void InstallMainMenuScreens() {
    Screens[0].items = MainItems;
    Screens[0].update = MainMenuUpdate;
    Screens[0].draw = nullptr;
    Screens[0].enter = MainMenuEnter;
    Screens[0].leave = nullptr;
    Screens[14].items = TutorialItems;
    Screens[14].update = TutorialMenuUpdate;
    Screens[14].draw = nullptr;
    Screens[14].enter = nullptr;
    Screens[14].leave = nullptr;
}
