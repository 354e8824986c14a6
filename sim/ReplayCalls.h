// How the racers reach the replay recorder, which lives with the game above
// them: the recorder installs its three calls here. Without them nothing is
// recorded and nothing plays.
#pragma once

#include <cstdint>

#include "sim/SimRandom.h"

struct BikeBody;

struct ReplayCallTable {
    int32_t (*record)(BikeBody* body) = nullptr;
    int32_t (*play)(BikeBody* body) = nullptr;
    int32_t (*playing)() = nullptr;
};
extern ReplayCallTable ReplayCalls;

// The replay body's own random stream: its steps never draw from the stream
// the other racers share, so a playback depends on the recording alone. The
// recorder seeds it at every keyframe.
extern SimRandomState ReplayRandom;

int32_t CallRecordReplayFrame(BikeBody* body);
int32_t CallPlayReplayFrame(BikeBody* body);
int32_t CallIsReplayPlaying();
