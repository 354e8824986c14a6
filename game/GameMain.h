// The top of the game: the display mode, the front end, and menu sessions
// alternating with game sessions (a single event, a championship or a
// network race), each race followed by its results and the profile's
// statistics.
#pragma once

#include <cstdint>

// 0 when no display mode can be set, 1 after the player quit, else the loop
// exit code that ended the game. startupWorld (a world file to race at
// once) may be null.
int32_t GameMain(const char* startupWorld);

// What one race of a session did (for the session's statistics and tests).
struct GameSessionCounts {
    int32_t racesLoaded = 0;
    int32_t racesFailed = 0;
    int32_t resultScreens = 0;
    int32_t profileSaves = 0;
    int32_t sessions = 0;
};
extern GameSessionCounts GameSessions;

// Entrant 0 as the local player: the profile's skins, the controller, the
// bike setup as its appearance words. Returns the engine class (0-2).
int32_t FillLocalEntrant(int32_t playerIndex, const char* name);
