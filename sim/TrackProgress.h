// Track progress along the AI track path, the computer riders' brain and the
// landing-attitude assist. All three read and write the body only; random
// draws come from the simulation's own stream.
#pragma once

#include <cstdint>

struct BikeBody;

// Advances the target when a node is reached, completes laps at the start
// node, keeps the respawn points; returns the heading error towards the
// target in degrees (positive: the target lies to the right).
float UpdateTrackProgress(BikeBody* body);
// Throttle, brake and steering on the ground; small turns, stunt picks and
// the landing assist in the air.
void UpdateAiBrain(BikeBody* body);
void AssistLanding(BikeBody* body);
void ClearLandingAssistMemory(BikeBody* body);

// Steps without reaching a node after which a computer rider falls.
constexpr int32_t AI_OFF_TRACK_STEPS = 3000;
// The stunts a computer rider picks from in the air.
constexpr int32_t AI_STUNT_CHOICES = 24;
extern const int32_t AiStuntChoices[AI_STUNT_CHOICES];
