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



// ---- Screens 8, 13 and 16-22 ---------------------------------------------------------------------------
constexpr int32_t PAUSE_SCREEN_NUMBER = 8;
struct StandInScreenRecord {
    int32_t choice = 0;
    int32_t held[8] = {};
    int32_t entered = 0;
};
extern StandInScreenRecord StandInScreens;
void InstallStandInScreens();
