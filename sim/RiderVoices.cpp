/*
 * Plays a random scream or groan for a crashed rider at the position of ragdoll particle 2. One
 * master of each voice is loaded into RiderVoices, and every ragdoll gets its own duplicates, so
 * riders can sound at the same time. The order is load, attach, play, detach. The ragdoll's two
 * last-voice slots, -1 for none, record what was started, and through them a groan cuts off a
 * scream and StopRiderVoices finds what to stop.
 */
#include "sim/RiderVoices.h"

#include "base/AppState.h"
#include "os/Rand.h"
#include "platform/GameSoundFile.h"
#include "platform/SoundObject.h"
#include "platform/SoundSystem.h"
#include "sim/RiderRagdoll.h"

RiderVoiceState RiderVoices;

namespace {

// The index is the slot number, which differs from the number in the file name: slot 0 is pain8.
constexpr const char* kPain[PAIN_VOICES] = {
    "IKImpact\\pain8.wav", "IKImpact\\pain1.wav", "IKImpact\\pain2.wav",  "IKImpact\\pain3.wav",
    "IKImpact\\pain4.wav", "IKImpact\\pain5.wav", "IKImpact\\pain6.wav",  "IKImpact\\pain7.wav",
    "IKImpact\\pain9.wav", "IKImpact\\pain10.wav", "IKImpact\\pain11.wav", "IKImpact\\pain12.wav",
};
constexpr const char* kCrash[CRASH_VOICES] = {
    "IKOffBike\\crashing5.wav", "IKOffBike\\crashing1.wav", "IKOffBike\\crashing2.wav",
    "IKOffBike\\crashing3.wav", "IKOffBike\\crashing4.wav", "IKOffBike\\crashing6.wav",
    "IKOffBike\\crashing7.wav", "IKOffBike\\crashing8.wav", "IKOffBike\\crashing9.wav",
    "IKOffBike\\crashing10.wav",
};

bool HasSoundSystem() { return GameSound && GameSound->started && GameSound->device; }

// Falls back to the world origin when the ragdoll has fewer than three particles.
Vec3 VoicePosition(const RiderRagdoll* r) {
    if (r->spring.particles && r->spring.particleCount > 2) return r->spring.particles[2].position;
    return {0.0f, 0.0f, 0.0f};
}

bool Playing(SoundObject* s) { return s && s->IsPlaying(1) != 0; }

bool TouchesGround(const RiderRagdoll* r) {
    if (!r->spring.particles) return false;
    for (uint32_t i = 0; i < r->spring.particleCount && i < RAGDOLL_PARTICLES; ++i)
        if (r->spring.particles[i].contactTimer != 0) return true;
    return false;
}

// Placed and rewound before playing, so a voice used earlier starts again from its beginning at
// the new spot.
void PlayFromStart(SoundObject* s, const Vec3& at) {
    s->SetPosition(at);
    s->SetPlayPosition(0);
    s->Play(0);
}

}  // namespace

const char* GetPainVoiceName(int32_t slot) { return slot >= 0 && slot < PAIN_VOICES ? kPain[slot] : nullptr; }
const char* GetCrashVoiceName(int32_t slot) { return slot >= 0 && slot < CRASH_VOICES ? kCrash[slot] : nullptr; }

// The sound system is checked before anything is freed, so a failed call leaves the loaded voices
// in place.
int32_t LoadRiderVoices() {
    if (!HasSoundSystem()) return -1;
    FreeRiderVoices();
    for (int32_t i = 0; i < PAIN_VOICES; ++i) RiderVoices.pain[i] = LoadGameSound(GameSound, kPain[i], 0);
    for (int32_t i = 0; i < CRASH_VOICES; ++i) RiderVoices.crash[i] = LoadGameSound(GameSound, kCrash[i], 0);
    return 0;
}

// Pointers are nulled after deletion, so a second call finds nothing to delete.
int32_t FreeRiderVoices() {
    for (SoundObject*& s : RiderVoices.pain) {
        delete s;
        s = nullptr;
    }
    for (SoundObject*& s : RiderVoices.crash) {
        delete s;
        s = nullptr;
    }
    return 0;
}

// The slots are overwritten without deleting what they held, so a ragdoll that already has copies
// must be detached first. A voice with no master gets a null slot, which the play functions skip.
int32_t AttachRiderVoices(RiderRagdoll* r) {
    if (!r) return -1;
    r->lastCrashVoice = -1;
    r->lastPainVoice = -1;
    if (!HasSoundSystem()) return -1;
    for (int32_t i = 0; i < PAIN_VOICES; ++i)
        r->painVoices[i] = RiderVoices.pain[i] ? RiderVoices.pain[i]->Duplicate(0) : nullptr;
    for (int32_t i = 0; i < CRASH_VOICES; ++i)
        r->crashVoices[i] = RiderVoices.crash[i] ? RiderVoices.crash[i]->Duplicate(0) : nullptr;
    return 0;
}

int32_t DetachRiderVoices(RiderRagdoll* r) {
    if (!r) return -1;
    // Copies are deleted even when the sound system went away meanwhile.
    for (SoundObject*& s : r->painVoices) {
        delete s;
        s = nullptr;
    }
    for (SoundObject*& s : r->crashVoices) {
        delete s;
        s = nullptr;
    }
    r->lastCrashVoice = -1;
    r->lastPainVoice = -1;
    return HasSoundSystem() ? 0 : -1;
}

// When the chosen slot is empty nothing plays and the last scream stays recorded.
void PlayCrashVoice(RiderRagdoll* r) {
    if (!r || !HasSoundSystem()) return;
    const int32_t k = os::Rand() % CRASH_VOICES;
    SoundObject* s = r->crashVoices[k];
    if (!s) return;
    PlayFromStart(s, VoicePosition(r));
    r->lastCrashVoice = k;
}

// A small state machine meant to be called repeatedly. With no groan recorded it starts one; with
// one recorded it waits until the sound has ended and the body is off the ground, then only clears
// the record, so the next groan comes from a later call. The random slot is drawn first, even on
// calls that play nothing.
void PlayPainVoice(RiderRagdoll* r) {
    if (!r || !HasSoundSystem()) return;
    const int32_t k = os::Rand() % PAIN_VOICES;
    SoundObject* s = r->painVoices[k];
    if (!s) return;
    if (r->lastPainVoice < 0 || r->lastPainVoice >= PAIN_VOICES) {
        // Ends the scream so that the two voices do not overlap.
        if (r->lastCrashVoice >= 0 && r->lastCrashVoice < CRASH_VOICES && r->crashVoices[r->lastCrashVoice])
            r->crashVoices[r->lastCrashVoice]->Stop();
        PlayFromStart(s, VoicePosition(r));
        r->lastPainVoice = k;
        return;
    }
    if (Playing(r->painVoices[r->lastPainVoice])) return;
    // One groan per bounce: the body must leave the ground before the next.
    if (!TouchesGround(r)) r->lastPainVoice = -1;
}

// The last-voice slots keep their values, so a groan recorded here still has to be cleared by
// PlayPainVoice before another can start.
void StopRiderVoices(RiderRagdoll* r) {
    if (!r) return;
    if (r->lastCrashVoice >= 0 && r->lastCrashVoice < CRASH_VOICES && r->crashVoices[r->lastCrashVoice])
        r->crashVoices[r->lastCrashVoice]->Stop();
    if (r->lastPainVoice >= 0 && r->lastPainVoice < PAIN_VOICES && r->painVoices[r->lastPainVoice])
        r->painVoices[r->lastPainVoice]->Stop();
}
