// What the front end, the game flow and the race session call in modules
// this build does not have yet. Each keeps the contract its callers rely on
// and does nothing more; the modules replace them one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/Maths.h"
#include "net/GameDirectory.h"
#include "world/ObjectManager.h"

class RenderDeviceAdapter;
struct RenderContext;
struct RiderEntity;
struct WorldListEntry;



// ---- The network session's player table and race flags ------------------------------------------------
constexpr int32_t NET_PLAYERS = 8;
constexpr uint8_t GM_READY = 25;
constexpr uint8_t GM_PLAYER_PAUSED = 31;
constexpr uint8_t GM_RACE_PHASE = 22;
struct NetPlayerEntry {
    int32_t inUse = 0;
    int32_t inRace = 0;
    char name[32] = {};
    int32_t settings[8] = {};   // words 0, 1 skin ids; 2 and 7 the bike setup words
};
struct NetPlayerTableRecord {
    NetPlayerEntry players[NET_PLAYERS];
};
extern NetPlayerTableRecord NetPlayers;
void LockPlayerTable();
void UnlockPlayerTable();
extern uint32_t NetTrackId;
extern volatile int32_t StartRequested;
extern volatile int32_t GridReceived;
extern volatile int32_t ReadyFlags[NET_PLAYERS];
// Sends GM_PLAYER_PAUSED (1 paused, 0 going on) to all, guaranteed.
void SendPlayerPaused(int32_t paused);
void SendReady();
void SendStartGrid(int32_t count, const Vec3* points);
// How long the network waits sleep (tests make it 0).
extern void (*NetWaitSleep)(uint32_t ms);

// ---- Screens 8, 13 and 16-22 ---------------------------------------------------------------------------
constexpr int32_t PAUSE_SCREEN_NUMBER = 8;
struct StandInScreenRecord {
    int32_t choice = 0;
    int32_t held[8] = {};
    int32_t entered = 0;
};
extern StandInScreenRecord StandInScreens;
void InstallStandInScreens();
