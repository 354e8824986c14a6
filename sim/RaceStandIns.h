// What the racers call in modules this build does not have yet: the game
// flow's race globals and skin look-ups, the lap end and the replay tape.
// Each keeps
// the contract the racers rely on and does nothing more.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Maths.h"
#include "sim/RiderState.h"
#include "world/AiTrack.h"

struct BikeBody;
struct RiderEntity;
struct RiderEntityDesc;
struct RiderModelInstance;
struct RiderRagdoll;

// ---- Game flow globals -----------------------------------------------------------------
extern int32_t RacePhase;              // 1-11; bail is allowed from 8 on
extern int32_t* ReplaySlowMotionFlag;  // the game flow's flag, when it has one

// ---- Skins: counted look-ups --------------------------------------------------------------
struct SkinLookups {
    int32_t bike = 0;
    int32_t rider = 0;
};
extern SkinLookups SkinTextureLookups;
void GetBikeSkinTexture(int32_t index);
void GetRiderSkinTexture(int32_t index);

// ---- Laps: the game flow's lap end, the lap index only ------------------------------------------------
// Lap times, best laps and the network's lap messages come with the race flow.
int32_t CompleteLap(RiderEntity* racer);

// ---- Replay tape ---------------------------------------------------------------------------------------
// Records the local player's steps: a copy of every simulated body field at
// the first and every 25th step, one control record per step. Playback sets
// the copies back and applies the controls.
struct ReplayTapeRecord {
    std::vector<std::vector<uint8_t>> keyframes;
    std::vector<ControlRecord> controls;
    // The control record has no spin bits; the tape keeps them beside it
    // (1 left, 2 right), or a keyboard spin in the air is lost until the
    // next copy.
    std::vector<uint8_t> spins;
    int32_t recording = 0;
    int32_t playing = 0;
    size_t playStep = 0;
    int32_t riding = 1;      // the riding flag of the recording
};
extern ReplayTapeRecord ReplayTape;
constexpr int32_t REPLAY_KEYFRAME_STEPS = 25;
void StartReplayRecording();
void StartReplayPlayback();
void StopReplayPlayback();
int32_t RecordReplayFrame(BikeBody* body);
int32_t PlayReplayFrame(BikeBody* body);
int32_t IsReplayPlaying();
