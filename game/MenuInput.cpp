// One step of the menus' pointer, key and text input.
#include <cstring>

#include "game/FrontEndCalls.h"
#include "game/Menu.h"
#include "platform/Input.h"
#include "platform/SoundObject.h"

// Runs one step of menu input: it moves the cursor, finds button presses and releases, feeds typed
// characters to TextEntry in modes 2 and 4, and works the items in modes 1 and 4. A press makes
// the item under the pointer ActiveItem, and later steps update its state, value and sound until
// the button is up. The rectangles it tests are those left in the items by drawing. ITEM_ACTIVATED
// lasts until the item loop next runs, so a screen has to read it before then.
int32_t MenuPreviousMouse = 0;

namespace {

constexpr uint32_t kRevCentreHz = 22050;

void PlayOnce(SoundObject* sound, uint32_t hz = 0) {
    if (!sound) return;
    // Stopping and rewinding first makes a sound that is still playing start again from its
    // beginning.
    sound->Stop();
    sound->SetPlayPosition(0);
    if (hz) sound->SetFrequency(hz);
    sound->Play(0);
}

// The comparisons are strict, so an all-zero rectangle contains no point, not even the corner 0,
// 0.
bool Inside(const float r[4], float px, float py) { return px > r[0] && px < r[2] && py > r[1] && py < r[3]; }

bool HasValue(const MenuItem& item) { return item.range > 0.0f; }

void EndEntryMarker() {
    const int32_t n = TextEntry.length;
    // Writes two bytes past the text. At the longest length, 126, they are bytes 126 and 127, the
    // last of the buffer.
    TextEntry.buffer[n] = '_';
    TextEntry.buffer[n + 1] = 0;
}

int32_t EntryMaximum() {
    const int32_t m = TextEntry.maxLength;
    return m < 0 ? 0 : m > TEXT_ENTRY_MAX_LENGTH ? TEXT_ENTRY_MAX_LENGTH : m;
}

// False when the rest of the step is skipped.
bool TypeCharacter() {
    const uint8_t c = TakeTypedChar();
    // A length out of range is reset before it is used as an index.
    if (TextEntry.length < 0 || TextEntry.length > TEXT_ENTRY_MAX_LENGTH) TextEntry.length = 0;
    if (c >= 32 && c <= 127) {
        PlayOnce(MenuSounds.type);
        if (TextEntry.length < EntryMaximum()) {
            // '@' is stored as '*' because DrawFontText would take it as a line break.
            TextEntry.buffer[TextEntry.length++] = c == '@' ? '*' : static_cast<char>(c);
            EndEntryMarker();
        }
    } else if (c == 8) {
        PlayOnce(MenuSounds.type);
        if (TextEntry.length != 0) {
            --TextEntry.length;
            EndEntryMarker();
        }
    } else if (c == 13) {
        PlayOnce(MenuSounds.type);
        if (MenuInputMode == 2) {
            // Overwrites the "_", leaving the plain text for the screen to read.
            TextEntry.buffer[TextEntry.length] = 0;
            // Returning false skips the item loop, which would clear this bit again in the same
            // step.
            if (ActiveItem) ActiveItem->state = ITEM_ACTIVATED;
            ActiveItem = nullptr;
            TextEntry.target = 0;
            MenuInputMode = 1;
            return false;
        }
    } else if (c == 27) {
        PlayOnce(MenuSounds.type);
        // Leaves the field without activating the item. The mode is 1 again, so this step goes on
        // to the pointer.
        if (MenuInputMode == 2) {
            TextEntry.target = 0;
            TextEntry.buffer[TextEntry.length] = 0;
            MenuInputMode = 1;
            ActiveItem = nullptr;
        }
    }
    return true;
}

bool IsPushButton(int32_t type) {
    return type == 5 || type == 6 || type == 8 || type == 9 || type == 10 || type == 11 || type == 25;
}

bool IsRevItem(int32_t type) {
    return type == 3 || type == 7 || type == 14 || type == 15 || type == 18 || type == 21;
}

}  // namespace

void StartTextEntry(MenuItem* item, const char* text, int32_t maxLength, int32_t mode, int32_t target) {
    TextEntry.maxLength = maxLength;
    TextEntry.target = target;
    // Reads TextEntry.maxLength, so that has to be set first.
    const int32_t max = EntryMaximum();
    int32_t n = 0;
    while (text && text[n] && n < max) {
        TextEntry.buffer[n] = text[n];
        ++n;
    }
    TextEntry.length = n;
    EndEntryMarker();
    ActiveItem = item;
    MenuInputMode = mode;
}

void MenuInput(int32_t /*stepMs*/) {
    int32_t dx = 0, dy = 0;
    GetMouseDelta(&dx, &dy);
    MenuCursorX += dx;
    MenuCursorY += dy;
    MenuCursorX = MenuCursorX < 0 ? 0 : MenuCursorX > 639 ? 639 : MenuCursorX;
    MenuCursorY = MenuCursorY < 0 ? 0 : MenuCursorY > 479 ? 479 : MenuCursorY;

    const int32_t mouse = MenuKeyFlags[MENU_KEY_MOUSE] != 0;
    const bool press = mouse && !MenuPreviousMouse;
    const bool release = !mouse && MenuPreviousMouse;
    MenuPreviousMouse = mouse;

    // Outside modes 1 and 4 these keys are dropped, so a Return that ends typing doesn't also
    // reach the screen as a menu key.
    if (MenuInputMode != 1 && MenuInputMode != 4) {
        for (int32_t k : {MENU_KEY_ESC, MENU_KEY_RETURN, MENU_KEY_UP, MENU_KEY_DOWN, MENU_KEY_LEFT, MENU_KEY_RIGHT})
            MenuKeyFlags[k] = 0;
    }
    if ((MenuInputMode == 2 || MenuInputMode == 4) && !TypeCharacter()) return;
    if (!CurrentScreen || (MenuInputMode != 1 && MenuInputMode != 4)) return;

    const float px = static_cast<float>(MenuCursorX) / 640.0f;
    const float py = static_cast<float>(MenuCursorY) / 480.0f;
    for (MenuItem* item = CurrentItems; item && item->type != MENU_ITEM_END; ++item) {
        item->state &= ~ITEM_ACTIVATED;
        // The active item is passed over, so pressing again on a latched one doesn't change its
        // grab point.
        if (item == ActiveItem || (item->flags & ITEM_HIDDEN) || !press) continue;
        if (Inside(item->rows, px, py)) {
            // Counted from 1, which leaves 0 to mean a press outside the list.
            item->clickedColumn = FloatToInt32((px - item->rows[0]) * item->columnsPerUnit) + 1;
            item->clickedRow = FloatToInt32((py - item->rows[1]) * item->rowsPerUnit) + 1;
        } else {
            item->clickedColumn = 0;
            item->clickedRow = 0;
        }
        if (Inside(item->hit, px, py)) {
            item->grabX = px;
            item->grabY = py;
            // The loop goes on, so where items overlap the later one wins.
            ActiveItem = item;
        } else {
            item->grabX = 0.0f;
            item->grabY = 0.0f;
        }
    }

    MenuItem* a = ActiveItem;
    if (!a) return;
    const int32_t before = a->state;
    const bool latching = (a->flags & ITEM_LATCHING) != 0;
    if (Inside(a->hit, px, py)) {
        // Only a release inside the item activates it; sliding off first just drops the held
        // state. A latching item stays held instead.
        if (release && !latching) {
            a->state = (a->state & ~ITEM_HELD) | ITEM_ACTIVATED;
        } else {
            a->state |= ITEM_HELD;
        }
    } else if (!latching) {
        a->state &= ~ITEM_HELD;
    }

    if (a->value != a->value) a->value = 0.0f;
    if (HasValue(*a) && !(a->flags & ITEM_VALUE_FIXED)) {
        if (a->type == 7 || a->type == 14) {
            // Dragging 75 pixels along the 150-pixel track adds half the range. Moving grabX along
            // makes the next step count only new movement.
            a->value += (px - a->grabX) * a->range * 640.0f / 150.0f;
            a->grabX = px;
            // Holds the cursor at the height where the knob was grabbed.
            MenuCursorY = FloatToInt32(a->grabY * 480.0f);
        } else if (a->type == 15 || a->type == 18 || a->type == 21) {
            // Must equal the knob travel in DrawMenuItem for each type.
            const float length = a->type == 15 ? 95.0f : a->type == 18 ? 180.0f : 160.0f;
            a->value += (py - a->grabY) * a->range * 480.0f / length;
            a->grabY = py;
            MenuCursorX = FloatToInt32(a->grabX * 640.0f);
        }
    }
    if (HasValue(*a)) a->value = a->value < 0.0f ? 0.0f : a->value > a->range ? a->range : a->value;

    if (a->state != before) {
        const bool nowHeld = (a->state & ITEM_HELD) != 0;
        if (IsPushButton(a->type)) {
            PlayOnce(nowHeld ? MenuSounds.clickOn : MenuSounds.changeOption);
        } else if (IsRevItem(a->type) && !nowHeld) {
            uint32_t hz = kRevCentreHz;
            if (HasValue(*a)) {
                const float half = a->range / 2.0f;
                // Pitch follows the value: 11025 Hz at 0, 22050 in the middle, 33075 at the full
                // range.
                hz = static_cast<uint32_t>(static_cast<int32_t>(kRevCentreHz) + FloatToInt32(11025.0f * (a->value - half) / half));
            }
            PlayOnce(MenuSounds.menuRev, hz);
        }
    }
    // Comes after the sound check, so the release has been compared with the earlier state before
    // the item is let go.
    if (!latching && !mouse) {
        a->state &= ~ITEM_HELD;
        ActiveItem = nullptr;
    }
}
