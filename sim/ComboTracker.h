// Stunt combos: short sequences of trick-button codes matched against the
// table of the current combo mode. A code is the sum of the buttons newly
// pressed in one press (1, 2, 4 and 8).
#pragma once

#include <cstdint>

constexpr int32_t COMBO_MODES = 3;
constexpr int32_t COMBO_END = 99;
constexpr int32_t COMBO_WAITING = -1;
constexpr int32_t COMBO_NONE = -2;

// Up to three codes, the terminator 99 (zeros after it), then the stunt.
struct StuntComboEntry {
    int32_t words[5];
};
// The mode's entries and their count; null for a mode outside 0-2.
const StuntComboEntry* GetStuntComboTable(int32_t mode, int32_t* count);

int32_t GetComboMode();
void SetComboMode(int32_t mode);
void ResetCombo();
// A stunt number, COMBO_WAITING or COMBO_NONE.
int32_t FeedComboButtons(int32_t bits);
