/*
 * Plays the buffer's stream from its start on one body, swapping the replay's own random state in
 * around each play call and physics step, so that the shared state is the same afterwards.
 */
#include "game/ReplayHeadless.h"

#include "game/ReplayBuffer.h"
#include "sim/BikeBody.h"
#include "sim/ReplayCalls.h"
#include "sim/SimRandom.h"

void PlayReplayHeadless(BikeBody* body, int32_t steps, const std::function<void(int32_t, const BikeBody&)>& each) {
    ReplayBufferRecord& R = ReplayBuffer;
    if (!R.bytes || R.end == 0) return;
    RewindReplay();
    R.repeatCount = 0;
    R.playing = 1;
    for (int32_t i = 0; i < steps; ++i) {
        const SimRandomState shared = SimRandom;
        SimRandom = ReplayRandom;
        PlayReplayFrame(body);
        StepBikeBody(body);
        ReplayRandom = SimRandom;
        SimRandom = shared;
        if (each) each(i, *body);
    }
    R.playing = 0;
}
