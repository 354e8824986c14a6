/*
 * Runs the menu that finds network games and joins one. Enter makes a fresh GameListStore and
 * starts a countdown; when it runs out, Update starts a search whose callback adds the games it is
 * given to that store. Update then turns the entries into text rows, moves the selection, and
 * handles the buttons and the password field. The store is shared with the search callback, so its
 * entries are touched under its lock. Leave marks the store revoked and drops it, after which
 * Update and Draw return at once until the next Enter.
 */
#include "game/SessionListScreen.h"

#include <cstdio>
#include <cstring>

#include "frame/FrameLoop.h"
#include "game/FrontEndCalls.h"
#include "game/MainMenu.h"
#include "game/Menu.h"
#include "game/MenuScreenCommon.h"
#include "game/NetPlayerSetup.h"
#include "game/Profile.h"
#include "net/NetSession.h"
#include "platform/LanguageText.h"

SessionListRecord SessionList;

namespace {

// Indices into Items, so the order of that array and these values must change together.
constexpr int32_t kTitle = 0, kBack = 1, kHost = 2, kJoin = 3, kRefresh = 4, kList = 5, kUp = 6, kDown = 7,
                  kPassword = 8;

MenuItem Item(int32_t type, int32_t x, int32_t y, int32_t text) {
    MenuItem m;
    m.type = type;
    m.x = x;
    m.y = y;
    m.labelTextId = text;
    return m;
}

MenuItem Items[10] = {
    Item(22, 28, 18, 65), Item(5, 518, 413, 43), Item(6, 400, 90, 62), Item(6, 400, 140, 66),
    Item(6, 400, 190, 67), Item(21, 40, 80, 0), Item(10, 345, 84, 0), Item(11, 345, 304, 0),
    Item(12, 400, 250, 198), MenuItem{},
};

// Both tests are needed: input mode 2 alone would also be true for a text entry in some other
// field.
bool EntryRunning() { return MenuInputMode == 2 && ActiveItem == &Items[kPassword]; }

// At most 16 stars, the cursor and the terminator are written, which fills the 18 bytes of
// passwordShown exactly. A longer text is cut rather than overrunning it.
void ShowStars(const char* text, bool cursor) {
    size_t n = std::strlen(text);
    if (n > JOIN_PASSWORD_MAX) n = JOIN_PASSWORD_MAX;
    std::memset(SessionList.passwordShown, '*', n);
    if (cursor) SessionList.passwordShown[n++] = '_';
    SessionList.passwordShown[n] = 0;
}

// Clears the entries and everything derived from them together, because the list item's text
// points into lines, and lines points into lineBytes. shownCount becomes 0, so RebuildLines does
// nothing until a game arrives.
void EmptyList() {
    if (SessionList.list) {
        std::lock_guard lock(SessionList.list->lock);
        SessionList.list->entries.clear();
    }
    SessionList.lines.assign(1, nullptr);
    SessionList.lineBytes.clear();
    SessionList.shownCount = 0;
    Items[kList].text = nullptr;
    Items[kList].range = 0.0f;
    Items[kList].value = 0.0f;
    Items[kList].scrollTop = 0.0f;
}

// Remakes the rows only when the number of entries differs from the last build, so a change inside
// an existing entry does not by itself redraw its row. Needs a live store.
void RebuildLines() {
    std::lock_guard lock(SessionList.list->lock);
    const int32_t count = static_cast<int32_t>(SessionList.list->entries.size());
    if (count == SessionList.shownCount) return;
    SessionList.shownCount = count;
    // The whole buffer is sized before any row pointer is taken; growing it row by row could move
    // it and leave earlier pointers dangling.
    SessionList.lineBytes.assign(static_cast<size_t>(count) * SESSION_LIST_LINE_BYTES, 0);
    SessionList.lines.assign(static_cast<size_t>(count) + 1, nullptr);
    for (int32_t i = 0; i < count; ++i) {
        char* line = &SessionList.lineBytes[static_cast<size_t>(i) * SESSION_LIST_LINE_BYTES];
        FormatGameLine(SessionList.list->entries[static_cast<size_t>(i)], line);
        SessionList.lines[static_cast<size_t>(i)] = line;
    }
    Items[kList].text = count > 0 ? SessionList.lines.data() : nullptr;
    // With 5 games the range is 4.9, so the scroll value stays below 5, the first index without an
    // entry.
    Items[kList].range = count > 0 ? static_cast<float>(count) - 0.1f : 0.0f;
}

// The entry under the scroll position, copied under the lock; false when there is none.
bool SelectedEntry(GameListEntry* out) {
    if (!SessionList.list) return false;
    std::lock_guard lock(SessionList.list->lock);
    const int32_t count = static_cast<int32_t>(SessionList.list->entries.size());
    const int32_t at = FloatToInt32(Items[kList].value);
    if (count == 0 || at < 0 || at >= count) return false;
    *out = SessionList.list->entries[static_cast<size_t>(at)];
    return true;
}

// The callback holds its own shared_ptr, so the store stays alive for a late result even after the
// screen has dropped its reference. Returns 0 when the search started.
int32_t StartSearch() {
    std::shared_ptr<GameListStore> store = SessionList.list;
    const int32_t local = SessionList.internet ? 0 : 1;
    return EnumerateGames([store, local](const GameListEntry* e) { return SessionListAdd(store, e, local); },
                          SessionList.internet);
}

}  // namespace

void SessionListEnter() {
    SessionList.internet = NetworkKind == 2 ? 1 : 0;
    Items[kTitle].labelTextId = SessionList.internet ? 9 : 65;
    SessionList.list = std::make_shared<GameListStore>();
    if (InitNetSession(SessionList.internet) != 0) {
        SessionList.list->statusText = TEXT_NO_NETWORK;
        // Kind 0 stops the countdown and disables host, join and refresh, and it makes Draw show
        // the status text instead of the searching text.
        NetworkKind = 0;
    }
    StopGameEnumeration();
    EmptyList();
    SessionList.countdown = SESSION_LIST_FIRST_SEARCH_MS;
    SessionList.list->searching = 1;
    SessionList.entryOpen = 0;
    ShowStars(SessionList.joinPassword, false);
    Items[kPassword].text = SessionList.passwordShown;
}

void SessionListLeave() {
    Items[kList].text = nullptr;
    if (SessionList.list) {
        // The lock keeps the flag from changing in the middle of another locked use of the store.
        // The reset comes after this block, so the lock is released while the store still exists.
        std::lock_guard lock(SessionList.list->lock);
        SessionList.list->revoked = true;
    }
    SessionList.list.reset();
    SessionList.lines.assign(1, nullptr);
    SessionList.lineBytes.clear();
    SessionList.shownCount = -1;
}

void SessionListUpdate(int32_t stepMs) {
    if (!SessionList.list) return;
    // This second reference keeps the store alive to the end of the update, whatever happens to
    // SessionList.list on the way.
    const std::shared_ptr<GameListStore> keep = SessionList.list;
    GameListStore& store = *keep;
    // Reads and clears the flag in one step, so a failure set by another thread is neither lost
    // nor handled twice.
    if (store.failed.exchange(0)) NetworkKind = 0;
    // A one-shot timer: with steps of 16 ms the 1000 ms run out on the 63rd step, at -8. It is set
    // back to exactly 0 because refresh tests for 0.
    if (SessionList.countdown > 0 && NetworkKind != 0) {
        SessionList.countdown -= stepMs;
        if (SessionList.countdown <= 0) {
            SessionList.countdown = 0;
            if (StartSearch() != 0) {
                store.statusText = TEXT_SEARCH_FAILED;
                store.searching = 0;
            }
        }
    }
    RebuildLines();

    MenuItem& list = Items[kList];
    float v = list.value;
    if (Activated(Items[kUp]) || MenuKeyFlags[MENU_KEY_UP]) v -= 1.0f;
    if (Activated(Items[kDown]) || MenuKeyFlags[MENU_KEY_DOWN]) v += 1.0f;
    MenuKeyFlags[MENU_KEY_UP] = MenuKeyFlags[MENU_KEY_DOWN] = 0;
    // A clicked row replaces the value worked out from the arrows, and the clamp below then
    // applies to both.
    const int32_t row = TakeClickedRow(list);
    if (row >= 0) v = static_cast<float>(row);
    list.value = v < 0.0f ? 0.0f : v > list.range ? list.range : v;

    if (Activated(Items[kBack]) || MenuKeyFlags[MENU_KEY_ESC]) {
        MenuKeyFlags[MENU_KEY_ESC] = 0;
        RestartMenuSound(MenuSounds.back);
        StopGameEnumeration();
        EmptyList();
        ShutdownNetSession();
        GotoScreen(0);
        return;
    }
    if (Activated(Items[kHost]) && NetworkKind != 0) {
        RestartMenuSound(MenuSounds.back);
        GotoScreen(10);
        return;
    }
    GameListEntry selected;
    // The copy lets the join and password steps below read the entry without holding the lock.
    const bool haveSelected = SelectedEntry(&selected);
    if (Activated(Items[kJoin]) && NetworkKind != 0 && haveSelected && CurrentProfile) {
        const NetPlayerSettings settings = BuildNetPlayerSettings(*CurrentProfile);
        os::SessionGuid instance;
        std::memcpy(instance.data(), selected.instance, instance.size());
        // A game without a password gets null, not the password remembered from another game. If
        // joining fails, the screen stays open and the update goes on.
        if (JoinGame(GetProfileName(*CurrentProfile), settings, instance, selected.hostAddresses,
                     selected.passwordRequired ? SessionList.joinPassword : nullptr) == 0) {
            RestartMenuSound(MenuSounds.back);
            GotoScreen(13);
            return;
        }
    }
    // Refused while a countdown or a search is pending, so rounds do not overlap. The new round
    // goes through the countdown again.
    if (Activated(Items[kRefresh]) && NetworkKind != 0 && SessionList.countdown == 0 && store.searching == 0) {
        StopGameEnumeration();
        EmptyList();
        SessionList.countdown = SESSION_LIST_FIRST_SEARCH_MS;
        store.searching = 1;
    }

    MenuItem& field = Items[kPassword];
    const bool needed = haveSelected && selected.passwordRequired;
    ShowItem(field, needed);
    // The selection can move to an open game, or vanish, while a password is being typed. The
    // entry is then dropped and joinPassword keeps its earlier value.
    if (!needed) {
        if (SessionList.entryOpen) {
            SessionList.entryOpen = 0;
            if (ActiveItem == &field) ActiveItem = nullptr;
            MenuInputMode = 1;
        }
        ShowStars(SessionList.joinPassword, false);
        return;
    }
    // entryOpen outlasts EntryRunning by one update, and that update is where the end of the entry
    // is noticed and its text taken over.
    if (SessionList.entryOpen) {
        if (EntryRunning()) {
            // Typed characters show as stars, never in clear.
            TextEntry.buffer[TextEntry.length] = 0;
            // The buffer carries a cursor at its end. It is swapped for a terminator so that only
            // typed characters are counted as stars, then put back for the running entry.
            ShowStars(TextEntry.buffer, true);
            TextEntry.buffer[TextEntry.length] = '_';
            return;
        }
        SessionList.entryOpen = 0;
        // Enter activates the field as it ends the entry; Esc does not.
        if (Activated(field)) {
            const size_t n = static_cast<size_t>(TextEntry.length < JOIN_PASSWORD_MAX ? TextEntry.length : JOIN_PASSWORD_MAX);
            std::memcpy(SessionList.joinPassword, TextEntry.buffer, n);
            SessionList.joinPassword[n] = 0;
        }
    } else if (Activated(field)) {
        StartTextEntry(&field, SessionList.joinPassword, JOIN_PASSWORD_MAX, 2, kPassword);
        SessionList.entryOpen = 1;
        ShowStars(SessionList.joinPassword, true);
        return;
    }
    ShowStars(SessionList.joinPassword, false);
}

void SessionListDraw(RenderContext* context) {
    if (!SessionList.list) return;
    int32_t id = 0;
    if (NetworkKind != 0 && SessionList.list->searching.load() != 0)
        id = SessionList.internet ? TEXT_SEARCHING_INTERNET : TEXT_SEARCHING_LOCAL;
    else
        id = SessionList.list->statusText.load();
    if (id != 0) DrawFontText(context, 240, 420, GetText(id), 3, 1, 44);
}

void InstallSessionListScreens() {
    // Both screens share one Items array and one set of handlers; Enter tells them apart by
    // NetworkKind, not by the screen number.
    for (int32_t s : {9, 15}) {
        Screens[s].items = Items;
        Screens[s].update = SessionListUpdate;
        Screens[s].draw = SessionListDraw;
        Screens[s].enter = SessionListEnter;
        Screens[s].leave = SessionListLeave;
    }
}
