// Race outcomes into standings: race and championship points by place and
// field size, the orders riders are listed in, the computer riders'
// freestyle scores, the freestyle rating, the run order and nicknames.
#pragma once

#include <cstdint>

#include "game/GameFlow.h"

struct WorldListEntry;

// Points before the factor 10, by place (rows) and field size 1-8 (columns).
extern const int32_t RacePointsTable[3][RACE_SLOTS];
extern const int32_t ChampionshipPointsTable[5][RACE_SLOTS];

constexpr int32_t AI_NICKNAME_COUNT = 37;
extern const char* AiNicknames[AI_NICKNAME_COUNT];
// Computer rider c (racing as rider c + 1) takes the shuffled name of that rider.
const char* GetAiNickname(int32_t index);

constexpr int32_t FREESTYLE_SCORE_MAX = 999999999;
constexpr int32_t RUN_LENGTH_MAX_MINUTES = 20;

void AwardRacePoints();
void AwardChampionshipPoints();
void SortRaceResults();
void SortFreestyleResults();
void SortChampionshipStandings();
// Below 0: rider a is listed first; 0: equal.
int32_t CompareRaceResults(int32_t a, int32_t b);
int32_t CompareFreestyleScores(int32_t a, int32_t b);
int32_t CompareChampionshipPoints(int32_t a, int32_t b);
void ShuffleAiNicknames();
void ShuffleRunOrder();
void AssignRandomPlaces();

// The fifth text of the description block, or 1.0 when there is none usable.
double FreestyleReference(const WorldListEntry* world);
// The run length in minutes, 1-20.
int32_t FreestyleRunMinutes();
void ComputeAiFreestyleScores(const WorldListEntry* world);
void RateFreestyleScores(const WorldListEntry* world);
// One rating 0-100 of a score at a reference value and run length.
int32_t FreestyleRating(int32_t score, double reference, int32_t minutes);
