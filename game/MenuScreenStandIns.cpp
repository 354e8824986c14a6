// Stand-ins for the network screens this build does not have yet (9, 10 and
// 15, the network game lists and the host screen): a title and a back button.
#include "game/FlowStandIns.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"

namespace {

constexpr int32_t kStandIns[] = {9, 10, 15};
constexpr int32_t kCount = sizeof kStandIns / sizeof kStandIns[0];

MenuItem Items[kCount][3];

void Update(int32_t) {
    MenuItem* items = CurrentItems;
    if (!items) return;
    if (Activated(items[1]) || MenuKeyFlags[MENU_KEY_ESC]) {
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        RestartMenuSound(MenuSounds.back);
        GotoScreen(0);
    }
}

}  // namespace

void InstallMenuScreenStandIns() {
    for (int32_t k = 0; k < kCount; ++k) {
        MenuItem* items = Items[k];
        items[0] = MenuItem{};
        items[0].type = 22;
        items[0].x = 28;
        items[0].y = 18;
        items[0].labelTextId = 10;
        items[1] = MenuItem{};
        items[1].type = 5;
        items[1].x = 399;
        items[1].y = 413;
        items[1].labelTextId = 43;
        items[2] = MenuItem{};
        ScreenDef& s = Screens[kStandIns[k]];
        s.items = items;
        s.update = Update;
        s.draw = nullptr;
        s.enter = nullptr;
        s.leave = nullptr;
    }
}
