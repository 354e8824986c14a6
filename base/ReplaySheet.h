// Where the replay panel's pictures sit on the 256 x 256 "ReplayOff" and
// "ReplayOn" sheets: the same cell on both, dark on the first, lit on the
// second. The game draws from these cells and the demo data writer paints
// its sheets into them, so both read this one table.
#pragma once

#include <cstdint>

struct ReplaySheetCell {
    int32_t left, top, right, bottom;
};

// In the order of the panel's buttons: back, record, pause, stop, play,
// slow motion, forward, load, save, slots 1-6.
constexpr int32_t REPLAY_SHEET_BUTTONS = 15;
constexpr ReplaySheetCell ReplaySheetButtonCells[REPLAY_SHEET_BUTTONS] = {
    {64, 0, 104, 28},    {104, 0, 129, 25},   {130, 0, 169, 28},   {170, 0, 209, 28},   {210, 0, 239, 29},
    {64, 32, 104, 62},   {104, 32, 142, 60},  {144, 32, 199, 62},  {200, 32, 256, 60},  {64, 104, 90, 137},
    {92, 104, 118, 137}, {120, 104, 146, 137}, {148, 104, 174, 137}, {176, 104, 202, 137}, {204, 104, 230, 137},
};
// The position counter's frame, on the off sheet only.
constexpr ReplaySheetCell ReplaySheetCounterCell = {64, 64, 145, 100};
// The camera-view indicator's cells of modes 0, 1, 2 and 4 sit at x 3 - 63
// (y 7 - 46, 124 - 164, 85 - 125, 46 - 85); the column left of x 64 is theirs.
constexpr ReplaySheetCell ReplaySheetViewCells[4] = {{3, 7, 63, 46}, {3, 124, 63, 164}, {3, 85, 63, 125}, {3, 46, 63, 85}};
constexpr int32_t ReplaySheetViewModes[4] = {0, 1, 2, 4};
