/*
 * Small helpers called from the menu screens' update handlers, plus the one call that fills the
 * screen table for the race menus. The helpers keep no state of their own; TakeClickedRow changes
 * the list it is given.
 */
#include "game/MenuScreenCommon.h"

#include "game/BikeSetupScreen.h"
#include "game/ControlsScreen.h"
#include "game/EventListScreen.h"
#include "game/FrontEndCalls.h"
#include "game/MainMenu.h"
#include "game/NetworkScreens.h"
#include "game/OptionsScreens.h"
#include "game/ProfileScreens.h"
#include "game/TrackSelect.h"
#include "platform/SoundObject.h"

void RestartMenuSound(SoundObject* sound) {
    if (!sound) return;
    sound->Stop();
    sound->SetPlayPosition(0);
    sound->Play(0);
}

// The result points into the given string and lasts only as long as it does. For "One\0Two\0",
// language 1 skips past the first zero to index 4, "Two"; language 2 finds nothing after the last
// zero and gets "One".
const char* WorldTextInLanguage(const std::string& text, int32_t language) {
    size_t at = 0;
    for (int32_t k = 0; k < language; ++k) {
        const size_t end = text.find('\0', at);
        // Fewer texts than languages: the first one stands for all.
        if (end == std::string::npos || end + 1 >= text.size()) return text.c_str();
        at = end + 1;
    }
    return text.c_str() + at;
}

// clickedRow counts from 1, with 0 for no click. Row 3 in a list scrolled by 5 gives 3 - 1 + 5 =
// 7.
int32_t TakeClickedRow(MenuItem& list) {
    const int32_t row = list.clickedRow;
    list.clickedRow = 0;
    list.clickedColumn = 0;
    if (row <= 0) return -1;
    return row - 1 + FloatToInt32(list.scrollTop);
}


void InstallRaceMenuScreens() {
    InstallMainMenuScreens();
    InstallTrackSelectScreen();
    InstallEventListScreen();
    InstallBikeSetupScreen();
    InstallOptionsScreens();
    InstallControlsScreen();
    InstallProfileScreens();
    InstallNetworkScreens();
}
