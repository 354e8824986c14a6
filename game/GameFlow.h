// The records that pass between the menus, the race and the result screens:
// the entrant table, the result tables, the race result state and the game
// type, and the game flow's flag for a loaded race world.
#pragma once

#include <cstdint>

#include "sim/RiderEntity.h"
#include "world/WorldList.h"

constexpr int32_t RACE_SLOTS = 8;

// One entrant of the coming race: the racer description that the race
// completes (start place, facing, colour) and hands to CreateRiderEntity.
using EntrantSlot = RiderEntityDesc;
extern EntrantSlot EntrantTable[RACE_SLOTS];

struct ResultEntry {
    int32_t place = 0;        // 1-8, or the position at the end for a rider who did not finish
    int32_t points = 0;       // race points x 10, or the freestyle rating 0-100
    int32_t bestLap = 0;      // ms, 0 none
    int32_t score = 0;        // freestyle score, -1 no result
    int32_t playerIndex = 0;
    // Null: the local player (the profile name is shown). Points into the
    // table's own copy, never into the live player table.
    const char* name = nullptr;
    char nameCopy[RIDER_NAME_SIZE] = {};
};
extern ResultEntry RaceResults[RACE_SLOTS];
extern ResultEntry ChampionshipTotals[RACE_SLOTS];
extern ResultEntry ChampionshipBonus[RACE_SLOTS];
extern int32_t ResultOrder[RACE_SLOTS];
extern int32_t RiderCount;
// Copies a name into the entry (null stays null: the local player).
void SetResultName(ResultEntry& entry, const char* name);

constexpr int32_t RACE_RESULT_FINISHED = 0;
constexpr int32_t RACE_RESULT_RETIRED = 1;   // or, in network play, still loading
constexpr int32_t RACE_RESULT_ABANDONED = 2;
extern int32_t RaceResultState;

// 1-3 a single event, 4 a championship.
constexpr int32_t GAME_TYPE_CHAMPIONSHIP = 4;
extern int32_t GameType;

// Set while a race world is loaded: the front end then leaves the menu world alone.
extern int32_t RaceRunning;

// Loop exit codes.
constexpr int32_t LOOP_EXIT_QUIT = 1;
constexpr int32_t LOOP_EXIT_START = 2;
constexpr int32_t LOOP_EXIT_DONE = 3;

// Network waits give up after this long.
constexpr uint32_t NET_WAIT_LIMIT_MS = 60000;
