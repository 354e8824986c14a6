// The crashed rider's voices: 12 groans and 10 screams loaded once per race,
// copied into every rider's ragdoll, one voice at a time at its pelvis.
#pragma once

#include <cstdint>

class SoundObject;
struct RiderRagdoll;

constexpr int32_t PAIN_VOICES = 12;
constexpr int32_t CRASH_VOICES = 10;

struct RiderVoiceState {
    SoundObject* pain[PAIN_VOICES] = {};
    SoundObject* crash[CRASH_VOICES] = {};
};
extern RiderVoiceState RiderVoices;

// The file of a slot, or null outside the list.
const char* GetPainVoiceName(int32_t slot);
const char* GetCrashVoiceName(int32_t slot);

// 0, or -1 without a sound system. Voices still loaded are freed first.
int32_t LoadRiderVoices();
int32_t FreeRiderVoices();
// 0, or -1 without a sound system (the ragdoll then has no copies).
int32_t AttachRiderVoices(RiderRagdoll* ragdoll);
int32_t DetachRiderVoices(RiderRagdoll* ragdoll);
void PlayCrashVoice(RiderRagdoll* ragdoll);
void PlayPainVoice(RiderRagdoll* ragdoll);
void StopRiderVoices(RiderRagdoll* ragdoll);
