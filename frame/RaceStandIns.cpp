/*
 * Advances the world animation, then the bike sounds, by one step.
 */
#include "frame/RaceStandIns.h"

#include "sim/BikeSounds.h"
#include "world/World.h"

void RaceUpdate(int32_t stepMs) {
    AnimateWorld(stepMs);
    UpdateBikeSounds(stepMs);
}
