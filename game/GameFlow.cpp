/*
 * Defines the shared entrant and result tables and copies rider names into result entries.
 */
#include "game/GameFlow.h"

#include <cstdio>

EntrantSlot EntrantTable[RACE_SLOTS] = {};
ResultEntry RaceResults[RACE_SLOTS];
ResultEntry ChampionshipTotals[RACE_SLOTS];
ResultEntry ChampionshipBonus[RACE_SLOTS];
int32_t ResultOrder[RACE_SLOTS] = {0, 1, 2, 3, 4, 5, 6, 7};
int32_t RiderCount = 0;
int32_t RaceResultState = 0;
int32_t GameType = 1;
int32_t RaceRunning = 0;

void SetResultName(ResultEntry& entry, const char* name) {
    if (!name) {
        entry.name = nullptr;
        entry.nameCopy[0] = 0;
        return;
    }
    // A longer name is cut to fit. It must not lie in this entry's own nameCopy, since snprintf
    // forbids overlap.
    std::snprintf(entry.nameCopy, sizeof entry.nameCopy, "%s", name);
    entry.name = entry.nameCopy;
}
