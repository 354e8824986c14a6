// The 212-byte rider state of a replay keyframe, written and read field by
// field, little-endian. Three words a spring travel with it; everything else
// the step needs follows from the mass points or stays as the body has it.
#pragma once

#include <cstdint>

#include "sim/RiderState.h"

struct BikeBody;
struct HandlingSettings;

constexpr int32_t KEYFRAME_STATE_SIZE = 212;
constexpr int32_t KEYFRAME_STATE_VELOCITIES = 48;
constexpr int32_t KEYFRAME_STATE_SPRING_PREVIOUS = 96;   // word 1 of each spring
constexpr int32_t KEYFRAME_STATE_SPRING_FORCE = 128;     // word 0
constexpr int32_t KEYFRAME_STATE_SPRING_LENGTH = 160;    // word 5
constexpr int32_t KEYFRAME_STATE_WOBBLE = 192;
constexpr int32_t KEYFRAME_STATE_BLEND = 194;
constexpr int32_t KEYFRAME_STATE_FLAGS = 196;
constexpr int32_t KEYFRAME_STATE_STUNT = 197;
constexpr int32_t KEYFRAME_STATE_RESERVED = 198;
constexpr int32_t KEYFRAME_STATE_TARGET = 200;

// Stunt numbers a keyframe may carry; the others are read as none.
constexpr int32_t KEYFRAME_STUNT_LIMIT = 64;

// Either part is skipped when its pointer is null.
void PackRiderState(const BikeBody* body, uint8_t* state, ControlRecord* controls);
int32_t UnpackRiderState(BikeBody* body, const uint8_t* state, const ControlRecord* controls);
// Whether every float of a stored state is finite.
bool IsKeyframeStateFinite(const uint8_t* state);

// The body as a new placement leaves it, at `centre` facing `facing`: what a
// playback starts from, so that nothing but the recording decides what it
// does. Links to other records (owner, sounds, ragdoll, crashed rider) stay.
void ResetBikeBodyForPlayback(BikeBody* body, const Vec3* centre, const Vec3* facing, const HandlingSettings* handling);

// A keyframe's state, controls and handling applied to a body. `fresh`
// places it anew first (a recording's first keyframe, or one that comes
// before its 25th step). `race` is the recorder applying it to the rider's
// own body: the race keeps its tallies and place on the track and the inputs
// the record does not carry; a playback finds the track node from the target.
void ApplyKeyframeState(BikeBody* body, const uint8_t* state, const ControlRecord& controls,
                        const HandlingSettings& handling, bool fresh, bool race);
// Before a fresh keyframe is packed: the target point of the body's node.
void PrepareFreshKeyframe(BikeBody* body);
