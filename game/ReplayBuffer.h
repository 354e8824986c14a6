// The replay recorder: the local player's ride in one memory stream, a full
// keyframe every 25th physics step and run-length control records between,
// played back on the player's own bike, stepped through, slowed down, and
// saved to and loaded from demo files (game/DemoFile.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/KeyframeState.h"
#include "sim/RiderState.h"

struct BikeBody;

constexpr int32_t REPLAY_INDEX_SIZE = 2500;
constexpr int32_t REPLAY_KEYFRAME_STEPS = 25;
constexpr uint8_t REPLAY_TAG_KEYFRAME = 1;
constexpr uint8_t REPLAY_TAG_CONTROLS = 2;
constexpr int32_t REPLAY_KEYFRAME_BYTES = 279;
constexpr int32_t REPLAY_CONTROL_BYTES = 12;
// Offsets inside a keyframe.
constexpr int32_t REPLAY_KEYFRAME_RIDER_SKIN = 1;
constexpr int32_t REPLAY_KEYFRAME_BIKE_SKIN = 5;
constexpr int32_t REPLAY_KEYFRAME_HANDLING = 9;
constexpr int32_t REPLAY_KEYFRAME_STATE = 57;
constexpr int32_t REPLAY_KEYFRAME_CONTROLS = 269;
// The stream keeps this much after its data for the bookkeeping of one step.
constexpr int32_t REPLAY_STATE_RESERVE = 212;
// The most one recording step writes: closing an open record (its repeat
// byte) and a whole keyframe.
constexpr int32_t REPLAY_LARGEST_WRITE = 1 + REPLAY_KEYFRAME_BYTES;
// Smaller buffers hold no keyframe beside the reserve.
constexpr size_t REPLAY_MIN_BUFFER = REPLAY_KEYFRAME_BYTES + 2;
constexpr int32_t REPLAY_STOP_LIGHT_MS = 500;
constexpr int32_t REPLAY_FILE_LIGHT_MS = 1000;
constexpr int32_t REPLAY_STEP_LIGHT_MS = 100;
constexpr int32_t REPLAY_ERROR_OUT_OF_MEMORY = static_cast<int32_t>(0x8007000Eu);

// The replay actions of the profile's action table.
constexpr int32_t REPLAY_ACTION_SLOW = 15;
constexpr int32_t REPLAY_ACTION_PANEL = 17;
constexpr int32_t REPLAY_ACTION_SAVE = 18;
constexpr int32_t REPLAY_ACTION_LOAD = 19;
constexpr int32_t REPLAY_ACTION_SLOT1 = 20;   // to 25 for slot 6
constexpr int32_t REPLAY_ACTION_BACK = 26;
constexpr int32_t REPLAY_ACTION_RECORD = 27;
constexpr int32_t REPLAY_ACTION_STOP = 28;
constexpr int32_t REPLAY_ACTION_PLAY = 29;
constexpr int32_t REPLAY_ACTION_FORWARD = 30;
constexpr int32_t REPLAY_ACTION_COUNT = 31;

// The part of a body the recorder compares between two steps.
struct BikeSteppedState {
    int32_t valid = 0;
    Vec3 position[4] = {}, velocity[4] = {};
    int32_t riding = 0, trick = 0, stuntNumber = 0;
};


struct ReplayBufferRecord {
    int32_t enabled = 0;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t* index = nullptr;          // stream offsets of the keyframes
    int32_t keyframePosition = 0;
    int32_t keyframeTotal = 0;
    size_t position = 0;              // offset in the stream
    size_t end = 0;
    int32_t frameCounter = 0;
    int32_t repeatCount = 0;
    ControlRecord lastControls = {};
    int32_t panelOn = 0;
    int32_t replayUsed = 0;           // outlives the buffer: pickups stay off
    int32_t recording = 0, playing = 0, slowMotion = 0, takeOver = 0;
    int32_t slot = 1;
    int32_t stopLight = 0, saveLight = 0, loadLight = 0, backLight = 0, forwardLight = 0;
    int32_t perMille = 0;
    // Set by the key bindings (1 while a key of the action is held).
    int32_t actions[REPLAY_ACTION_COUNT] = {};
    uint32_t buttonSounds = 0;        // "replaybutton.wav" played
    // Where the last recorded step left the body: a change made between two
    // steps (a crash reset, a bail, the terrain's wrap) makes the next step a
    // keyframe, so that the playback takes the change where the race did.
    BikeSteppedState stepped = {};
    // Control steps since the last keyframe, written and played. A keyframe
    // after fewer than 24 (a recording's first, or one that a change between
    // steps made due) starts the body afresh, in the race and in the playback.
    int32_t recordSteps = REPLAY_KEYFRAME_STEPS - 1, playSteps = REPLAY_KEYFRAME_STEPS - 1;
    // The recorded step had a push from another object, or a change between
    // steps that its keyframe could not take: the stream cannot give this
    // step as the race rode it, and the next step is a keyframe.
    int32_t pushed = 0, unsynced = 0;
    int32_t keyframeRiding = 0;   // the riding flag of the last keyframe written
};
extern ReplayBufferRecord ReplayBuffer;

int32_t AllocReplayBuffer(size_t size);
int32_t FreeReplayBuffer();
int32_t RewindReplay();
int32_t RecordReplayFrame(BikeBody* body);
int32_t PlayReplayFrame(BikeBody* body);
int32_t IsReplayPlaying();
int32_t ReplayUsed();
int32_t ReplayMenuUpdate(int32_t stepMs);
// (position - start) / (size - 212) x 1000.
int32_t ReplayPositionPerMille();
// Closes an open control record so `end` covers it; recording stops.
void StopReplayRecording();
// The stream's seed for the replay body's random numbers at keyframe k.
uint32_t ReplayKeyframeSeed(int32_t keyframe);
// Whether a recorded step is under way (the replay stream drives it).
int32_t IsReplayRecording();
// Called after each recorded or played physics step of the body.
void ReplayStepped(const BikeBody* body);
