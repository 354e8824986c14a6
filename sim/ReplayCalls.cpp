/*
 * Forwards each call to the function installed in ReplayCalls; an empty slot answers 0, or does
 * nothing for the stepped call, so callers need no null checks.
 */
#include "sim/ReplayCalls.h"

ReplayCallTable ReplayCalls;
SimRandomState ReplayRandom;

int32_t CallRecordReplayFrame(BikeBody* body) { return ReplayCalls.record ? ReplayCalls.record(body) : 0; }
int32_t CallPlayReplayFrame(BikeBody* body) { return ReplayCalls.play ? ReplayCalls.play(body) : 0; }
int32_t CallIsReplayPlaying() { return ReplayCalls.playing ? ReplayCalls.playing() : 0; }
int32_t CallIsReplayRecording() { return ReplayCalls.recording ? ReplayCalls.recording() : 0; }
void CallReplayStepped(const BikeBody* body) {
    if (ReplayCalls.stepped) ReplayCalls.stepped(body);
}
