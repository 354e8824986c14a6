// A race on the demo track without the game flow: the world with its track
// path, the object manager over its box, start places on the start line, the
// player on the default keys and computer riders on their own brain. Used by
// the race tests, the bike tool and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/PlayerInput.h"
#include "sim/RiderEntity.h"

class RenderDeviceAdapter;

namespace tools {

struct DemoRace {
    std::vector<RiderEntity*> racers;   // the player first when there is one
    PlayerInputRecord* input = nullptr;
    int32_t bikeClass = 0;              // whose engine sounds load (0 the 125)
};

// Start places on the demo line's start straight (the world must be loaded).
void PlaceDemoStartGrid();

// Loads the race's sounds (with a sound system: the bike class's engines,
// the event sound bank and the rider voices, before the world so that its
// objects find their sounds), loads the world from bytes, starts the object
// manager and creates the racers: with `player` the local player on the
// default keys (input must be open) and `computers` computer riders. With an
// adapter the world's textured parts (objects, fences, water) load too. False
// when anything fails. StopDemoRace frees the racers and then the sounds.
bool StartDemoRace(DemoRace* race, const std::vector<uint8_t>& world, bool player, int32_t computers,
                   RenderDeviceAdapter* adapter = nullptr);
void StopDemoRace(DemoRace* race);

// FNV-1a over every racer's body, pose snapshots and entity values.
uint64_t HashDemoRace(const DemoRace& race);

}  // namespace tools
