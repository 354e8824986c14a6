// What the race menu screens share: the sound of going back, reading an
// item's activated bit, showing and hiding items, and the world texts that
// hold one name per language.
#pragma once

#include <cstdint>
#include <string>

#include "game/Menu.h"

class SoundObject;

// Stops the sound and plays it again from its start.
void RestartMenuSound(SoundObject* sound);
inline bool Activated(const MenuItem& item) { return (item.state & ITEM_ACTIVATED) != 0; }
inline void ShowItem(MenuItem& item, bool shown) {
    item.flags = shown ? item.flags & ~ITEM_HIDDEN : item.flags | ITEM_HIDDEN;
}
// The language's text of a world text holding one zero-ended text per
// language; the first when the text holds fewer.
const char* WorldTextInLanguage(const std::string& text, int32_t language);
// Takes a list click: the 0-based row under the pointer plus the scroll
// offset, or -1 when none; the click is read once.
int32_t TakeClickedRow(MenuItem& list);
// Installs the screens of the race menus into the screen table.
void InstallRaceMenuScreens();
