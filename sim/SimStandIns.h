// What the bike physics calls in modules this build does not have yet: the
// racer record and particles. Each
// keeps the contract the physics
// relies on and does nothing more; the modules replace them one by one.
#pragma once

#include <cstdint>

#include "base/Maths.h"
#include "sim/RiderModel.h"
#include "sim/RiderRagdoll.h"
#include "sim/RiderSkeleton.h"
#include "sim/SpringBody.h"
#include "world/ObjectManager.h"

struct BikeBody;
struct SceneObject;

// ---- The racer record -----------------------------------------------------------------
struct RiderEntity;

// ---- Settings the game flow owns -----------------------------------------------------
struct SimGameSettings {
    int32_t eventMode = 0;   // the event-mode setting of the settings record
};
extern SimGameSettings SimSettings;


