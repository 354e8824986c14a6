/*
 * Runs the screen on which a player sets up a hosted session, editing the settings record in
 * place. Entering brings the stored player limit into range and sets the slider from it. Each
 * update looks at Create and Back first, then at the password switch, the slider and the two text
 * fields. Both fields share the single text entry, and EntryTarget records which of them owns it.
 * The limit lives in one of two settings picked by NetworkKind, so the kind must be set before
 * this screen is entered.
 */
#include "game/HostGameScreen.h"

#include <cstdio>
#include <cstring>

#include "base/ConfigRecord.h"
#include "game/FrontEndCalls.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/NetPlayerSetup.h"
#include "game/Profile.h"
#include "net/NetSession.h"

namespace {

// Indices into Items, so a change in that table's order must be matched here.
constexpr int32_t kBack = 1, kCreate = 2, kSwitchLabel = 3, kSwitchDown = 4, kSwitchUp = 5, kName = 6,
                  kPlayers = 7, kPassword = 8;
constexpr int32_t kTargetName = 1, kTargetPassword = 2;

MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    return m;
}

MenuItem Items[10] = {
    Item(22, 28, 18, 60),  Item(5, 399, 413, 43), Item(5, 518, 413, 62), Item(4, 360, 200, 197),
    Item(8, 320, 202, 0),  Item(9, 536, 202, 0),  Item(12, 60, 90, 61),  Item(7, 60, 200, 199),
    Item(12, 340, 260, 198), MenuItem{},
};

char NameShown[TEXT_ENTRY_BUFFER_SIZE];
char PasswordShown[HOST_FIELD_MAX + 2];
char PlayersText[12];
int32_t EntryTarget = 0;

bool Internet() { return NetworkKind == 2; }

int32_t Held(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// Returned by reference because the update writes the slider's result back through it.
int32_t& StoredMaximum() { return Internet() ? Config.internetPlayerLimit : Config.lanPlayerLimit; }

// At most 16 stars, the cursor and the closing zero are written: 18 bytes, exactly the size of
// PasswordShown.
void Stars(char* out, size_t n, bool cursor) {
    if (n > HOST_FIELD_MAX) n = HOST_FIELD_MAX;
    std::memset(out, '*', n);
    if (cursor) out[n++] = '_';
    out[n] = 0;
}

// Text that is too long is cut: with size 17, 16 bytes are kept and the zero goes to to[16]. The
// size must be at least 1.
void CopyField(char* to, size_t size, const char* from, size_t n) {
    if (n >= size) n = size - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

// A field click starts its entry from the stored text; Enter stores what was
// typed, Esc drops it.
void HandleField(MenuItem& field, int32_t target, char* stored, size_t size) {
    // Typing changes only TextEntry.buffer. The stored text stays as it was until the entry has
    // ended and the field reports its activation.
    if (EntryTarget == target) {
        if (MenuInputMode == 2 && ActiveItem == &field) return;
        EntryTarget = 0;
        if (Activated(field)) CopyField(stored, size, TextEntry.buffer, static_cast<size_t>(TextEntry.length));
        return;
    }
    if (EntryTarget == 0 && Activated(field)) {
        StartTextEntry(&field, stored, HOST_FIELD_MAX, 2, target);
        EntryTarget = target;
    }
}

void ShowFields() {
    if (EntryTarget == kTargetName && MenuInputMode == 2) {
        Items[kName].text = TextEntry.buffer;
    } else {
        // The precision stops the copy at 16 characters even if the stored name is longer.
        std::snprintf(NameShown, sizeof NameShown, "%.*s", HOST_FIELD_MAX, Config.sessionName);
        Items[kName].text = NameShown;
    }
    if (EntryTarget == kTargetPassword && MenuInputMode == 2)
        Stars(PasswordShown, static_cast<size_t>(TextEntry.length), true);
    else
        Stars(PasswordShown, strnlen(Config.sessionPassword, sizeof Config.sessionPassword), false);
    Items[kPassword].text = PasswordShown;
}

}  // namespace

// The last bytes are zeroed first, so later string reads end inside the arrays.
void HostGameEnter() {
    Config.sessionName[sizeof Config.sessionName - 1] = 0;
    Config.sessionPassword[sizeof Config.sessionPassword - 1] = 0;
    // A stored maximum from an older or damaged settings file is brought into range first.
    if (Internet()) {
        Config.internetPlayerLimit = Held(Config.internetPlayerLimit, INTERNET_PLAYERS_MIN, INTERNET_PLAYERS_MAX);
        Items[kPlayers].range = 2.5f;
        // The slider counts from 0 and the limit from 2: a stored 4 becomes position 2, and the
        // update adds the 2 back.
        Items[kPlayers].value = static_cast<float>(Config.internetPlayerLimit - 2);
    } else {
        Config.lanPlayerLimit = Held(Config.lanPlayerLimit, LAN_PLAYERS_MIN, LAN_PLAYERS_MAX);
        Items[kPlayers].range = 6.5f;
        Items[kPlayers].value = static_cast<float>(Config.lanPlayerLimit - 2);
    }
    EntryTarget = 0;
    ShowFields();
}

void HostGameUpdate(int32_t) {
    const bool passwordOn = Config.sessionPasswordOn != 0;
    // HostGame must return 0 for the screen to move on. With any other result the update carries
    // on and the player stays here.
    if (Activated(Items[kCreate]) && CurrentProfile) {
        const NetPlayerSettings settings = BuildNetPlayerSettings(*CurrentProfile);
        if (HostGame(GetProfileName(*CurrentProfile), settings, Config.sessionName, StoredMaximum(),
                     passwordOn ? Config.sessionPassword : nullptr) == 0) {
            RestartMenuSound(MenuSounds.back);
            EntryTarget = 0;
            GotoScreen(12);
            return;
        }
    }
    // Esc leaves only in input mode 1, so an Esc that ends a text entry does not also close the
    // screen.
    if (Activated(Items[kBack]) || (MenuKeyFlags[MENU_KEY_ESC] && MenuInputMode == 1)) {
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        RestartMenuSound(MenuSounds.back);
        EntryTarget = 0;
        GotoScreen(9);
        return;
    }
    if (Activated(Items[kSwitchDown]) || Activated(Items[kSwitchUp])) {
        Config.sessionPasswordOn = passwordOn ? 0 : 1;
        // With the password off, its HandleField is no longer called, so an entry still open there
        // must be ended here. Otherwise EntryTarget would stay set and the name field could not
        // start its own entry.
        if (!Config.sessionPasswordOn && EntryTarget == kTargetPassword) {
            EntryTarget = 0;
            ActiveItem = nullptr;
            MenuInputMode = 1;
        }
    }
    Items[kSwitchLabel].labelTextId = Config.sessionPasswordOn ? 196 : 197;
    ShowItem(Items[kPassword], Config.sessionPasswordOn != 0);

    // This runs on every update, so the setting follows the slider without a separate
    // confirmation.
    StoredMaximum() = FloatToInt32(Items[kPlayers].value) + 2;
    std::snprintf(PlayersText, sizeof PlayersText, "%2d", static_cast<int>(StoredMaximum()));
    Items[kPlayers].text = PlayersText;

    HandleField(Items[kName], kTargetName, Config.sessionName, HOST_FIELD_MAX + 1);
    if (Config.sessionPasswordOn)
        HandleField(Items[kPassword], kTargetPassword, Config.sessionPassword, HOST_FIELD_MAX + 1);
    ShowFields();
}

void InstallHostGameScreen() {
    Screens[10].items = Items;
    Screens[10].update = HostGameUpdate;
    Screens[10].draw = nullptr;
    Screens[10].enter = HostGameEnter;
    Screens[10].leave = nullptr;
}
