// The game flow's side of network play: the messages the flow and the race
// send (pause, ready, start grid), the received start grid taken into the
// track, and the handlers that run the session's queued messages on the
// main thread.
#pragma once

#include <cstdint>

#include "base/Maths.h"

// Sends GM_PLAYER_PAUSED (1 paused, 0 going on) to all, guaranteed.
void SendPlayerPaused(int32_t paused);
// A client's race is loaded: GM_READY to the host, guaranteed.
void SendReady();
// The host's start grid (count 5-40, 40 points) to all, guaranteed.
void SendStartGrid(int32_t count, const Vec3* points);
// Puts the start grid the host sent into the track; -1 when none came.
int32_t TakeReceivedStartGrid();
// Hands the session the main-thread handlers of race phases, laps, stunt
// scores and the host's race-running and race-clock answers.
void RegisterNetRaceHandlers();
// How long the network waits sleep (tests make it 0).
extern void (*NetWaitSleep)(uint32_t ms);
