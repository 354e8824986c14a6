// The screens between races: race results (16, 22), the freestyle standings
// before a run (17), freestyle results (18, 21), championship standings (19)
// and the final table (20); and the pause menu over the race (8).
#pragma once

#include <cstdint>

struct RenderContext;

constexpr int32_t RESULT_TITLE_SIZE = 68;    // 67 characters
constexpr int32_t RESULT_TABLE_SIZE = 1024;  // 1023 characters
constexpr int32_t RESULT_TABLE_X = 40;

struct ResultScreenText {
    char title[RESULT_TITLE_SIZE];
    char table[RESULT_TABLE_SIZE];
    int32_t tableX;
};
extern ResultScreenText ResultText;

void RaceResultsEnter();
void FreestyleRoundEnter();
void FreestyleResultsEnter();
void ChampionshipStandingsEnter();
void ChampionshipFinalEnter();
void ResultsScreenDraw(RenderContext* context);
void ResultsScreenUpdate(int32_t stepMs);
void PauseScreenUpdate(int32_t stepMs);

// Puts the screens' items and handlers into the screen table.
void InstallResultScreens();

// The current event's track name in the current language ("" with none).
const char* EventTrackName(char* out, int32_t size);
