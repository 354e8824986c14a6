// The running race's globals: the race session sets the phase, the replay
// panel the slow motion; the simulation and the frame loop read them.
#pragma once

#include <cstdint>

// 1-11 while a race runs (bail is allowed from 8 on), 0 outside a race.
extern int32_t RacePhase;
// Nonzero while replay playback runs slowed: the frame loop quarters its
// time outside network play and the race camera keeps real-time speed; a
// stunt of the player's body ends it.
extern int32_t ReplaySlowMotion;
