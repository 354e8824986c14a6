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



// ---- The pause screen's number ------------------------------------------------------------------------
constexpr int32_t PAUSE_SCREEN_NUMBER = 8;
