// The one fixed table from SDL scancodes to the game's key codes (the PC
// scan-code set the profiles store). Scancodes are passed as plain integers so
// that tests and tools need no SDL header.
#pragma once

#include <cstdint>
#include <span>

namespace os {

struct KeyCodeEntry {
    uint8_t code;      // game key code 1-255
    int32_t scancode;  // SDL_Scancode value
};

// One entry per key code, each with a scancode of its own.
std::span<const KeyCodeEntry> KeyCodeTable();
// Further scancodes that stand for a key already in the table (the same key
// cap reported under another name by some keyboards).
std::span<const KeyCodeEntry> KeyCodeAliases();

// Number of scancodes the lookup covers (SDL_NUM_SCANCODES).
int32_t ScancodeCount();
// The key code of a scancode, 0 when it has none or is out of range.
uint8_t KeyCodeFromScancode(int32_t scancode);

}  // namespace os
