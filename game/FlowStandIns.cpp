#include "game/FlowStandIns.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/ConfigRecord.h"
#include "game/BikeSetup.h"
#include "game/FrontEndCalls.h"
#include "game/GameFlow.h"
#include "game/Menu.h"
#include "game/Profile.h"
#include "net/NetSession.h"
#include "net/RiderStateSlots.h"
#include "os/FolderList.h"
#include "os/Rand.h"
#include "platform/DataStream.h"
#include "platform/PackDirectory.h"
#include "sim/BikeBody.h"
#include "sim/LapTimes.h"
#include "sim/PlayerInput.h"
#include "sim/RaceStandIns.h"
#include "sim/RiderEntity.h"
#include "world/Camera.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/WorldList.h"

NetPlayerTableRecord NetPlayers;
uint32_t NetTrackId = 0;
volatile int32_t StartRequested = 0;
volatile int32_t GridReceived = 0;
volatile int32_t ReadyFlags[NET_PLAYERS] = {};

namespace {

std::mutex PlayerTableMutex;

void SleepNothing(uint32_t) {}

}  // namespace

void (*NetWaitSleep)(uint32_t ms) = SleepNothing;


// ---- Network ------------------------------------------------------------------------------------------------

void LockPlayerTable() { PlayerTableMutex.lock(); }
void UnlockPlayerTable() { PlayerTableMutex.unlock(); }

namespace {
void SendSmall(uint8_t type, int32_t value, int32_t slot) {
    uint8_t m[8] = {8, type, static_cast<uint8_t>(GetLocalSlot() > 0 ? GetLocalSlot() : 0), 0};
    m[4] = static_cast<uint8_t>(value);
    m[5] = static_cast<uint8_t>(value >> 8);
    m[6] = static_cast<uint8_t>(value >> 16);
    m[7] = static_cast<uint8_t>(value >> 24);
    SendGameMessage(m, sizeof m, slot, 1, 0);
}
}  // namespace

void SendPlayerPaused(int32_t paused) { SendSmall(GM_PLAYER_PAUSED, paused, 0); }
void SendReady() { SendSmall(GM_READY, 0, 1); }
void SendStartGrid(int32_t count, const Vec3*) { SendSmall(GM_START_GRID, count, 0); }
