// How the racers reach the replay recorder, which lives with the game above
// them: the recorder installs its calls here. Without them nothing is
// recorded and nothing plays.
#pragma once

#include <cstdint>

#include "sim/SimRandom.h"

struct BikeBody;

struct ReplayCallTable {
    int32_t (*record)(BikeBody* body) = nullptr;
    int32_t (*play)(BikeBody* body) = nullptr;
    int32_t (*playing)() = nullptr;
    // Whether the step the recorder was just called for is recorded: that
    // step then draws from the replay stream, as its playback will.
    int32_t (*recording)() = nullptr;
    // After each recorded physics step: where the step left the body, so that
    // a change made between steps is caught at the next one.
    void (*stepped)(const BikeBody* body) = nullptr;
};
extern ReplayCallTable ReplayCalls;

// The replay body's own random stream: its steps never draw from the stream
// the other racers share, so a playback depends on the recording alone. The
// recorder seeds it at every keyframe, and the recorded steps of the race
// draw from it too.
extern SimRandomState ReplayRandom;

int32_t CallRecordReplayFrame(BikeBody* body);
int32_t CallPlayReplayFrame(BikeBody* body);
int32_t CallIsReplayPlaying();
int32_t CallIsReplayRecording();
void CallReplayStepped(const BikeBody* body);
