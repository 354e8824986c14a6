// Stand-ins for the menu screens this build does not have yet: the options
// screens (Esc or Return goes back).
#include <cstdio>

#include "frame/FrameLoop.h"
#include "game/FlowStandIns.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/Profile.h"
#include "game/RaceSession.h"
#include "world/WorldList.h"

StandInScreenRecord StandInScreens;

namespace {


// A key flag turned into presses: true once per press.
bool Pressed(int32_t key) {
    const bool down = MenuKeyFlags[key] != 0;
    const bool was = StandInScreens.held[key] != 0;
    StandInScreens.held[key] = down ? 1 : 0;
    return down && !was;
}

void EnterScreen() {
    StandInScreens.choice = 0;
    // Keys held while the screen opens do not count as presses.
    for (int32_t k = 0; k < MENU_KEY_COUNT; ++k) StandInScreens.held[k] = MenuKeyFlags[k] ? 1 : 0;
    ++StandInScreens.entered;
}

// The video, sound and controls screens: back where they came from at once.
void OptionsUpdate(int32_t) {
    if (Pressed(MENU_KEY_ESC) || Pressed(MENU_KEY_RETURN)) GotoScreen(RaceRunning ? PAUSE_SCREEN_NUMBER : 0);
}

void OptionsDraw(RenderContext* context) { DrawFontText(context, 320, 200, "PRESS ESC", 3, 1, 0); }

}  // namespace

void InstallStandInScreens() {
    for (int32_t s = 2; s <= 4; ++s) {
        Screens[s].update = OptionsUpdate;
        Screens[s].draw = OptionsDraw;
        Screens[s].enter = EnterScreen;
    }
}
